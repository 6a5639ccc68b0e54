// How far apart two measured continuous-cooling diagrams of nearly the same steel lie: the same grade
// measured twice (two heats, or one heat twice) differs in its hardness and first start along t8/5 by
// what no model reading only the composition and the austenitizing can tell apart.
#pragma once

#include "netgen/measured/cct_measured.h"

#include <string>
#include <utility>
#include <vector>

namespace kelvora::netgen {

// When two diagrams count as the same steel measured twice.
struct RepeatTolerance {
    double Carbon = 0.02;      // mass %
    double Alloy = 0.1;        // mass %, every other element
    double FreeBoron = 0.0005; // mass %
    double Austenitizing = 30; // °C
};

// The spread of the repeats: each measured value of one diagram of a pair against the other's at the same
// t8/5, linear in log10 t8/5 between its neighbouring curves (only inside the other's range of t8/5).
struct RepeatSpread {
    std::vector<std::pair<std::string, std::string>> Pairs; // designations
    int Hardness = 0;
    double HardnessMae = 0; // HV
    int Starts = 0;
    double StartMae = 0; // °C
};

RepeatSpread MeasuredRepeatSpread(const std::vector<const MeasuredCctDiagram*>& diagrams,
                                  const RepeatTolerance& tolerance = {});

// Measured value of curves at t85 (s), interpolated in log10 t8/5 between the nearest curves with a value
// on either side; NaN outside their range. value picks the quantity of a curve (NaN where not measured).
double MeasuredAt(const std::vector<MeasuredCoolingCurve>& curves, double t85,
                  double (*value)(const MeasuredCoolingCurve&));

} // namespace kelvora::netgen
