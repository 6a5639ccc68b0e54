// What the compute subcommand prints: the results lines, or one JSON object with the calculated set.
#pragma once

#include "diagram/our_graph.h"

#include <string>
#include <vector>

namespace kelvora::screening {

// The JSON object of a compute: graph {width, height}, results, messages, CalcTemp [A1, A3, Ms],
// CurveParams (five [Tmax, Tnose, TauNose]), CalcCurve (five lists of [T, Tau, Solid]), CrossPt
// (five [T, t], m = 1 .. 5) and intervals, from the band file in graph.NetsDir: levels [68, 95],
// distance (from the nearest centre of the measured steels), far, CalcTemp (A1, A3, Ms: [±68, ±95] °C),
// CalcCurve (five lists, per point [lower 68, upper 68, lower 95, upper 95] s); without a readable band
// file {"problem": why}. Reals in the shortest form that reads back exactly; text as UTF-8. nets gives
// the spreads of the temperature estimates.
std::string ComputeJson(const TOurGraph& graph, const std::vector<std::string>& results,
                        const std::vector<std::string>& messages, const NetworkSource& nets);

} // namespace kelvora::screening
