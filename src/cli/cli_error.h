// The error of the command line: wrong arguments or unreadable input. Reported on stderr with exit
// status 2.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvora::cli {

constexpr int ExitOk = 0;
constexpr int ExitUsage = 2; // wrong arguments, unreadable input, an output that cannot be written

struct CliError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace kelvora::cli
