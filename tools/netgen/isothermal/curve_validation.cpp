#include "netgen/isothermal/curve_validation.h"

#include "netgen/common/text_format.h"
#include "netgen/fit/group_folds.h"
#include "netgen/isothermal/reference_curves.h"

#include <cmath>
#include <map>

namespace kelvora::netgen {

namespace {

constexpr double CriticalFoldSeed = 91;

CurveSetParams ParamsOf(const std::function<std::array<double, 3>(int)>& curve, double A1, double A3,
                        double Ms) {
    CurveSetParams s;
    for (int k = 1; k <= 5; ++k) {
        const auto p = curve(k);
        s.P[static_cast<std::size_t>(k)] = {p[0], p[1], std::pow(10.0, p[2])};
    }
    s.A1 = A1;
    s.A3 = A3;
    s.Ms = Ms;
    return s;
}

double Whole(double v) {
    return std::nearbyint(v);
}

// The cross-validated robust loss of the calibrated fit on test diagrams (the fit's own measure without
// the pull towards the prior).
double TestLoss(const CurveScores& s, const CurveFitOptions& o) {
    double sum = 0;
    double n = 0;
    const auto huber = [&](double a) {
        return a <= o.HuberScale ? 0.5 * a * a : o.HuberScale * (a - 0.5 * o.HuberScale);
    };
    for (std::size_t k = 1; k <= 5; ++k) {
        for (double a : s[k].AbsError)
            sum += huber(a);
        sum += static_cast<double>(s[k].Points - s[k].Covered) * huber(o.MissDecades);
        n += s[k].Points;
    }
    return n > 0 ? sum / n : 0.0;
}

} // namespace

std::vector<FitDiagram> PrepareFit(const std::vector<const MeasuredDiagram*>& diagrams,
                                   const CriticalModel& critical,
                                   const std::function<double(const Composition&)>& ms) {
    std::vector<FitDiagram> out;
    for (const MeasuredDiagram* d : diagrams)
        out.push_back(
            {d, Whole(critical.MeanA1(d->Comp)), Whole(critical.MeanA3(d->Comp)), Whole(ms(d->Comp))});
    return out;
}

std::array<double, 3> KirkaldyCurveParams(int k, const Composition& c, double top) {
    const Phase phase = k == 1 ? Phase::Ferrite : k <= 3 ? Phase::Pearlite : Phase::Bainite;
    const double X = k == 3 || k == 5 ? 0.99 : 0.01;
    double bestT = top - 1.0;
    double best = KirkaldyTime(phase, c, top, bestT, X, CurveGrainSize);
    for (double T = top - 2.0; T > top - 500.0 && T > 0.0; T -= 1.0) {
        const double t = KirkaldyTime(phase, c, top, T, X, CurveGrainSize);
        if (t < best) {
            best = t;
            bestT = T;
        }
    }
    return {top, bestT, std::log10(best)};
}

std::vector<int> ValidationFolds(const std::vector<MeasuredDiagram>& diagrams,
                                 const std::vector<MeasuredCritical>& critical, int folds) {
    std::size_t groups = 0;
    for (const auto& d : diagrams)
        groups = std::max(groups, d.Group + 1);
    for (const auto& r : critical)
        groups = std::max(groups, r.Group + 1);
    return GroupFolds(groups, folds, 2024);
}

CriticalKernelChoice ChooseCriticalKernel(const std::vector<MeasuredDiagram>& diagrams,
                                          const std::vector<MeasuredCritical>& critical,
                                          const CurveValidationOptions& options) {
    const auto fold = ValidationFolds(diagrams, critical, options.Folds);
    CriticalKernelChoice out;
    std::array<double, 2> best = {1e300, 1e300};
    for (const CriticalKernel& kernel : options.CriticalKernels) {
        std::array<double, 2> sum{}, n{};
        for (int f = 0; f < options.Folds; ++f) {
            std::vector<MeasuredCritical> rows;
            for (const auto& r : critical)
                if (fold[r.Group] != f)
                    rows.push_back(r);
            const CriticalModel m = CriticalModel::Fit(rows, CriticalRidge, CriticalFoldSeed, kernel, kernel);
            for (const auto& r : critical) {
                if (fold[r.Group] != f)
                    continue;
                if (std::isfinite(r.Ac1))
                    sum[0] += std::fabs(m.MeanA1(r.Comp) - r.Ac1), ++n[0];
                if (std::isfinite(r.Ac3))
                    sum[1] += std::fabs(m.MeanA3(r.Comp) - r.Ac3), ++n[1];
            }
        }
        std::array<double, 2> loss{};
        for (std::size_t j = 0; j < 2; ++j) {
            loss[j] = n[j] > 0 ? sum[j] / n[j] : 0.0;
            if (loss[j] < best[j]) {
                best[j] = loss[j];
                if (j == 1)
                    out.A3 = kernel;
            }
        }
        out.Loss.emplace_back(kernel, loss);
    }
    // A1 keeps its linear correction: it is also the top of the pearlite curves, and a local correction
    // of A1 made them worse on the same folds, more than it helped A1 itself.
    out.A1 = CriticalKernel{};
    return out;
}

namespace {

// The training and held-out diagrams of every fold.
struct FoldSplit {
    std::vector<std::vector<const MeasuredDiagram*>> Train, Test;
};

FoldSplit SplitByFold(const std::vector<MeasuredDiagram>& diagrams, const std::vector<int>& fold, int folds) {
    FoldSplit split{std::vector<std::vector<const MeasuredDiagram*>>(static_cast<std::size_t>(folds)),
                    std::vector<std::vector<const MeasuredDiagram*>>(static_cast<std::size_t>(folds))};
    for (const auto& d : diagrams)
        for (int f = 0; f < folds; ++f)
            (fold[d.Group] == f ? split.Test : split.Train)[static_cast<std::size_t>(f)].push_back(&d);
    return split;
}

// A1 and A3 on the folds: the calibrated formulas refitted without each fold against the published ones.
// Gives the critical model of every fold's training rows.
std::vector<CriticalModel> ValidateCritical(const std::vector<MeasuredCritical>& critical,
                                            const std::vector<int>& fold, int folds,
                                            const CriticalKernel& kernelA1, const CriticalKernel& kernelA3,
                                            std::vector<CriticalMethodError>& errors) {
    errors = {{"calibrated formulas: mean of the five (networks learn these)", {}, {}},
              {"Andrews Ac1 / Ac3", {}, {}},
              {"Andrews Ac1 / extended Ac3", {}, {}},
              {"Grange Ae1 / Ae3", {}, {}},
              {"Eldis Ae1 / Ae3", {}, {}},
              {"previous networks' formulas (mean of the five)", {}, {}},
              {"single formula + correction: Andrews Ac1 / Ac3", {}, {}}};
    std::vector<CriticalModel> criticalOfFold;
    for (int f = 0; f < folds; ++f) {
        std::vector<MeasuredCritical> rows;
        for (const auto& r : critical)
            if (fold[r.Group] != f)
                rows.push_back(r);
        criticalOfFold.push_back(
            CriticalModel::Fit(rows, CriticalRidge, CriticalFoldSeed, kernelA1, kernelA3));
        const CriticalModel& m = criticalOfFold.back();
        const std::vector<int> all(rows.size(), 1);
        const auto andrews1 = FitCorrection("", AndrewsAc1, rows, false, all, CriticalRidge, kernelA1);
        const auto andrews3 = FitCorrection("", AndrewsAc3, rows, true, all, CriticalRidge, kernelA3);
        for (const auto& r : critical) {
            if (fold[r.Group] != f)
                continue;
            const Composition& c = r.Comp;
            const std::array<std::pair<double, double>, 7> est = {{{m.MeanA1(c), m.MeanA3(c)},
                                                                   {AndrewsAc1(c), AndrewsAc3(c)},
                                                                   {AndrewsAc1(c), AndrewsAc3Extended(c)},
                                                                   {GrangeAe1(c), GrangeAe3(c)},
                                                                   {EldisAe1(c), EldisAe3(c)},
                                                                   {EnsembleA1(c), EnsembleA3(c)},
                                                                   {andrews1(c), andrews3(c)}}};
            for (std::size_t i = 0; i < est.size(); ++i) {
                if (std::isfinite(r.Ac1))
                    errors[i].A1.push_back(est[i].first - r.Ac1);
                if (std::isfinite(r.Ac3))
                    errors[i].A3.push_back(est[i].second - r.Ac3);
            }
        }
    }
    return criticalOfFold;
}

// Adds the scores of the model's drawn curves at the measured points of the diagrams.
void ScoreModel(const CalibratedModel& model, const std::vector<FitDiagram>& diagrams, CurveScores& scores) {
    for (const auto& fd : diagrams) {
        const auto p =
            ParamsOf([&](int k) { return model.Params(k, fd.Diagram->Comp); }, fd.A1, fd.A3, fd.Ms);
        AddScores(*fd.Diagram, DrawCurves(p), fd.Ms, scores);
    }
}

// What the folds share: the split, each fold's critical model and the program's Ms and bainite top.
struct FoldPlan {
    const FoldSplit& Split;
    const std::vector<CriticalModel>& CriticalOfFold;
    const std::function<double(const Composition&)>& Ms;
    const std::function<double(const Composition&)>& Bs;
    int Folds;

    std::vector<FitDiagram> TestOf(std::size_t f) const {
        return PrepareFit(Split.Test[f], CriticalOfFold[f], Ms);
    }
    std::vector<FitDiagram> TrainOf(std::size_t f) const {
        return PrepareFit(Split.Train[f], CriticalOfFold[f], Ms);
    }
};

// The fold models of every strength of the pull towards Li's coefficients, and their held-out scores.
struct StrengthRuns {
    std::map<double, CurveScores> Scores;
    std::map<double, std::vector<CalibratedModel>> Models;
    double BestLoss = 1e300;
};

// Chooses the strength with the lowest held-out loss (out.Lambda, out.LambdaLoss).
StrengthRuns ChooseStrength(const FoldPlan& plan, const CurveValidationOptions& options, CurveValidation& out,
                            std::ostream& log) {
    StrengthRuns runs;
    for (double lambda : options.Lambdas) {
        CurveFitOptions o;
        o.TrendSample = options.TrendSample;
        o.Lambda = lambda;
        o.Iterations = options.Iterations;
        CurveScores s{};
        for (int f = 0; f < plan.Folds; ++f) {
            const auto fu = static_cast<std::size_t>(f);
            CalibratedModel model = PriorModel(plan.CriticalOfFold[fu], plan.Bs);
            FitCurves(model, plan.TrainOf(fu), o);
            runs.Models[lambda].push_back(model);
            ScoreModel(model, plan.TestOf(fu), s);
        }
        const double loss = TestLoss(s, o);
        out.LambdaLoss.emplace_back(lambda, loss);
        log << "  curves, strength " << lambda << ": cross-validated loss " << loss << "\n";
        if (loss < runs.BestLoss) {
            runs.BestLoss = loss;
            out.Lambda = lambda;
        }
        runs.Scores[lambda] = s;
    }
    return runs;
}

// Runs a kernel correction on top of the chosen strength's fold models.
struct KernelRunner {
    const FoldPlan& Plan;
    const std::vector<CalibratedModel>& Models; // per fold
    const CurveValidationOptions& Options;
    std::vector<std::vector<FitDiagram>> TrainFit;
    std::vector<std::array<std::vector<CurveOffset>, 6>> Offsets;

    KernelRunner(const FoldPlan& plan, const std::vector<CalibratedModel>& models,
                 const CurveValidationOptions& options, const CurveFitOptions& fit)
        : Plan(plan), Models(models), Options(options) {
        for (int f = 0; f < plan.Folds; ++f) {
            const auto fu = static_cast<std::size_t>(f);
            TrainFit.push_back(plan.TrainOf(fu));
            Offsets.push_back(FitOffsets(models[fu], TrainFit.back(), fit));
        }
    }

    // The fold model f with the correction.
    CalibratedModel Corrected(std::size_t f, const KernelOptions& ko) const {
        CalibratedModel model = Models[f];
        FitResiduals(model, TrainFit[f], Offsets[f], ko);
        return model;
    }

    // Held-out scores, and the alloy-trend rule on the trend sample with the first fold's model.
    KernelRun Run(const KernelOptions& ko) const {
        KernelRun run;
        for (int f = 0; f < Plan.Folds; ++f) {
            const auto fu = static_cast<std::size_t>(f);
            ScoreModel(Corrected(fu, ko), Plan.TestOf(fu), run.Scores);
        }
        const CalibratedModel model = Corrected(0, ko);
        for (const auto& c : Options.TrendSample)
            for (const auto& r : AlloyRaises)
                for (int k = 1; k <= 2; ++k) {
                    const double drop = model.Params(k, c)[2] - model.Params(k, Raised(c, r))[2];
                    run.Worst = std::max(run.Worst, drop);
                    run.Shortened += drop > 0.01;
                    ++run.Checks;
                }
        return run;
    }
};

// The kernel correction's length and ridge on top of the chosen strength (out.Kernel, out.KernelLoss, Ridge 0
// when none beats the plain model), the fold models that go with it and what the alloy-trend rule costs.
// Gives the held-out scores of the chosen model.
CurveScores ChooseKernel(const FoldPlan& plan, const StrengthRuns& runs,
                         const CurveValidationOptions& options, CurveValidation& out, std::ostream& log) {
    CurveScores corrected = runs.Scores.at(out.Lambda);
    CurveFitOptions o;
    o.Lambda = out.Lambda;
    const KernelRunner runner(plan, runs.Models.at(out.Lambda), options, o);
    double best = runs.BestLoss;
    out.Kernel.Ridge = 0;
    for (double length : options.KernelLengths)
        for (double ridge : options.KernelRidges) {
            const KernelOptions ko{length, ridge};
            const KernelRun run = runner.Run(ko);
            const CurveScores& s = run.Scores;
            const double loss = TestLoss(s, o);
            out.KernelLoss.emplace_back(ko, loss);
            log << "  kernel correction, length " << length << ", ridge " << ridge
                << ": cross-validated loss " << loss << ", mean " << MeanOf(AllAbsErrors(s)) << " (Fs "
                << MeanOf(s[1].AbsError) << " Ps " << MeanOf(s[2].AbsError) << " Pf " << MeanOf(s[3].AbsError)
                << " Bs " << MeanOf(s[4].AbsError) << " Bf " << MeanOf(s[5].AbsError)
                << "), trend: " << run.Shortened << " shortenings, worst " << run.Worst << "\n";
            if (loss < best) {
                best = loss;
                out.Kernel = ko;
                corrected = s;
            }
        }
    for (int f = 0; f < plan.Folds; ++f) {
        const auto fu = static_cast<std::size_t>(f);
        out.FoldModels.push_back(out.Kernel.Ridge > 0 ? runner.Corrected(fu, out.Kernel) : runner.Models[fu]);
    }
    // What the alloy-trend rule costs: the chosen correction applied to the nose times of Fs and Ps as well,
    // which the program does not do.
    if (out.Kernel.Ridge > 0) {
        KernelOptions free = out.Kernel;
        free.CorrectFerritePearliteTimes = true;
        out.TrendFree = runner.Run(free);
    }
    return corrected;
}

// The same model fitted to every diagram and scored on them (not cross-validated): how much of the error is
// the form, how much the generalisation.
CurveScores ScoreInSample(const std::vector<MeasuredDiagram>& diagrams,
                          const std::vector<MeasuredCritical>& critical, const CurveValidation& out,
                          const FoldPlan& plan, const CurveValidationOptions& options) {
    std::vector<const MeasuredDiagram*> all;
    for (const auto& d : diagrams)
        all.push_back(&d);
    const CriticalModel cm = CriticalModel::Fit(critical, CriticalRidge, CriticalFoldSeed,
                                                out.CriticalChoice.A1, out.CriticalChoice.A3);
    CurveFitOptions o;
    o.TrendSample = options.TrendSample;
    o.Lambda = out.Lambda;
    o.Iterations = options.Iterations;
    CalibratedModel model = PriorModel(cm, plan.Bs);
    FitCurves(model, PrepareFit(all, cm, plan.Ms), o);
    CurveScores s{};
    ScoreModel(model, PrepareFit(all, cm, plan.Ms), s);
    return s;
}

// Measured points no curve drawn by the program's rules can reach (out.AboveBainiteTop, out.BelowMeasuredMs).
void CountUnreachable(const std::vector<MeasuredDiagram>& diagrams, CurveValidation& out) {
    for (const auto& d : diagrams)
        for (std::size_t k = 1; k <= 5; ++k)
            for (const auto& pt : d.Points[k]) {
                out.AboveBainiteTop[k] += k >= 4 && pt.first > BainiteTopTemperature;
                out.BelowMeasuredMs[k] += pt.first < d.Ms;
            }
}

// Li's law with the previous tops, Kirkaldy–Venugopalan and, when asked, the floor (out.Curves).
void ScoreReferenceModels(const std::vector<MeasuredDiagram>& diagrams, const FoldPlan& plan, bool withFloor,
                          CurveValidation& out) {
    CurveScores li{}, kv{}, floor{};
    for (const auto& d : diagrams) {
        const Composition& c = d.Comp;
        const double a1 = EnsembleA1(c), a3 = EnsembleA3(c), m = Whole(plan.Ms(c));
        const auto top = [&](int k, double bsTop) { return k == 1 ? a3 : k <= 3 ? a1 : bsTop; };
        const auto pLi =
            ParamsOf([&](int k) { return CalibratedCurve::Prior(k).Params(c, top(k, plan.Bs(c))); },
                     Whole(a1), Whole(a3), m);
        AddScores(d, DrawCurves(pLi), m, li);
        const auto pKv = ParamsOf([&](int k) { return KirkaldyCurveParams(k, c, top(k, BsKirkaldy(c))); },
                                  Whole(a1), Whole(a3), m);
        AddScores(d, DrawCurves(pKv), m, kv);
        if (withFloor)
            AddFloorScores(d, floor);
    }
    out.Curves.push_back({"Li's law (the curve files before the calibration)", li});
    out.Curves.push_back({"Kirkaldy–Venugopalan", kv});
    if (withFloor)
        out.Curves.push_back({"curve law fitted to each measured curve alone (floor)", floor});
}

} // namespace

CurveValidation ValidateCurves(const std::vector<MeasuredDiagram>& diagrams,
                               const std::vector<MeasuredCritical>& critical,
                               const std::function<double(const Composition&)>& ms,
                               const std::function<double(const Composition&)>& bs,
                               const CurveValidationOptions& options, std::ostream& log) {
    CurveValidation out;
    out.Folds = options.Folds;
    const auto fold = ValidationFolds(diagrams, critical, options.Folds);
    out.CriticalChoice = ChooseCriticalKernel(diagrams, critical, options);
    for (const auto& [kernel, loss] : out.CriticalChoice.Loss)
        log << "  A1/A3 local correction, length " << kernel.Length << ", ridge " << kernel.Ridge
            << ": cross-validated mean absolute error " << loss[0] << " / " << loss[1] << " °C\n";
    const FoldSplit split = SplitByFold(diagrams, fold, options.Folds);
    const std::vector<CriticalModel> criticalOfFold = ValidateCritical(
        critical, fold, options.Folds, out.CriticalChoice.A1, out.CriticalChoice.A3, out.Critical);
    const FoldPlan plan{split, criticalOfFold, ms, bs, options.Folds};
    const StrengthRuns runs = ChooseStrength(plan, options, out, log);
    const CurveScores corrected = ChooseKernel(plan, runs, options, out, log);
    if (out.Kernel.Ridge > 0)
        out.Curves.push_back({"calibrated model + kernel correction", corrected});
    out.Curves.push_back({"calibrated model", runs.Scores.at(out.Lambda)});
    out.InSample = ScoreInSample(diagrams, critical, out, plan, options);
    out.Neighbours = MeasuredNeighbourSpread(diagrams, NeighbourDistance);
    CountUnreachable(diagrams, out);
    ScoreReferenceModels(diagrams, plan, options.Floor, out);
    return out;
}

void PrintCurveValidation(const CurveValidation& v, std::ostream& log) {
    static const char* names[] = {"", "Fs", "Ps", "Pf", "Bs", "Bf"};
    std::vector<CurveMethodScores> rows = v.Curves;
    rows.push_back({"calibrated model, in-sample", v.InSample});
    for (const auto& m : rows) {
        log << m.Method << "\n";
        std::vector<double> all;
        int points = 0, covered = 0;
        for (std::size_t k = 1; k <= 5; ++k) {
            const auto& s = m.Scores[k];
            log << gen::Fmt("  %s: mean %.3f median %.3f coverage %.1f %% (%d points) nose MAE %.1f (%zu)\n",
                            names[k], MeanOf(s.AbsError), MedianOf(s.AbsError),
                            100.0 * s.Covered / std::max(1, s.Points), s.Points, MeanAbsOf(s.NoseError),
                            s.NoseError.size());
            all.insert(all.end(), s.AbsError.begin(), s.AbsError.end());
            points += s.Points;
            covered += s.Covered;
        }
        log << gen::Fmt("  all: mean %.3f median %.3f coverage %.1f %%\n", MeanOf(all), MedianOf(all),
                        100.0 * covered / std::max(1, points));
    }
    if (v.TrendFree.Checks > 0)
        log << gen::Fmt(
            "kernel correction also of the Fs and Ps nose times (not shipped): mean %.3f (Fs %.3f, "
            "Ps %.3f), trend: %d of %d checks shortened, worst %.3f\n",
            MeanOf(AllAbsErrors(v.TrendFree.Scores)), MeanOf(v.TrendFree.Scores[1].AbsError),
            MeanOf(v.TrendFree.Scores[2].AbsError), v.TrendFree.Shortened, v.TrendFree.Checks,
            v.TrendFree.Worst);
    for (std::size_t k = 1; k <= 5; ++k)
        log << gen::Fmt("neighbouring measured diagrams, curve %zu: mean |dlog10 t| %.3f (%d diagrams)\n", k,
                        MeanOf(v.Neighbours.AbsDiff[k]), v.Neighbours.Pairs[k]);
    for (const auto& c : v.Critical)
        log << gen::Fmt("%s: A1 MAE %.1f (%zu), A3 MAE %.1f (%zu)\n", c.Method.c_str(), MeanAbsOf(c.A1),
                        c.A1.size(), MeanAbsOf(c.A3), c.A3.size());
}

} // namespace kelvora::netgen
