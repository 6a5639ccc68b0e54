// kelvora-cli: the compute command, batch screening, the screen diagram and the report files without a
// window.
#pragma once

#include <iosfwd>

namespace kelvora::cli {

// Runs the command line; results go to out, messages, progress and errors to err. Returns the exit
// status: 0 on success, 2 for wrong arguments, unreadable input or an output that cannot be written.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
// The same, telling whether err is a terminal: long batch runs then show their progress there (rows
// done, rate and time left, on one line that is rewritten); otherwise they print none.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal);

} // namespace kelvora::cli
