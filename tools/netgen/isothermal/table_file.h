// The table files of the catalogue steels: isothermal curves computed with the Kirkaldy–Venugopalan
// model, written in the table file format.
#pragma once

#include "netgen/published/reference_models.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::netgen {

struct CatalogueSteel {
    std::string Grade;          // as the catalogue lists it, UTF-8
    std::string TableFile;      // file name in data/Table
    Composition Comp{};         // mass percent
    int A1 = 0, A3 = 0, Ms = 0; // handbook values, °C
};

extern const std::array<CatalogueSteel, 4> CatalogueSteels;

constexpr double TableMinTime = 0.5;   // s, shortest time a table point may have
constexpr double TableMaxTime = 1e6;   // s, longest time a table point may have
constexpr int TableMaxPoints = 25;     // points per curve
constexpr double TableGrainSize = 7.0; // ASTM
constexpr double TableStartFraction = 0.01;
constexpr double TableFinishFraction = 0.99;

struct TablePoint {
    double T = 0;   // °C, one decimal
    double Tau = 0; // s
};

// Curve k (1 Fs, 2 Ps, 3 Pf, 4 Bs, 5 Bf) of a catalogue steel: Ae3 and Ae1 are the steel's handbook A3
// and A1, Bs the Kirkaldy–Venugopalan formula, down to the handbook Ms; at most 25 points from the
// highest temperature down, only times from 0.5 s to 1e6 s.
std::vector<TablePoint> KirkaldyCurve(const CatalogueSteel& steel, int k);

// What the report says of one curve of a table: its points, the temperatures of its first and last point
// and its shortest time (the first of equal ones) with its temperature.
struct TableCurveSummary {
    std::size_t Points = 0;
    double TopT = 0, BottomT = 0;          // °C
    double ShortestTau = 0, ShortestT = 0; // s, °C
};
TableCurveSummary SummarizeTableCurve(const std::vector<TablePoint>& points);

// The whole table file (header lines and five curves), lines ending in CR LF.
std::string TableFileText(const CatalogueSteel& steel);

// Writes the text under a temporary name and renames it (WriteFileAtomically); throws FileWriteError, a
// std::runtime_error, on failure.
void WriteTextFile(const std::filesystem::path& file, const std::string& text);

} // namespace kelvora::netgen
