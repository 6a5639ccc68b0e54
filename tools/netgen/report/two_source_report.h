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

// One line of held-out figures per source for a study log: hardness MAE and bias, first start MAE, shares
// MAE, the lowest and highest mean hardness bias of a decade of t8/5, and the atlas's fast paths (t8/5
// below 10 s).
std::string SourceFiguresLine(const std::vector<CurveOutcome>& outcomes);

// A paragraph on how the shipped continuous-cooling bands hold on each source: the share of the held-out
// hardness values and first starts of each inside the 68 % and 95 % bands at its t8/5 and distance.
std::string BandCoverageBySource(const ErrorBands& bands, const std::vector<CurveOutcome>& heldOut);

} // namespace kelvora::netgen
