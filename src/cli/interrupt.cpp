#include "cli/interrupt.h"

#include <csignal>

#include <pthread.h>
#include <signal.h>

namespace kelvora::cli {

namespace {

volatile std::sig_atomic_t Caught = 0;
pthread_t MainThread;

// Any thread may receive the signal; the main thread is the one that may wait in a read, so the signal
// is passed on to it, which notes it. A second signal there ends the process as if none were caught.
void NoteSignal(int signal) {
    if (!pthread_equal(pthread_self(), MainThread)) {
        pthread_kill(MainThread, signal);
        return;
    }
    if (Caught != 0) {
        std::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    Caught = signal;
}

} // namespace

void CatchInterrupts() {
    MainThread = pthread_self();
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // no SA_RESTART: a read waiting for input returns and the run can stop
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal() {
    return Caught;
}

} // namespace kelvora::cli
