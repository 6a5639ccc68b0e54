/*
 * Applies one tempering schedule to a series of hardened points by running Temper on each in
 * order, starting from that point's own shares and constituent hardnesses; the answer is either a
 * result per point or one problem.
 */
#include "model/tempered_profile.h"

namespace kelvora {

TemperingStart HardenedStructure(const HardnessPoint& point) {
    return {point.Fractions, point.Constituents};
}

TemperedProfileOutcome TemperProfile(const TemperingCoefficients& coefficients,
                                     const Composition& composition, double a1,
                                     const std::vector<HardnessPoint>& points,
                                     const TemperingSchedule& schedule) {
    TemperedProfileOutcome profile;
    for (const HardnessPoint& point : points) {
        const TemperingOutcome outcome = Temper(coefficients, composition, a1, HardenedStructure(point),
                                                schedule.Temperature, schedule.Time);
        // The first problem ends the run and drops the points already tempered, so a caller never
        // sees a partly filled profile together with a problem.
        if (outcome.Problem) {
            return {{}, outcome.Problem};
        }
        profile.Points.push_back(*outcome.Result);
    }
    if (points.empty()) {
        // nothing to temper: the schedule is still checked, as it would be for a point
        const TemperingOutcome outcome =
            Temper(coefficients, composition, a1, TemperingStart{}, schedule.Temperature, schedule.Time);
        profile.Problem = outcome.Problem;
    }
    return profile;
}

} // namespace kelvora
