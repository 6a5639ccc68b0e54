// Conversion between Vickers and Rockwell C hardness of non-austenitic steels (the standard conversion
// table of ASTM E140, Table 1; ISO 18265 gives the same figures to within 1 HRC).
#pragma once

#include <optional>

namespace kelvora {

constexpr double MinRockwellC = 20; // HRC, the lowest value of the C scale's valid range
constexpr double MaxRockwellC = 68; // HRC, the highest value of the table

// Rockwell C hardness of a Vickers hardness (HV), interpolated linearly between the table's rows;
// empty below 20 HRC (238 HV), where the C scale is not used. Above the table it stays at 68 HRC.
std::optional<double> VickersToRockwellC(double hv);

// Vickers hardness (HV) of a Rockwell C hardness from 20 to 68 HRC, interpolated linearly between the
// table's rows; values outside that range are taken at its ends.
double RockwellCToVickers(double hrc);

} // namespace kelvora
