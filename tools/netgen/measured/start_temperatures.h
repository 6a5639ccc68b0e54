// The measured data the networks are fitted to, and the samples of compositions the model-based
// networks are fitted on.
#pragma once

#include "netgen/fit/logistic_net.h"

#include <filesystem>
#include <map>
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

// A CSV file with a header line; Columns maps column names to indices.
struct CsvTable {
    std::map<std::string, std::size_t> Columns;
    std::vector<std::vector<std::string>> Rows;
    std::vector<int> LineNumbers;
};
// Cells of one line; with quoted, a comma between double quotes belongs to the cell and the quotes are
// dropped.
std::vector<std::string> SplitCsv(const std::string& line, bool quoted = false);
// Reads the table; throws std::runtime_error naming the file when it is missing, or a required column
// is absent.
CsvTable ReadCsv(const std::filesystem::path& file, const std::vector<std::string>& required,
                 bool quoted = false);
// A number of the table (blank = 0); throws std::runtime_error naming file and line when malformed.
double ParseNumber(const std::string& text, const std::filesystem::path& file, int lineNo);
double Cell(const CsvTable& t, std::size_t row, const std::string& name, const std::filesystem::path& file);

// True when the nine elements lie in the model's domain and their sum is at most 10.
bool InModelDomain(const Composition& c);

// Reads the measured Ms set (ms_train.csv). Keeps rows inside the domain whose other elements (Co, Nb, Ti,
// B, N, Cu) are at most trace levels; merges rows of equal composition (median Ms); screens out rows
// whose Ms lies more than 100 °C from every one of the Ms formulas. Throws std::runtime_error with a
// clear message when the file is missing or malformed.
std::vector<MeasuredPoint> ReadMsData(const std::filesystem::path& file, DataSummary& summary);

// Reads the measured Bs set (bs_train.csv): rows inside the domain (silicon down to 0) without cobalt,
// merged by composition. Throws std::runtime_error when the file is missing or malformed.
std::vector<MeasuredPoint> ReadBsData(const std::filesystem::path& file, DataSummary& summary);

// Compositions for the model-based networks: realistic ones are the bases perturbed (about 10 % of each
// content plus 2 % of the element's range), uniform ones are drawn over the domain box; all lie inside
// the domain.
std::vector<Composition> SampleRealistic(const std::vector<Composition>& bases, int count,
                                         std::uint64_t seed);
std::vector<Composition> SampleUniform(int count, std::uint64_t seed);

} // namespace kelvora::netgen
