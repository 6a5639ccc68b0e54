// The hardness a fully martensitic structure of a given carbon content can reach: the upper end of the
// hardness law's range, to flag a computed hardness above it.
#pragma once

namespace kelvora {

// HV of as-quenched martensite at `carbon` mass % (Yurioka et al. 1983: 884 C (1 - 0.3 C²) + 294);
// no cooled structure of that carbon is harder. Carbon below 0 counts as 0.
double MaxMartensiteHardness(double carbon);

// Whether a hardness (HV) lies above what martensite of `carbon` mass % reaches, by more than the
// rounding of a printed HV.
bool AboveMartensiteHardness(double hardness, double carbon);

} // namespace kelvora
