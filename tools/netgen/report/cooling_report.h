// The docs sections of the continuous-cooling calibration: "Against measured diagrams" of
// docs/continuous-cooling.md and "Bainite start on cooling" of docs/model-accuracy.md.
#pragma once

#include "netgen/cooling/cct_calibration.h"
#include "netgen/cooling/cct_repeats.h"
#include "netgen/measured/cct_measured.h"

#include <string>
#include <vector>

namespace kelvora::netgen {

// The "Against measured diagrams" section of docs/continuous-cooling.md.
// repeats: the spread of the measured diagrams of nearly the same steel, against which the errors are told.
std::string CoolingReport(const CoolingValidation& v, const MeasuredCctSummary& summary,
                          const CoolingCoefficients& shipped, const std::vector<CctCase>& cases,
                          const RepeatSpread& repeats);

// The section of the accuracy report on the bainite start on cooling, from the check of the calibration.
inline constexpr const char* BainiteOnCoolingHeading = "## Bainite start on cooling";
std::string BainiteOnCoolingSection(const BainiteStartCheck& check);

} // namespace kelvora::netgen
