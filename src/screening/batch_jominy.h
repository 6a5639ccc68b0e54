// The end-quench columns of a batch: per composition the hardness at chosen distances from the quenched
// end, the ideal critical diameter and the critical cooling, and whether the curve lies inside a
// hardenability band (an H-band: the least and most hardness allowed at each distance).
#pragma once

#include "model/continuous_cooling.h"
#include "model/hardenability.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::screening {

// One distance of a hardenability band: HRC limits, either of them may be missing.
struct HBandPoint {
    double DistanceMm = 0;
    std::optional<double> Min; // HRC
    std::optional<double> Max; // HRC
    bool operator==(const HBandPoint&) const = default;
};

// Reads a band table: a header naming distance_mm (or J16, in sixteenths of an inch), HRC_min and HRC_max
// (any order and case), one row per distance, blank limits allowed. Throws TableError naming source and
// the line when a column is missing, a number is wrong, a distance lies outside the bar (0 .. 100 mm),
// a minimum lies above its maximum or the table has no row.
std::vector<HBandPoint> ParseHBand(std::string_view text, const std::string& source);

// What batch --jominy computes per row.
struct JominySettings {
    CctOptions Cooling;            // austenitizing, grain size, hold, boron (the paths are not used)
    std::vector<double> Distances; // mm from the quenched end
    std::vector<HBandPoint> HBand; // with a band: its distances are added and a pass column given
    bool LatentHeat = true;        // the transformations' heat coupled into the bar's heat flow
    // The columns "grain_size,boron,hold" after austenitizing: the conditions each row used (the table
    // has condition columns).
    bool EchoConditions = false;
};

// The critical cooling columns of a composition: the rates (°C/s) and t8/5 times (s) that give 50 % and
// 90 % martensite, empty where the searched range holds none.
inline constexpr const char* CriticalHeaderCells = "rate50,rate90,t85_50,t85_90";
// Their cells, each with its leading comma.
std::string CriticalCells(const CriticalCooling& critical);

// The distances the columns hold: the settings' own, then the band's that are not among them.
std::vector<double> JominyColumns(const JominySettings& settings);

// The header after id: "A1,A3,Ms,austenitizing,J<d>_HRC...,J<d>_HV...,DI_mm,rate50,rate90,t85_50,t85_90"
// and ",hband" with a band (1 inside, 0 outside), no line feed; with EchoConditions, "grain_size,boron,
// hold" after austenitizing.
std::string JominyHeaderCells(const JominySettings& settings);
// The same number of empty cells.
std::string JominyEmptyCells(const JominySettings& settings);

// The cells of one composition's computed input (leading comma each); throws KelvoraError when the
// cooling model cannot take it.
std::string JominyCells(const CctInput& input, const JominySettings& settings);
// The same with the row's options (RowCoolingOptions) in place of settings.Cooling.
std::string JominyCells(const CctInput& input, const JominySettings& settings, const CctOptions& cooling);

} // namespace kelvora::screening
