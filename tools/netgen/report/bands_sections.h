// The docs sections on the error bands: "How sure is a curve" of docs/model-accuracy.md and "How sure" of
// docs/continuous-cooling.md, from the fitted bands.
#pragma once

#include "netgen/bands/cct_bands.h"
#include "netgen/bands/error_model.h"

#include <string>

namespace kelvora::netgen {

// The accuracy report's section "How sure is a curve", from its heading to its end.
std::string ErrorModelSection(const ErrorModel& model);

// The "How sure" section of docs/continuous-cooling.md: how the bands are made, how well they held on
// held-out curves and the shipped half-widths at t8/5 of 1 to 10^4 s.
inline constexpr const char* CctBandsHeading = "## How sure";
std::string CctBandsSection(const CctBandFit& fit);

} // namespace kelvora::netgen
