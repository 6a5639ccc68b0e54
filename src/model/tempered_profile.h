// Tempering of a hardened profile: every point of an end-quench curve or of a section's profile starts
// from the structure its own cooling path left (the shares and each constituent's hardness).
#pragma once

#include "model/hardenability.h"
#include "model/tempering.h"

#include <optional>
#include <vector>

namespace kelvora {

// The structure the point's cooling path left, as a tempering starts from it.
TemperingStart HardenedStructure(const HardnessPoint& point);

// The tempered hardness of each point, in order, or the problem of the schedule (the same for every point:
// the schedule is checked against the steel, not against the point).
struct TemperedProfileOutcome {
    std::vector<TemperedHardness> Points;
    std::optional<TemperingProblem> Problem;
};

// Tempers every point at schedule; a1 is the steel's A1 (°C).
TemperedProfileOutcome TemperProfile(const TemperingCoefficients& coefficients,
                                     const Composition& composition, double a1,
                                     const std::vector<HardnessPoint>& points,
                                     const TemperingSchedule& schedule);

} // namespace kelvora
