/*
 * Composition formulas here give top and start temperatures, and two kinetic laws turn an
 * undercooling below such a temperature into a time. LiTime and KirkaldyTime each combine a
 * composition factor, a grain-size factor, a power of the undercooling, an Arrhenius term and a
 * fraction integral. The integral comes from FractionIntegral, which removes the end singularities
 * by substitution and hands smooth integrands to the adaptive Simpson rule. Both time functions
 * keep finished integrals in function-local static maps without a lock, so each expects one caller
 * at a time.
 */
#include "netgen/published/reference_models.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace kelvora::netgen {

namespace {

double FahrenheitToCelsius(double f) {
    return (f - 32.0) * 5.0 / 9.0;
}

// One recursive step over [a, b]: the end and middle values and the estimate for the undivided
// interval are passed in, so each level costs just two new evaluations of f.
double Simpson(const std::function<double(double)>& f, double a, double fa, double b, double fb, double m,
               double fm, double whole, double eps, int depth) {
    const double lm = 0.5 * (a + m);
    const double rm = 0.5 * (m + b);
    const double flm = f(lm);
    const double frm = f(rm);
    const double left = (m - a) / 6.0 * (fa + 4.0 * flm + fm);
    const double right = (b - m) / 6.0 * (fm + 4.0 * frm + fb);
    const double delta = left + right - whole;
    // Halving the step cuts Simpson's error about 16-fold, so delta is about 15 times the
    // remaining error; delta / 15 is therefore both the test and the correction. At depth 0 the
    // result is accepted whatever delta is, which bounds the recursion.
    if (depth <= 0 || std::fabs(delta) <= 15.0 * eps)
        return left + right + delta / 15.0;
    // Each half gets half the tolerance, so the accepted errors of both together stay within eps.
    return Simpson(f, a, fa, m, fm, lm, flm, left, 0.5 * eps, depth - 1) +
           Simpson(f, m, fm, b, fb, rm, frm, right, 0.5 * eps, depth - 1);
}

double AdaptiveSimpson(const std::function<double(double)>& f, double a, double b) {
    if (b <= a)
        return 0.0;
    const double fa = f(a);
    const double fb = f(b);
    const double m = 0.5 * (a + b);
    const double fm = f(m);
    const double whole = (b - a) / 6.0 * (fa + 4.0 * fm + fb);
    return Simpson(f, a, fa, b, fb, m, fm, whole, 1e-12, 40);
}

// ∫₀^X g(x) dx for an integrand with integrable power singularities at 0 and 1 (exponents below 1).
// The substitutions x = u⁶ near 0 and 1 − x = v⁶ near 1 make the integrands smooth.
double FractionIntegral(double X, const std::function<double(double)>& g) {
    // X is a fraction and must not exceed 1: above that, the root of 1 − X below would not be a
    // real number.
    if (X <= 0.0)
        return 0.0;
    constexpr double k = 6.0;
    const double split = 0.5;
    // With dx = 6u⁵ du, a singularity x^(−p) becomes u^(5 − 6p): for p = 2/3 that is u, which goes
    // to 0 at the end. The guard returns this limit without calling g at 0.
    const auto near0 = [&](double u) {
        if (u <= 0.0)
            return 0.0;
        const double x = std::pow(u, k);
        return g(x) * k * std::pow(u, k - 1.0);
    };
    // For X = 0.01 the upper limit is 0.01^(1/6) = 0.464 and the second part is skipped; from X =
    // 0.5 on this part stops at 0.891.
    double sum = AdaptiveSimpson(near0, 0.0, std::pow(std::min(X, split), 1.0 / k));
    if (X > split) {
        const auto near1 = [&](double v) {
            if (v <= 0.0)
                return 0.0;
            const double x = 1.0 - std::pow(v, k);
            return g(x) * k * std::pow(v, k - 1.0);
        };
        // v falls as x rises, so the limits are swapped, which absorbs the minus sign of dx = −6v⁵
        // dv. For X = 0.99 this runs from 0.464 to 0.891.
        sum += AdaptiveSimpson(near1, std::pow(1.0 - X, 1.0 / k), std::pow(1.0 - split, 1.0 / k));
    }
    return sum;
}

// 1 / (x^(p(1−x)) (1−x)^(p x))
double SigmoidIntegrand(double x, double p) {
    // The logarithm is infinite at either end, so the ends are cut off before it is taken.
    if (x <= 0.0 || x >= 1.0)
        return 0.0;
    return std::exp(-p * (1.0 - x) * std::log(x) - p * x * std::log1p(-x));
}

// Two grain numbers double the factor: G = 7 gives 2³ = 8.
double GrainFactorKirkaldy(double G) {
    return std::pow(2.0, (G - 1.0) / 2.0);
}

} // namespace

double AndrewsAc1(const Composition& c) {
    return 723.0 - 10.7 * c[Mn] - 16.9 * c[Ni] + 29.1 * c[Si] + 16.9 * c[Cr] + 6.38 * c[W];
}

double AndrewsAc3(const Composition& c) {
    return 910.0 - 203.0 * std::sqrt(c[C]) - 15.2 * c[Ni] + 44.7 * c[Si] + 104.0 * c[V] + 31.5 * c[Mo] +
           13.1 * c[W];
}

double AndrewsAc3Extended(const Composition& c) {
    return AndrewsAc3(c) - 30.0 * c[Mn] - 11.0 * c[Cr] - 20.0 * c[Cu] + 400.0 * c[Al] + 400.0 * c[Ti];
}

double EldisAe1(const Composition& c) {
    return 712.0 - 17.8 * c[Mn] - 19.1 * c[Ni] + 20.1 * c[Si] + 11.9 * c[Cr] + 9.8 * c[Mo];
}

double EldisAe3(const Composition& c) {
    return 871.0 - 254.4 * std::sqrt(c[C]) - 14.2 * c[Ni] + 51.7 * c[Si];
}

// With no alloying the constant alone gives (1333 − 32) · 5/9 = 722.8 °C.
double GrangeAe1(const Composition& c) {
    return FahrenheitToCelsius(1333.0 - 25.0 * c[Mn] + 40.0 * c[Si] - 26.0 * c[Ni] + 42.0 * c[Cr]);
}

double GrangeAe3(const Composition& c) {
    return FahrenheitToCelsius(1570.0 - 323.0 * c[C] - 25.0 * c[Mn] + 80.0 * c[Si] - 32.0 * c[Ni] -
                               3.0 * c[Cr]);
}

double MsAndrewsLinear(const Composition& c) {
    return 539.0 - 423.0 * c[C] - 30.4 * c[Mn] - 17.7 * c[Ni] - 12.1 * c[Cr] - 7.5 * c[Mo];
}

double MsAndrewsProduct(const Composition& c) {
    return 512.0 - 453.0 * c[C] - 16.9 * c[Ni] + 15.0 * c[Cr] - 9.5 * c[Mo] + 217.0 * c[C] * c[C] -
           71.5 * c[C] * c[Mn] - 67.6 * c[C] * c[Cr];
}

double MsKungRayment(const Composition& c) {
    return MsAndrewsLinear(c) - 7.5 * c[Si];
}

double MsStevenHaynes(const Composition& c) {
    return 561.0 - 474.0 * c[C] - 33.0 * c[Mn] - 17.0 * c[Ni] - 17.0 * c[Cr] - 21.0 * c[Mo];
}

// The carbon term saturates: it can lower the result by at most 600 °C, and at 0.4 % C it takes
// off 600 · (1 − e^(−0.384)) = 191 °C.
double MsVanBohemen(const Composition& c) {
    return 565.0 - (31.0 * c[Mn] + 13.0 * c[Si] + 10.0 * c[Cr] + 18.0 * c[Ni] + 12.0 * c[Mo]) -
           600.0 * (1.0 - std::exp(-0.96 * c[C]));
}

double BsStevenHaynes(const Composition& c) {
    return 830.0 - 270.0 * c[C] - 90.0 * c[Mn] - 37.0 * c[Ni] - 70.0 * c[Cr] - 83.0 * c[Mo];
}

double BsVanBohemen(const Composition& c) {
    return 839.0 - (86.0 * c[Mn] + 23.0 * c[Si] + 67.0 * c[Cr] + 33.0 * c[Ni] + 75.0 * c[Mo]) -
           270.0 * (1.0 - std::exp(-1.33 * c[C]));
}

double BsLi(const Composition& c) {
    return 637.0 - 58.0 * c[C] - 35.0 * c[Mn] - 15.0 * c[Ni] - 34.0 * c[Cr] - 41.0 * c[Mo];
}

// Differs from BsLi by +19 − 75 Si, so the two agree at about 0.25 % Si.
double BsKirkaldy(const Composition& c) {
    return 656.0 - 58.0 * c[C] - 35.0 * c[Mn] - 75.0 * c[Si] - 15.0 * c[Ni] - 34.0 * c[Cr] - 41.0 * c[Mo];
}

double LiS(double X) {
    return FractionIntegral(X, [](double x) { return SigmoidIntegrand(x, 0.4); });
}

double KirkaldyI(double X) {
    return FractionIntegral(X, [](double x) { return SigmoidIntegrand(x, 2.0 / 3.0); });
}

// KirkaldyTime computes the same k for its cache key; a change to one expression has to be made in
// the other, or cached integrals would be reused for the wrong composition.
double KirkaldyIBainite(double X, const Composition& c) {
    const double k = 1.9 * c[C] + 2.5 * c[Mn] + 0.9 * c[Ni] + 1.7 * c[Cr] + 4.0 * c[Mo] - 2.6;
    return FractionIntegral(X,
                            [k](double x) { return SigmoidIntegrand(x, 2.0 / 3.0) * std::exp(x * x * k); });
}

int LiExponent(Phase phase) {
    return phase == Phase::Bainite ? 2 : 3;
}

double LiTime(Phase phase, const Composition& c, double Top, double T, double X, double G) {
    const double dT = Top - T;
    // Returning here also keeps log(dT) below away from zero and negative arguments.
    if (dT <= 0.0)
        return std::numeric_limits<double>::infinity();
    double a = 0;
    double lnF = 0;
    switch (phase) {
    case Phase::Ferrite:
        // a weighs the grain size as 2^(−aG): at G = 7 ferrite gets 2^(−2.87) = 0.137, so finer
        // grain shortens the time.
        a = 0.41;
        lnF = 1.00 + 6.31 * c[C] + 1.78 * c[Mn] + 0.31 * c[Si] + 1.12 * c[Ni] + 2.70 * c[Cr] + 4.06 * c[Mo];
        break;
    case Phase::Pearlite:
        a = 0.32;
        // A slightly negative Mo content counts as 0, since its square root would make the whole
        // time NaN.
        lnF = -4.25 + 4.12 * c[C] + 4.36 * c[Mn] + 0.44 * c[Si] + 1.71 * c[Ni] + 3.33 * c[Cr] +
              5.19 * std::sqrt(std::max(c[Mo], 0.0));
        break;
    case Phase::Bainite:
        a = 0.29;
        lnF = -10.23 + 10.18 * c[C] + 0.85 * c[Mn] + 0.55 * c[Ni] + 0.90 * c[Cr] + 0.36 * c[Mo];
        break;
    }
    const int n = LiExponent(phase);
    // S(X) of the few fractions in use, computed once each.
    static std::map<double, double> sCache;
    // The key is the exact double and the phase is left out, because S(X) depends on X alone.
    auto it = sCache.find(X);
    if (it == sCache.end())
        it = sCache.emplace(X, LiS(X)).first;
    // Logarithms keep the quotient finite over the whole range of undercoolings.
    const double lnTau =
        lnF - a * G * std::log(2.0) - n * std::log(dT) + LiQOverR / (T + Kelvin) + std::log(it->second);
    return std::exp(lnTau);
}

double NoseTemperature(double Top, int n, double QOverR) {
    // n/QR T² + T − TopK = 0, positive root, written to avoid cancellation.
    const double topK = Top + Kelvin;
    // Example: Top = 720 °C, n = 3 and Q/R = 13840 K give topK = 993.15 and T_N = 840.15 K, that
    // is 567 °C; the undercooling of 153 equals n T_N² / (Q/R).
    const double a = n / QOverR;
    const double tn = 2.0 * topK / (1.0 + std::sqrt(1.0 + 4.0 * a * topK));
    return tn - Kelvin;
}

double KirkaldyTime(Phase phase, const Composition& c, double Top, double T, double X, double G) {
    const double dT = Top - T;
    if (dT <= 0.0)
        return std::numeric_limits<double>::infinity();
    const double tk = T + Kelvin;
    const double grain = GrainFactorKirkaldy(G);
    // The fraction integrals do not depend on the temperature: computed once per fraction (and, for
    // bainite, per composition factor).
    static std::map<std::pair<double, double>, double> iCache;
    const double bainiteFactor =
        phase == Phase::Bainite ? 1.9 * c[C] + 2.5 * c[Mn] + 0.9 * c[Ni] + 1.7 * c[Cr] + 4.0 * c[Mo] - 2.6
                                : 0.0;
    // Ferrite and pearlite share one integral per X; −1e300 stands in for the composition factor,
    // far from any value a real composition gives bainite.
    const auto key = std::make_pair(X, phase == Phase::Bainite ? bainiteFactor : -1e300);
    auto it = iCache.find(key);
    if (it == iCache.end())
        it = iCache.emplace(key, phase == Phase::Bainite ? KirkaldyIBainite(X, c) : KirkaldyI(X)).first;
    const double integral = it->second;
    switch (phase) {
    case Phase::Ferrite: {
        // There is no constant term: a composition without Mn, Ni, Cr and Mo gets the time 0.
        const double coeff = 59.6 * c[Mn] + 1.45 * c[Ni] + 67.7 * c[Cr] + 244.0 * c[Mo];
        return coeff / (grain * dT * dT * dT * std::exp(-23500.0 / (GasConstant * tk))) * integral;
    }
    case Phase::Pearlite: {
        const double coeff = 1.79 + 5.42 * (c[Cr] + c[Mo] + 4.0 * c[Mo] * c[Ni]);
        // Two resistances add up, the second with the higher activation energy and weighted by Cr
        // and Mo, so these elements slow pearlite more the lower the temperature.
        const double invD = 1.0 / std::exp(-27500.0 / (GasConstant * tk)) +
                            (0.01 * c[Cr] + 0.52 * c[Mo]) / std::exp(-37500.0 / (GasConstant * tk));
        return coeff * invD / (grain * dT * dT * dT) * integral;
    }
    case Phase::Bainite: {
        // Bainite divides by the square of the undercooling where the other two phases use the
        // cube, as in LiExponent.
        const double coeff = 1e-4 * (2.34 + 10.1 * c[C] + 3.8 * c[Cr] + 19.0 * c[Mo]);
        return coeff / (grain * dT * dT * std::exp(-27500.0 / (GasConstant * tk))) * integral;
    }
    }
    // Reached only for a phase value outside the enumeration, since each case returns.
    return std::numeric_limits<double>::infinity();
}

} // namespace kelvora::netgen
