#include "netgen/networks/network_fitting.h"

#include "netgen/common/text_format.h"
#include "netgen/fit/group_folds.h"
#include "netgen/fit/statistics.h"

#include <cmath>
#include <numeric>

namespace kelvora::netgen::gen {

std::string Architecture(const LogisticNet& net) {
    std::string s;
    for (std::size_t i = 0; i < net.Sizes.size(); ++i)
        s += (i ? "-" : "") + std::to_string(net.Sizes[i]);
    return s;
}

double Output(const LogisticNet& net, const Composition& c, std::size_t o) {
    std::vector<double> out(static_cast<std::size_t>(net.OutputCount()));
    net.Evaluate(ToNetInput(c), out);
    return out[o];
}

MsCvResult CrossValidateMs(const std::vector<MeasuredPoint>& ms, const Recipes& recipes, int folds,
                           std::ostream& log) {
    const auto fold = FoldOf(ms.size(), folds, 77);
    std::map<std::string, std::vector<double>> err;
    const std::vector<std::pair<std::string, double (*)(const Composition&)>> formulas = {
        {"Andrews (linear)", MsAndrewsLinear},
        {"Andrews (product)", MsAndrewsProduct},
        {"Kung and Rayment", MsKungRayment},
        {"Steven and Haynes", MsStevenHaynes},
        {"van Bohemen", MsVanBohemen}};
    std::vector<std::string> order = {"networks: mean of the five (as computed)", "network 0-Ms alone",
                                      "network 0-ttt1 alone"};
    for (const auto& f : formulas)
        order.push_back(f.first);
    for (int f = 0; f < folds; ++f) {
        std::vector<MeasuredPoint> train, test;
        for (std::size_t i = 0; i < ms.size(); ++i)
            (fold[i] == static_cast<std::size_t>(f) ? test : train).push_back(ms[i]);
        TrainingSet set;
        std::vector<LogisticNet> nets;
        nets.push_back(recipes.MsSingle(train, set).Net);
        for (int r = 1; r <= 4; ++r)
            nets.push_back(recipes.Ttt(r, train, set).Net);
        for (const auto& p : test) {
            double sum = 0;
            for (std::size_t n = 0; n < nets.size(); ++n) {
                const double v = 1000.0 * Output(nets[n], p.Comp, n == 0 ? 0 : 2);
                sum += v;
                if (n == 0)
                    err[order[1]].push_back(v - p.Value);
                if (n == 1)
                    err[order[2]].push_back(v - p.Value);
            }
            err[order[0]].push_back(sum / 5.0 - p.Value);
            for (const auto& fm : formulas)
                err[fm.first].push_back(fm.second(p.Comp) - p.Value);
        }
        log << "  Ms fold " << f + 1 << " of " << folds << " done\n";
    }
    MsCvResult r;
    r.Rows = ms.size();
    for (const auto& name : order) {
        r.Mae.emplace_back(name, Mae(err[name]));
        r.Rmse.emplace_back(name, Rms(err[name]));
    }
    return r;
}

BsCvResult CrossValidateBs(const std::vector<MeasuredPoint>& bs, const Recipes& recipes, int folds,
                           std::ostream& log) {
    const auto fold = FoldOf(bs.size(), folds, 78);
    std::map<std::string, std::vector<double>> err;
    const std::vector<std::pair<std::string, double (*)(const Composition&)>> formulas = {
        {"van Bohemen", BsVanBohemen},
        {"Steven and Haynes", BsStevenHaynes},
        {"Li et al.", BsLi},
        {"Kirkaldy and Venugopalan", BsKirkaldy}};
    std::vector<std::string> order = {"network (architecture of 4-Bs_T03) trained on the corrected formula",
                                      "corrected van Bohemen formula"};
    for (const auto& f : formulas)
        order.push_back(f.first);
    for (int f = 0; f < folds; ++f) {
        std::vector<MeasuredPoint> train, test;
        for (std::size_t i = 0; i < bs.size(); ++i)
            (fold[i] == static_cast<std::size_t>(f) ? test : train).push_back(bs[i]);
        const BsModel model = BsModel::Fit(train, BsRidge);
        TrainingSet set;
        const LogisticNet net = recipes.BsTop(model, set).Net;
        for (const auto& p : test) {
            err[order[0]].push_back(1000.0 * Output(net, p.Comp, 0) - p.Value);
            err[order[1]].push_back(model(p.Comp) - p.Value);
            for (const auto& fm : formulas)
                err[fm.first].push_back(fm.second(p.Comp) - p.Value);
        }
        log << "  Bs fold " << f + 1 << " of " << folds << " done\n";
    }
    BsCvResult r;
    r.Rows = bs.size();
    for (const auto& name : order) {
        r.Mae.emplace_back(name, Mae(err[name]));
        r.Rmse.emplace_back(name, Rms(err[name]));
    }
    return r;
}

CurvePrediction PredictCurve(const std::array<const LogisticNet*, 4>& nets, const Composition& c) {
    CurvePrediction p;
    const auto x = ToNetInput(c);
    double y[2] = {0, 0};
    nets[0]->Evaluate(x, std::span(y, 1));
    p.Tmax = 1000.0 * y[0];
    nets[1]->Evaluate(x, std::span(y, 1));
    const double tn1 = 1000.0 * y[0];
    nets[2]->Evaluate(x, std::span(y, 1));
    const double t1 = TimeFromOutput(nets[2]->KTau, nets[2]->Log, y[0]);
    nets[3]->Evaluate(x, std::span(y, 2));
    p.Tnose = (1000.0 * y[0] + tn1) * 0.5;
    const double t2 = TimeFromOutput(nets[3]->KTau, nets[3]->Log, y[1]);
    const double tau = (t2 + t1) * 0.5;
    p.LogTau = std::log10(tau);
    p.LogTauSingle = std::log10(t1);
    p.LogTauPair = std::log10(t2);
    p.Built = p.Tmax > p.Tnose && tau < NoTransformationTime;
    return p;
}

FidelityRow Fidelity(const CurveDefinition& curve, const std::array<const LogisticNet*, 4>& nets,
                     const std::vector<Composition>& sample, const CalibratedModel& model,
                     const std::string& name) {
    std::vector<double> eTmax, eTnose, eTau, eSingle, ePair;
    std::size_t agree = 0, below = 0, refBuilt = 0;
    double maxAbs = 0;
    for (const auto& c : sample) {
        const CurveReference r = ReferenceCurve(curve, c, model);
        const CurvePrediction p = PredictCurve(nets, c);
        eTmax.push_back(p.Tmax - r.Tmax);
        eTnose.push_back(p.Tnose - r.Tnose);
        const bool built = r.LogTau < NotBuiltLog();
        refBuilt += built;
        agree += built == p.Built;
        below += r.LogTau < LabelLogMin;
        if (r.LogTau >= LabelLogMin && built) {
            eTau.push_back(p.LogTau - r.LogTau);
            eSingle.push_back(p.LogTauSingle - r.LogTau);
            ePair.push_back(p.LogTauPair - r.LogTau);
            maxAbs = std::max(maxAbs, std::fabs(p.LogTau - r.LogTau));
        }
    }
    const double n = static_cast<double>(sample.size());
    FidelityRow row;
    row.Curve = curve.Name;
    row.Sample = name;
    row.TmaxRms = Rms(eTmax);
    row.TnoseRms = Rms(eTnose);
    row.TauRms = Rms(eTau);
    row.TauSingleRms = Rms(eSingle);
    row.TauPairRms = Rms(ePair);
    row.TauMaxAbs = maxAbs;
    row.TauCount = eTau.size();
    row.Agreement = static_cast<double>(agree) / n;
    row.BelowRange = static_cast<double>(below) / n;
    row.RefBuilt = static_cast<double>(refBuilt) / n;
    return row;
}

std::string FileName(const CurveDefinition& curve, int file) {
    static const char* suffix[4] = {"T03", "TN3", "TauN3", "TTauN3"};
    return std::to_string(curve.K) + "-" + curve.Name + "_" + suffix[file] + ".nts";
}

std::array<double, 3> EstimateSpread(const std::map<std::string, LogisticNet>& nets, const Composition& c) {
    std::array<std::array<double, 3>, 5> e{};
    e[0][0] = 1000.0 * Output(nets.at("0-A1.nts"), c, 0);
    e[0][1] = 1000.0 * Output(nets.at("0-A3.nts"), c, 0);
    e[0][2] = 1000.0 * Output(nets.at("0-Ms.nts"), c, 0);
    for (int r = 1; r <= 4; ++r)
        for (std::size_t j = 0; j < 3; ++j)
            e[static_cast<std::size_t>(r)][j] =
                1000.0 * Output(nets.at("0-ttt" + std::to_string(r) + ".nts"), c, j);
    std::array<double, 3> spread{};
    for (std::size_t j = 0; j < 3; ++j) {
        double m = 0;
        for (const auto& row : e)
            m += row[j] / 5.0;
        double s = 0;
        for (const auto& row : e)
            s += (row[j] - m) * (row[j] - m);
        spread[j] = std::sqrt(s / 4.0);
    }
    return spread;
}

std::array<std::vector<double>, 3> EstimateSpreads(const std::map<std::string, LogisticNet>& nets,
                                                   const std::vector<Composition>& sample) {
    std::array<std::vector<double>, 3> sd;
    for (const auto& c : sample) {
        const auto e = EstimateSpread(nets, c);
        for (std::size_t j = 0; j < 3; ++j)
            sd[j].push_back(e[j]);
    }
    return sd;
}

} // namespace kelvora::netgen::gen
