// Shared pieces of the window tests: a message recorder installed per test and a scratch folder.
#pragma once

#include "app/message_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kelvora::test {

// Installs a RecordingMessageService for the test and a fresh folder, both removed afterwards.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto recorder = std::make_unique<RecordingMessageService>();
        Recorder = recorder.get();
        SetMessageService(std::move(recorder));
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = std::filesystem::temp_directory_path() /
                 ("kelvora-win-" + std::string(info->name()) + "-" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override {
        SetMessageService(nullptr);
        std::filesystem::remove_all(Folder);
    }

    std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
        const auto path = Folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream stream(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), {}};
    }

    RecordingMessageService* Recorder = nullptr;
    std::filesystem::path Folder;
};

} // namespace kelvora::test
