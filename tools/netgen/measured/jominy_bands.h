// Measured hardenability bands (end-quench H-bands) of SAE/AISI H-steels: per grade the composition
// ranges of its standard and the band's HRC limits at the end-quench distances (read from the training
// data folder, never shipped). A heat of the middle composition should lie near the middle of the band.
#pragma once

#include "model/steel_data.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::netgen {

inline constexpr const char* JominyBandsFileName = "jominy_bands_train.csv";

// One distance of a band; a limit the source leaves blank is NaN.
struct JominyBandPoint {
    double J16 = 0;        // sixteenths of an inch from the quenched end
    double DistanceMm = 0; // mm
    double Min = 0;        // HRC
    double Max = 0;        // HRC
};

struct JominyBandGrade {
    std::string Grade;                   // "4140H"
    std::string Series;                  // cross-validation group: "41xx", "15B" ...
    Composition Middle{};                // the middle of each range (mass %; 0 where none is given)
    bool Boron = false;                  // a boron grade: a B in its designation, or a boron range
    std::vector<JominyBandPoint> Points; // points with at least one limit, by distance
};

struct JominyBandsSummary {
    int Grades = 0;
    int Points = 0;  // with at least one limit
    int Skipped = 0; // rows with neither limit
    int Series = 0;
};

// The series of a grade: its digits before the B of a boron grade ("15B"), else the first two digits
// and "xx" ("4140H" -> "41xx").
std::string BandSeries(const std::string& grade);

// Reads dataDir / JominyBandsFileName; throws std::runtime_error naming the file and line when it is
// missing or malformed, or when a grade's composition ranges differ between its rows.
std::vector<JominyBandGrade> ReadJominyBands(const std::filesystem::path& dataDir,
                                             JominyBandsSummary& summary);

} // namespace kelvora::netgen
