/*
 * Fits the cooling model's coefficients to measured cooling diagrams and scores the fits on
 * diagrams kept out of them. PrepareCctCases comes first: it computes each steel's model input
 * once, and its cases point into the caller's diagrams, which must outlive them. A simplex search
 * varies the kinetic coefficients; each trial predicts the paths again, solves the hardness
 * coefficients by weighted least squares and is judged by OutcomeLoss. ValidateCooling repeats
 * such fits per fold and variant, picks the variant of least held-out loss and sets baselines
 * without a kinetic fit beside them.
 */
#include "netgen/cooling/cct_calibration.h"

#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/model_host.h"
#include "netgen/common/recording_host.h"
#include "netgen/common/text_format.h"
#include "netgen/fit/group_folds.h"
#include "netgen/fit/minimize.h"
#include "netgen/published/reference_models.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>
#include <tuple>

namespace kelvora::netgen {

namespace {

constexpr double MinPathT85 = 0.01;        // s, the cooling model's shortest t8/5
constexpr double MaxPathT85 = 1e5;         // s, and its longest
constexpr double CountedShare = 1;         // percent of martensite for Ms to count as the first start
constexpr double GrainActivationK = 20000; // K, Q/R of the grain-growth law (Q about 166 kJ/mol)
// Goes through Huber as a residual, so a miss costs less than its square would: with a width of
// 1.5 it adds 1.5 * (4 - 0.75) = 4.875. OutcomeLoss charges the same for a hardness or a set of
// shares without a prediction.
constexpr double MissedStartLoss = 4;      // loss of a measured first start the model does not give, in units

// The ceiling of the martensite's hardness against carbon, HV = 300 + 650 (1 - exp(-C / 0.30 %)): above the
// as-quenched hardness of fully martensitic plain-carbon steels that Krauss compiles (about 500 HV at 0.2 %
// C, 650-700 at 0.4, 800 at 0.6, 850-880 at 0.8-1.0) by some 50-100 HV where carbon is low, so that it limits
// only where Maynier's linear carbon term runs beyond it (930 HV at 1 % C instead of 1130-1280).
constexpr std::array<double, 3> MartensiteSaturationKrauss = {300, 650, 0.30};
constexpr double RetainedAusteniteHV = 300; // HV of the retained austenite of a quenched steel
// The martensite's carbon law fitted: its carbon scale starts at Krauss's 0.3 %; its level and height are
// pulled towards a law near Krauss's as-quenched hardness (about 100 + 700 (1 - exp(-C / 0.3 %)) HV before
// Maynier's alloy and rate terms of some 100 HV).
constexpr double MartensiteLawCarbonStart = 0.3;                                // mass %
constexpr double MartensiteLawLevel = 100, MartensiteLawHeight = 700;           // HV, the pull's centre
constexpr double MartensiteLawLevelScale = 200, MartensiteLawHeightScale = 400; // HV, the pull's width

// Quadratic up to width and linear beyond, with value and slope equal where the two meet, so that
// single far-off measurements do not rule the fit. With width 1.5 a residual of 3 gives 1.5 * (3 -
// 0.75) = 3.375 instead of 4.5.
double Huber(double r, double width) {
    const double a = std::fabs(r);
    return a <= width ? 0.5 * a * a : width * (a - 0.5 * width);
}

// The slope of Huber divided by r, which is the weight that makes weighted least squares step
// towards the Huber minimum. With width 1.5 a residual of 3 counts half. Must stay the counterpart
// of Huber if either is changed.
double HuberWeight(double r, double width) {
    const double a = std::fabs(r);
    return a <= width ? 1.0 : width / a;
}

// The highest start of a path and its curve (0 for Ms).
std::pair<double, int> FirstStartOf(const CoolingResult& r, double Ms) {
    // NotMeasured is a NaN, so the negated comparisons below also hold while no start has been
    // found yet. Written as first < e.T they would never accept the first one.
    double first = NotMeasured;
    int curve = 0;
    for (const int k : {1, 2, 4}) {
        const CctEvent& e = r.Events[static_cast<std::size_t>(k)];
        if (e.Reached && !(first >= e.T)) {
            first = e.T;
            curve = k;
        }
    }
    // Ms counts only once enough martensite forms, and on a tie the curve found above is kept.
    // Curve 0 is also returned when nothing starts; the NaN temperature tells the two apart.
    if (r.MsCrossing.Reached && r.Fractions.Martensite >= CountedShare && !(first >= Ms)) {
        first = Ms;
        curve = 0;
    }
    return {first, curve};
}

// The hardness coefficients that fit the outcomes' shares and Maynier hardness best (iteratively
// reweighted least squares under the Huber loss, a ridge towards Maynier's own values).
void FitHardness(const std::vector<CurveOutcome>& outcomes, bool withScale, const CoolingFitOptions& options,
                 CoolingCoefficients& c) {
    // With scales the vector holds three scales and then three offsets, in the order martensite,
    // bainite, ferrite with pearlite. Without them it holds the three offsets alone.
    const std::size_t n = withScale ? 6 : 3;
    std::vector<double> beta(n, 0.0);
    if (withScale)
        beta[0] = beta[1] = beta[2] = 1.0;
    // With the martensite's carbon law its scale and offset columns hold the law's height and level.
    const bool law = withScale && c.HasMartensiteCarbonLaw();
    if (law) {
        beta[0] = MartensiteLawHeight;
        beta[3] = MartensiteLawLevel;
    }
    // The starting values double as the centre of the ridge's pull, so a constituent that hardly
    // occurs in the data stays near Maynier's own hardness.
    const std::vector<double> prior = beta;
    std::vector<double> priorScale(n, 100.0); // HV for the offsets
    if (withScale)
        priorScale[0] = priorScale[1] = priorScale[2] = 0.3;
    if (law) {
        priorScale[0] = MartensiteLawHeightScale;
        priorScale[3] = MartensiteLawLevelScale;
    }
    // Splits one outcome's hardness into a part the fit cannot change and a part linear in beta,
    // so that the prediction is fixed plus the sum of x[i] * beta[i].
    const auto design = [&](const CurveOutcome& o, std::vector<double>& x, double& fixed) {
        // retained austenite of its own hardness is no part of the martensite's column
        const bool ownAustenite = c.RetainedAusteniteHardness > 0;
        const double share[3] = {(o.Fractions.Martensite + (ownAustenite ? 0 : o.Fractions.Austenite)) / 100,
                                 o.Fractions.Bainite / 100,
                                 (o.Fractions.Ferrite + o.Fractions.Pearlite) / 100};
        const double hv[3] = {o.Constituents.Martensite, o.Constituents.Bainite,
                              o.Constituents.FerritePearlite};
        x.assign(n, 0.0);
        fixed = ownAustenite ? o.Fractions.Austenite / 100 * c.RetainedAusteniteHardness : 0;
        for (std::size_t i = 0; i < 3; ++i) {
            // The law is linear in its height and level once the carbon scale is given, which is
            // why that scale is left to the simplex search. At 0.3 % C and a scale of 0.3 the
            // height's factor is 1 - exp(-1) = 0.632, so height 700 and level 100 give about 542
            // HV before the alloy and rate terms, which go into fixed.
            if (law && i == 0) {
                Composition limited = o.Diagram->Comp;
                limited[2] = std::min(limited[2], c.HardnessSiliconLimit);
                x[0] = share[0] * -std::expm1(-std::max(limited[0], 0.0) / c.MartensiteCarbonLaw[2]);
                x[3] = share[0];
                fixed += share[0] * MartensiteAlloyAndRateHardness(limited, o.Rate700PerHour);
            } else if (withScale) {
                // One constituent fills two columns: its scale multiplies share times hardness,
                // its offset the share alone.
                x[i] = share[i] * hv[i];
                x[3 + i] = share[i];
            } else {
                fixed += share[i] * hv[i];
                x[i] = share[i];
            }
        }
    };
    std::vector<double> x;
    // Each round takes its weights from the previous round's beta, the first from the prior. The
    // number of rounds is fixed, with no convergence test, so the work per trial stays the same.
    for (int iteration = 0; iteration < 8; ++iteration) {
        std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
        std::vector<double> b(n, 0.0);
        for (const CurveOutcome& o : outcomes) {
            // A curve counts only with both a measured and a predicted hardness; a NaN let through
            // here would spoil every entry of A and b.
            if (std::isnan(o.Measured->Hardness) || std::isnan(o.Hardness))
                continue;
            double fixed = 0;
            design(o, x, fixed);
            double pred = fixed;
            for (std::size_t i = 0; i < n; ++i)
                pred += x[i] * beta[i];
            // The residual is put in units of HardnessScale for the weight only; the sums below
            // stay in HV.
            const double w =
                HuberWeight((pred - o.Measured->Hardness) / options.HardnessScale, options.HuberWidth);
            for (std::size_t i = 0; i < n; ++i) {
                b[i] += w * x[i] * (o.Measured->Hardness - fixed);
                for (std::size_t j = 0; j < n; ++j)
                    A[i][j] += w * x[i] * x[j];
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            // The squared HardnessScale brings the pull to the HV units of A and b. With
            // HardnessScale 20 and a prior width of 100 HV the pull is 0.04 times HardnessRidge. A
            // positive ridge also keeps the system solvable when a column is all zeros, as for a
            // constituent that never forms.
            const double ridge = options.HardnessRidge * options.HardnessScale * options.HardnessScale /
                                 (priorScale[i] * priorScale[i]);
            A[i][i] += ridge;
            b[i] += ridge * prior[i];
        }
        beta = SolveLinearSystem(A, b);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (law && i == 0) {
            // The law's order is level, height, carbon scale, while beta holds the height first.
            // Scale 1 and offset 0 are set so that no second correction is laid over the fitted
            // law.
            c.MartensiteCarbonLaw[0] = std::clamp(beta[3], 0.0, 2000.0);
            c.MartensiteCarbonLaw[1] = std::clamp(beta[0], 0.0, 2000.0);
            c.HardnessScale[0] = 1;
            c.HardnessOffset[0] = 0;
        } else if (withScale) {
            // The clamps come after the solution, so a coefficient at its limit does not make the
            // others adjust to it.
            c.HardnessScale[i] = std::clamp(beta[i], 0.05, 5.0);
            c.HardnessOffset[i] = std::clamp(beta[3 + i], -500.0, 500.0);
        } else {
            c.HardnessScale[i] = 1;
            c.HardnessOffset[i] = std::clamp(beta[i], -500.0, 500.0);
        }
    }
}

// Nelder–Mead simplex search, deterministic, for the few kinetic coefficients.
std::vector<double> NelderMead(const std::function<double(const std::vector<double>&)>& f,
                               std::vector<double> x0, const std::vector<double>& steps, int evaluations) {
    const std::size_t n = x0.size();
    // A variant without kinetic parameters has nothing to search; the empty vector goes back and f
    // is not called.
    if (n == 0)
        return x0;
    // The simplex has one corner at x0 and one more per parameter, moved by that parameter's step.
    // A step of zero would leave it flat, and the search could then never move in that direction.
    std::vector<std::vector<double>> simplex(n + 1, x0);
    for (std::size_t i = 0; i < n; ++i)
        simplex[i + 1][i] += steps[i];
    std::vector<double> value(n + 1);
    // Counts calls of f. The n + 1 corners are evaluated whatever the budget, and since the budget
    // is tested only at the top of the loop, a last round with a shrink can pass it by up to n + 1
    // calls.
    int used = 0;
    for (std::size_t i = 0; i <= n; ++i, ++used)
        value[i] = f(simplex[i]);
    std::vector<std::size_t> order(n + 1);
    while (used < evaluations) {
        std::iota(order.begin(), order.end(), 0);
        // The order is reset and sorted stably, so corners of equal value rank by index and the
        // search takes the same way on every run.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return value[a] < value[b]; });
        const std::size_t best = order[0], worst = order[n], second = order[n - 1];
        // Stops once all corners agree to about one part in 1e9. The added 1 keeps the limit above
        // zero when the best value is near 0.
        if (value[worst] - value[best] <= 1e-9 * (1 + std::fabs(value[best])))
            break;
        std::vector<double> centre(n, 0.0);
        for (std::size_t i = 0; i <= n; ++i)
            if (i != worst)
                for (std::size_t j = 0; j < n; ++j)
                    centre[j] += simplex[i][j] / static_cast<double>(n);
        // A point on the line through the worst corner and the centre of the others: t = 1 is the
        // worst corner, 0 the centre, -1 its mirror image, -2 twice as far out, and 0.5 or -0.5
        // halfway on either side.
        const auto along = [&](double t) {
            std::vector<double> p(n);
            for (std::size_t j = 0; j < n; ++j)
                p[j] = centre[j] + t * (simplex[worst][j] - centre[j]);
            return p;
        };
        const auto reflected = along(-1);
        const double fr = f(reflected);
        ++used;
        // A new best point is worth a try twice as far in the same direction; the farther point is
        // kept only if it is better still.
        if (fr < value[best]) {
            const auto expanded = along(-2);
            const double fe = f(expanded);
            ++used;
            if (fe < fr) {
                simplex[worst] = expanded;
                value[worst] = fe;
            } else {
                simplex[worst] = reflected;
                value[worst] = fr;
            }
        } else if (fr < value[second]) {
            simplex[worst] = reflected;
            value[worst] = fr;
        } else {
            // Contracts on the better side of the centre: towards the reflected point if that beat
            // the worst corner, otherwise towards the worst corner itself.
            const bool outside = fr < value[worst];
            const auto contracted = along(outside ? -0.5 : 0.5);
            const double fc = f(contracted);
            ++used;
            if (fc < std::min(fr, value[worst])) {
                simplex[worst] = contracted;
                value[worst] = fc;
            } else {
                // When the contraction fails too, every other corner moves halfway to the best
                // one. The best keeps its place and value, so the best value found never gets
                // worse.
                for (std::size_t i = 0; i <= n; ++i) {
                    if (i == best)
                        continue;
                    for (std::size_t j = 0; j < n; ++j)
                        simplex[i][j] = simplex[best][j] + 0.5 * (simplex[i][j] - simplex[best][j]);
                    value[i] = f(simplex[i]);
                    ++used;
                }
            }
        }
    }
    // Searched anew because the order dates from the top of the last round, and corners have been
    // replaced since if the budget ended the loop.
    const auto best = std::min_element(value.begin(), value.end()) - value.begin();
    return simplex[static_cast<std::size_t>(best)];
}

// The kinetic coefficients of a variant as a parameter vector, and back.
struct KineticParameters {
    // Held by reference, so the variant must outlive this object. Start, Steps and Apply walk the
    // same flags in the same order, and the vector carries no names: a new parameter has to be put
    // at the same place in all three, or the later ones are read as something else.
    const CoolingVariant& Variant;

    std::vector<double> Start() const {
        std::vector<double> p;
        if (Variant.Incubation)
            p.insert(p.end(), {0.0, 0.0, 0.0});
        if (Variant.Undercooling)
            p.insert(p.end(), {40.0, 40.0, 20.0});
        if (Variant.Ar3Top)
            p.push_back(0.0);
        // Two values for three phases: Apply gives the first to ferrite and pearlite together and
        // the second to bainite.
        if (Variant.Boron)
            p.insert(p.end(), {0.5, 0.2});
        if (Variant.Grain)
            p.push_back(16.9); // about 25 µm after 10 min at 900 °C
        if (Variant.GrainSensitivity)
            p.insert(p.end(), {1.0, 1.0});
        if (Variant.Hardenability)
            p.push_back(0.3);
        if (Variant.GrowthSpread)
            p.insert(p.end(), {0.0, 0.0, 0.0});
        if (Variant.SiliconLimit)
            p.push_back(1.0);
        if (Variant.BainiteSteel)
            p.insert(p.end(), {0.0, 0.0});
        if (Variant.MartensiteLaw)
            p.push_back(MartensiteLawCarbonStart);
        if (Variant.CarbonDelay)
            p.push_back(0.5);
        return p;
    }
    // The simplex's first move in each parameter, in the parameter's own unit: tens of kelvin for
    // temperatures, tenths for the logarithmic factors. It must have as many entries as Start.
    std::vector<double> Steps() const {
        std::vector<double> s;
        if (Variant.Incubation)
            s.insert(s.end(), {0.3, 0.3, 0.3});
        if (Variant.Undercooling)
            s.insert(s.end(), {40.0, 40.0, 20.0});
        if (Variant.Ar3Top)
            s.push_back(30.0);
        if (Variant.Boron)
            s.insert(s.end(), {0.4, 0.3});
        if (Variant.Grain)
            s.push_back(1.0);
        if (Variant.GrainSensitivity)
            s.insert(s.end(), {0.5, 0.5});
        if (Variant.Hardenability)
            s.push_back(0.3);
        if (Variant.GrowthSpread)
            s.insert(s.end(), {0.4, 0.4, 0.4});
        if (Variant.SiliconLimit)
            s.push_back(0.3);
        if (Variant.BainiteSteel)
            s.insert(s.end(), {0.5, 0.3});
        if (Variant.MartensiteLaw)
            s.push_back(0.1);
        if (Variant.CarbonDelay)
            s.push_back(0.5);
        return s;
    }
    // Reads the vector with a running index, and every p[i++] must match one entry of Start. The
    // search itself knows no limits: beyond a clamp the loss just stays flat in that parameter,
    // and the vector it returns may lie outside, so results have to be taken through Apply.
    CoolingCoefficients Apply(const std::vector<double>& p) const {
        CoolingCoefficients c;
        std::size_t i = 0;
        // With DiffusionalNotEarlier a value of -0.4 becomes 0 for ferrite and pearlite, k = 0 and
        // 1, but stays -0.4 for bainite.
        if (Variant.Incubation)
            for (std::size_t k = 0; k < 3; ++k)
                c.LogIncubation[k] =
                    std::clamp(p[i++], Variant.DiffusionalNotEarlier && k < 2 ? 0.0 : -3.0, 3.0);
        if (Variant.Undercooling)
            for (std::size_t k = 0; k < 3; ++k)
                c.TopUndercooling[k] = std::clamp(p[i++], 0.0, 300.0);
        if (Variant.Ar3Top) {
            c.FerriteTopAr3 = 1;
            c.Ar3Shift = std::clamp(p[i++], -300.0, 300.0);
        }
        if (Variant.Boron) {
            c.LogBoron[0] = c.LogBoron[1] = std::clamp(p[i++], 0.0, 3.0);
            c.LogBoron[2] = std::clamp(p[i++], 0.0, 3.0);
        }
        // Only the rate is fitted. The activation is held at its constant, so the temperature
        // dependence of grain growth is not open to the search.
        if (Variant.Grain) {
            c.GrainGrowthLogRate = std::clamp(p[i++], 1.0, 100.0);
            c.GrainActivation = GrainActivationK;
        }
        if (Variant.GrainSensitivity) {
            c.GrainSensitivity[0] = c.GrainSensitivity[1] = std::clamp(p[i++], 0.0, 5.0);
            c.GrainSensitivity[2] = std::clamp(p[i++], 0.0, 5.0);
        }
        if (Variant.Hardenability)
            c.LogHardenability[0] = c.LogHardenability[1] = std::clamp(p[i++], 0.0, 5.0);
        if (Variant.GrowthSpread)
            for (std::size_t k = 0; k < 3; ++k)
                // Pearlite grows on cooling no faster than its isothermal curves say: faster, it takes the
                // place of the harder bainite on slow paths as the carbon rises and softens the steel.
                c.LogGrowthSpread[k] = std::clamp(p[i++], k == 1 ? 0.0 : -2.0, 3.0);
        if (Variant.SiliconLimit)
            c.HardnessSiliconLimit = std::clamp(p[i++], 0.2, 2.0);
        if (Variant.BainiteSteel)
            for (std::size_t k = 0; k < 2; ++k)
                c.BainiteIncubationSteel[k] = std::clamp(p[i++], -5.0, 5.0);
        // Only the carbon scale comes from the search. Level and height are starting values that
        // FitHardness replaces for every trial.
        if (Variant.MartensiteLaw)
            c.MartensiteCarbonLaw = {MartensiteLawLevel, MartensiteLawHeight, std::clamp(p[i++], 0.05, 2.0)};
        if (Variant.CarbonDelay)
            c.FerritePearliteCarbonDelay = std::clamp(p[i++], 0.0, 5.0);
        // The ceiling and the hardness of the retained austenite are constants and take no entry
        // of the vector. OwnAustenite has an effect only together with MartensiteCeiling.
        if (Variant.MartensiteCeiling) {
            c.MartensiteSaturation = MartensiteSaturationKrauss;
            if (Variant.OwnAustenite)
                c.RetainedAusteniteHardness = RetainedAusteniteHV;
        }
        c.BainiteFromTop = Variant.BainiteTop ? 1 : 0;
        return c;
    }
};

// The hardness part of c from the outcomes, then the loss of the hardness so found.
double LossWithFittedHardness(std::vector<CurveOutcome>& outcomes, const CoolingVariant& variant,
                              const CoolingFitOptions& options, CoolingCoefficients& c) {
    // The hardness coefficients do not change the phase shares, so the stored outcomes are mixed
    // anew with them and the paths need not be computed again. That keeps these coefficients out
    // of the slow search. Both c and the outcomes are changed in place.
    FitHardness(outcomes, variant.HardnessScale, options, c);
    for (CurveOutcome& o : outcomes) {
        if (std::isnan(o.Hardness))
            continue;
        // With the carbon law the constituents depend on the level and height just fitted, so
        // those stored by PredictCase are out of date. Without it they are plain Maynier values
        // that the fit leaves alone.
        if (c.HasMartensiteCarbonLaw())
            o.Constituents = LimitedMaynierHardness(c, o.Diagram->Comp, o.Rate700PerHour);
        // The linear correction comes first and the ceiling is laid over its result. The least
        // squares above know nothing of the ceiling; it enters through the loss returned here.
        o.Hardness = MixedHardness(
            SaturatedHardness(c, CorrectedHardness(c, o.Constituents), o.Diagram->Comp[0]), o.Fractions);
    }
    return OutcomeLoss(outcomes, options);
}

// Plain Li 1998 along one case's paths.
struct LiTables {
    std::vector<double> X, S; // S(X) of Li on a grid, for its inverse
};

// Built at the first call and only read afterwards; the language makes sure that a function's
// static is initialised once even if several threads arrive together.
const LiTables& LiFractionTable() {
    static const LiTables table = [] {
        LiTables t;
        for (int i = 0; i <= 999; ++i) {
            const double x = i / 1000.0;
            t.X.push_back(x);
            t.S.push_back(LiS(x));
        }
        return t;
    }();
    return table;
}

// Inverts S by linear interpolation in the table. At or beyond the last entry, X = 0.999, it
// returns 1, so a phase can finish; a value halfway between two entries of S gives X halfway
// between theirs.
double LiInverseS(double s) {
    const LiTables& t = LiFractionTable();
    if (s <= 0)
        return 0;
    if (s >= t.S.back())
        return 1;
    const auto it = std::upper_bound(t.S.begin(), t.S.end(), s);
    const std::size_t i = static_cast<std::size_t>(it - t.S.begin());
    const double u = (s - t.S[i - 1]) / (t.S[i] - t.S[i - 1]);
    return t.X[i - 1] + u * (t.X[i] - t.X[i - 1]);
}

} // namespace

// Gives one case per diagram in the same order, including those the model cannot compute, which
// are only marked invalid. The temperatures are computed before the curves because both work on
// the same steel data. The cases keep pointers into diagrams, so that vector must not be resized
// or destroyed while they are in use.
std::vector<CctCase> PrepareCctCases(const std::vector<MeasuredCctDiagram>& diagrams,
                                     const std::filesystem::path& netsDir) {
    std::vector<CctCase> cases;
    for (const MeasuredCctDiagram& d : diagrams) {
        CctCase c;
        c.Diagram = &d;
        SteelData data;
        CurveParamTable params{};
        data.CalcComp = d.Comp;
        // Takes the model layer's messages and result lines so that nothing is shown; they are
        // dropped with it.
        gen::RecordingHost host;
        ComputeTemperatures(data, netsDir, host);
        for (int k = 1; k <= CurveCount; ++k)
            ComputeCurve(k, data, params, netsDir, host);
        c.Input = MakeCctInput(data, params);
        // The model starts from full austenite, so a measured temperature below the higher of A1
        // and A3 is raised to it, and 1400 °C is the upper limit. A diagram taken at 820 °C for a
        // steel with A3 at 850 °C is computed from 850 °C.
        const double upper = std::max(c.Input.A1, c.Input.A3);
        c.Austenitizing = std::min(std::max(d.Austenitizing, upper), 1400.0);
        // A single path tells whether the model can compute this steel at all; the fits and scores
        // below skip the steel if it cannot.
        CctOptions probe;
        probe.Austenitizing = c.Austenitizing;
        probe.Rates = {1};
        c.Valid = ComputeCct(c.Input, probe).Valid;
        cases.push_back(std::move(c));
    }
    return cases;
}

namespace {

// The outcomes of one case's measured curves.
std::vector<CurveOutcome> PredictCase(const CctCase& c, const CoolingCoefficients& coefficients,
                                      const CoolingRun& run) {
    std::vector<CurveOutcome> outcomes;
    if (!c.Valid)
        return outcomes;
    // A copy, because the case is shared between the trials of a fit and must keep its own
    // coefficients.
    CctInput input = c.Input;
    input.Coefficients = coefficients;
    CctOptions options;
    options.Austenitizing = c.Austenitizing;
    options.Hold = std::min(c.Diagram->Hold, MaxAustenitizingHold);
    if (run.ExplicitGrainSeven)
        options.GrainSize = DefaultGrainSize;
    options.Boron = run.UseBoron ? std::min(c.Diagram->FreeBoron, MaxBoron) : 0.0;
    // Without rates the diagram's paths are those of T85 alone, in the order of the measured
    // curves. The loop below pairs path i with curve i and relies on that.
    options.Rates.clear();
    for (const MeasuredCoolingCurve& m : c.Diagram->Curves)
        options.T85.push_back(std::clamp(m.T85, MinPathT85, MaxPathT85));
    const CctDiagram diagram = ComputeCct(input, options);
    for (std::size_t i = 0; i < c.Diagram->Curves.size(); ++i) {
        CurveOutcome o;
        o.Diagram = c.Diagram;
        o.Measured = &c.Diagram->Curves[i];
        // A failed computation still yields one outcome per measured curve, with its result fields
        // left at their defaults, so OutcomeLoss can count it.
        if (diagram.Valid) {
            const CoolingResult& r = diagram.Paths[i];
            o.Hardness = r.Hardness;
            std::tie(o.FirstStart, o.FirstCurve) = FirstStartOf(r, input.Ms);
            o.Fractions = r.Fractions;
            // From kelvin per second to kelvin per hour, the unit in which the Maynier functions
            // take the rate.
            o.Rate700PerHour = r.Rate700 * 3600;
            o.Constituents = LimitedMaynierHardness(coefficients, input.Comp, o.Rate700PerHour);
        }
        outcomes.push_back(o);
    }
    return outcomes;
}

} // namespace

std::vector<CurveOutcome> PredictCases(const std::vector<const CctCase*>& cases,
                                       const CoolingCoefficients& coefficients, const CoolingRun& run) {
    // The cases are independent: two threads take every other one, and the outcomes are put together in
    // case order, so the result does not depend on the threads.
    std::vector<std::vector<CurveOutcome>> perCase(cases.size());
    // The two threads write to different elements of a vector that already has its full size, so
    // no lock is needed. More threads would need a stride equal to their number.
    const auto work = [&](std::size_t first) {
        for (std::size_t i = first; i < cases.size(); i += 2)
            perCase[i] = PredictCase(*cases[i], coefficients, run);
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    std::vector<CurveOutcome> outcomes;
    for (auto& o : perCase)
        outcomes.insert(outcomes.end(), o.begin(), o.end());
    return outcomes;
}

// A baseline without fitted coefficients: it adds up Li's isothermal kinetics along each path in
// steps of one degree. The rates depend on temperature alone, so they are tabulated once per
// steel, and each cooling curve only changes the time spent in a step. Invalid cases are left out,
// as PredictCases leaves them out, so both cover the same curves.
std::vector<CurveOutcome> PredictPlainLi(const std::vector<const CctCase*>& cases) {
    constexpr double Grain = 7;
    constexpr double StartFraction = 0.01;
    const double startS = LiS(StartFraction);
    const double halfS = LiS(0.5);
    std::vector<CurveOutcome> outcomes;
    for (const CctCase* c : cases) {
        if (!c->Valid)
            continue;
        const Composition& comp = c->Diagram->Comp;
        // Ae1 is held at or below Ae3, so the range between them, used for the ferrite share, is
        // never negative.
        const double ae3 = AndrewsAc3Extended(comp), ae1 = std::min(AndrewsAc1(comp), ae3);
        const double bs = BsLi(comp), ms = MsAndrewsLinear(comp);
        const double top = std::max(c->Austenitizing, ae3);
        const double carbon = comp[0];
        // 1 / (time per unit of S) of each phase at each 1-degree step's middle, from top down to 21 °C.
        struct Step {
            double T;
            std::array<double, 3> Rate;
            double FerriteShare;
        };
        std::vector<Step> steps;
        // The bound keeps the lower edge of the last step above room temperature; at room
        // temperature the logarithm that gives the step's time would be infinite.
        for (double T = top; T - 1 > RoomTemperature; T -= 1) {
            const double mid = T - 0.5;
            Step s{mid, {0, 0, 0}, 0};
            // Li's time to 50 % and S at 50 % give S gained per second, the same for any fraction
            // reached. A rate of 0 marks a phase that cannot form here: ferrite needs less carbon
            // than the eutectoid, and pearlite gives way to bainite below Bs.
            if (mid < ae3 && mid > ms && carbon < EutectoidCarbon)
                s.Rate[0] = halfS / LiTime(Phase::Ferrite, comp, ae3, mid, 0.5, Grain);
            if (mid < ae1 && mid > std::max(ms, bs))
                s.Rate[1] = halfS / LiTime(Phase::Pearlite, comp, ae1, mid, 0.5, Grain);
            if (mid < bs && mid > ms)
                s.Rate[2] = halfS / LiTime(Phase::Bainite, comp, bs, mid, 0.5, Grain);
            // The carbon of the austenite is taken to rise linearly from the steel's own at Ae3 to
            // the eutectoid at Ae1, and the lever rule then gives the most ferrite possible. With
            // 0.2 % C, a eutectoid of 0.8 and ferrite without carbon, halfway down means 0.5 % in
            // the austenite and a share of 0.3 / 0.5 = 0.6.
            const double below = ae3 > ae1 ? std::clamp((ae3 - mid) / (ae3 - ae1), 0.0, 1.0) : 1.0;
            const double gammaC = carbon + (EutectoidCarbon - carbon) * below;
            s.FerriteShare =
                gammaC > carbon ? std::clamp((gammaC - carbon) / (gammaC - FerriteCarbon), 0.0, 1.0) : 0.0;
            steps.push_back(s);
        }
        for (const MeasuredCoolingCurve& m : c->Diagram->Curves) {
            // The path decays exponentially towards 20 °C: 780 and 480 are the distances of 800
            // and 500 °C from there. A t8/5 of 10 s gives a time constant of 10 / 0.4855, about
            // 20.6 s.
            const double tau = std::clamp(m.T85, MinPathT85, MaxPathT85) / std::log(780.0 / 480.0);
            std::array<double, 3> progress{}, X{}, share{};
            double austenite = 1, first = NotMeasured;
            bool ferriteStopped = false;
            for (const Step& s : steps) {
                // Time the decaying path needs for this one degree. At 600 °C and a time constant
                // of 20.6 s it is 20.6 * ln(580.5 / 579.5), about 0.036 s.
                const double dt =
                    tau * std::log((s.T + 0.5 - RoomTemperature) / (s.T - 0.5 - RoomTemperature));
                for (std::size_t p = 0; p < 3; ++p) {
                    if (!(s.Rate[p] > 0) || (p == 0 && ferriteStopped))
                        continue;
                    const double before = progress[p];
                    progress[p] += dt * s.Rate[p];
                    // The start is where the summed S passes that of 1 % transformed, provided at
                    // least 1 % austenite is left to transform. Steps run downwards, so the first
                    // crossing is also the highest.
                    if (before < startS && progress[p] >= startS && austenite >= 0.01 && !(first >= s.T))
                        first = s.T;
                    const double x = LiInverseS(progress[p]);
                    if (p == 0) {
                        // Ferrite follows x times the share possible at this temperature, which
                        // itself grows on cooling. The clamp allows no ferrite to dissolve and no
                        // more than the austenite left.
                        const double grown = std::clamp(x * s.FerriteShare - share[0], 0.0, austenite);
                        share[0] += grown;
                        austenite -= grown;
                    } else {
                        // Pearlite and bainite take a part of the austenite still left, not of the
                        // whole. From X = 0.2 to x = 0.4 that is 1 - 0.6 / 0.8, a quarter of it. A
                        // finished phase takes all, and testing x >= 1 first avoids dividing by 1
                        // - X = 0.
                        const double grown =
                            austenite * (x >= 1 ? 1.0 : std::clamp(1 - (1 - x) / (1 - X[p]), 0.0, 1.0));
                        share[p] += grown;
                        austenite -= grown;
                    }
                    X[p] = x;
                }
                // Evaluated after all three phases, so ferrite still grows in the step where
                // pearlite or bainite starts and stops from the next one on.
                ferriteStopped = ferriteStopped || progress[1] >= startS || progress[2] >= startS;
            }
            // Koistinen and Marburger's law, taken down to room temperature, applied to the
            // austenite the other phases left. With Ms at or below room temperature all of it is
            // retained.
            const double martensite =
                ms > RoomTemperature
                    ? austenite * -std::expm1(-KoistinenMarburgerRate * (ms - RoomTemperature))
                    : 0;
            if (100 * martensite >= CountedShare && !(first >= ms))
                first = ms;
            CurveOutcome o;
            o.Diagram = c->Diagram;
            o.Measured = &m;
            o.Fractions.Ferrite = 100 * share[0];
            o.Fractions.Pearlite = 100 * share[1];
            o.Fractions.Bainite = 100 * share[2];
            o.Fractions.Martensite = 100 * martensite;
            o.Fractions.Austenite = 100 * (austenite - martensite);
            // The slope of the exponential path at 700 °C, per hour: with a time constant of 20.6
            // s it is 680 / 20.6 = 33 K/s, or about 119 000 K/h.
            o.Constituents = MaynierHardness(comp, 3600 * (700 - RoomTemperature) / tau);
            o.Hardness = MixedHardness(o.Constituents, o.Fractions);
            o.FirstStart = first;
            outcomes.push_back(o);
        }
    }
    return outcomes;
}

// Adds up Huber losses of residuals made comparable by the scales in options, separately for
// hardness, first start and shares. Only measured values count, and a measured value without a
// prediction costs a fixed amount; otherwise a fit could lower its loss by failing on difficult
// curves.
double OutcomeLoss(const std::vector<CurveOutcome>& outcomes, const CoolingFitOptions& options) {
    double hardness = 0, start = 0;
    int hardnessCount = 0, startCount = 0;
    for (const CurveOutcome& o : outcomes) {
        if (!std::isnan(o.Measured->Hardness)) {
            ++hardnessCount;
            hardness +=
                std::isnan(o.Hardness)
                    ? Huber(MissedStartLoss, options.HuberWidth)
                    : Huber((o.Hardness - o.Measured->Hardness) / options.HardnessScale, options.HuberWidth);
        }
        if (!std::isnan(o.Measured->FirstStart)) {
            ++startCount;
            start += std::isnan(o.FirstStart)
                         ? Huber(MissedStartLoss, options.HuberWidth)
                         : Huber((o.FirstStart - o.Measured->FirstStart) / options.TemperatureScale,
                                 options.HuberWidth);
        }
    }
    // The measured shares (where a source gives every share): the mean of the three shares' errors.
    double share = 0;
    int shareCount = 0;
    for (const CurveOutcome& o : outcomes) {
        if (std::isnan(o.Measured->Bainite))
            continue;
        ++shareCount;
        if (std::isnan(o.Hardness)) {
            share += Huber(MissedStartLoss, options.HuberWidth);
            continue;
        }
        // The measured martensite is compared with martensite and retained austenite together.
        // Predicted shares of 10, 60 and 28 + 2 against measured ones of 20, 50 and 30 give an
        // error of (10 + 10 + 0) / 3 = 6.7 percent.
        const PhaseFractions& f = o.Fractions;
        const double error = (std::fabs(f.Ferrite + f.Pearlite - o.Measured->FerritePearlite) +
                              std::fabs(f.Bainite - o.Measured->Bainite) +
                              std::fabs(f.Martensite + f.Austenite - o.Measured->Martensite)) /
                             3;
        share += Huber(error / options.ShareScale, options.HuberWidth);
    }
    // Each figure enters by its mean, and the factor in front brings the result back to the size
    // of a sum. Means of 0.5, 1.0 and 0.3 over 300, 100 and 200 values give 200 * 1.8 = 360.
    if (shareCount > 0 && hardnessCount > 0 && startCount > 0)
        return (hardnessCount + startCount + shareCount) / 3.0 *
               (hardness / hardnessCount + start / startCount + share / shareCount);
    // Hardness and first start are two figures: each weighs alike, however many values it has (there
    // are more hardness values than first starts).
    if (hardnessCount > 0 && startCount > 0)
        return 0.5 * (hardnessCount + startCount) * (hardness / hardnessCount + start / startCount);
    // Reached when hardness or first start has no values at all; the missing one adds 0, which
    // also avoids dividing by its count.
    return hardness + start;
}

// Two nested fits: the simplex search moves the kinetic coefficients, and for each point the
// hardness coefficients are solved directly. One evaluation therefore runs all paths of all cases,
// and options.Evaluations largely sets the run time.
CoolingCoefficients FitCooling(const std::vector<const CctCase*>& cases, const CoolingVariant& variant,
                               const CoolingFitOptions& options) {
    const KineticParameters parameters{variant};
    const auto objective = [&](const std::vector<double>& p) {
        CoolingCoefficients c = parameters.Apply(p);
        auto outcomes = PredictCases(cases, c);
        return LossWithFittedHardness(outcomes, variant, options, c);
    };
    const auto best = NelderMead(objective, parameters.Start(), parameters.Steps(), options.Evaluations);
    // The search hands back only the kinetic vector, so the best point is computed once more to
    // fill in its hardness coefficients. The loss returned is not needed here.
    CoolingCoefficients c = parameters.Apply(best);
    auto outcomes = PredictCases(cases, c);
    LossWithFittedHardness(outcomes, variant, options, c);
    return c;
}

// Mean absolute errors and mean signed errors in plain units, without the scales and Huber limits
// of the loss. A positive bias means the prediction is too high. An empty keep takes every
// outcome. Values without a prediction are left out, so the counts matter when two models are
// compared.
CctErrors ScoreOutcomes(const std::vector<CurveOutcome>& outcomes,
                        const std::function<bool(const CurveOutcome&)>& keep) {
    CctErrors e;
    for (const CurveOutcome& o : outcomes) {
        if (keep && !keep(o))
            continue;
        if (!std::isnan(o.Measured->Hardness) && !std::isnan(o.Hardness)) {
            const double d = o.Hardness - o.Measured->Hardness;
            e.HardnessMae += std::fabs(d);
            e.HardnessBias += d;
            ++e.Hardness;
        }
        if (!std::isnan(o.Measured->FirstStart) && !std::isnan(o.FirstStart)) {
            const double d = o.FirstStart - o.Measured->FirstStart;
            e.StartMae += std::fabs(d);
            e.StartBias += d;
            ++e.Starts;
        }
        if (!std::isnan(o.Measured->FerritePearlite) && !std::isnan(o.Hardness)) {
            const double d = o.Fractions.Ferrite + o.Fractions.Pearlite - o.Measured->FerritePearlite;
            e.ShareMae += std::fabs(d);
            e.ShareBias += d;
            ++e.Shares;
        }
    }
    // The fields hold sums up to here and become means now. With a count of 0 they stay as they
    // are instead of turning into NaN.
    if (e.Shares > 0) {
        e.ShareMae /= e.Shares;
        e.ShareBias /= e.Shares;
    }
    if (e.Hardness > 0) {
        e.HardnessMae /= e.Hardness;
        e.HardnessBias /= e.Hardness;
    }
    if (e.Starts > 0) {
        e.StartMae /= e.Starts;
        e.StartBias /= e.Starts;
    }
    return e;
}

// Variants that each add something to the shipped settings. The shipped set itself is the base of
// the copies and is not in the list.
std::vector<CoolingVariant> StudyVariants() {
    CoolingVariant shipped;
    shipped.Name = "as shipped";
    shipped.Incubation = shipped.Undercooling = shipped.Boron = shipped.Grain = true;
    shipped.SiliconLimit = shipped.GrowthSpread = shipped.Ar3Top = shipped.BainiteTop = true;
    shipped.HardnessScale = true;
    const auto with = [&shipped](const char* name, auto... flags) {
        CoolingVariant made = shipped;
        made.Name = name;
        ((made.*flags = true), ...);
        return made;
    };
    using V = CoolingVariant;
    return {
        with("+ martensite's carbon law, ferrite and pearlite delayed by carbon", &V::MartensiteLaw,
             &V::CarbonDelay),
        with("+ martensite's carbon law", &V::MartensiteLaw),
        with("+ martensite's carbon law, ferrite and pearlite no earlier than additivity", &V::MartensiteLaw,
             &V::DiffusionalNotEarlier),
    };
}

// Each group's diagrams are predicted by a fit that has not seen any diagram of that group. The
// outcomes come back fold by fold, not in the order of the cases.
std::vector<CurveOutcome> CrossValidateVariant(const std::vector<CctCase>& cases,
                                               const CoolingVariant& variant,
                                               const CoolingFitOptions& options, int folds) {
    std::size_t groups = 0;
    std::vector<const CctCase*> all;
    for (const CctCase& c : cases) {
        if (!c.Valid)
            continue;
        all.push_back(&c);
        // Group numbers are used as indices into foldOf, so the count has to be the highest number
        // plus one, even if some numbers do not occur.
        groups = std::max(groups, c.Diagram->Group + 1);
    }
    // ValidateCooling passes the same last argument. Keep the two equal, so that held-out outcomes
    // from both functions rest on the same division into folds.
    const std::vector<int> foldOf = GroupFolds(groups, folds, 4711);
    std::vector<CurveOutcome> heldOut;
    for (int f = 0; f < folds; ++f) {
        std::vector<const CctCase*> train, test;
        for (const CctCase* c : all)
            (foldOf[c->Diagram->Group] == f ? test : train).push_back(c);
        if (test.empty())
            continue;
        const auto held = PredictCases(test, FitCooling(train, variant, options));
        heldOut.insert(heldOut.end(), held.begin(), held.end());
    }
    return heldOut;
}

// Fits every variant once per fold and predicts the fold left out. Variants, HeldOut and Loss run
// in parallel by index, and Chosen is an index into them. The log gets a line after each fit, as
// the fits are what takes the time.
CoolingValidation ValidateCooling(const std::vector<CctCase>& cases, const CoolingFitOptions& options,
                                  int folds, std::ostream& log) {
    CoolingValidation v;
    v.Folds = folds;
    const auto variant = [](const char* name) {
        CoolingVariant made;
        made.Name = name;
        made.Incubation = made.Undercooling = true;
        return made;
    };
    CoolingVariant boron = variant("+ boron");
    boron.Boron = true;
    CoolingVariant grain = boron; // the base of every variant below
    grain.Grain = true;
    const auto with = [&grain](const char* name, auto... flags) {
        CoolingVariant made = grain;
        made.Name = name;
        ((made.*flags = true), ...);
        return made;
    };
    using V = CoolingVariant;
    // The order matters: the last entry is the one taken over as the shipped variant when atlas
    // diagrams are present, so new variants belong before it.
    v.Variants = {
        variant("incubation, top undercooling"),
        boron,
        with("+ grain growth"),
        with("+ ferrite top from Ar3", &V::Ar3Top),
        with("+ bainite from its top", &V::BainiteTop),
        with("+ hardness scales", &V::HardnessScale),
        with("+ grain sensitivity", &V::GrainSensitivity),
        with("+ grain sensitivity, ferrite top from Ar3", &V::GrainSensitivity, &V::Ar3Top),
        with("+ grain sensitivity, ferrite top from Ar3, hardenability", &V::GrainSensitivity, &V::Ar3Top,
             &V::Hardenability),
        with("+ growth spread", &V::GrowthSpread),
        with("+ silicon limit of the hardness", &V::SiliconLimit),
        with("+ silicon limit, growth spread", &V::SiliconLimit, &V::GrowthSpread),
        with("+ silicon limit, growth spread, ferrite top from Ar3", &V::SiliconLimit, &V::GrowthSpread,
             &V::Ar3Top),
        with("+ silicon limit, growth spread, bainite from its top", &V::SiliconLimit, &V::GrowthSpread,
             &V::BainiteTop),
        with("+ silicon limit, growth spread, ferrite top from Ar3, bainite from its top, hardness scales",
             &V::SiliconLimit, &V::GrowthSpread, &V::Ar3Top, &V::BainiteTop, &V::HardnessScale),
    };
    // With the second source (the atlas) the variants start from the one shipped on the first alone and
    // add the martensite's saturation, the bainite incubation that follows the steel and the grain size's
    // sensitivity.
    if (std::any_of(cases.begin(), cases.end(),
                    [](const CctCase& c) { return c.Valid && c.Diagram->Atlas; })) {
        const auto shipped = [&](const char* name, auto... flags) {
            return with(name, &V::SiliconLimit, &V::GrowthSpread, &V::Ar3Top, &V::BainiteTop,
                        &V::HardnessScale, flags...);
        };
        // The last entry is copied into the new list before the assignment replaces the old one,
        // so reading it here is well defined.
        v.Variants = {
            v.Variants.back(),
            shipped("as shipped + martensite saturating, bainite incubation from the steel",
                    &V::MartensiteCeiling, &V::BainiteSteel),
            shipped(
                "as shipped + martensite saturating, retained austenite of its own, bainite from the steel",
                &V::MartensiteCeiling, &V::OwnAustenite, &V::BainiteSteel),
            shipped("as shipped + martensite saturating, bainite from the steel, grain sensitivity",
                    &V::MartensiteCeiling, &V::BainiteSteel, &V::GrainSensitivity),
        };
    }
    std::size_t groups = 0;
    std::vector<const CctCase*> all;
    for (const CctCase& c : cases) {
        if (!c.Valid)
            continue;
        all.push_back(&c);
        groups = std::max(groups, c.Diagram->Group + 1);
        ++v.Cases;
    }
    v.Groups = static_cast<int>(groups);
    const std::vector<int> foldOf = GroupFolds(groups, folds, 4711);
    v.HeldOut.assign(v.Variants.size(), {});
    for (int f = 0; f < folds; ++f) {
        std::vector<const CctCase*> train, test;
        for (const CctCase* c : all)
            (foldOf[c->Diagram->Group] == f ? test : train).push_back(c);
        // With fewer groups than folds a fold can be empty; it is skipped before the fits are
        // spent on it.
        if (test.empty())
            continue;
        for (std::size_t m = 0; m < v.Variants.size(); ++m) {
            const CoolingCoefficients c = FitCooling(train, v.Variants[m], options);
            log << "    " << v.Variants[m].Name << " fitted" << std::endl;
            const auto held = PredictCases(test, c);
            v.HeldOut[m].insert(v.HeldOut[m].end(), held.begin(), held.end());
        }
        // The mean hardness and first start of the training folds.
        const auto trainToday = PredictCases(train, CoolingCoefficients{}, {false, true});
        double sum = 0;
        int n = 0;
        for (const CurveOutcome& o : trainToday)
            if (!std::isnan(o.Measured->Hardness))
                sum += o.Measured->Hardness, ++n;
        // The prediction supplies one record per held-out curve, and its hardness is then
        // overwritten by the training mean. That gives the error of a model that knows nothing of
        // the steel.
        auto mean = PredictCases(test, CoolingCoefficients{}, {false, true});
        for (CurveOutcome& o : mean) {
            o.Hardness = n > 0 ? sum / n : NotMeasured;
            o.FirstStart = NotMeasured;
        }
        v.MeanHardness.insert(v.MeanHardness.end(), mean.begin(), mean.end());
        log << "  cooling fold " << f + 1 << " of " << folds << " done" << std::endl;
    }
    // These two run over all cases at once: nothing in them is fitted, so no fold has to be held
    // out.
    v.Today = PredictCases(all, CoolingCoefficients{}, {false, true});
    v.PlainLi = PredictPlainLi(all);
    for (std::size_t m = 0; m < v.Variants.size(); ++m) {
        v.Loss.push_back(OutcomeLoss(v.HeldOut[m], options));
        const CctErrors e = ScoreOutcomes(v.HeldOut[m]);
        log << "  " << v.Variants[m].Name << ": held-out loss " << v.Loss.back() << ", HV MAE "
            << e.HardnessMae << ", start MAE " << e.StartMae << "\n";
    }
    // Of equal losses the earlier variant wins, so the order of the list decides ties.
    v.Chosen = static_cast<std::size_t>(std::min_element(v.Loss.begin(), v.Loss.end()) - v.Loss.begin());
    return v;
}

// Compares two bainite start temperatures, the top of the program's curve 4 and van Bohemen's
// formula, with the highest measured first start on paths where the model has curve 4 starting
// first. The errors are returned as sums, to be divided by Diagrams, which may be 0.
BainiteStartCheck CheckBainiteStart(const std::vector<CctCase>& cases,
                                    const CoolingCoefficients& coefficients) {
    BainiteStartCheck check;
    for (const CctCase& c : cases) {
        if (!c.Valid || !c.Input.Curves[4].Built)
            continue;
        const auto outcomes = PredictCases({&c}, coefficients);
        double highest = NotMeasured;
        // Measured starts within 20 degrees of Ms are left out, as they could as well be
        // martensite: with Ms at 400 °C a start at 415 °C does not count, one at 430 °C does. The
        // highest is kept because slower or faster paths only reach the curve below its top.
        for (const CurveOutcome& o : outcomes)
            if (o.FirstCurve == 4 && !std::isnan(o.Measured->FirstStart) &&
                o.Measured->FirstStart > c.Input.Ms + 20 && !(highest >= o.Measured->FirstStart))
                highest = o.Measured->FirstStart;
        if (std::isnan(highest))
            continue;
        const double program = c.Input.Curves[4].Tmax;
        const double formula = BsVanBohemen(c.Diagram->Comp);
        check.ProgramSum += std::fabs(program - highest);
        // Positive when the calculated start lies above the measured one.
        check.ProgramBias += program - highest;
        check.FormulaSum += std::fabs(formula - highest);
        check.FormulaBias += formula - highest;
        ++check.Diagrams;
    }
    return check;
}

} // namespace kelvora::netgen
