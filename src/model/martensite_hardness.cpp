/*
 * Computes the hardness ceiling from carbon, then compares with half an HV of slack: at zero
 * carbon 294.5 passes, 295 is flagged.
 */
#include "model/martensite_hardness.h"

#include <algorithm>

namespace kelvora {

double MaxMartensiteHardness(double carbon) {
    const double c = std::max(carbon, 0.0);
    return 884 * c * (1 - 0.3 * c * c) + 294;
}

bool AboveMartensiteHardness(double hardness, double carbon) {
    constexpr double printedRounding = 0.5; // HV, a hardness is printed whole
    return hardness > MaxMartensiteHardness(carbon) + printedRounding;
}

} // namespace kelvora
