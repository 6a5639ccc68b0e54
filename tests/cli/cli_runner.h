// Runs kelvora-cli's entry point inside the test and keeps its exit status and what it printed.
#pragma once

#include "cli/cli_app.h"

#include <sstream>
#include <string>
#include <vector>

namespace kelvora::test {

struct CliRun {
    int Status;
    std::string Out;
    std::string Err;
};

// args are the command line without the program's name; errIsTerminal as for RunCli.
inline CliRun RunCliWith(std::vector<std::string> args, bool errIsTerminal = false) {
    args.insert(args.begin(), "kelvora-cli");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, errIsTerminal);
    return {status, out.str(), err.str()};
}

// The lines of text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace kelvora::test
