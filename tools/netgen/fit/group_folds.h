// Folds of the cross-validations from seeded shuffles: of groups (a steel family, grade or series is
// never split between folds) or of single rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvora::netgen {

// The fold (0 .. folds-1) of each group, from a seeded shuffle of the groups.
std::vector<int> GroupFolds(std::size_t groups, int folds, std::uint64_t seed);

namespace gen {

// The fold of each of n rows, from a seeded shuffle of the rows.
std::vector<std::size_t> FoldOf(std::size_t n, int folds, std::uint64_t seed);

} // namespace gen

} // namespace kelvora::netgen
