// Output files of the command line: written under a temporary name in the target folder and renamed
// into place, so a failure never leaves a half-written file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kelvora::cli {

// Calls write(temporaryPath), which must create the file at temporaryPath, then renames it to path.
// On any failure (write throws, the rename fails) the temporary file is removed, an existing file at
// path is left as it was, and CliError is thrown.
void WriteFileSafely(const std::filesystem::path& path,
                     const std::function<void(const std::filesystem::path& temporaryPath)>& write);

// Writes text (bytes as they are) to path safely.
void WriteTextFile(const std::filesystem::path& path, std::string_view text);

// Reads a whole file; throws CliError naming it when it is missing or unreadable.
std::string ReadTextFile(const std::filesystem::path& path);

} // namespace kelvora::cli
