// Files replaced in one step: the new content goes to a temporary file in the target's folder, which is
// renamed over the target only once it is complete and flushed. A failure never leaves a half-written
// file or a temporary file behind, and an existing target stays as it was.
#pragma once

#include "model/errors.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvora {

// The step of a replacement that failed.
enum class FileWriteStep {
    Create,  // the temporary file could not be made (a missing folder, a file in place of the folder)
    Write,   // writing, flushing or closing the temporary file failed (a full disk), or a writer left none
    Replace, // the rename over the target failed (the target is a folder)
};

// A file could not be written. what() names the file: "Не удалось записать файл «...»: <Reason>."
class FileWriteError : public FileError {
public:
    FileWriteError(const std::filesystem::path& target, FileWriteStep step, std::error_code code);

    const std::filesystem::path& Target() const { return Target_; }
    FileWriteStep Step() const { return Step_; }
    // The system's error; empty when it gave none.
    std::error_code Code() const { return Code_; }
    // Why, in a few Russian words without the file name, for callers that put their own context first.
    const std::string& Reason() const { return Reason_; }

private:
    std::filesystem::path Target_;
    FileWriteStep Step_;
    std::error_code Code_;
    std::string Reason_;
};

// Writes content (the bytes as they are) to target through a temporary file. Throws FileWriteError.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view content);

// For writers that need a path (an image encoder, a printer): calls write(temporary), which must create
// the file there, then renames it over target. An exception of write passes unchanged once the temporary
// file is removed; write returning without a file there throws FileWriteError (Write), as do the other
// failures.
void ReplaceFileAtomically(const std::filesystem::path& target,
                           const std::function<void(const std::filesystem::path& temporary)>& write);

// Creates a file that does not exist yet and writes content to it, flushed and checked; throws
// FileWriteError naming `file`. The building block of the writers above.
void CreateFileWith(const std::filesystem::path& file, std::string_view content);

// A temporary file beside a target, removed when the object goes unless it was committed. Several of
// them let a writer prepare a set of files and rename them only once all are written.
class StagedFile {
public:
    explicit StagedFile(std::filesystem::path target);
    StagedFile(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile& operator=(StagedFile&&) = delete;
    ~StagedFile();

    const std::filesystem::path& Target() const { return Target_; }
    // Empty until Fill or Write has chosen it, and again after Commit.
    const std::filesystem::path& Temporary() const { return Temporary_; }

    // Chooses a fresh temporary name (hidden, unique) and calls write with it; see ReplaceFileAtomically.
    void Fill(const std::function<void(const std::filesystem::path& temporary)>& write);
    // Fill with content written by CreateFileWith.
    void Write(std::string_view content);
    // Renames the filled temporary file over the target; throws FileWriteError (Replace).
    void Commit();

private:
    std::filesystem::path Target_;
    std::filesystem::path Temporary_;
};

} // namespace kelvora
