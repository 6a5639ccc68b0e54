/*
 * Reduces lists of errors or weighted values to single figures, with 0 as the result for an empty
 * list of values. KnotQuantile turns distances from a knot into weights with KnotWeight and passes
 * them to WeightedQuantile. The functions that sort work on their own copy, so the caller's order
 * stays.
 */
#include "netgen/fit/statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelvora::netgen::gen {

double Mean(const std::vector<double>& v) {
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double Rms(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x * x;
    return v.empty() ? 0.0 : std::sqrt(s / static_cast<double>(v.size()));
}

double Mae(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += std::fabs(x);
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    // Rounds the rank down without interpolating: 4 values at q 0.5 give rank 1.5, hence index 1,
    // the second smallest. q must lie in 0 to 1.
    const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    return v[i];
}

double WeightedQuantile(std::vector<std::pair<double, double>> valueWeight, double q) {
    if (valueWeight.empty())
        return 0;
    std::sort(valueWeight.begin(), valueWeight.end());
    double total = 0;
    for (const auto& vw : valueWeight)
        total += vw.second;
    double sum = 0;
    for (const auto& [v, w] : valueWeight) {
        sum += w;
        // Values 1, 2, 3 with weights 1, 1, 2 at q 0.5 need a sum of 2, so the result is 2.
        if (sum >= q * total)
            return v;
    }
    return valueWeight.back().first;
}

double KnotWeight(const std::vector<double>& knots, std::size_t i, double x) {
    x = std::clamp(x, std::min(knots.front(), knots.back()), std::max(knots.front(), knots.back()));
    if (x == knots[i])
        return 1;
    for (const std::size_t j : {i - 1, i + 1}) {
        if (j >= knots.size()) // i - 1 of the first knot wraps past the end
            continue;
        const double lo = std::min(knots[i], knots[j]), hi = std::max(knots[i], knots[j]);
        // Knots 10, 20, 40 with i = 1 and x = 25 give (25 - 40) / (20 - 40) = 0.75.
        if (x > lo && x < hi)
            return (x - knots[j]) / (knots[i] - knots[j]);
    }
    return 0;
}

double KnotQuantile(const std::vector<double>& knots, std::size_t i,
                    const std::vector<std::pair<double, double>>& points, double minWeight, double q) {
    std::vector<std::pair<double, double>> weighted;
    double weight = 0;
    for (const auto& [position, value] : points) {
        const double w = KnotWeight(knots, i, position);
        if (w > 0) {
            weighted.emplace_back(value, w);
            weight += w;
        }
    }
    if (weight >= minWeight)
        return WeightedQuantile(std::move(weighted), q);
    std::vector<std::pair<double, double>> all;
    for (const auto& point : points)
        all.emplace_back(point.second, 1.0);
    return WeightedQuantile(std::move(all), q);
}

std::array<double, 2> Tertiles(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {0, 0};
    // Nine sorted values give those at indices 3 and 6.
    return {values[values.size() / 3], values[2 * values.size() / 3]};
}

int TertileOf(double value, const std::array<double, 2>& bounds) {
    // A value equal to a bound belongs to the third above it.
    return value < bounds[0] ? 0 : value < bounds[1] ? 1 : 2;
}

} // namespace kelvora::netgen::gen
