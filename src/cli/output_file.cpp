#include "cli/output_file.h"

#include "cli/cli_error.h"
#include "model/atomic_file.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace kelvora::cli {

namespace fs = std::filesystem;

void WriteFileSafely(const fs::path& path, const std::function<void(const fs::path&)>& write) {
    if (path.empty() || path.filename().empty()) {
        throw CliError("no output file name given");
    }
    try {
        ReplaceFileAtomically(path, write);
    } catch (const CliError&) {
        throw;
    } catch (const FileWriteError& error) {
        if (error.Step() == FileWriteStep::Create) {
            throw CliError("cannot create a file in " + path.parent_path().string());
        }
        throw CliError("cannot write " + path.string() + (error.Code() ? ": " + error.Code().message() : ""));
    } catch (const std::exception& e) {
        throw CliError("cannot write " + path.string() + ": " + e.what());
    }
}

void WriteTextFile(const fs::path& path, std::string_view text) {
    WriteFileSafely(path, [&](const fs::path& temporary) { CreateFileWith(temporary, text); });
}

std::string ReadTextFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        throw CliError("cannot read " + path.string() + ": no such file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw CliError("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw CliError("cannot read " + path.string());
    }
    return text.str();
}

} // namespace kelvora::cli
