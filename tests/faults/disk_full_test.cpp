// Every file the program writes, written onto a disk that fills up half-way: the write is reported, the
// file that was there before is left as it was and no temporary file stays behind.
//
// A full disk is imitated with the file size limit of the process (RLIMIT_FSIZE): a write past it fails
// with EFBIG exactly where a full disk fails with ENOSPC, after part of the file has been written, and it
// works for root as well (permissions do not stop root).
#include "disk_full.h"

#include "../report/report_test_data.h"
#include "diagram/settings_file.h"
#include "model/composition_file.h"
#include "model/errors.h"
#include "report/coordinates_file.h"
#include "report/report_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

class DiskFullTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        Dir = fs::temp_directory_path() / ("kelvora-faults-" + std::to_string(random()));
        fs::create_directories(Dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }

    fs::path WriteOld(const std::string& name) const {
        const fs::path path = Dir / name;
        std::ofstream(path, std::ios::binary) << OldContent;
        return path;
    }
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::string OldContent = "the file as it was\n";
    fs::path Dir;
};

// One writer of the program: the file it writes and how it fails.
struct Writer {
    const char* Name;
    const char* File;
    std::function<void(const fs::path&)> Write;
};

std::vector<Writer> Writers() {
    static const TAnyGraph screen = testing::MakeScreenDiagram();
    static const CompositionFileValues composition = {0.36, 0.65, 0.27, 1.0, 0.0, 0.2, 0.0, 0.05, 0.02};
    const auto report = [](ReportPlacement placement) {
        return [placement](const fs::path& path) {
            ReportOptions options;
            options.WidthMm = 60;
            options.Dpi = 100;
            options.Placement = placement;
            SaveReportPicture(screen, options, path);
        };
    };
    return {
        {"settings file", "kelvora-demo.ini",
         [](const fs::path& path) { WriteSettings(path, WindowBounds{}, screen); }},
        {"composition file", "steel.cps",
         [](const fs::path& path) { WriteCompositionFile(path, composition); }},
        {"composition entry texts", "entries.cps",
         [](const fs::path& path) {
             WriteCompositionFile(path, {"0,36", "0,65", "0,27", "1", "0", "0,2", "0", "0,05", "0,02"}, ',');
         }},
        {"coordinates file", "coords.txt", [](const fs::path& path) { SaveCoordinates(screen, path); }},
        {"report picture BMP", "report.bmp", report(ReportPlacement::Start)},
        {"report picture PNG", "report.png", report(ReportPlacement::Start)},
        {"report picture PDF", "report.pdf", report(ReportPlacement::Start)},
        {"report with separate composition", "separate.bmp", report(ReportPlacement::Separate)},
    };
}

TEST_F(DiskFullTest, AWriteThatRunsOutOfSpaceKeepsTheOldFileAndIsReported) {
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.Name);
        const fs::path path = WriteOld(writer.File);
        std::string message;
        {
            const test::DiskFull full(8); // bytes: every file fails part-way through
            try {
                writer.Write(path);
            } catch (const std::exception& error) {
                message = error.what();
            }
        }
        ASSERT_FALSE(message.empty()) << "the failed write was not reported";
        EXPECT_NE(message.find(writer.File), std::string::npos)
            << "the message does not name the file: " << message;
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), OldContent);
        EXPECT_EQ(Listing(), std::vector<std::string>{writer.File}) << "a temporary or partial file stayed";
        fs::remove(path);
    }
}

TEST_F(DiskFullTest, TheSameWritesSucceedOnceThereIsSpaceAgain) {
    // The failure leaves nothing behind that would stop the next attempt.
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.Name);
        const fs::path path = WriteOld(writer.File);
        {
            const test::DiskFull full(8);
            EXPECT_ANY_THROW(writer.Write(path));
        }
        writer.Write(path);
        EXPECT_GT(fs::file_size(path), OldContent.size());
    }
}

} // namespace
} // namespace kelvora
