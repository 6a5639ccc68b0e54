#include "netgen/published/multiplying_factor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvora::netgen {

namespace {

constexpr double MillimetresPerInch = 25.4;

// Distances (mm) of the metric distance-dividing factors and their polynomials in DI (mm), coefficients
// of DI^0 .. DI^5 (ASTM A255, calculation of the end-quench curve, metric table; quoted from the
// standard's 2010 edition). 1.5 mm is the quenched end's hardness itself (factor 1).
constexpr std::array<double, 14> DividingDistances = {3, 5, 7, 9, 11, 13, 15, 20, 25, 30, 35, 40, 45, 50};
constexpr std::array<std::array<double, 6>, 14> DividingPolynomials = {{
    {0.170547, 0.173925, -0.0109281, 3.13863e-4, -4.32086e-6, 2.31674e-8},
    {3.03987, -0.0855161, 0.00138048, -9.98717e-6, 2.64963e-8, 5.46044e-12},
    {4.32366, -0.134451, 0.00228151, -1.96250e-5, 8.35338e-8, -1.38456e-10},
    {4.46324, -0.0992003, 0.00119387, -7.40686e-6, 2.26087e-8, -2.46815e-11},
    {4.40915, -0.0792024, 6.74319e-4, -1.97223e-6, -3.21758e-9, 2.08025e-11},
    {4.60261, -0.0820023, 7.18416e-4, -2.52800e-6, 2.30089e-10, 1.25368e-11},
    {5.01595, -0.0957696, 9.56240e-4, -4.62213e-6, 8.92787e-9, -8.74859e-13},
    {5.51133, -0.104310, 1.15299e-3, -7.51801e-6, 2.75126e-8, -4.3110e-11},
    {6.15369, -0.127486, 1.57885e-3, -1.12233e-5, 4.21359e-8, -6.42460e-11},
    {7.16001, -0.171328, 2.42820e-3, -1.91259e-5, 7.67320e-8, -1.21571e-10},
    {8.46964, -0.229424, 3.54915e-3, -2.97166e-5, 1.24831e-7, -2.0543e-10},
    {9.13657, -0.252296, 3.94419e-3, -3.33383e-5, 1.41462e-7, -2.35541e-10},
    {8.84696, -0.223317, 3.25787e-3, -2.62930e-5, 1.08190e-7, -1.76244e-10},
    {8.10202, -0.171039, 2.12643e-3, -1.52754e-5, 5.78179e-8, -8.79890e-11},
}};
// The polynomials hold within this range of DI (mm); outside it DI is taken at the nearer end. The 3 mm
// polynomial runs away above 60 mm (its factor there is 1 within 2 %), so it is held at 1 from there.
constexpr double DividingLowestDi = 10;
constexpr double DividingHighestDi = 140;
constexpr double ThreeMillimetreHighestDi = 60;

double Polynomial(const std::array<double, 6>& a, double x) {
    double value = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        value = value * x + a[i];
    }
    return value;
}

// Factor at the k-th distance of the table, never below 1.
double FactorAt(std::size_t k, double di) {
    if (k == 0 && di > ThreeMillimetreHighestDi) {
        return 1;
    }
    return std::max(1.0,
                    Polynomial(DividingPolynomials[k], std::clamp(di, DividingLowestDi, DividingHighestDi)));
}

} // namespace

double MultiplyingFactorDi(const Composition& c, bool boron) {
    // carbon factor at ASTM grain size 7, inches
    const double C = std::clamp(c[0], 0.01, 0.9);
    double di = 0;
    if (C <= 0.39) {
        di = 0.54 * C;
    } else if (C <= 0.55) {
        di = 0.171 + 0.001 * C + 0.265 * C * C;
    } else if (C <= 0.65) {
        di = 0.115 + 0.268 * C - 0.038 * C * C;
    } else if (C <= 0.75) {
        di = 0.143 + 0.2 * C;
    } else {
        di = 0.062 + 0.409 * C - 0.135 * C * C;
    }
    const double mn = c[1];
    const double ni = c[4];
    di *= mn <= 1.2 ? 1 + 3.3333 * mn : 5.1 * mn - 1.12;
    di *= 1 + 0.7 * c[2];
    di *= 1 + 2.16 * c[3];
    di *= ni <= 1.5 ? 1 + 0.363 * ni : 0.3211 + 1.4501 * ni - 0.6119 * ni * ni + 0.1253 * ni * ni * ni;
    di *= 1 + 3.0 * c[5];
    di *= 1 + 1.73 * c[7];
    if (c[13] > 0) {
        di *= 1 + 0.365 * c[13];
    }
    if (boron) {
        di *= 1 + 1.5 * (0.9 - C);
    }
    return di * MillimetresPerInch;
}

double MultiplyingFactorInitialHardness(double carbon) {
    const double C = carbon;
    return 33.087 + 50.723 * C + 33.662 * C * C - 2.7048 * std::pow(C, 3) - 107.02 * std::pow(C, 4) +
           43.523 * std::pow(C, 5);
}

double DistanceDividingFactor(double distanceMm, double diMm) {
    if (distanceMm <= 1.5) {
        return 1;
    }
    // the factors along the bar, never falling with distance; linear between the table's distances
    double previous = 1;
    double previousDistance = 1.5;
    for (std::size_t k = 0; k < DividingDistances.size(); ++k) {
        const double factor = std::max(previous, FactorAt(k, diMm));
        if (distanceMm <= DividingDistances[k]) {
            const double u = (distanceMm - previousDistance) / (DividingDistances[k] - previousDistance);
            return previous + u * (factor - previous);
        }
        previous = factor;
        previousDistance = DividingDistances[k];
    }
    return previous;
}

double MultiplyingFactorHardness(const Composition& c, bool boron, double distanceMm) {
    return MultiplyingFactorInitialHardness(c[0]) /
           DistanceDividingFactor(distanceMm, MultiplyingFactorDi(c, boron));
}

} // namespace kelvora::netgen
