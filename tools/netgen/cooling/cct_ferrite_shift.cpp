/*
 * Measures how much the continuous-cooling predictions would gain from moving the ferrite and
 * pearlite times, and whether a steel's composition can foretell that move. StudyFerriteShift
 * scans for the best shift per diagram and per family, then treats the per-diagram shifts as
 * regression targets. PredictHeldOut estimates those targets from the other folds by linear or
 * kernel ridge regression, and the estimated shifts go back through the cooling model to be scored
 * like the rest. The valid cases, their best shifts, feature rows and fold numbers are parallel
 * vectors, so their order must stay the same throughout. FerriteShiftParagraph turns the finished
 * figures into report text.
 */
#include "netgen/cooling/cct_ferrite_shift.h"

#include "netgen/common/text_format.h"
#include "netgen/fit/group_folds.h"
#include "netgen/fit/minimize.h"
#include "netgen/isothermal/calibrated_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace kelvora::netgen {

namespace {

// The shifts tried, in decades of the ferrite and pearlite times: -2.5 to 2.5 in steps of 0.1.
constexpr int ShiftSteps = 25;
constexpr double ShiftStep = 0.1;

// Penalties added to the diagonal of the normal equations, which are sums over the training rows,
// so the same value weighs less as the rows grow in number. The report text says "four ridge
// strengths" in words: change it along with the length of either list.
const double LinearRidges[] = {0.3, 1, 3, 10};
const double KernelRidges[] = {0.03, 0.1, 0.3, 1};
// In the units of the scaled features: for the austenitizing temperature alone, 0.5 corresponds to
// 100 °C.
constexpr double KernelLength = 0.5;

// Contents divided by the domain range, free boron present or not, austenitizing in units of 200 °C.
std::vector<double> Features(const CctCase& c) {
    const auto scaled = ScaledComposition(c.Diagram->Comp);
    std::vector<double> x(scaled.begin(), scaled.end());
    x.push_back(c.Diagram->FreeBoron >= 0.0005 ? 1.0 : 0.0);
    // Centred on 1000 °C so that the value is of order one beside the other features: 1100 °C
    // gives 0.5, 900 °C gives -0.5. Both regressors depend on the scale of the features, the
    // linear one through its penalty and the kernel through its distances.
    x.push_back((c.Austenitizing - 1000) / 200);
    return x;
}

// Adds to the shipped logarithms rather than replacing them, so a shift of 0 reproduces the
// shipped model and 1 means a factor of ten in time. Ferrite and pearlite move together; the other
// coefficients stay as they are.
CoolingCoefficients Shifted(const CoolingCoefficients& k, double shift) {
    CoolingCoefficients c = k;
    c.LogIncubation[0] += shift;
    c.LogIncubation[1] += shift;
    return c;
}

// The shift that fits the cases best together, and the outcomes with it.
std::pair<double, std::vector<CurveOutcome>> BestShift(const std::vector<const CctCase*>& cases,
                                                       const CoolingCoefficients& k,
                                                       const CoolingFitOptions& options) {
    double best = 0, bestLoss = 0;
    std::vector<CurveOutcome> outcomes;
    // The scan begins at -2.5, so where the loss does not react to the shift the tie rule is what
    // carries the choice on to 0. Without it such a case would keep -2.5 and distort the spread
    // and the regression targets. Between -0.3 and 0.3 at equal loss, the negative one stays
    // because it came first.
    for (int i = -ShiftSteps; i <= ShiftSteps; ++i) {
        const double shift = i * ShiftStep;
        std::vector<CurveOutcome> o = PredictCases(cases, Shifted(k, shift));
        const double loss = OutcomeLoss(o, options);
        // Ties go to the smaller move.
        if (outcomes.empty() || loss < bestLoss - 1e-12 ||
            (std::fabs(loss - bestLoss) <= 1e-12 && std::fabs(shift) < std::fabs(best))) {
            best = shift;
            bestLoss = loss;
            outcomes = std::move(o);
        }
    }
    return {best, outcomes};
}

} // namespace

// Fills each row's prediction from a regressor trained only on rows with another fold number.
// Features, targets and fold must have one entry per row, in the same order.
std::vector<double> PredictHeldOut(const std::vector<std::vector<double>>& features,
                                   const std::vector<double>& targets, const std::vector<int>& fold,
                                   ShiftRegressor kind, double ridge, double length) {
    std::vector<double> predicted(targets.size(), 0.0);
    // The distinct fold numbers that really occur, so the numbers may have gaps and a fold without
    // rows costs no fit.
    std::vector<int> folds = fold;
    std::sort(folds.begin(), folds.end());
    folds.erase(std::unique(folds.begin(), folds.end()), folds.end());
    for (const int f : folds) {
        std::vector<std::size_t> train;
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (fold[i] != f)
                train.push_back(i);
        // With a single fold nothing is left to train on; its rows keep the initial 0, which as a
        // shift means no move.
        if (train.empty())
            continue;
        const auto predict = [&](const auto& at) {
            for (std::size_t i = 0; i < targets.size(); ++i)
                if (fold[i] == f)
                    predicted[i] = at(features[i]);
        };
        if (kind == ShiftRegressor::Linear) {
            // One more than the features, for the constant column that x begins with.
            const std::size_t n = features.front().size() + 1;
            std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
            std::vector<double> b(n, 0.0);
            for (const std::size_t r : train) {
                std::vector<double> x{1.0};
                x.insert(x.end(), features[r].begin(), features[r].end());
                for (std::size_t j = 0; j < n; ++j) {
                    b[j] += x[j] * targets[r];
                    for (std::size_t q = 0; q < n; ++q)
                        a[j][q] += x[j] * x[q];
                }
            }
            // Starts at 1 so that the constant is not penalised: a strong ridge then pulls the
            // prediction towards the training mean, not towards 0. The ridge also keeps the system
            // solvable when a feature is 0 in every training row, as the boron flag can be.
            for (std::size_t j = 1; j < n; ++j)
                a[j][j] += ridge;
            const std::vector<double> coef = SolveLinearSystem(a, b);
            predict([&](const std::vector<double>& x) {
                double y = coef[0];
                for (std::size_t j = 1; j < n; ++j)
                    y += coef[j] * x[j - 1];
                return y;
            });
        } else {
            // The kernel fits deviations from the training mean, so a steel far from all training
            // steels, where the kernel fades to 0, is given that mean.
            double mean = 0;
            for (const std::size_t r : train)
                mean += targets[r];
            mean /= static_cast<double>(train.size());
            const std::size_t n = train.size();
            std::vector<std::vector<double>> k(n, std::vector<double>(n, 0.0));
            std::vector<double> y(n);
            for (std::size_t r = 0; r < n; ++r) {
                y[r] = targets[train[r]] - mean;
                // The ridge on the diagonal is needed for more than smoothing: two diagrams with
                // equal features would give two equal rows and a singular matrix.
                for (std::size_t q = 0; q < n; ++q)
                    k[r][q] = SquaredExponentialKernel(features[train[r]], features[train[q]], length) +
                              (r == q ? ridge : 0.0);
            }
            const std::vector<double> w = SolveLinearSystem(k, y);
            predict([&](const std::vector<double>& x) {
                double v = mean;
                for (std::size_t r = 0; r < n; ++r)
                    v += w[r] * SquaredExponentialKernel(x, features[train[r]], length);
                return v;
            });
        }
    }
    return predicted;
}

// One minus the squared error over the squared spread about the mean. For targets 0 and 1,
// predicting 0.5 twice gives 1 - 0.5/0.5 = 0, and predicting 1 and 0 gives 1 - 2/0.5 = -3. Targets
// without spread give 0.
double ExplainedShare(const std::vector<double>& targets, const std::vector<double>& predicted) {
    if (targets.empty())
        return 0;
    const double mean =
        std::accumulate(targets.begin(), targets.end(), 0.0) / static_cast<double>(targets.size());
    double total = 0, left = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        total += (targets[i] - mean) * (targets[i] - mean);
        left += (targets[i] - predicted[i]) * (targets[i] - predicted[i]);
    }
    return total > 0 ? 1 - left / total : 0;
}

FerriteShiftStudy StudyFerriteShift(const std::vector<CctCase>& cases, const CoolingCoefficients& shipped,
                                    int folds, const CoolingFitOptions& options) {
    FerriteShiftStudy s;
    std::vector<const CctCase*> valid;
    std::map<std::size_t, std::vector<const CctCase*>> families;
    std::size_t groups = 0;
    for (const CctCase& c : cases) {
        if (!c.Valid)
            continue;
        valid.push_back(&c);
        families[c.Diagram->Group].push_back(&c);
        // Highest group number plus one, not the count of families: it sizes the fold table, which
        // is indexed by group number.
        groups = std::max(groups, c.Diagram->Group + 1);
    }
    s.Diagrams = static_cast<int>(valid.size());
    s.Families = static_cast<int>(families.size());
    // Diagrams stays 0 here, which FerriteShiftParagraph answers with an empty string.
    if (valid.empty())
        return s;
    s.Shipped = ScoreOutcomes(PredictCases(valid, shipped));

    std::vector<double> best;
    std::vector<CurveOutcome> perDiagram;
    for (const CctCase* c : valid) {
        auto [shift, outcomes] = BestShift({c}, shipped, options);
        best.push_back(shift);
        perDiagram.insert(perDiagram.end(), outcomes.begin(), outcomes.end());
    }
    s.PerDiagram = ScoreOutcomes(perDiagram);

    std::vector<CurveOutcome> perFamily;
    double withinSum = 0;
    int withinCount = 0;
    for (const auto& [group, members] : families) {
        // One shift fitted to the whole family jointly, not the mean of its members' own best
        // shifts.
        auto outcomes = BestShift(members, shipped, options).second;
        perFamily.insert(perFamily.end(), outcomes.begin(), outcomes.end());
        // A family of one still counts in the per-family errors but says nothing about scatter
        // within families.
        if (members.size() < 2)
            continue;
        std::vector<double> own;
        for (std::size_t i = 0; i < valid.size(); ++i)
            if (valid[i]->Diagram->Group == group)
                own.push_back(best[i]);
        const double mean = std::accumulate(own.begin(), own.end(), 0.0) / static_cast<double>(own.size());
        for (const double b : own)
            withinSum += (b - mean) * (b - mean);
        // Pooled variance: each family gives up one degree of freedom for its mean. Shifts {0.2,
        // 0.6} and {-1, 0, 1} give sqrt((0.08 + 2) / (1 + 2)) = 0.83 decades.
        withinCount += static_cast<int>(own.size()) - 1;
        ++s.RepeatedFamilies;
    }
    s.PerFamily = ScoreOutcomes(perFamily);
    s.WithinFamily = withinCount > 0 ? std::sqrt(withinSum / withinCount) : 0;
    const double meanShift =
        std::accumulate(best.begin(), best.end(), 0.0) / static_cast<double>(best.size());
    double spread = 0;
    for (const double b : best)
        spread += (b - meanShift) * (b - meanShift);
    s.ShiftSpread = best.size() > 1 ? std::sqrt(spread / static_cast<double>(best.size() - 1)) : 0;

    std::vector<std::vector<double>> features;
    std::vector<int> foldOfRow;
    // Folds are drawn over groups, so a family never stands on both sides of a split and a
    // near-identical steel cannot give the answer away. The seed matches the one the variants'
    // cross-validation uses.
    const std::vector<int> foldOf = GroupFolds(groups, folds, 4711);
    for (const CctCase* c : valid) {
        features.push_back(Features(*c));
        foldOfRow.push_back(foldOf[c->Diagram->Group]);
    }
    // The best ridge strength on the held-out loss itself: if anything, too kind to the composition.
    const auto regress = [&](ShiftRegressor kind, const auto& ridges, CctErrors& errors, double& explained) {
        double bestLoss = 0;
        bool first = true;
        for (const double ridge : ridges) {
            const std::vector<double> predicted =
                PredictHeldOut(features, best, foldOfRow, kind, ridge, KernelLength);
            std::vector<CurveOutcome> outcomes;
            for (std::size_t i = 0; i < valid.size(); ++i) {
                // Predicted one case at a time because each has its own shift, which is neither
                // rounded to the scan's steps nor held within its range.
                auto o = PredictCases({valid[i]}, Shifted(shipped, predicted[i]));
                outcomes.insert(outcomes.end(), o.begin(), o.end());
            }
            // Taken over the pooled outcomes, since OutcomeLoss averages over values; averaging
            // losses per diagram would weight them differently.
            const double loss = OutcomeLoss(outcomes, options);
            // The errors and the explained share are stored together, so both belong to the ridge
            // with the lowest loss, even if another ridge explains more of the shifts.
            if (first || loss < bestLoss) {
                first = false;
                bestLoss = loss;
                errors = ScoreOutcomes(outcomes);
                explained = ExplainedShare(best, predicted);
            }
        }
    };
    regress(ShiftRegressor::Linear, LinearRidges, s.Linear, s.LinearExplained);
    regress(ShiftRegressor::Kernel, KernelRidges, s.Kernel, s.KernelExplained);
    return s;
}

std::string FerriteShiftParagraph(const FerriteShiftStudy& s) {
    using gen::Fmt;
    if (s.Diagrams == 0)
        return {};
    std::string p = Fmt(
        "\nHow much a better place of the ferrite could give, and whether the composition tells it. With "
        "the shipped coefficients on the diagrams they were fitted on (%.0f HV, %.0f °C), moving the "
        "ferrite and pearlite times of each diagram by the amount that fits it best (within ±%.1f "
        "decades), which no model can know, gives %.0f HV and %.0f °C; one amount per family %.0f HV and "
        "%.0f °C. These best amounts spread by %.1f decades (standard deviation over %d diagrams), and by "
        "%.1f decades within the %d families of two or more diagrams (one designation stem, or nearly the "
        "same composition). Predicted held out from the contents, the free boron and the austenitizing "
        "temperature (the folds above; the best of four ridge strengths, chosen on these very figures), ",
        s.Shipped.HardnessMae, s.Shipped.StartMae, ShiftSteps * ShiftStep, s.PerDiagram.HardnessMae,
        s.PerDiagram.StartMae, s.PerFamily.HardnessMae, s.PerFamily.StartMae, s.ShiftSpread, s.Diagrams,
        s.WithinFamily, s.RepeatedFamilies);
    constexpr double Nothing = 0.05; // an explained share below this explains nothing
    // Both shares must fall short: 0.04 and -0.10 print as explaining nothing, 0.04 and 0.20 as
    // percentages. Either branch leaves its sentence open for the text appended next.
    if (s.LinearExplained < Nothing && s.KernelExplained < Nothing)
        p += Fmt("they explain none of that spread (explained share %+.2f by ridge regression, %+.2f by "
                 "kernel ridge regression; below 0, worse than one amount for all) ",
                 s.LinearExplained, s.KernelExplained);
    else
        p += Fmt("ridge regression explains %.0f %% of that spread and kernel ridge regression %.0f %% ",
                 100 * s.LinearExplained, 100 * s.KernelExplained);
    p += Fmt("and the moves give %.0f HV and %.0f °C, and %.0f HV and %.0f °C. ", s.Linear.HardnessMae,
             s.Linear.StartMae, s.Kernel.HardnessMae, s.Kernel.StartMae);
    const double predicted = std::min(s.Linear.StartMae, s.Kernel.StartMae);
    // A gain of up to 2 °C counts as none. With 30 °C shipped, 28.5 °C is reported as no better,
    // while 27 °C is reported as 3 °C to be gained.
    if (predicted >= s.Shipped.StartMae - 2)
        p += "No better than no move at all: where the ferrite of a steel lies on cooling is not told by "
             "what the program reads. A refit of the networks' ferrite and pearlite curves, jointly on the "
             "isothermal and these diagrams, could move them only as a function of the same composition, "
             "so it cannot bring the held-out first start down either.\n";
    else
        p += Fmt("The composition tells part of it: %.0f °C of the first start's error could go to a refit "
                 "of the networks' ferrite and pearlite curves on these diagrams.\n",
                 s.Shipped.StartMae - predicted);
    return p;
}

} // namespace kelvora::netgen
