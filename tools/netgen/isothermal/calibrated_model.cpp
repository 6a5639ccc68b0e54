/*
 * Models steel critical temperatures and transformation-curve parameters by correcting published
 * formulas with terms fitted to measurements. CriticalModel::Fit builds corrected estimates of Ac1
 * and Ac3, whose means become the reference tops of the ferrite and pearlite curves, and
 * PriorModel joins them with a bainite-top function and starting curve parameters. FitCurves then
 * refines the curves in numerical order, because a finish curve reads the top of the start curve
 * before it. What remains at each diagram is measured by FitOffsets and turned by FitResiduals
 * into a composition-local correction, which CalibratedModel::Params adds. Offsets have to be
 * measured while the model carries no such correction, since FitResiduals replaces the old one.
 */
#include "netgen/isothermal/calibrated_model.h"

#include "model/curve_synthesis.h"
#include "netgen/fit/logistic_net.h"
#include "netgen/fit/minimize.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

// Elements of the corrections and kinetic terms, and the contents that count as a typical spread.
constexpr std::array<std::size_t, 8> KineticElements = {C, Mn, Si, Cr, Ni, Mo, W, V};
// Index-aligned with KineticElements; ParamScales divides by these, so a reordering or a new
// element has to be made in both arrays.
constexpr std::array<double, 8> TypicalSpread = {0.3, 0.8, 0.8, 1.5, 2.0, 0.5, 0.5, 0.15};

constexpr std::array<std::size_t, 7> CriticalElements = {C, Mn, Si, Cr, Ni, Mo, V};
// Index-aligned with CriticalElements. Dividing by these brings the contents to a similar size, so
// that one ridge strength suits all the coefficients.
constexpr std::array<double, 7> CriticalScales = {0.6, 1.8, 1.9, 3.5, 4.5, 1.0, 0.3};

// Layout of the parameters of one curve.
constexpr std::size_t TmaxShift = 0;
// Each block starts where the one before it ends, so these offsets depend on the eight kinetic
// elements. The pair block ends at index 35, hence Theta needs 36 entries.
constexpr std::size_t TmaxSlope = 1; // 8 slopes
constexpr std::size_t NoseExponent = 9;
constexpr std::size_t NoseShift = 10;
constexpr std::size_t NoseSlope = 11; // 8 slopes
constexpr std::size_t LnF0 = 19;
constexpr std::size_t LnFSlope = 20; // 8 coefficients
constexpr std::size_t TauExponent = 28;
constexpr std::size_t TauQ = 29;    // Q/R in units of 1e4 K
constexpr std::size_t LnFPair = 30; // 6 products of two contents
// These are indices into a Composition, not positions in KineticElements. The products use plain
// contents, even for pearlite's molybdenum.
constexpr std::array<std::array<std::size_t, 2>, 6> Pairs = {
    {{Mo, Ni}, {Cr, Mo}, {C, Cr}, {C, Mn}, {Mn, Cr}, {Ni, Cr}}};
constexpr std::array<std::array<double, 2>, 6> PairSpread = {
    {{0.5, 2.0}, {1.5, 0.5}, {0.3, 1.5}, {0.3, 0.8}, {0.8, 1.5}, {2.0, 1.5}}};

// Entry 0 stays 1 and carries the constant of the linear correction; the others are scaled
// contents. With 0.3 % C, entry 1 is 0.3 / 0.6 = 0.5.
std::array<double, 8> CriticalFeatures(const Composition& c) {
    std::array<double, 8> f{1.0};
    for (std::size_t i = 0; i < CriticalElements.size(); ++i)
        f[i + 1] = c[CriticalElements[i]] / CriticalScales[i];
    return f;
}

// Curves are numbered from 1: ferrite start, pearlite start and finish, bainite start and finish.
// Index 0 of the per-curve arrays is not used here.
Phase PhaseOf(int k) {
    return k == 1 ? Phase::Ferrite : k <= 3 ? Phase::Pearlite : Phase::Bainite;
}

// Curves 3 and 5 are the finish curves, taken at 99 % transformed; the start curves are taken at 1
// %.
double FractionOf(int k) {
    return k == 3 || k == 5 ? 0.99 : 0.01;
}

// The kinetic feature of element e: the content, or for pearlite's molybdenum its square root (Li).
double KineticFeature(int k, std::size_t e, const Composition& c) {
    const double v = c[KineticElements[e]];
    // A content slightly below zero would make the square root NaN and spoil the whole loss, hence
    // the floor at 0.
    return (PhaseOf(k) == Phase::Pearlite && KineticElements[e] == Mo) ? std::sqrt(std::max(v, 0.0)) : v;
}

// Scale of each parameter: a change of one scale costs Lambda in the fit.
std::array<double, CurveParamCount> ParamScales(int k) {
    // FitCurves works in multiples of these scales, added to the prior parameters. A scale of zero
    // therefore freezes its parameter at the prior value.
    std::array<double, CurveParamCount> s{};
    s[TmaxShift] = 300.0;
    s[NoseShift] = 300.0;
    s[LnF0] = 50.0;
    s[NoseExponent] = 1.0;
    s[TauExponent] = 1.0;
    s[TauQ] = 0.3;
    for (std::size_t e = 0; e < 8; ++e) {
        double spread = TypicalSpread[e];
        // The kinetic feature here is a square root, and 0.7 is about the root of the 0.5 %
        // spread.
        if (PhaseOf(k) == Phase::Pearlite && KineticElements[e] == Mo)
            spread = 0.7;
        // One scale moves the temperature by 40 °C, or the time by a factor of ten, over a typical
        // spread. For carbon that is 40 / 0.3 = 133 °C per % and ln 10 / 0.3 = 7.7 per %.
        s[TmaxSlope + e] = 40.0 / spread;
        s[NoseSlope + e] = 40.0 / spread;
        s[LnFSlope + e] = std::log(10.0) / spread;
    }
    for (std::size_t i = 0; i < Pairs.size(); ++i)
        s[LnFPair + i] = std::log(10.0) / (PairSpread[i][0] * PairSpread[i][1]);
    return s;
}

// Quadratic up to scale and linear beyond, with equal value and slope at the joint, so a few stray
// points cannot dominate. With scale 1, an error of 3 costs 2.5 instead of 4.5.
double Huber(double r, double scale) {
    const double a = std::fabs(r);
    return a <= scale ? 0.5 * r * r : scale * (a - 0.5 * scale);
}

// Nose relation ΔT = n T_N² / (Q/R) (T_N in kelvin) solved for the nose temperature, any real n.
double Nose(double top, double n, double qOverR) {
    const double topK = top + Kelvin;
    const double a = n / qOverR;
    // The positive root of a T² + T - topK = 0, written without dividing by a, so that n = 0
    // simply gives the top. With topK = 1000 and a = 1e-4 the nose is at 916 K, and 1e-4 · 916²
    // gives back the 84 K of undercooling.
    return 2.0 * topK / (1.0 + std::sqrt(1.0 + 4.0 * a * topK)) - Kelvin;
}

// The robust loss of curve k at the points of one diagram (points below Ms are never drawn by any model
// and are left out).
double CurveLoss(const FitDiagram& d, int k, const std::array<double, 3>& p, const CurveFitOptions& options) {
    const double missCost = Huber(options.MissDecades, options.HuberScale);
    const auto& pts = d.Diagram->Points[static_cast<std::size_t>(k)];
    double sum = 0;
    // p holds the top temperature, the nose temperature and log10 of the nose time. Without a top
    // above the nose there is no curve to evaluate, so each usable point costs a full miss. The
    // negated comparison also catches NaN.
    if (!(p[0] > p[1])) {
        for (const auto& pt : pts)
            sum += pt.first >= d.Ms ? missCost : 0.0;
        return sum;
    }
    // A curve whose nose time reaches 999000 s is not drawn; its law is still evaluated here (times
    // above 999000 s everywhere) so that the fit is pulled back smoothly.
    const CurveLaw law = CurveLaw::Prepare(p[0], p[1], std::pow(10.0, p[2]));
    // The curve cannot count as drawn above the diagram's own critical temperature, even when the
    // fitted Tmax lies higher.
    const double cap = k == 1 ? d.A3 : k <= 3 ? d.A1 : BainiteTopTemperature;
    const double top = std::min(p[0], cap);
    double atTop = 0;
    bool haveTop = false;
    for (const auto& [T, logt] : pts) {
        if (T < d.Ms)
            continue;
        if (T <= top) {
            // The error is in decades of time: a curve at 100 s against a point at 10 s is off by
            // 1.
            sum += Huber(std::log10(law.CurveTime(T)) - logt, options.HuberScale);
            continue;
        }
        // Above the drawn top: a miss, blended smoothly with the error at the top.
        if (!haveTop) {
            atTop = std::log10(law.CurveTime(top));
            haveTop = true;
        }
        // The weight is 1 at the top and 0.37 at 15 °C above it, so the loss has no jump when a
        // moving top passes a point. A jump would mislead the minimizer.
        const double w = std::exp(-(T - top) / 15.0);
        sum += (1.0 - w) * missCost + w * Huber(atTop - logt, options.HuberScale);
    }
    return sum;
}

} // namespace

// Maps the first nine contents so that the domain's limits become 0 and 1. Kernel lengths are
// therefore fractions of the domain's width. Contents outside the domain are not clamped and fall
// outside 0 to 1.
std::array<double, 9> ScaledComposition(const Composition& c) {
    std::array<double, 9> x{};
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (c[i] - DomainLow[i]) / (DomainHigh[i] - DomainLow[i]);
    return x;
}

// Gives 1 for equal compositions and 0.61 at a distance of one length, fading towards 0. The
// length must not be zero, and b needs at least as many entries as a.
double SquaredExponentialKernel(std::span<const double> a, std::span<const double> b, double length) {
    double d2 = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d2 += (a[i] - b[i]) * (a[i] - b[i]);
    return std::exp(-0.5 * d2 / (length * length));
}

// Evaluates what FitCorrection solved for: the formula, the linear terms in the order of
// CriticalFeatures, then the local terms. Weights must run parallel to Centres; with no centres
// the linear correction stands alone.
double CorrectedFormula::operator()(const Composition& c) const {
    const auto f = CriticalFeatures(c);
    double s = Formula(c);
    for (std::size_t i = 0; i < f.size(); ++i)
        s += Coef[i] * f[i];
    if (!Centres.empty()) {
        const auto x = ScaledComposition(c);
        for (std::size_t i = 0; i < Centres.size(); ++i)
            s += Weights[i] * SquaredExponentialKernel(x, Centres[i], Length);
    }
    return s;
}

// Fits the formula's error, not the temperature itself. The multiplicity runs parallel to rows and
// says how often each row counts, which is how the bootstrap samples enter.
CorrectedFormula FitCorrection(const char* name, double (*formula)(const Composition&),
                               const std::vector<MeasuredCritical>& rows, bool ac3,
                               const std::vector<int>& multiplicity, double ridge,
                               const CriticalKernel& kernel) {
    struct Row {
        std::array<double, 8> F;
        double Residual; // measured − formula
        double Count;
        const Composition* Comp;
    };
    std::vector<Row> used;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double v = ac3 ? rows[r].Ac3 : rows[r].Ac1;
        // A non-finite value marks a temperature that has no usable measurement, so one row may
        // serve Ac1 but not Ac3.
        if (!std::isfinite(v) || multiplicity[r] == 0)
            continue;
        used.push_back({CriticalFeatures(rows[r].Comp), v - formula(rows[r].Comp),
                        static_cast<double>(multiplicity[r]), &rows[r].Comp});
    }

    // Least absolute error by iteratively reweighted least squares: each row weighs 1 / max(|error|, 1 °C),
    // and the ridge pull scales with the mean weight so that its strength does not depend on the errors.
    std::vector<double> weight(used.size(), 1.0);
    // All weights start at 1, so the first pass is plain ridge least squares and later passes move
    // towards absolute error.
    std::vector<double> x(8, 0.0);
    for (int pass = 0; pass < 100; ++pass) {
        std::vector<std::vector<double>> A(8, std::vector<double>(8, 0.0));
        std::vector<double> b(8, 0.0);
        double weightSum = 0, count = 0;
        for (std::size_t r = 0; r < used.size(); ++r) {
            const double w = used[r].Count * weight[r];
            weightSum += w;
            count += used[r].Count;
            for (std::size_t i = 0; i < 8; ++i) {
                b[i] += w * used[r].F[i] * used[r].Residual;
                for (std::size_t q = 0; q < 8; ++q)
                    A[i][q] += w * used[r].F[i] * used[r].F[q];
            }
        }
        // With no usable rows the mean weight is taken as 1. A positive ridge then leaves a
        // diagonal system with a zero right side, so the correction comes out as zero.
        const double meanWeight = count > 0 ? weightSum / count : 1.0;
        // The constant is left practically free, so a uniform bias of the formula is removed in
        // full. The tiny term only keeps the matrix from being singular.
        A[0][0] += 1e-6;
        for (std::size_t i = 1; i < 8; ++i)
            A[i][i] += ridge * meanWeight;
        x = SolveLinearSystem(A, b);
        for (std::size_t r = 0; r < used.size(); ++r) {
            double fitted = 0;
            for (std::size_t i = 0; i < 8; ++i)
                fitted += x[i] * used[r].F[i];
            // An error of 20 °C gets weight 0.05, so its weighted square is 20, the absolute error
            // itself. The floor of 1 °C prevents a division by zero on an exact fit.
            weight[r] = 1.0 / std::max(std::fabs(used[r].Residual - fitted), 1.0);
        }
    }
    CorrectedFormula out;
    out.Name = name;
    out.Formula = formula;
    std::copy(x.begin(), x.end(), out.Coef.begin());

    // The local correction of what the linear correction leaves, one centre per measured row.
    if (kernel.Ridge > 0 && !used.empty()) {
        const std::size_t n = used.size();
        out.Length = kernel.Length;
        std::vector<double> y(n);
        for (std::size_t r = 0; r < n; ++r) {
            out.Centres.push_back(ScaledComposition(*used[r].Comp));
            double fitted = 0;
            for (std::size_t i = 0; i < 8; ++i)
                fitted += x[i] * used[r].F[i];
            y[r] = used[r].Residual - fitted;
        }
        std::vector<std::vector<double>> K(n, std::vector<double>(n));
        // The ridge on the diagonal keeps the system solvable when two rows share a composition,
        // and lets the correction smooth rather than interpolate. Dividing it by the count makes a
        // row drawn twice act like two equal rows.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                K[i][j] = SquaredExponentialKernel(out.Centres[i], out.Centres[j], kernel.Length) +
                          (i == j ? kernel.Ridge / used[i].Count : 0.0);
        out.Weights = SolveLinearSystem(K, y);
    }
    return out;
}

// Serves as the reference top of the pearlite curves; MeanA3 does the same for ferrite. The
// divisor is fixed and has to follow the size of the member array.
double CriticalModel::MeanA1(const Composition& c) const {
    double s = 0;
    for (const auto& m : A1)
        s += m(c);
    return s / 5.0;
}

double CriticalModel::MeanA3(const Composition& c) const {
    double s = 0;
    for (const auto& m : A3)
        s += m(c);
    return s / 5.0;
}

namespace {

// Must run after every member has its linear fit, as it works on the error of their mean. All
// finite rows count once, whatever the members' bootstrap samples were. With ridge 0.1, an
// isolated row measured 7 °C above the mean gets the weight 7 / 1.1 = 6.4, which lifts each member
// by 6.4 °C there.
void ShareKernel(std::array<CorrectedFormula, 5>& members, const std::vector<MeasuredCritical>& rows,
                 bool ac3, const CriticalKernel& kernel) {
    if (kernel.Ridge <= 0)
        return;
    std::vector<std::array<double, 9>> centres;
    std::vector<double> y;
    for (const auto& r : rows) {
        const double v = ac3 ? r.Ac3 : r.Ac1;
        if (!std::isfinite(v))
            continue;
        double mean = 0;
        for (const auto& m : members)
            mean += m(r.Comp) / 5.0;
        centres.push_back(ScaledComposition(r.Comp));
        y.push_back(v - mean);
    }
    // With nothing measured the members keep the corrections they already have.
    if (y.empty())
        return;
    const std::size_t n = y.size();
    std::vector<std::vector<double>> K(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            K[i][j] = SquaredExponentialKernel(centres[i], centres[j], kernel.Length) +
                      (i == j ? kernel.Ridge : 0.0);
    const auto weights = SolveLinearSystem(K, y);
    for (auto& m : members) {
        m.Length = kernel.Length;
        m.Centres = centres;
        m.Weights = weights;
    }
}

} // namespace

CriticalModel CriticalModel::Fit(const std::vector<MeasuredCritical>& rows, double ridge, std::uint64_t seed,
                                 const CriticalKernel& kernelA1, const CriticalKernel& kernelA3) {
    const std::vector<int> all(rows.size(), 1);
    const auto bootstrap = [&](std::uint64_t s) {
        // Draws as many rows as there are, with replacement, and returns how often each was drawn.
        // The seed fixes the draw, so a model can be reproduced.
        std::vector<int> m(rows.size(), 0);
        Random rng(s);
        for (std::size_t i = 0; i < rows.size(); ++i)
            ++m[rng.Index(rows.size())];
        return m;
    };
    // The seed offsets match the member indices. An A1 member and the A3 member of the same index
    // share a draw; members 0 and 3 use all the rows.
    const auto b1 = bootstrap(seed + 1), b2 = bootstrap(seed + 2), b4 = bootstrap(seed + 4);
    CriticalModel m;
    m.A1[0] = FitCorrection("Andrews Ac1", AndrewsAc1, rows, false, all, ridge);
    m.A1[1] = FitCorrection("Eldis Ae1", EldisAe1, rows, false, b1, ridge);
    m.A1[2] = FitCorrection("Andrews Ac1", AndrewsAc1, rows, false, b2, ridge);
    m.A1[3] = FitCorrection("Grange Ae1", GrangeAe1, rows, false, all, ridge);
    m.A1[4] = FitCorrection("Andrews Ac1", AndrewsAc1, rows, false, b4, ridge);
    m.A3[0] = FitCorrection("Andrews Ac3", AndrewsAc3, rows, true, all, ridge);
    m.A3[1] = FitCorrection("Andrews Ac3", AndrewsAc3, rows, true, b1, ridge);
    m.A3[2] = FitCorrection("Andrews Ac3 (extended)", AndrewsAc3Extended, rows, true, b2, ridge);
    m.A3[3] = FitCorrection("Grange Ae3", GrangeAe3, rows, true, all, ridge);
    m.A3[4] = FitCorrection("Andrews Ac3", AndrewsAc3, rows, true, b4, ridge);
    // One local correction of what the mean of the five leaves, added to every estimate: the estimates
    // keep their differences, and their mean gets the correction fitted to its own errors.
    ShareKernel(m.A1, rows, false, kernelA1);
    ShareKernel(m.A3, rows, true, kernelA3);
    return m;
}

// Sets the starting point and the centre of the penalty in FitCurves. A start curve and its finish
// curve differ here only in the transformed fraction.
CalibratedCurve CalibratedCurve::Prior(int k) {
    CalibratedCurve c;
    c.K = k;
    auto& t = c.Theta;
    const Phase phase = PhaseOf(k);
    double a = 0, f0 = 0;
    std::array<double, 8> coef{}; // C Mn Si Cr Ni Mo W V
    switch (phase) {
    case Phase::Ferrite:
        a = 0.41;
        f0 = 1.00;
        coef = {6.31, 1.78, 0.31, 2.70, 1.12, 4.06, 0, 0};
        break;
    case Phase::Pearlite:
        a = 0.32;
        f0 = -4.25;
        coef = {4.12, 4.36, 0.44, 3.33, 1.71, 5.19, 0, 0};
        break;
    case Phase::Bainite:
        a = 0.29;
        f0 = -10.23;
        coef = {10.18, 0.85, 0.0, 0.90, 0.55, 0.36, 0, 0};
        break;
    }
    t[NoseExponent] = LiExponent(phase);
    // Folds the constant factors of the rate law into one logarithm. For ferrite, 1.00 - 0.41 · 7
    // · ln 2 = -0.99 before the fraction term is added.
    t[LnF0] = f0 - a * 7.0 * std::log(2.0) + std::log(LiS(FractionOf(k)));
    for (std::size_t e = 0; e < 8; ++e)
        t[LnFSlope + e] = coef[e];
    t[TauExponent] = LiExponent(phase);
    t[TauQ] = LiQOverR / 1e4;
    return c;
}

// Returns the top, the nose temperature and log10 of the nose time. The nose is placed with the
// fixed LiQOverR while the time uses the fitted TauQ, so fitting TauQ changes the time without
// moving the nose.
std::array<double, 3> CalibratedCurve::Params(const Composition& c, double top, double limit) const {
    const auto& t = Theta;
    double Tmax = top + t[TmaxShift];
    double tn = t[NoseShift];
    double lnF = t[LnF0];
    for (std::size_t e = 0; e < 8; ++e) {
        const double x = c[KineticElements[e]];
        Tmax += t[TmaxSlope + e] * x;
        tn += t[NoseSlope + e] * x;
        lnF += t[LnFSlope + e] * KineticFeature(K, e, c);
    }
    for (std::size_t i = 0; i < Pairs.size(); ++i)
        lnF += t[LnFPair + i] * c[Pairs[i][0]] * c[Pairs[i][1]];
    // Applied before the nose is computed, so that a lowered top takes its nose down with it.
    Tmax = std::min(Tmax, limit);
    // The floor keeps the root in Nose real and the nose below the top, whatever exponent the
    // minimizer tries.
    const double n = std::max(t[NoseExponent], 0.3);
    // Staying at least 5 °C below the top keeps dT positive, without which the logarithm below
    // would fail.
    const double Tnose = std::min(Nose(Tmax, n, LiQOverR) + tn, Tmax - 5.0);
    const double dT = Tmax - Tnose;
    const double lnTau = lnF - t[TauExponent] * std::log(dT) + t[TauQ] * 1e4 / (Tnose + Kelvin);
    return {Tmax, Tnose, lnTau / std::log(10.0)};
}

// Shared by the trend penalty in FitCurves and by CountAlloyTrendBreaks, so the fit is held to the
// same steps it is later counted on.
const std::array<AlloyRaise, 5> AlloyRaises = {
    {{C, "C", 0.05}, {Mn, "Mn", 0.2}, {Cr, "Cr", 0.3}, {Ni, "Ni", 0.3}, {Mo, "Mo", 0.1}}};

// A content already at the domain's limit comes back unchanged, so that raise shows no drop in
// time.
Composition Raised(const Composition& c, const AlloyRaise& r) {
    Composition more = c;
    more[r.Element] = std::min(more[r.Element] + r.Step, DomainHigh[r.Element]);
    return more;
}

// Reports the first six kinetic coefficients only; those of W and V and the pair products are left
// out.
CalibratedCurve::Summary CalibratedCurve::Describe() const {
    Summary s;
    s.TmaxShift = Theta[TmaxShift];
    s.NoseExponent = Theta[NoseExponent];
    s.TauExponent = Theta[TauExponent];
    s.QOverR = Theta[TauQ] * 1e4;
    for (std::size_t e = 0; e < 6; ++e)
        s.LnF[e] = Theta[LnFSlope + e];
    return s;
}

double CalibratedModel::Top(int k, const Composition& c) const {
    return k == 1 ? Critical.MeanA3(c) : k <= 3 ? Critical.MeanA1(c) : Bs(c);
}

std::array<double, 3> CalibratedModel::Params(int k, const Composition& c) const {
    // A finish curve asks its start curve for the top and stays 1 °C below it. The recursion ends
    // there, as start curves have no bound.
    const double limit = k == 3 || k == 5 ? Params(k - 1, c)[0] - 1.0 : 1e9;
    auto p = Curves[static_cast<std::size_t>(k)].Params(c, Top(k, c), limit);
    const KernelCorrection& r = Residual[static_cast<std::size_t>(k)];
    if (!r.Centres.empty()) {
        const auto d = r(c);
        // The local shift may push the nose up, so the 5 °C gap to the top is enforced again. The
        // top itself is never corrected, so a finish curve's bound does not depend on the local
        // correction.
        p[1] = std::min(p[1] + d[0], p[0] - 5.0);
        p[2] += d[1];
    }
    return p;
}

// Returns a nose shift in °C and a time shift in decades. Both fade to zero far from the fitted
// compositions, leaving the calibrated curve as it was.
std::array<double, 2> KernelCorrection::operator()(const Composition& c) const {
    const auto x = ScaledComposition(c);
    std::array<double, 2> out{};
    for (std::size_t i = 0; i < Centres.size(); ++i) {
        const double w = SquaredExponentialKernel(x, Centres[i], Length);
        for (std::size_t q = 0; q < out.size(); ++q)
            out[q] += w * Weights[i][q];
    }
    return out;
}

// Finds for each diagram and curve the nose and time shifts that would best match its points, with
// the top held fixed. The indices stored refer to this vector of diagrams, so FitResiduals has to
// get the same one in the same order.
std::array<std::vector<CurveOffset>, 6> FitOffsets(const CalibratedModel& model,
                                                   const std::vector<FitDiagram>& diagrams,
                                                   const CurveFitOptions& options) {
    std::array<std::vector<CurveOffset>, 6> out;
    for (int k = 1; k <= 5; ++k) {
        for (std::size_t i = 0; i < diagrams.size(); ++i) {
            const FitDiagram& d = diagrams[i];
            std::size_t used = 0;
            for (const auto& p : d.Diagram->Points[static_cast<std::size_t>(k)])
                used += p.first >= d.Ms;
            // Two shifts are fitted, so fewer than three points would say little beyond the points
            // themselves.
            if (used < 3)
                continue;
            const auto base = model.Params(k, d.Diagram->Comp);
            const auto loss = [&](const std::vector<double>& z) {
                auto p = base;
                p[1] = std::min(p[1] + 30.0 * z[0], p[0] - 5.0);
                p[2] += z[1];
                // The first unknown is in steps of 30 °C and the second in decades, which makes
                // them comparable. The small penalty holds a shift the points do not determine
                // near zero: 30 °C alone costs 0.002.
                return CurveLoss(d, k, p, options) / static_cast<double>(used) +
                       0.002 * (z[0] * z[0] + z[1] * z[1]);
            };
            MinimizeOptions o;
            o.MaxIterations = 100;
            o.Step = 1e-4;
            const auto z = Minimize(loss, {0.0, 0.0}, o);
            out[static_cast<std::size_t>(k)].push_back({i, {30.0 * z[0], z[1]}});
        }
    }
    return out;
}

void FitResiduals(CalibratedModel& model, const std::vector<FitDiagram>& diagrams,
                  const std::array<std::vector<CurveOffset>, 6>& offsets, const KernelOptions& options) {
    for (int k = 1; k <= 5; ++k) {
        const auto& offs = offsets[static_cast<std::size_t>(k)];
        KernelCorrection& r = model.Residual[static_cast<std::size_t>(k)];
        // Cleared before the early exit, so a ridge of zero or a curve without offsets removes an
        // earlier correction instead of keeping it.
        r = KernelCorrection{};
        r.Length = options.Length;
        if (offs.empty() || options.Ridge <= 0)
            continue;
        const std::size_t n = offs.size();
        for (const auto& o : offs)
            r.Centres.push_back(ScaledComposition(diagrams[o.Diagram].Diagram->Comp));
        std::vector<std::vector<double>> K(n, std::vector<double>(n));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                K[i][j] = SquaredExponentialKernel(r.Centres[i], r.Centres[j], options.Length) +
                          (i == j ? options.Ridge : 0.0);
        r.Weights.assign(n, {0.0, 0.0});
        // The nose times of Fs and Ps keep the calibrated model's: its fit holds them from shortening with
        // more C, Mn, Cr, Ni or Mo, which a local correction would not.
        const std::size_t outputs = k <= 2 && !options.CorrectFerritePearliteTimes ? 1 : 2;
        // Both outputs share one kernel matrix and differ only in the right side. When only the
        // nose temperature is corrected, the time weights keep their zeros.
        for (std::size_t q = 0; q < outputs; ++q) {
            std::vector<double> y(n);
            for (std::size_t i = 0; i < n; ++i)
                y[i] = offs[i].Offset[q];
            const auto a = SolveLinearSystem(K, y);
            for (std::size_t i = 0; i < n; ++i)
                r.Weights[i][q] = a[i];
        }
    }
}

// The bainite-top function is called whenever curve 4 or 5 is evaluated, so it must be set by
// then.
CalibratedModel PriorModel(const CriticalModel& critical, std::function<double(const Composition&)> bs) {
    CalibratedModel m;
    m.Critical = critical;
    m.Bs = std::move(bs);
    for (int k = 1; k <= 5; ++k)
        m.Curves[static_cast<std::size_t>(k)] = CalibratedCurve::Prior(k);
    return m;
}

// Minimizes, for each curve, the mean robust error per point plus a penalty for leaving the prior
// and one for wrong alloy trends. It needs a model whose critical temperatures and bainite top are
// already set.
void FitCurves(CalibratedModel& model, const std::vector<FitDiagram>& diagrams,
               const CurveFitOptions& options) {
    const auto curveLoss = [&](const FitDiagram& d, int k, const std::array<double, 3>& p) {
        return CurveLoss(d, k, p, options);
    };

    // In curve order: a finish curve after its start curve, whose Tmax (less 1 °C) bounds its own.
    for (int k = 1; k <= 5; ++k) {
        std::vector<const FitDiagram*> items;
        std::vector<std::array<double, 2>> tops; // reference top and the bound of Tmax
        std::size_t points = 0;
        for (const auto& d : diagrams) {
            std::size_t used = 0;
            for (const auto& p : d.Diagram->Points[static_cast<std::size_t>(k)])
                used += p.first >= d.Ms;
            if (used == 0)
                continue;
            points += used;
            items.push_back(&d);
            const Composition& c = d.Diagram->Comp;
            // The tops do not depend on the parameters being fitted, so they are computed once
            // instead of in every loss call. The bound reads the start curve stored by the
            // previous pass of the loop.
            tops.push_back({model.Top(k, c), k == 3 || k == 5 ? model.Params(k - 1, c)[0] - 1.0 : 1e9});
        }
        // Without usable points the curve already in the model stays.
        if (points == 0)
            continue;
        // Starting from the prior rather than from the model's current curve means that a repeated
        // call does not build on an earlier fit.
        const CalibratedCurve prior = CalibratedCurve::Prior(k);
        auto scales = ParamScales(k);
        // The bainite start keeps the top of the measured bainite-start temperatures: atlas curves
        // run on above it, but the top is what the results list and continuous cooling read as Bs.
        if (k == 4) {
            scales[TmaxShift] = 0;
            for (std::size_t e = 0; e < 8; ++e)
                scales[TmaxSlope + e] = 0;
        }
        const auto curveOf = [&](const std::vector<double>& z) {
            CalibratedCurve c = prior;
            for (std::size_t i = 0; i < CurveParamCount; ++i)
                c.Theta[i] += scales[i] * z[i];
            return c;
        };
        // The trend sample with its raised compositions and their tops (ferrite and pearlite start).
        std::vector<std::array<double, AlloyRaises.size() + 1>> trendTops;
        std::vector<std::array<Composition, AlloyRaises.size() + 1>> trendComps;
        if (k <= 2)
            for (const auto& c : options.TrendSample) {
                // Entry 0 is the steel itself and entry r + 1 the same steel with raise r, the
                // order the trend penalty relies on.
                std::array<Composition, AlloyRaises.size() + 1> comps{};
                std::array<double, AlloyRaises.size() + 1> t{};
                comps[0] = c;
                for (std::size_t r = 0; r < AlloyRaises.size(); ++r)
                    comps[r + 1] = Raised(c, AlloyRaises[r]);
                for (std::size_t r = 0; r < comps.size(); ++r)
                    t[r] = model.Top(k, comps[r]);
                trendComps.push_back(comps);
                trendTops.push_back(t);
            }
        const auto loss = [&](const std::vector<double>& z) {
            const CalibratedCurve cur = curveOf(z);
            double sum = 0;
            for (std::size_t i = 0; i < items.size(); ++i)
                sum += curveLoss(*items[i], k, cur.Params(items[i]->Diagram->Comp, tops[i][0], tops[i][1]));
            double penalty = 0;
            for (double v : z)
                penalty += v * v;
            double trend = 0;
            for (std::size_t i = 0; i < trendComps.size(); ++i) {
                const double base = cur.Params(trendComps[i][0], trendTops[i][0])[2];
                for (std::size_t r = 1; r < trendComps[i].size(); ++r) {
                    // Positive when the richer steel has the shorter nose time. Only that
                    // direction is penalized, by its square, so 0.1 decades add 0.01 before
                    // weighting while slower steels cost nothing.
                    const double drop = base - cur.Params(trendComps[i][r], trendTops[i][r])[2];
                    if (drop > 0)
                        trend += drop * drop;
                }
            }
            if (!trendComps.empty())
                trend *= options.TrendWeight / static_cast<double>(trendComps.size());
            // Dividing by the number of points keeps the balance with Lambda the same for curves
            // with many points and with few.
            return sum / static_cast<double>(points) + options.Lambda * penalty + trend;
        };
        MinimizeOptions o;
        o.MaxIterations = options.Iterations;
        o.Step = 1e-6;
        const auto z = Minimize(loss, std::vector<double>(CurveParamCount, 0.0), o);
        model.Curves[static_cast<std::size_t>(k)] = curveOf(z);
    }
}

// Checks the finished model through CalibratedModel::Params, so the local corrections count too,
// unlike in the penalty of FitCurves. Each steel gives ten checks, five raises on two start
// curves.
AlloyTrendCount CountAlloyTrendBreaks(const CalibratedModel& model,
                                      const std::vector<const std::vector<Composition>*>& samples) {
    AlloyTrendCount count;
    for (const auto* sample : samples)
        for (const auto& c : *sample)
            for (const auto& r : AlloyRaises) {
                const Composition more = Raised(c, r);
                for (int k = 1; k <= 2; ++k) {
                    const double drop = model.Params(k, c)[2] - model.Params(k, more)[2];
                    ++count.Checks;
                    // Drops up to 0.01 decades, about 2 % in time, pass as no change.
                    if (drop > 0.01) {
                        ++count.Violations;
                        count.Worst = std::max(count.Worst, drop);
                    }
                }
            }
    return count;
}

} // namespace kelvora::netgen
