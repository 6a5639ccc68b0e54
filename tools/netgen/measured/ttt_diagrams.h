// Measured isothermal diagrams (ttt_train.csv and ttt_train_points.csv; read from the training data folder,
// never shipped): one measured diagram per record.
#pragma once

#include "model/steel_data.h"

#include <array>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace kelvora::netgen {

// One measured diagram inside the composition domain. Curves are kept under the program's curve index
// k (1 Fs, 2 Ps, 3 Pf, 4 Bs, 5 Bf): Fs, Ps, Pf, Bs and Bf map to their namesakes; the ferrite finish
// (Ff) and the bainite 50/90/95 % curves have no counterpart and are dropped.
struct MeasuredDiagram {
    std::string Id;
    std::string Steel;
    Composition Comp{};
    double Ac1 = std::numeric_limits<double>::quiet_NaN();
    double Ac3 = std::numeric_limits<double>::quiet_NaN();
    double Ms = std::numeric_limits<double>::quiet_NaN();         // the diagram's own Ms line
    std::array<std::vector<std::pair<double, double>>, 6> Points; // per k: (T °C, log10 t s)
    std::size_t Group = 0;   // steels of one grade and near-duplicates share a group
    bool HasFerrite = false; // the diagram has its own ferrite-start curve
};

struct MeasuredCurveSummary {
    int Diagrams = 0;
    int InDomain = 0;
    int Groups = 0;
    std::array<int, 6> Points{}; // used points per curve
    int DroppedPoints = 0;       // Ff, B50, B90, B95 points of the in-domain diagrams
    int NoFerrite = 0;           // in-domain diagrams without a ferrite-start curve
};

// Reads ttt_train.csv and ttt_train_points.csv; keeps the diagrams flagged in_domain. Throws
// std::runtime_error naming the file when one is missing or malformed.
std::vector<MeasuredDiagram> ReadMeasuredDiagrams(const std::filesystem::path& dataDir,
                                                  MeasuredCurveSummary& summary);

} // namespace kelvora::netgen
