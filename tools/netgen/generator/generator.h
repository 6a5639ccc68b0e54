// The generator of the shipped data: fits the network files, computes the catalogue tables and writes
// the accuracy report.
#pragma once

#include <filesystem>
#include <ostream>

namespace kelvora::netgen {

struct GeneratorOptions {
    std::filesystem::path DataDir = "../shared/data"; // ms_train.csv and bs_train.csv
    std::filesystem::path OutDir = "data";            // Nets/ and Table/ are written below it
    std::filesystem::path ReportFile;                 // the accuracy report; empty = none
    bool Small = false;                               // a small budget for tests: quick, rough networks
    bool ValidateOnly =
        false;                // stop after the cross-validation of the curve models against measured diagrams
    bool CoolingOnly = false; // only calibrate the continuous-cooling model on the networks already in OutDir
    // docs/continuous-cooling.md: its "Against measured diagrams" section is written anew; empty = none
    std::filesystem::path CoolingReportFile;
    // Only the band file and the report's section on it, from the cross-validation and the network files
    // already in OutDir/Nets.
    bool BandsOnly = false;
    // The cooling calibration fits the CCT atlas (cct_atlas_train.csv) beside the laboratory's diagrams; off,
    // the laboratory's alone, as the shipped coefficient file was made.
    bool CoolingAtlas = false;
};

// Calibrates the continuous-cooling model on the measured CCT diagrams with the networks in
// options.OutDir / "Nets", writes its coefficient file there and, when asked, its report section.
void RunCoolingCalibration(const GeneratorOptions& options, std::ostream& log);

// Runs the whole generation. Progress goes to log. Throws std::runtime_error with a clear message when
// the measured data is missing or a written network does not read back through the program's reader.
void RunGenerator(const GeneratorOptions& options, std::ostream& log);

} // namespace kelvora::netgen
