#include "cli/output_file.h"

#include "cli/cli_error.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace kelvora::cli {

namespace fs = std::filesystem;

namespace {

// A temporary name beside the target: hidden, unique within the process and across processes.
fs::path TemporaryNameFor(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::ostringstream name;
    name << "." << path.filename().string() << "." << ::getpid() << "." << counter++ << "." << ticks
         << ".tmp";
    return path.parent_path() / name.str();
}

} // namespace

void WriteFileSafely(const fs::path& path, const std::function<void(const fs::path&)>& write) {
    if (path.empty() || path.filename().empty()) {
        throw CliError("no output file name given");
    }
    const fs::path temporary = TemporaryNameFor(path);
    std::error_code ignored;
    try {
        write(temporary);
        std::error_code error;
        if (!fs::is_regular_file(temporary, error)) {
            throw CliError("cannot write " + path.string());
        }
        fs::rename(temporary, path, error);
        if (error) {
            throw CliError("cannot write " + path.string() + ": " + error.message());
        }
    } catch (const CliError&) {
        fs::remove(temporary, ignored);
        throw;
    } catch (const std::exception& e) {
        fs::remove(temporary, ignored);
        throw CliError("cannot write " + path.string() + ": " + e.what());
    }
}

void WriteTextFile(const fs::path& path, std::string_view text) {
    WriteFileSafely(path, [&](const fs::path& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            throw CliError("cannot create a file in " + path.parent_path().string());
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            throw CliError("cannot write " + path.string() + " (disk full?)");
        }
    });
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
