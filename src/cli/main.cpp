// kelvora-cli: the model, the diagram and the reports without a window.
#include "cli/cli_app.h"
#include "cli/interrupt.h"

#include <iostream>

#include <unistd.h>

int main(int argc, char** argv) {
    kelvora::cli::CatchInterrupts();
    return kelvora::cli::RunCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
