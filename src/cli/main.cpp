// kelvora-cli: the model, the diagram and the reports without a window.
#include "cli/cli_app.h"

#include <iostream>

#include <unistd.h>

int main(int argc, char** argv) {
    return kelvora::cli::RunCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
