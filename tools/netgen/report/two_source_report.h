// The report sections of the continuous-cooling calibration on two measured sources: the held-out
// figures per source, decade and group, and how the bands hold on each source.
#pragma once

#include "model/error_bands.h"
#include "netgen/cooling/cct_calibration.h"
#include "netgen/measured/cct_atlas.h"

#include <string>
#include <vector>

namespace kelvora::netgen {

// The section of the report that gives the held-out figures per source, per decade of t8/5 and per
// group of steels (lean, boron, alloyed; atlas by austenitizing temperature), beside the plain 1998
// model and the model before this calibration.
std::string TwoSourceSection(const CoolingValidation& v, const AtlasSummary& atlas,
                             const std::vector<CurveOutcome>& shippedBefore);

// A paragraph on how the shipped continuous-cooling bands hold on each source: the share of the held-out
// hardness values and first starts of each inside the 68 % and 95 % bands at its t8/5 and distance.
std::string BandCoverageBySource(const ErrorBands& bands, const std::vector<CurveOutcome>& heldOut);

} // namespace kelvora::netgen
