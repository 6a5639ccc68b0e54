// Stopping kelvora-cli by SIGINT or SIGTERM: the signal is only noted, and a long run that asks for it
// stops, removes what it had half written and exits with 128 + the signal's number.
#pragma once

namespace kelvora::cli {

// Notes the first SIGINT or SIGTERM from now on instead of ending the process at once (a read waiting
// for input returns); a second one ends it. Only kelvora-cli batch asks for the signal and stops.
void CatchInterrupts();

// The signal noted so far, 0 for none.
int InterruptSignal();

// Exit status of a run stopped by signal: 130 for SIGINT, 143 for SIGTERM.
constexpr int InterruptedStatus(int signal) {
    return 128 + signal;
}

} // namespace kelvora::cli
