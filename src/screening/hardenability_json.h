// The JSON of an end-quench curve and of a section's profile, as kelvora-cli jominy --json and quench
// --json print them and the Python module returns them.
#pragma once

#include "model/hardenability.h"

#include <string>
#include <vector>

namespace kelvora::screening {

// The warning of a composition far from the measured steels.
std::string FarWarning(const BandCloseness& c);

// JSON of an end-quench curve and the critical figures (what jominy --json prints).
std::string JominyJson(const HardenabilityModel& model, const std::vector<HardnessPoint>& points,
                       const CriticalDiameters& diameters, const CriticalCooling& critical,
                       const std::vector<std::string>& messages);

// JSON of a section profile (what quench --json prints).
std::string QuenchJson(const HardenabilityModel& model, const std::vector<HardnessPoint>& points,
                       SectionShape shape, double sizeMm, const SurfaceCooling& surface,
                       const std::vector<std::string>& messages);

} // namespace kelvora::screening
