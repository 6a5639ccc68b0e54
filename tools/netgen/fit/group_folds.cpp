/*
 * Shuffles the indices with a seeded generator and deals fold numbers out in turn, so fold sizes
 * differ by at most one and a seed repeats its split. Both functions take the same steps and
 * differ only in the type of the result.
 */
#include "netgen/fit/group_folds.h"

#include "netgen/fit/logistic_net.h"

#include <numeric>
#include <utility>

namespace kelvora::netgen {

std::vector<int> GroupFolds(std::size_t groups, int folds, std::uint64_t seed) {
    std::vector<std::size_t> order(groups);
    std::iota(order.begin(), order.end(), std::size_t{0});
    Random rng(seed);
    for (std::size_t i = groups; i > 1; --i)
        std::swap(order[i - 1], order[rng.Index(i)]);
    std::vector<int> fold(groups);
    // Seven groups in three folds give sizes 3, 2 and 2. folds must be positive, since it is the
    // divisor.
    for (std::size_t i = 0; i < groups; ++i)
        fold[order[i]] = static_cast<int>(i % static_cast<std::size_t>(folds));
    return fold;
}

namespace gen {

std::vector<std::size_t> FoldOf(std::size_t n, int folds, std::uint64_t seed) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    Random rng(seed);
    for (std::size_t i = n; i > 1; --i)
        std::swap(order[i - 1], order[rng.Index(i)]);
    std::vector<std::size_t> fold(n);
    for (std::size_t i = 0; i < n; ++i)
        fold[order[i]] = i % static_cast<std::size_t>(folds);
    return fold;
}

} // namespace gen

} // namespace kelvora::netgen
