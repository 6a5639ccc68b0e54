// Summary statistics of errors and the weighted quantiles the error bands are cut from.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace kelvora::netgen::gen {

double Mean(const std::vector<double>& v);
double Rms(const std::vector<double>& v);
double Mae(const std::vector<double>& v);
double Percentile(std::vector<double> v, double q);
// The smallest value whose share of the weight at or below it reaches q (pairs of value and weight).
double WeightedQuantile(std::vector<std::pair<double, double>> valueWeight, double q);
// The weight of position x at knot i of monotonic knots (rising or falling): 1 at the knot, falling
// linearly to 0 at its neighbours; x is taken at the nearer end knot when outside them.
double KnotWeight(const std::vector<double>& knots, std::size_t i, double x);
// The q-quantile of the values of points (position, value) near knot i, each weighted by KnotWeight; of
// all the values, unweighted, where those near the knot weigh less than minWeight together.
double KnotQuantile(const std::vector<double>& knots, std::size_t i,
                    const std::vector<std::pair<double, double>>& points, double minWeight, double q);
// The two values that cut values into thirds, and the third (0, 1, 2) a value falls into.
std::array<double, 2> Tertiles(std::vector<double> values);
int TertileOf(double value, const std::array<double, 2>& bounds);

} // namespace kelvora::netgen::gen
