// The fit of the tempering model to measured tempering series by grouped cross-validation (one steel
// grade in one fold), with the plain Hollomon-Jaffe line beside it and the error bands calibrated on the
// held-out folds.
#pragma once

#include "netgen/tempering/tempering_data.h"

#include "model/tempering.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace kelvora::netgen {

// Held-out figures of one group of points, HRC.
struct TemperingGroupFigures {
    std::string Name;
    int Points = 0;
    int Steels = 0;
    double Mae = 0;     // the tempering model
    double Bias = 0;    // mean of model - measured
    double LineMae = 0; // the plain Hollomon-Jaffe line
    double LineBias = 0;
};

struct TemperingFitResult {
    TemperingCoefficients Coefficients; // fitted on every steel
    TemperingGroupFigures Overall;
    std::vector<TemperingGroupFigures> ByGroup; // plain carbon by carbon level, low-alloy, Mo/V steels
    std::vector<TemperingGroupFigures> ByRange; // tempering temperature ranges
    double Coverage68 = 0;                      // share of held-out points inside their 68 % band
    double Coverage95 = 0;
    double LineConstant = 0;      // Hollomon-Jaffe C of the line fitted on every steel
    std::array<double, 3> Line{}; // HRC = a + b C + c P
    int Steels = 0;
    int Points = 0;
    int Sources = 0;
};

// Tempered hardness (HRC, extended below 20) the model gives for a record.
double PredictRecord(const TemperingCoefficients& coefficients, const TemperingRecord& record);

// Fits the model by least squares on records (Levenberg-Marquardt, deterministic).
TemperingCoefficients FitTemperingModel(const std::vector<TemperingRecord>& records);

// Cross-validates by steel grade, fits on every record and calibrates the bands.
TemperingFitResult FitTempering(const std::vector<TemperingRecord>& records);

// The generated part of docs/tempering.md.
std::string TemperingFitSection(const TemperingFitResult& result);

// Reads dataDir/tempering_train.csv, fits, writes netsDir/tempering-model.txt and, when docsFile is not
// empty, the generated part of that page.
void RunTemperingFit(const std::filesystem::path& dataDir, const std::filesystem::path& netsDir,
                     const std::filesystem::path& docsFile, std::ostream& log);

} // namespace kelvora::netgen
