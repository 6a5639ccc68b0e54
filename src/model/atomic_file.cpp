#include "model/atomic_file.h"
#include "model/messages.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <utility>

namespace kelvora {

namespace fs = std::filesystem;

namespace {

std::string ReasonFor(FileWriteStep step, std::error_code code) {
    std::string reason;
    switch (step) {
    case FileWriteStep::Create:
        reason = Say("не удалось создать временный файл в папке");
        break;
    case FileWriteStep::Write:
        reason = Say("ошибка записи");
        break;
    case FileWriteStep::Replace:
        reason = Say("не удалось заменить файл");
        break;
    }
    if (code) {
        reason += " (" + code.message() + ")";
    }
    return reason;
}

// The error the last C library call left in errno; empty when it left none.
std::error_code LastError(int error) {
    return error != 0 ? std::error_code(error, std::generic_category()) : std::error_code{};
}

// A hidden name beside the target that nobody is likely to use: the target's name, 64 random bits and
// ".tmp".
fs::path TemporaryNameBeside(const fs::path& target) {
    std::random_device random;
    const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    std::ostringstream name;
    name << "." << target.filename().string() << "." << std::hex << bits << ".tmp";
    return target.parent_path() / name.str();
}

} // namespace

FileWriteError::FileWriteError(const fs::path& target, FileWriteStep step, std::error_code code)
    : FileError(Say("Не удалось записать файл «{}»: {}.", target.string(), ReasonFor(step, code))),

      Target_(target), Step_(step), Code_(code), Reason_(ReasonFor(step, code)) {}

void CreateFileWith(const fs::path& file, std::string_view content) {
    errno = 0;
    // "x": never open a file that already exists.
    std::FILE* stream = std::fopen(file.string().c_str(), "wbx");
    if (stream == nullptr) {
        throw FileWriteError(file, FileWriteStep::Create, LastError(errno));
    }
    int error = 0;
    if (!content.empty() && std::fwrite(content.data(), 1, content.size(), stream) != content.size()) {
        error = errno != 0 ? errno : EIO;
    }
    if (std::fflush(stream) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (std::fclose(stream) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        std::error_code ignored;
        fs::remove(file, ignored);
        throw FileWriteError(file, FileWriteStep::Write, LastError(error));
    }
}

StagedFile::StagedFile(fs::path target) : Target_(std::move(target)) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : Target_(std::move(other.Target_)), Temporary_(std::exchange(other.Temporary_, fs::path{})) {}

StagedFile::~StagedFile() {
    if (!Temporary_.empty()) {
        std::error_code ignored;
        fs::remove(Temporary_, ignored);
    }
}

void StagedFile::Fill(const std::function<void(const fs::path& temporary)>& write) {
    if (Target_.filename().empty()) {
        throw FileWriteError(Target_, FileWriteStep::Create,
                             std::make_error_code(std::errc::invalid_argument));
    }
    if (!Temporary_.empty()) {
        std::error_code ignored;
        fs::remove(Temporary_, ignored);
        Temporary_.clear();
    }
    fs::path candidate = TemporaryNameBeside(Target_);
    std::error_code error;
    for (int attempt = 0; attempt < 16 && fs::exists(candidate, error); ++attempt) {
        candidate = TemporaryNameBeside(Target_);
    }
    if (fs::exists(candidate, error)) {
        throw FileWriteError(Target_, FileWriteStep::Create, std::make_error_code(std::errc::file_exists));
    }
    // Owned from here on: whatever write leaves there is removed on failure.
    Temporary_ = candidate;
    write(Temporary_);
    if (!fs::is_regular_file(Temporary_, error)) {
        throw FileWriteError(Target_, FileWriteStep::Write, error);
    }
}

void StagedFile::Write(std::string_view content) {
    Fill([&](const fs::path& temporary) {
        try {
            CreateFileWith(temporary, content);
        } catch (const FileWriteError& error) {
            throw FileWriteError(Target_, error.Step(), error.Code());
        }
    });
}

void StagedFile::Commit() {
    if (Temporary_.empty()) {
        throw FileWriteError(Target_, FileWriteStep::Replace,
                             std::make_error_code(std::errc::no_such_file_or_directory));
    }
    std::error_code error;
    fs::rename(Temporary_, Target_, error);
    if (error) {
        throw FileWriteError(Target_, FileWriteStep::Replace, error);
    }
    Temporary_.clear();
}

void WriteFileAtomically(const fs::path& target, std::string_view content) {
    StagedFile file(target);
    file.Write(content);
    file.Commit();
}

void ReplaceFileAtomically(const fs::path& target,
                           const std::function<void(const fs::path& temporary)>& write) {
    StagedFile file(target);
    file.Fill(write);
    file.Commit();
}

} // namespace kelvora
