// kelvora-netgen: makes the shipped network files, the catalogue tables and the accuracy report.
#include "netgen/generator/cooling_step.h"
#include "netgen/generator/generator.h"
#include "netgen/hardenability/hardenability_fit.h"
#include "netgen/tempering/tempering_fit.h"

#include <exception>
#include <iostream>
#include <string>

// Turns the command line into one job and an exit code. Arguments are read left to right into a
// GeneratorOptions and three local switches, and work starts only after the last one has been
// accepted, so a mistyped option leaves existing files untouched. One job then runs, with its
// progress on standard output. The process returns 0 after a finished job or a help request, 1
// when the job throws and 2 for a bad command line.
int main(int argc, char** argv) {
    kelvora::netgen::GeneratorOptions options;
    bool temperingOnly = false;
    bool hardenabilityOnly = false;
    bool coolingStudy = false;
    const std::string usage =
        "usage: kelvora-netgen [--data <folder with ms_train.csv and bs_train.csv>] "
        "[--out <folder for Nets and Table>] [--report <file.md>] [--cooling-report <file.md>] [--small] "
        "[--validate-only] [--cooling-only] [--bands-only] [--tempering-only] [--hardenability-only] "
        "[--cooling-atlas] [--cooling-study]\n";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference, so taking a value also consumes it: with "--out build" at i = 1
        // it returns argv[2] and leaves i at 2, and the loop goes on at 3.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "kelvora-netgen: " << arg << " needs a value\n" << usage;
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--data")
            options.DataDir = value();
        else if (arg == "--out")
            options.OutDir = value();
        else if (arg == "--report")
            options.ReportFile = value();
        else if (arg == "--small")
            options.Small = true;
        else if (arg == "--validate-only")
            options.ValidateOnly = true;
        else if (arg == "--cooling-only")
            options.CoolingOnly = true;
        else if (arg == "--cooling-report")
            options.CoolingReportFile = value();
        else if (arg == "--bands-only")
            options.BandsOnly = true;
        else if (arg == "--tempering-only")
            temperingOnly = true;
        else if (arg == "--hardenability-only")
            hardenabilityOnly = true;
        else if (arg == "--cooling-study")
            coolingStudy = true;
        else if (arg == "--cooling-atlas")
            options.CoolingAtlas = true;
        else if (arg == "--help" || arg == "-h") {
            // Help ends the run at once, whatever job was selected before it.
            std::cout << usage;
            return 0;
        } else {
            std::cerr << "kelvora-netgen: unknown argument \"" << arg << "\"\n" << usage;
            return 2;
        }
    }
    try {
        // The order here is the precedence when several job switches are given:
        // --hardenability-only wins over --cooling-only. ValidateOnly and BandsOnly have no
        // branch, as they travel inside options to RunGenerator. The docs folder is a sibling of
        // OutDir: "build/data" gives build/docs, and the default "data" has an empty parent,
        // giving docs under the working directory.
        if (hardenabilityOnly)
            kelvora::netgen::RunHardenabilityFit(options.DataDir, options.OutDir / "Nets",
                                                 options.OutDir.parent_path() / "docs" / "hardenability.md",
                                                 std::cout);
        else if (temperingOnly)
            kelvora::netgen::RunTemperingFit(options.DataDir, options.OutDir / "Nets",
                                             options.OutDir.parent_path() / "docs" / "tempering.md",
                                             std::cout);
        else if (coolingStudy)
            kelvora::netgen::RunCoolingStudy(options, std::cout);
        else if (options.CoolingOnly)
            kelvora::netgen::RunCoolingCalibration(options, std::cout);
        else
            kelvora::netgen::RunGenerator(options, std::cout);
    } catch (const std::exception& e) {
        std::cerr << "kelvora-netgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
