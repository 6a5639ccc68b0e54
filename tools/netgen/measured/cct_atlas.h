// The second source of measured continuous-cooling diagrams: a classical CCT atlas of low-alloy grades
// (read from the training data folder, never shipped). Each row is one cooling curve: the per-heat
// analysis, the austenitizing, the time to 500 °C from the start of cooling, the shares of ferrite and
// pearlite, bainite and martensite and the hardness. The curves are taken as Newtonian from the
// austenitizing temperature and turned into the program's t8/5 paths.
#pragma once

#include "netgen/measured/cct_measured.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::netgen {

// The atlas's file in the training data folder.
inline constexpr const char* AtlasFileName = "cct_atlas_train.csv";

struct AtlasSummary {
    int Rows = 0;           // curves in the file
    int Diagrams = 0;       // one grade (one heat) at one austenitizing temperature
    int Grades = 0;         // cross-validation groups
    int ScreenedShares = 0; // curves whose shares were screened out as mis-digitized (hardness kept)
    std::vector<std::string> Screened; // "grade T_aust t500": which ones
};

// The t8/5 (s) of the Newtonian path from austenitizing (°C) towards 20 °C that reaches 500 °C at t500
// (s) from the start of cooling: tau = t500 / ln((Taust - 20) / 480), t8/5 = tau ln(780 / 480).
double AtlasT85(double t500, double austenitizing);

// Reads cct_atlas_train.csv from dataDir: one diagram per grade, heat and austenitizing temperature, the
// grades numbered as groups from firstGroup on. Shares that jump back along a diagram (martensite more
// than 10 points above, or ferrite and pearlite more than 10 points below, the last kept faster curve of
// the diagram) are screened out; the hardness of such a curve stays. Throws std::runtime_error naming the
// file when it is missing or malformed.
std::vector<MeasuredCctDiagram> ReadAtlasCct(const std::filesystem::path& dataDir, std::size_t firstGroup,
                                             AtlasSummary& summary);

} // namespace kelvora::netgen
