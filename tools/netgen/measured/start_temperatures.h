// The measured Ms and Bs the temperature networks are fitted to (ms_train.csv, bs_train.csv; read from the
// training data folder, never shipped): one measured start temperature per record.
#pragma once

#include "model/steel_data.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::netgen {

struct MeasuredPoint {
    Composition Comp{};
    double Value = 0; // °C
    std::string Source;
};

// What happened to the rows of a measured set on their way into the fit.
struct DataSummary {
    int Rows = 0;
    int OutsideDomain = 0; // outside the composition domain (or with elements the networks cannot see)
    int Duplicates = 0;    // rows merged into an earlier row of the same composition
    int Outliers = 0;      // screened out
    int Kept = 0;
    std::vector<std::string> OutlierLines; // composition and value of each screened row
};

// Reads the measured Ms set (ms_train.csv). Keeps rows inside the domain whose other elements (Co, Nb, Ti,
// B, N, Cu) are at most trace levels; merges rows of equal composition (median Ms); screens out rows
// whose Ms lies more than 100 °C from every one of the Ms formulas. Throws std::runtime_error with a
// clear message when the file is missing or malformed.
std::vector<MeasuredPoint> ReadMsData(const std::filesystem::path& file, DataSummary& summary);

// Reads the measured Bs set (bs_train.csv): rows inside the domain (silicon down to 0) without cobalt,
// merged by composition. Throws std::runtime_error when the file is missing or malformed.
std::vector<MeasuredPoint> ReadBsData(const std::filesystem::path& file, DataSummary& summary);

} // namespace kelvora::netgen
