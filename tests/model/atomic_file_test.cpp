#include "model/atomic_file.h"

#include "model_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir.Path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TempDir Dir;
};

TEST_F(AtomicFileTest, SuccessReplacesTheOldFileAndLeavesNothingElse) {
    const fs::path target = Dir.Write("out.txt", std::string(5000, 'x'));
    const std::string content("new\r\n\0binary", 12);
    WriteFileAtomically(target, content);
    EXPECT_EQ(Read(target), content);

    ReplaceFileAtomically(target, [&target](const fs::path& temporary) {
        EXPECT_EQ(temporary.parent_path(), target.parent_path()) << "the rename stays on one file system";
        EXPECT_FALSE(fs::exists(temporary)) << "a fresh name";
        std::ofstream(temporary, std::ios::binary) << "from a writer";
    });
    EXPECT_EQ(Read(target), "from a writer");

    WriteFileAtomically(Dir.Path / "new.txt", "");
    EXPECT_EQ(Read(Dir.Path / "new.txt"), "");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"new.txt", "out.txt"}));
}

TEST_F(AtomicFileTest, AFailingWriterLeavesTheOldFileAndNoTemporary) {
    const fs::path target = Dir.Write("out.txt", "old");
    // The writer's own exception passes unchanged once its half-written file is removed.
    EXPECT_THROW(ReplaceFileAtomically(target,
                                       [](const fs::path& temporary) {
                                           std::ofstream(temporary, std::ios::binary) << "half";
                                           throw std::runtime_error("encoder failed");
                                       }),
                 std::runtime_error);
    // A writer that returns without making the file is a failed write, not an empty file.
    try {
        ReplaceFileAtomically(target, [](const fs::path&) {});
        ADD_FAILURE() << "no error";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.Step(), FileWriteStep::Write);
        EXPECT_EQ(error.Target(), target);
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Listing(), std::vector<std::string>{"out.txt"});
}

TEST_F(AtomicFileTest, FailuresNameTheFileAndKeepWhatWasThere) {
    const fs::path plain = Dir.Write("plain", "a regular file");
    fs::create_directories(Dir.Path / "folder" / "inner");
    const struct {
        const char* Name;
        fs::path Target;
        FileWriteStep Step;
    } cases[] = {
        // Running as root, permission bits stop nothing: the folder is made impossible instead.
        {"the folder is a regular file", plain / "out.txt", FileWriteStep::Create},
        {"the folder does not exist", Dir.Path / "absent" / "out.txt", FileWriteStep::Create},
        {"the target is a folder", Dir.Path / "folder", FileWriteStep::Replace},
        {"no file name", fs::path{}, FileWriteStep::Create},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            WriteFileAtomically(c.Target, "new");
            ADD_FAILURE() << "no error";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.Step(), c.Step);
            EXPECT_EQ(error.Target(), c.Target);
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("Не удалось записать файл «" + c.Target.string() + "»: ", 0), 0u)
                << message;
            EXPECT_NE(message.find(error.Reason()), std::string::npos);
            EXPECT_TRUE(dynamic_cast<const FileError*>(&error) != nullptr);
        }
    }
    EXPECT_EQ(Read(plain), "a regular file");
    EXPECT_TRUE(fs::is_directory(Dir.Path / "folder" / "inner"));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"folder", "plain"}));
}

TEST_F(AtomicFileTest, StagedFilesAreRemovedUnlessCommitted) {
    const fs::path first = Dir.Write("a.txt", "old a");
    {
        StagedFile a(first);
        a.Write("new a");
        StagedFile b(Dir.Path / "b.txt");
        b.Write("new b");
        EXPECT_TRUE(fs::exists(a.Temporary()));
        EXPECT_NE(a.Temporary(), b.Temporary());
        StagedFile moved(std::move(b));
        EXPECT_TRUE(fs::exists(moved.Temporary()));
        // Neither is committed.
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(Read(first), "old a");

    StagedFile a(first);
    a.Write("new a");
    a.Commit();
    EXPECT_TRUE(a.Temporary().empty());
    EXPECT_EQ(Read(first), "new a");
    EXPECT_EQ(Listing(), std::vector<std::string>{"a.txt"});
}

TEST_F(AtomicFileTest, CreateFileWithNeverOverwrites) {
    const fs::path file = Dir.Write("taken", "someone else's");
    try {
        CreateFileWith(file, "mine");
        ADD_FAILURE() << "no error";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.Step(), FileWriteStep::Create);
        EXPECT_EQ(error.Code(), std::make_error_code(std::errc::file_exists));
    }
    EXPECT_EQ(Read(file), "someone else's");
}

} // namespace
} // namespace kelvora
