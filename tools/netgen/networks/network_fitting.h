// The shipped network files: the budgets and recipes they are fitted by, their cross-validation against
// measured Ms and Bs, and the fidelity of the curve files to the calibrated model they learn.
#pragma once

#include "model/curve_synthesis.h"
#include "model/steel_data.h"
#include "netgen/fit/logistic_net.h"
#include "netgen/isothermal/calibrated_model.h"
#include "netgen/isothermal/reference_curves.h"
#include "netgen/measured/start_temperatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kelvora::netgen::gen {

struct Budget {
    int Iterations;
    int Patience;
    int Realistic; // realistic compositions per training sample
    int Uniform;   // uniform compositions per training sample
    int Test;      // compositions per held-out sample (each kind)
    int Folds;     // cross-validation folds
    int TttExtra;  // compositions with A1/A3 labels only in each 0-ttt training set
};
constexpr Budget FullBudget{3000, 300, 2400, 800, 1000, 5, 1000};
constexpr Budget SmallBudget{30, 15, 120, 40, 60, 2, 60};

constexpr double MsWeightDecay = 1e-4;
constexpr double BsRidge = 20.0;
constexpr std::uint64_t CriticalSeed = 91;

inline OutputScale TemperatureScale() {
    return OutputScale{false, 5, 1, 5.0};
}
inline OutputScale TimeScale(int log) {
    return OutputScale{true, TimeKTau, log, 0.05};
}
inline double ClipLog(double v) {
    return std::clamp(v, LabelLogMin, LabelLogMax);
}
inline double NotBuiltLog() {
    return std::log10(NoTransformationTime);
}

// "9-5-1" for a network with 9 inputs, 5 hidden neurons and one output.
std::string Architecture(const LogisticNet& net);
// Output o of the network at the composition (the raw output in (0, 1)).
double Output(const LogisticNet& net, const Composition& c, std::size_t o);

// One written network file and how it was made.
struct NetRecord {
    std::string File;
    std::string Learns;
    std::string Data;
    TrainResult Fit;
    std::size_t Samples = 0;
    std::string FitUnit; // unit of the RMS figures
};

// The recipes of the networks; the same recipes make the shipped files and the cross-validation runs.
class Recipes {
public:
    Recipes(const Budget& budget, std::vector<Composition> sampleA, std::vector<Composition> sampleB,
            const CriticalModel& critical)
        : B(budget), SampleA(std::move(sampleA)), SampleB(std::move(sampleB)), Critical(critical) {}

    TrainOptions Options(std::vector<int> hidden, std::vector<OutputScale> scales, std::uint64_t seed,
                         double decay = 1e-6) const {
        TrainOptions o;
        o.Hidden = std::move(hidden);
        o.Scales = std::move(scales);
        o.Seed = seed;
        o.MaxIterations = B.Iterations;
        o.Patience = B.Patience;
        o.WeightDecay = decay;
        return o;
    }

    // 0-A1 / 0-A3: one calibrated formula over sample A.
    TrainResult Formula(const CorrectedFormula& f, std::uint64_t seed, std::vector<int> hidden,
                        TrainingSet& set) const {
        set = TrainingSet{1, {}, {}, {}};
        for (const auto& c : SampleA) {
            const double y[] = {f(c)};
            const double m[] = {1.0};
            set.Add(ToNetInput(c), y, m);
        }
        return TrainNet(set, Options(std::move(hidden), {TemperatureScale()}, seed));
    }

    // 0-Ms: the measured Ms.
    TrainResult MsSingle(const std::vector<MeasuredPoint>& ms, TrainingSet& set) const {
        set = TrainingSet{1, {}, {}, {}};
        for (const auto& p : ms) {
            const double y[] = {p.Value};
            const double m[] = {1.0};
            set.Add(ToNetInput(p.Comp), y, m);
        }
        return TrainNet(set, Options({5}, {TemperatureScale()}, 3001, MsWeightDecay));
    }

    // 0-ttt<r>: A1, A3 of member r and Ms, on a bootstrap resample of the Ms rows (all three labels) and
    // compositions of sample B (A1 and A3 only).
    TrainResult Ttt(int r, const std::vector<MeasuredPoint>& ms, TrainingSet& set) const {
        static const std::vector<int> hidden[5] = {{}, {8}, {6}, {10}, {6, 4}};
        const CorrectedFormula& a1 = Critical.A1[static_cast<std::size_t>(r)];
        const CorrectedFormula& a3 = Critical.A3[static_cast<std::size_t>(r)];
        set = TrainingSet{3, {}, {}, {}};
        Random rng(4000 + static_cast<std::uint64_t>(r));
        for (std::size_t i = 0; i < ms.size(); ++i) {
            const auto& p = ms[rng.Index(ms.size())];
            const double y[] = {a1(p.Comp), a3(p.Comp), p.Value};
            const double m[] = {1.0, 1.0, 1.0};
            set.Add(ToNetInput(p.Comp), y, m);
        }
        for (int i = 0; i < B.TttExtra && i < static_cast<int>(SampleB.size()); ++i) {
            const auto& c = SampleB[static_cast<std::size_t>(i)];
            const double y[] = {a1(c), a3(c), 0.0};
            const double m[] = {1.0, 1.0, 0.0};
            set.Add(ToNetInput(c), y, m);
        }
        return TrainNet(set, Options(hidden[r], {TemperatureScale(), TemperatureScale(), TemperatureScale()},
                                     3001 + static_cast<std::uint64_t>(r), MsWeightDecay));
    }

    // stem_T03 / stem_TN3 / stem_TauN3 on sample A; stem_TTauN3 on sample B.
    TrainResult CurveFile(const CurveDefinition& curve, int file, const CalibratedModel& model,
                          TrainingSet& set) const {
        const bool two = file == 3;
        const auto& sample = two ? SampleB : SampleA;
        set = TrainingSet{two ? 2 : 1, {}, {}, {}};
        for (const auto& c : sample) {
            const CurveReference r = ReferenceCurve(curve, c, model);
            std::vector<double> y;
            switch (file) {
            case 0:
                y = {r.Tmax};
                break;
            case 1:
                y = {r.Tnose};
                break;
            case 2:
                y = {ClipLog(r.LogTau)};
                break;
            default:
                y = {r.Tnose, ClipLog(r.LogTau)};
                break;
            }
            const std::vector<double> m(y.size(), 1.0);
            set.Add(ToNetInput(c), y, m);
        }
        const std::uint64_t seed =
            5000 + 10 * static_cast<std::uint64_t>(curve.K) + static_cast<std::uint64_t>(file);
        const int log = TimeLog(curve);
        switch (file) {
        case 0:
            return TrainNet(set, Options({5}, {TemperatureScale()}, seed));
        case 1:
            return TrainNet(set, Options({5}, {TemperatureScale()}, seed));
        case 2:
            return TrainNet(set, Options({12}, {TimeScale(log)}, seed));
        default:
            return TrainNet(set, Options({10, 6}, {TemperatureScale(), TimeScale(log)}, seed));
        }
    }

    static int TimeLog(const CurveDefinition& curve) { return curve.K == 4 ? 2 : 1; }

    // The Bs top alone (the bainite top the calibrated curves start from), for its cross-validation.
    TrainResult BsTop(const BsModel& bs, TrainingSet& set) const {
        set = TrainingSet{1, {}, {}, {}};
        for (const auto& c : SampleA) {
            const double y[] = {bs(c)};
            const double m[] = {1.0};
            set.Add(ToNetInput(c), y, m);
        }
        return TrainNet(set, Options({5}, {TemperatureScale()}, 5040));
    }

    const Budget& B;
    std::vector<Composition> SampleA;
    std::vector<Composition> SampleB;
    const CriticalModel& Critical;
};

struct MsCvResult {
    std::vector<std::pair<std::string, double>> Mae;  // method, mean absolute error °C
    std::vector<std::pair<std::string, double>> Rmse; // method, root mean squared error °C
    std::size_t Rows = 0;
};

MsCvResult CrossValidateMs(const std::vector<MeasuredPoint>& ms, const Recipes& recipes, int folds,
                           std::ostream& log);

struct BsCvResult {
    std::vector<std::pair<std::string, double>> Mae;
    std::vector<std::pair<std::string, double>> Rmse;
    std::size_t Rows = 0;
};

BsCvResult CrossValidateBs(const std::vector<MeasuredPoint>& bs, const Recipes& recipes, int folds,
                           std::ostream& log);

// The curve of one composition as the program predicts it from the four files.
struct CurvePrediction {
    double Tmax = 0, Tnose = 0, LogTau = 0;
    double LogTauSingle = 0, LogTauPair = 0; // TauN3 and TTauN3 alone
    bool Built = false;
};

CurvePrediction PredictCurve(const std::array<const LogisticNet*, 4>& nets, const Composition& c);

struct FidelityRow {
    std::string Curve;
    std::string Sample;
    double TmaxRms = 0, TnoseRms = 0, TauRms = 0, TauSingleRms = 0, TauPairRms = 0;
    double TauMaxAbs = 0;
    std::size_t TauCount = 0; // compositions with a reference nose time in the built range
    double Agreement = 0;     // share of compositions where built / not built agree
    double BelowRange = 0;    // share of reference nose times below 0.126 s
    double RefBuilt = 0;      // share of compositions whose reference curve is built
};

FidelityRow Fidelity(const CurveDefinition& curve, const std::array<const LogisticNet*, 4>& nets,
                     const std::vector<Composition>& sample, const CalibratedModel& model,
                     const std::string& name);

// "1-Fs_T03.nts" ... for file 0 .. 3 of a curve.
std::string FileName(const CurveDefinition& curve, int file);

// The standard deviation of the five estimates of A1, A3 and Ms (°C) of the temperature networks at c.
std::array<double, 3> EstimateSpread(const std::map<std::string, LogisticNet>& nets, const Composition& c);
// The same at every composition of the sample, per temperature.
std::array<std::vector<double>, 3> EstimateSpreads(const std::map<std::string, LogisticNet>& nets,
                                                   const std::vector<Composition>& sample);

// A catalogue steel computed end to end by the model layer from the written files.
struct CatalogueResult {
    SteelData Data;
    CurveParamTable Params{};
    std::vector<std::string> Messages;
    std::array<double, 3> Spread{};            // of the five estimates of A1, A3, Ms, °C
    std::array<CurveReference, 6> Reference{}; // per curve k: the calibrated model's values
};

} // namespace kelvora::netgen::gen
