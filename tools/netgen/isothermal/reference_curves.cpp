/*
 * Computes reference values for A1, A3, the bainite start and the transformation curves. The A1
 * and A3 averages run over one shared table of formulas, while the curves come straight from a
 * calibrated model. BsModel needs Fit before use: with its default zero coefficients it returns
 * the plain van Bohemen value.
 */
#include "netgen/isothermal/reference_curves.h"

#include "netgen/fit/minimize.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kelvora::netgen {

const std::array<TemperatureMember, 5> TemperatureMembers = {{
    {"Andrews Ac1", AndrewsAc1, "Andrews Ac3", AndrewsAc3},
    {"Andrews Ac1", AndrewsAc1, "Andrews Ac3", AndrewsAc3},
    {"Andrews Ac1", AndrewsAc1, "Andrews Ac3 (extended)", AndrewsAc3Extended},
    {"Grange Ae1", GrangeAe1, "Grange Ae3", GrangeAe3},
    {"Andrews Ac1", AndrewsAc1, "Andrews Ac3", AndrewsAc3},
}};

double EnsembleA1(const Composition& c) {
    double s = 0;
    for (const auto& m : TemperatureMembers)
        s += m.A1(c);
    return s / 5.0;
}

double EnsembleA3(const Composition& c) {
    double s = 0;
    for (const auto& m : TemperatureMembers)
        s += m.A3(c);
    return s / 5.0;
}

namespace {

// Elements of the Bs correction and their scales (the domain ranges).
constexpr std::array<std::size_t, 6> BsElements = {C, Mn, Si, Cr, Ni, Mo};
constexpr std::array<double, 6> BsScales = {0.6, 1.8, 1.9, 3.5, 4.5, 1.0};

// Slot 0 is the constant 1 for the intercept; slot i + 1 holds element i over its scale, so 0.3 %
// C becomes 0.5.
std::array<double, 7> BsFeatures(const Composition& c) {
    std::array<double, 7> f{1.0};
    for (std::size_t i = 0; i < BsElements.size(); ++i)
        f[i + 1] = c[BsElements[i]] / BsScales[i];
    return f;
}

} // namespace

double BsModel::operator()(const Composition& c) const {
    const auto f = BsFeatures(c);
    double s = BsVanBohemen(c);
    for (std::size_t i = 0; i < f.size(); ++i)
        s += Coef[i] * f[i];
    return s;
}

BsModel BsModel::Fit(const std::vector<MeasuredPoint>& points, double ridge) {
    std::vector<std::vector<double>> A(7, std::vector<double>(7, 0.0));
    std::vector<double> b(7, 0.0);
    for (const auto& p : points) {
        const auto f = BsFeatures(p.Comp);
        // The fit targets only what the formula misses, since operator() adds the correction back
        // onto the same formula.
        const double r = p.Value - BsVanBohemen(p.Comp);
        for (std::size_t i = 0; i < 7; ++i) {
            b[i] += f[i] * r;
            for (std::size_t q = 0; q < 7; ++q)
                A[i][q] += f[i] * f[q];
        }
    }
    // Starts at 1 so that the intercept is not shrunk; at least one point is therefore needed for
    // a solvable matrix.
    for (std::size_t i = 1; i < 7; ++i)
        A[i][i] += ridge;
    const auto x = SolveLinearSystem(A, b);
    BsModel m;
    std::copy(x.begin(), x.end(), m.Coef.begin());
    return m;
}

const std::array<CurveDefinition, 5> CurveDefinitions = {{
    {1, "Fs", Phase::Ferrite, 0.01},
    {2, "Ps", Phase::Pearlite, 0.01},
    {3, "Pf", Phase::Pearlite, 0.99},
    {4, "Bs", Phase::Bainite, 0.01},
    {5, "Bf", Phase::Bainite, 0.99},
}};

CurveReference ReferenceCurve(const CurveDefinition& curve, const Composition& c,
                              const CalibratedModel& model) {
    const auto p = model.Params(curve.K, c);
    return CurveReference{p[0], p[1], p[2]};
}
} // namespace kelvora::netgen
