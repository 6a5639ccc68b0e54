// What the compute subcommand prints: the results lines, or one JSON object with the calculated set.
#pragma once

#include "diagram/our_graph.h"

#include <string>
#include <vector>

namespace kelvora::screening {

// The JSON object of a compute: graph {width, height}, results, messages, CalcTemp [A1, A3, Ms],
// CurveParams (five [Tmax, Tnose, TauNose]), CalcCurve (five lists of [T, Tau, Solid]) and CrossPt
// (five [T, t], m = 1 .. 5). Reals in the shortest form that reads back exactly; text as UTF-8.
std::string ComputeJson(const TOurGraph& graph, const std::vector<std::string>& results,
                        const std::vector<std::string>& messages);

} // namespace kelvora::screening
