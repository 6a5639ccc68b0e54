/*
 * Compares measured cooling diagrams of nearly the same steel, pair by pair. Each curve of one
 * diagram is set against a value interpolated from the other at the same t8/5, in both directions.
 * The absolute differences are summed while the pairs are walked and become means only at the end.
 * HardnessOf and StartOf tell the shared interpolation which quantity to read.
 */
#include "netgen/cooling/cct_repeats.h"

#include <algorithm>
#include <cmath>

namespace kelvora::netgen {

namespace {

double HardnessOf(const MeasuredCoolingCurve& c) {
    return c.Hardness;
}

double StartOf(const MeasuredCoolingCurve& c) {
    return c.FirstStart;
}

bool SameSteel(const MeasuredCctDiagram& a, const MeasuredCctDiagram& b, const RepeatTolerance& t) {
    for (std::size_t e = 0; e < a.Comp.size(); ++e) {
        const double allowed = e == 0 ? t.Carbon : t.Alloy;
        // Written as a negated <= so that a NaN content counts as a difference.
        if (!(std::fabs(a.Comp[e] - b.Comp[e]) <= allowed))
            return false;
    }
    return std::fabs(a.FreeBoron - b.FreeBoron) <= t.FreeBoron &&
           std::fabs(a.Austenitizing - b.Austenitizing) <= t.Austenitizing;
}

} // namespace

double MeasuredAt(const std::vector<MeasuredCoolingCurve>& curves, double t85,
                  double (*value)(const MeasuredCoolingCurve&)) {
    const MeasuredCoolingCurve* below = nullptr;
    const MeasuredCoolingCurve* above = nullptr;
    for (const MeasuredCoolingCurve& c : curves) {
        if (std::isnan(value(c)) || !(c.T85 > 0))
            continue;
        // Both this test and the next accept equality, so a curve exactly at t85 becomes below and
        // above at once.
        if (c.T85 <= t85 && (!below || c.T85 > below->T85))
            below = &c;
        if (c.T85 >= t85 && (!above || c.T85 < above->T85))
            above = &c;
    }
    if (!below || !above)
        return NotMeasured;
    // Here one curve serves as both neighbours; the formula below would divide by log(1) = 0,
    // while the average is just that curve's value.
    if (!(above->T85 > below->T85))
        return (value(*below) + value(*above)) / 2;
    // For t85 = 30 between curves at 10 and 100, u = log 3 / log 10 = 0.477, so 400 and 300 HV
    // give about 352 HV.
    const double u = std::log(t85 / below->T85) / std::log(above->T85 / below->T85);
    return value(*below) + u * (value(*above) - value(*below));
}

RepeatSpread MeasuredRepeatSpread(const std::vector<const MeasuredCctDiagram*>& diagrams,
                                  const RepeatTolerance& tolerance) {
    RepeatSpread s;
    for (std::size_t i = 0; i < diagrams.size(); ++i) {
        for (std::size_t j = i + 1; j < diagrams.size(); ++j) {
            const MeasuredCctDiagram& a = *diagrams[i];
            const MeasuredCctDiagram& b = *diagrams[j];
            if (!SameSteel(a, b, tolerance))
                continue;
            bool compared = false;
            // Both directions are needed because the two diagrams are usually measured at
            // different t8/5.
            for (const auto& [one, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
                for (const MeasuredCoolingCurve& c : one->Curves) {
                    const double hv = MeasuredAt(other->Curves, c.T85, HardnessOf);
                    if (!std::isnan(c.Hardness) && !std::isnan(hv)) {
                        s.HardnessMae += std::fabs(c.Hardness - hv);
                        ++s.Hardness;
                        compared = true;
                    }
                    const double start = MeasuredAt(other->Curves, c.T85, StartOf);
                    if (!std::isnan(c.FirstStart) && !std::isnan(start)) {
                        s.StartMae += std::fabs(c.FirstStart - start);
                        ++s.Starts;
                        compared = true;
                    }
                }
            }
            // A pair of like steels whose curves gave nothing to compare is not listed.
            if (compared)
                s.Pairs.emplace_back(a.Designation, b.Designation);
        }
    }
    if (s.Hardness > 0)
        s.HardnessMae /= s.Hardness;
    if (s.Starts > 0)
        s.StartMae /= s.Starts;
    return s;
}

} // namespace kelvora::netgen
