// The networks' composition domain: whether a composition lies in it, and samples of compositions drawn
// inside it for the model-based networks.
#pragma once

#include "model/steel_data.h"

#include <cstdint>
#include <vector>

namespace kelvora::netgen {

// True when the nine elements lie in the model's domain and their sum is at most 10.
bool InModelDomain(const Composition& c);

// The same with silicon allowed down to siliconLow (mass %).
bool InModelBox(const Composition& c, double siliconLow);

// Compositions for the model-based networks: realistic ones are the bases perturbed (about 10 % of each
// content plus 2 % of the element's range), uniform ones are drawn over the domain box; all lie inside
// the domain.
std::vector<Composition> SampleRealistic(const std::vector<Composition>& bases, int count,
                                         std::uint64_t seed);
std::vector<Composition> SampleUniform(int count, std::uint64_t seed);

} // namespace kelvora::netgen
