/*
 * Decides whether a composition lies in the networks' domain, a box of element limits plus a limit
 * on the sum, and draws random ones inside it. Both samplers redraw until they have count
 * compositions, and the same seed repeats the same draws.
 */
#include "netgen/fit/composition_domain.h"

#include "netgen/fit/logistic_net.h"
#include "netgen/published/reference_models.h"

#include <algorithm>

namespace kelvora::netgen {

bool InModelBox(const Composition& c, double siLow) {
    double sum = 0;
    for (std::size_t k = 0; k < NetInputCount; ++k) {
        const double lo = k == Si ? siLow : DomainLow[k];
        // The slack of 1e-9 lets contents at a limit pass despite rounding. A NaN content passes
        // here but makes the sum NaN, which the last comparison rejects.
        if (c[k] < lo - 1e-9 || c[k] > DomainHigh[k] + 1e-9)
            return false;
        sum += c[k];
    }
    return sum <= DomainMaxSum + 1e-9;
}

bool InModelDomain(const Composition& c) {
    return InModelBox(c, DomainLow[Si]);
}

std::vector<Composition> SampleRealistic(const std::vector<Composition>& bases, int count,
                                         std::uint64_t seed) {
    Random rng(seed);
    std::vector<Composition> out;
    // Without bases there is nothing to draw from.
    if (bases.empty())
        return out;
    while (static_cast<int>(out.size()) < count) {
        const Composition& b = bases[rng.Index(bases.size())];
        Composition c{};
        for (std::size_t k = 0; k < NetInputCount; ++k) {
            // For 0.4 % C this is 0.04 + 0.02 * 0.6 = 0.052; the second term lets a content of
            // zero vary too.
            const double sd = 0.10 * b[k] + 0.02 * (DomainHigh[k] - DomainLow[k]);
            c[k] = std::clamp(b[k] + sd * rng.Normal(), DomainLow[k], DomainHigh[k]);
        }
        // Clamping keeps each element in its range, but the sum can still be too high; such a draw
        // is dropped.
        if (InModelDomain(c))
            out.push_back(c);
    }
    return out;
}

std::vector<Composition> SampleUniform(int count, std::uint64_t seed) {
    Random rng(seed);
    std::vector<Composition> out;
    while (static_cast<int>(out.size()) < count) {
        Composition c{};
        for (std::size_t k = 0; k < NetInputCount; ++k)
            c[k] = DomainLow[k] + (DomainHigh[k] - DomainLow[k]) * rng.Uniform();
        if (InModelDomain(c))
            out.push_back(c);
    }
    return out;
}

} // namespace kelvora::netgen
