// A hardenability band (H-band) as a user gives it: per distance from the quenched end the least and the
// most hardness (HRC) a steel may have there, typed or read from a small CSV table.
#pragma once

#include "model/hardenability.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// One distance of a band: HRC limits, either of them may be missing.
struct HardnessBandPoint {
    double DistanceMm = 0;
    std::optional<double> Min; // HRC
    std::optional<double> Max; // HRC
    bool operator==(const HardnessBandPoint&) const = default;
};

// The range of a band limit the reader accepts, HRC.
constexpr double MinBandHrc = 0;
constexpr double MaxBandHrc = 100;
// Distances a band may give: far more than any standard band has (an end-quench bar is 100 mm long).
constexpr std::size_t MaxBandPoints = 400;

// Why a band table cannot be read: the code, the line (1 = the first; 0 for the table as a whole) and the
// offending text.
enum class HardnessBandProblemCode {
    Empty,           // no row of numbers
    BadHeader,       // a header without distance_mm (or J16), HRC_min and HRC_max
    FieldCount,      // a row with another number of fields than the header (or than 3)
    BadDistance,     // a distance that is not a number
    DistanceOutside, // a distance outside the end-quench bar
    BadLimit,        // a limit that is not a number within MinBandHrc .. MaxBandHrc
    MinAboveMax,     // HRC_min above HRC_max
    NoLimit,         // a row with neither limit
    Repeated,        // a distance given twice
    TooMany,         // more than MaxBandPoints distances
};

struct HardnessBandProblem {
    HardnessBandProblemCode Code;
    long long Line = 0;
    std::string Text;
};

// The problem as a Russian sentence naming the line.
std::string HardnessBandProblemText(const HardnessBandProblem& problem);

struct HardnessBandOutcome {
    std::vector<HardnessBandPoint> Points; // sorted by distance
    std::optional<HardnessBandProblem> Problem;
};

// Reads a band table. Fields are separated by commas, or by semicolons (then a comma may be the decimal
// separator, as spreadsheets of such locales write); a UTF-8 byte order mark, blank lines and blanks around
// fields are passed over. The first line is a header when its first field is not a number: it must name
// distance_mm (or J16, sixteenths of an inch), HRC_min and HRC_max in any order and case; without a header
// the columns are distance (mm), HRC min, HRC max. An empty limit is allowed, a row without both is not.
HardnessBandOutcome ParseHardnessBand(std::string_view text);

// The table as ParseHardnessBand reads it back: a header and one row per distance, LF line ends.
std::string HardnessBandText(const std::vector<HardnessBandPoint>& band);

// Hardness in HRC for comparing with a band: the C scale's value, extended below 20 HRC by the straight
// line tempering uses (ExtendedRockwellC).
double BandRockwell(const HardnessValue& hardness);

// Indices of the points that lie at a band's distance (within 1e-6 mm) and outside its limits there; a
// hardness below 20 HRC lies under any minimum and over no maximum.
std::vector<std::size_t> PointsOutsideBand(const std::vector<HardnessPoint>& points,
                                           const std::vector<HardnessBandPoint>& band);

} // namespace kelvora
