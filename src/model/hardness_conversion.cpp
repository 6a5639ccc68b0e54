/*
 * Converts between the two hardness scales through one table that both functions share, each using
 * linear interpolation between neighbouring rows. The table index plus 20 is the HRC value, so its
 * rows must stay one HRC apart and strictly increasing.
 */
#include "model/hardness_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace kelvora {
namespace {

// HV of each whole HRC from 20 to 68 (ASTM E140, Table 1, non-austenitic steels).
constexpr std::array<double, 49> VickersOfRockwellC = {
    238, 243, 248, 254, 260, 266, 272, 279, 286, 294, // 20-29 HRC
    302, 310, 318, 327, 336, 345, 354, 363, 372, 382, // 30-39
    392, 402, 412, 423, 434, 446, 458, 471, 484, 498, // 40-49
    513, 528, 544, 560, 577, 595, 613, 633, 653, 674, // 50-59
    697, 720, 746, 772, 800, 832, 865, 900, 940,      // 60-68
};

} // namespace

std::optional<double> VickersToRockwellC(double hv) {
    if (!std::isfinite(hv) || hv < VickersOfRockwellC.front())
        return std::nullopt;
    if (hv >= VickersOfRockwellC.back())
        return MaxRockwellC;
    // The first row above hv closes the interval and the one before opens it: 250 HV lies between
    // 248 (index 2) and 254, giving 20 + 2 + 2/6 = 22.33 HRC.
    const auto upper = std::upper_bound(VickersOfRockwellC.begin(), VickersOfRockwellC.end(), hv);
    const auto i = static_cast<int>(std::distance(VickersOfRockwellC.begin(), upper)) - 1;
    const double lo = VickersOfRockwellC[static_cast<std::size_t>(i)];
    const double hi = VickersOfRockwellC[static_cast<std::size_t>(i) + 1];
    return MinRockwellC + i + (hv - lo) / (hi - lo);
}

double RockwellCToVickers(double hrc) {
    const double x = std::clamp(std::isfinite(hrc) ? hrc : MinRockwellC, MinRockwellC, MaxRockwellC);
    // The cap keeps row i + 1 inside the table: 68 HRC gives i = 47 and f = 1, hence exactly 940
    // HV.
    const auto i = std::min(static_cast<std::size_t>(x - MinRockwellC), VickersOfRockwellC.size() - 2);
    const double f = x - MinRockwellC - static_cast<double>(i);
    return VickersOfRockwellC[i] + f * (VickersOfRockwellC[i + 1] - VickersOfRockwellC[i]);
}

} // namespace kelvora
