/*
 * Writes and reads whole files for the commands and turns failures into CliError texts that name
 * the path or folder.
 */
#include "cli/output_file.h"

#include "cli/cli_error.h"
#include "model/atomic_file.h"
#include "model/messages.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace kelvora::cli {

namespace fs = std::filesystem;

void WriteFileSafely(const fs::path& path, const std::function<void(const fs::path&)>& write) {
    // The second test catches a path that ends in a slash, such as out/, which names a folder
    // only.
    if (path.empty() || path.filename().empty()) {
        throw CliError(Say("не указано имя выходного файла"));
    }
    try {
        ReplaceFileAtomically(path, write);
    } catch (const CliError&) {
        // Passed on unchanged; this handler must stay ahead of the std::exception one, which could
        // otherwise wrap the message again.
        throw;
    } catch (const FileWriteError& error) {
        if (error.Step() == FileWriteStep::Create) {
            throw CliError(Say("не удалось создать файл в {}", path.parent_path().string()));
        }
        // A zero code means there is no system reason to add.
        throw CliError(error.Code() ? Say("не удалось записать {}: {}", path.string(), error.Code().message())
                                    : Say("не удалось записать {}", path.string()));
    } catch (const std::exception& e) {
        throw CliError(Say("не удалось записать {}: {}", path.string(), e.what()));
    }
}

void WriteTextFile(const fs::path& path, std::string_view text) {
    WriteFileSafely(path, [&](const fs::path& temporary) { CreateFileWith(temporary, text); });
}

std::string ReadTextFile(const fs::path& path) {
    std::error_code error;
    // The overload with an error code does not throw, and a folder is refused like a missing file.
    if (!fs::is_regular_file(path, error)) {
        throw CliError(Say("не удалось прочитать {}: такого файла нет", path.string()));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw CliError(Say("не удалось прочитать {}", path.string()));
    }
    std::ostringstream text;
    // An empty file sets the fail state of text only, so the result is an empty string.
    text << in.rdbuf();
    if (in.bad()) {
        throw CliError(Say("не удалось прочитать {}", path.string()));
    }
    return text.str();
}

} // namespace kelvora::cli
