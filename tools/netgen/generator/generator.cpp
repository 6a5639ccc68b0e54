/*
 * Runs the whole generation: reads the measured data, draws compositions, fits the
 * critical-temperature, curve and cooling models, trains networks on them and writes networks,
 * tables, bands and report. Later steps feed on earlier ones, partly through memory and partly
 * through files in the network folder, so their order is fixed. The temperature networks come
 * first because their mean Ms enters the curve validation and the curve fit. ShippedNetworks
 * collects every trained network, which the later checks and the report use. The cooling
 * calibration and the hardenability fit come last, on the finished network files.
 */
#include "netgen/generator/generator.h"
#include "netgen/hardenability/hardenability_fit.h"
#include "netgen/tempering/tempering_fit.h"

#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/error_bands.h"
#include "model/steel_data.h"
#include "netgen/bands/cct_bands.h"
#include "netgen/bands/error_model.h"
#include "netgen/common/recording_host.h"
#include "netgen/fit/composition_domain.h"
#include "netgen/fit/net_check.h"
#include "netgen/generator/cooling_step.h"
#include "netgen/isothermal/curve_validation.h"
#include "netgen/isothermal/table_file.h"
#include "netgen/measured/cct_measured.h"
#include "netgen/networks/network_fitting.h"
#include "netgen/report/accuracy_report.h"
#include "netgen/report/bands_sections.h"
#include "netgen/report/report_file.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace kelvora::netgen {

using namespace gen;

namespace {

// The program's Ms and the standard deviation of its five estimates, from the network files of a folder.
struct ShippedMs {
    // Shared ownership lets copies of this function object use one network source instead of each
    // loading the files again.
    std::shared_ptr<const CachedNetworkSource> Nets;
    // The networks give temperatures in units of 1000 °C, and the five estimates are averaged.
    // Outputs that sum to 2.05 give 1000 * 2.05 / 5 = 410 °C. ProgramMs does the same sum on
    // networks in memory, so a change to one belongs in the other.
    double operator()(const Composition& c) const {
        NetworkOptions o;
        // The 0-ttt networks have three outputs: A1, A3 and Ms, in this order. Only the last is
        // used here.
        std::array<double, 3> ttt{};
        double single = 0;
        Nets->Evaluate("0-Ms.nts", c, std::span<double>(&single, 1), o);
        double s = single;
        for (int r = 1; r <= 4; ++r) {
            Nets->Evaluate("0-ttt" + std::to_string(r) + ".nts", c, ttt, o);
            s += ttt[2];
        }
        return 1000.0 * s / 5.0;
    }
    double Spread(const Composition& c) const { return TemperatureSpread(c, *Nets)[3]; }
};

// Every measured set the generator reads, with what happened to its rows.
struct MeasuredData {
    DataSummary MsSummary, BsSummary;
    std::vector<MeasuredPoint> Ms, Bs;
    MeasuredCurveSummary DiagramSummary;
    std::vector<MeasuredDiagram> Diagrams;
    CriticalSummary CriticalRowsSummary;
    std::vector<MeasuredCritical> Critical;
    MeasuredCctSummary CoolingSummary;
    std::vector<MeasuredCctDiagram> CoolingDiagrams;
};

MeasuredData ReadMeasuredData(const std::filesystem::path& dataDir, std::ostream& log) {
    MeasuredData m;
    m.Ms = ReadMsData(dataDir / "ms_train.csv", m.MsSummary);
    m.Bs = ReadBsData(dataDir / "bs_train.csv", m.BsSummary);
    log << "Ms rows used: " << m.Ms.size() << ", Bs rows used: " << m.Bs.size() << "\n";
    m.Diagrams = ReadMeasuredDiagrams(dataDir, m.DiagramSummary);
    // Takes the diagrams as input too, so they have to be read before this line.
    m.Critical = ReadMeasuredCritical(dataDir, m.Diagrams, m.CriticalRowsSummary);
    log << "Measured diagrams in the domain: " << m.Diagrams.size() << " (" << m.DiagramSummary.Groups
        << " groups), measured Ac1/Ac3 rows: " << m.Critical.size() << "\n";
    m.CoolingDiagrams = ReadMeasuredCct(dataDir, m.CoolingSummary);
    return m;
}

// The compositions the networks are fitted and checked on.
struct Samples {
    std::vector<Composition> A, B;                       // training samples
    std::vector<Composition> TestRealistic, TestUniform; // held out
    std::vector<Composition> Check;                      // the read-back check of the written files
};

// Near the measured steels, and uniform over the domain.
Samples DrawSamples(const MeasuredData& measured, const Budget& budget) {
    // The measured steels around which the realistic samples are drawn. Bs and diagram
    // compositions outside the domain are left out here but stay in the measured data, so the Bs
    // fit still receives them.
    std::vector<Composition> bases;
    for (const auto& p : measured.Ms)
        bases.push_back(p.Comp);
    for (const auto& p : measured.Bs)
        if (InModelDomain(p.Comp))
            bases.push_back(p.Comp);
    for (const auto& d : measured.Diagrams)
        if (InModelDomain(d.Comp))
            bases.push_back(d.Comp);
    Samples s;
    // Fixed seeds make a run repeatable, and every list has its own seed. Giving a test list the
    // seed of a training list would risk testing on training compositions.
    s.A = SampleRealistic(bases, budget.Realistic, 11);
    for (const auto& c : SampleUniform(budget.Uniform, 12))
        s.A.push_back(c);
    s.B = SampleRealistic(bases, budget.Realistic, 13);
    for (const auto& c : SampleUniform(budget.Uniform, 14))
        s.B.push_back(c);
    s.TestRealistic = SampleRealistic(bases, budget.Test, 21);
    s.TestUniform = SampleUniform(budget.Test, 22);
    // Takes up to 200 compositions from the front of A, where the realistic ones stand; the
    // minimum keeps the range valid when A is shorter. The catalogue steels are added so that the
    // read-back check covers them too.
    s.Check.assign(s.A.begin(), s.A.begin() + std::min<std::ptrdiff_t>(200, std::ssize(s.A)));
    for (const auto& steel : CatalogueSteels)
        s.Check.push_back(steel.Comp);
    return s;
}

// The validation plan against the measured diagrams and Ac1/Ac3.
CurveValidationOptions ValidationPlan(const std::vector<Composition>& sampleA, bool small) {
    CurveValidationOptions o;
    // Every eighth composition is enough for the trend terms: 20 compositions give the indices 0,
    // 8 and 16. The stride runs through both the realistic and the uniform part of the sample.
    for (std::size_t i = 0; i < sampleA.size(); i += 8)
        o.TrendSample.push_back(sampleA[i]);
    // One candidate per setting leaves the cross-validation nothing to search, which together with
    // 2 folds and 20 iterations keeps test runs short.
    if (small) {
        o.Folds = 2;
        o.Lambdas = {0.03};
        o.Iterations = 20;
        o.Floor = false;
        o.KernelLengths = {0.15};
        o.KernelRidges = {0.1};
    }
    return o;
}

// A1 and A3 with the local correction that did best on the folds.
CriticalModel FitCriticalModel(const MeasuredData& measured, const CurveValidationOptions& cvOptions,
                               std::ostream& log) {
    // The folds only choose the length and ridge for A1 and A3, separately; the model returned
    // below is then fitted to all measured rows with that choice.
    const CriticalKernelChoice choice = ChooseCriticalKernel(measured.Diagrams, measured.Critical, cvOptions);
    log << "A1 local correction: length " << choice.A1.Length << ", ridge " << choice.A1.Ridge
        << "; A3: length " << choice.A3.Length << ", ridge " << choice.A3.Ridge << "\n";
    return CriticalModel::Fit(measured.Critical, CriticalRidge, CriticalSeed, choice.A1, choice.A3);
}

// Fits the error model on the cross-validation, writes the band file beside the networks and returns the
// model for the report.
ErrorModel WriteErrorBands(const MeasuredData& measured, const CurveValidation& validation,
                           const std::filesystem::path& netsDir, std::ostream& log) {
    // Ms comes from the files on disk, so 0-Ms.nts and 0-ttt1 to 0-ttt4 must be in netsDir before
    // this is called.
    const ShippedMs ms{std::make_shared<CachedNetworkSource>(netsDir)};
    ErrorModel model = FitErrorModel(
        measured.Diagrams, measured.Critical, validation, ms,
        [&ms](const Composition& c) { return ms.Spread(c); }, {}, log);
    // This call gets the path of the existing band file and the new bands, so it has to come
    // before the next line overwrites that file.
    KeepCctBands(netsDir / ErrorBandsFileName, model.Bands);
    WriteTextFile(netsDir / ErrorBandsFileName, ErrorBandsText(model.Bands));
    log << "  " << ErrorBandsFileName << " written\n";
    return model;
}

// Only the band file and the report's section on it, from the cross-validation and the network files
// already in netsDir.
void RefitErrorBands(const GeneratorOptions& options, const MeasuredData& measured, const BsModel& bsModel,
                     const CurveValidationOptions& cvOptions, const std::filesystem::path& netsDir,
                     std::ostream& log) {
    // No network is trained on this path. The validation takes its Ms from the files, where the
    // full run takes it from the networks in memory.
    const ShippedMs ms{std::make_shared<CachedNetworkSource>(netsDir)};
    const CurveValidation curveCv =
        ValidateCurves(measured.Diagrams, measured.Critical, ms, bsModel, cvOptions, log);
    const ErrorModel bands = WriteErrorBands(measured, curveCv, netsDir, log);
    if (!options.ReportFile.empty())
        UpdateReportSection(options.ReportFile, ErrorModelSection(bands));
}

// The written network files: each is read back through the program's reader and recorded for the report.
struct ShippedNetworks {
    // The folder, sample and log are borrowed and must outlive this object. Records and Nets are
    // its own and grow with each call of Ship.
    const std::filesystem::path& NetsDir;
    const std::vector<Composition>& CheckSample;
    std::ostream& Log;
    std::vector<NetRecord> Records;
    std::map<std::string, LogisticNet> Nets;
    double WorstReadBack = 0;

    // The fit is taken by value because it ends up in Records. Callers pass it with std::move and
    // read set.Size() from the training set, which the recipe has filled by then.
    void Ship(const std::string& file, TrainResult fit, const std::string& learns, const std::string& data,
              std::size_t samples, const std::string& unit) {
        WriteNetFile(fit.Net, NetsDir / file);
        // Compares the file as read back with the network in memory over the check sample, and
        // keeps the largest deviation of all files for the report.
        WorstReadBack = std::max(WorstReadBack, CheckNetFile(NetsDir / file, fit.Net, CheckSample));
        Log << "  " << file << " " << Architecture(fit.Net) << ": fit " << fit.TrainRms << ", validation "
            << fit.ValidationRms << " (" << unit << "), " << fit.Iterations << " iterations\n";
        // The network is copied into the map before the next line moves the fit away; in the
        // opposite order the map would get a moved-from network.
        Nets[file] = fit.Net;
        Records.push_back({file, learns, data, std::move(fit), samples, unit});
    }
};

// The critical-temperature and Ms networks: 0-A1, 0-A3, 0-Ms and 0-ttt1 .. 0-ttt4.
void FitTemperatureNetworks(const Recipes& recipes, const CriticalModel& critical,
                            const std::vector<MeasuredPoint>& ms, const Budget& budget,
                            ShippedNetworks& out) {
    out.Log << "Temperature networks\n";
    // One set is reused for all the networks below: each recipe fills it, and its size is passed
    // on before the next recipe runs.
    TrainingSet set;
    // Member 0 of the critical model teaches the two single files, members 1 to 4 the 0-ttt files.
    // The five estimates thus come from different base formulas, and their spread carries the
    // disagreement between them.
    auto a1 = recipes.Formula(critical.A1[0], 1001, {3}, set);
    out.Ship("0-A1.nts", std::move(a1), "A1: " + std::string(critical.A1[0].Name) + " + correction",
             "sample A (compositions)", set.Size(), "units of 5 °C");
    auto a3 = recipes.Formula(critical.A3[0], 1002, {4}, set);
    out.Ship("0-A3.nts", std::move(a3), "A3: " + std::string(critical.A3[0].Name) + " + correction",
             "sample A (compositions)", set.Size(), "units of 5 °C");
    auto msNet = recipes.MsSingle(ms, set);
    out.Ship("0-Ms.nts", std::move(msNet), "Ms: measured", "measured Ms rows", set.Size(), "units of 5 °C");
    for (int r = 1; r <= 4; ++r) {
        // Each of these networks learns A1, A3 and Ms together. The compositions added from sample
        // B carry no measured Ms, so they teach A1 and A3 only.
        auto ttt = recipes.Ttt(r, ms, set);
        const auto ru = static_cast<std::size_t>(r);
        out.Ship("0-ttt" + std::to_string(r) + ".nts", std::move(ttt),
                 "A1: " + std::string(critical.A1[ru].Name) + " + correction; A3: " + critical.A3[ru].Name +
                     " + correction; Ms: measured",
                 "bootstrap resample of the Ms rows + " + std::to_string(budget.TttExtra) +
                     " compositions of sample B (A1, A3 only)",
                 set.Size(), "units of 5 °C");
    }
}

// The program's Ms: the mean of the five Ms estimates.
double ProgramMs(const std::map<std::string, LogisticNet>& nets, const Composition& c) {
    // Uses at(), which throws when a network is absent, so this works only after
    // FitTemperatureNetworks has shipped all five.
    double s = Output(nets.at("0-Ms.nts"), c, 0);
    for (int r = 1; r <= 4; ++r)
        s += Output(nets.at("0-ttt" + std::to_string(r) + ".nts"), c, 2);
    return 1000.0 * s / 5.0;
}

// The program's A1 and A3 (the mean of the five networks, whole degrees) against every measured Ac1 and
// Ac3: how closely the networks follow the calibrated formulas where it matters.
std::array<double, 2> NetworkCriticalMae(const std::map<std::string, LogisticNet>& nets,
                                         const std::vector<MeasuredCritical>& criticalRows) {
    // Index 0 is A1 and index 1 is A3. The counts are kept apart because a row may have only one
    // of the two measured.
    std::array<double, 2> sum{}, n{};
    for (const auto& r : criticalRows) {
        double a1 = Output(nets.at("0-A1.nts"), r.Comp, 0), a3 = Output(nets.at("0-A3.nts"), r.Comp, 0);
        for (int t = 1; t <= 4; ++t) {
            a1 += Output(nets.at("0-ttt" + std::to_string(t) + ".nts"), r.Comp, 0);
            a3 += Output(nets.at("0-ttt" + std::to_string(t) + ".nts"), r.Comp, 1);
        }
        // A missing value is not finite and adds neither error nor count. The mean is rounded to
        // whole degrees first: a sum of 3.6172 gives 723.44, so 723, and against a measured 730
        // the error is 7.
        if (std::isfinite(r.Ac1))
            sum[0] += std::fabs(std::nearbyint(1000.0 * a1 / 5.0) - r.Ac1), ++n[0];
        if (std::isfinite(r.Ac3))
            sum[1] += std::fabs(std::nearbyint(1000.0 * a3 / 5.0) - r.Ac3), ++n[1];
    }
    std::array<double, 2> mae{};
    // Without any measured value the result is 0 rather than a division by zero.
    for (std::size_t j = 0; j < 2; ++j)
        mae[j] = n[j] > 0 ? sum[j] / n[j] : 0.0;
    return mae;
}

// The calibrated curve model with the strength the cross-validation chose, fitted to every measured diagram.
CalibratedModel FitReferenceModel(const CriticalModel& critical, const BsModel& bsModel,
                                  const std::vector<MeasuredDiagram>& diagrams,
                                  const CurveValidation& curveCv, const CurveValidationOptions& cvOptions,
                                  const std::function<double(const Composition&)>& programMs) {
    // The fit starts from the prior model built on the critical temperatures and Bs, and FitCurves
    // adjusts it in place.
    CalibratedModel model = PriorModel(critical, bsModel);
    std::vector<const MeasuredDiagram*> all;
    for (const auto& d : diagrams)
        all.push_back(&d);
    CurveFitOptions fit;
    // Only the strength comes from the cross-validation. The trend sample and iterations are those
    // of the validation plan, so the final fit runs under the conditions in which that strength
    // was chosen.
    fit.Lambda = curveCv.Lambda;
    fit.TrendSample = cvOptions.TrendSample;
    fit.Iterations = cvOptions.Iterations;
    const auto fitDiagrams = PrepareFit(all, critical, programMs);
    // Has to come before the correction below, which is fitted to the offsets the measured
    // diagrams still show from this fitted model. A kernel ridge of 0 or less leaves that
    // correction out.
    FitCurves(model, fitDiagrams, fit);
    // The smooth correction of the nose temperature and time towards the measured diagrams; its centres are
    // the measured compositions and live only in this run.
    if (curveCv.Kernel.Ridge > 0)
        FitResiduals(model, fitDiagrams, FitOffsets(model, fitDiagrams, fit), curveCv.Kernel);
    return model;
}

// The four files of every transformation curve, and their fidelity to the model over the held-out samples.
std::vector<FidelityRow> FitCurveNetworks(const Recipes& recipes, const CalibratedModel& model,
                                          const Samples& samples, ShippedNetworks& out) {
    out.Log << "Curve networks\n";
    std::vector<FidelityRow> fidelity;
    for (const auto& curve : CurveDefinitions) {
        static const char* learns[4] = {"Tmax", "Tnose", "log10 TauNose", "Tnose, log10 TauNose"};
        // Files 0 to 2 learn one quantity each; file 3 learns nose temperature and time together,
        // on sample B instead of A. The nose thus gets two estimates from different compositions.
        for (int file = 0; file < 4; ++file) {
            TrainingSet set;
            auto fit = recipes.CurveFile(curve, file, model, set);
            out.Ship(FileName(curve, file), std::move(fit), learns[file], file == 3 ? "sample B" : "sample A",
                     set.Size(),
                     file == 2   ? "units of 0.05 decade"
                     : file == 3 ? "units of 5 °C / 0.05 decade"
                                 : "units of 5 °C");
        }
        // Pointers into the map stay valid while it grows, as std::map does not move its entries.
        // All four names were shipped in the loop above, so the lookup finds them and inserts
        // nothing.
        const std::array<const LogisticNet*, 4> four = {
            &out.Nets[FileName(curve, 0)], &out.Nets[FileName(curve, 1)], &out.Nets[FileName(curve, 2)],
            &out.Nets[FileName(curve, 3)]};
        // Each curve adds two rows, realistic before uniform, so the five curves give ten. The
        // samples are the held-out ones, not those the networks were trained on.
        fidelity.push_back(Fidelity(curve, four, samples.TestRealistic, model, "realistic"));
        fidelity.push_back(Fidelity(curve, four, samples.TestUniform, model, "uniform"));
    }
    return fidelity;
}

// The catalogue tables, and what their curves span (per steel, curve k = 1 .. 5).
std::vector<std::array<TableCurveSummary, 6>> WriteTables(const std::filesystem::path& tableDir,
                                                          std::ostream& log) {
    log << "Tables\n";
    std::vector<std::array<TableCurveSummary, 6>> summaries;
    for (const auto& steel : CatalogueSteels) {
        WriteTextFile(tableDir / steel.TableFile, TableFileText(steel));
        // Six entries for five curves: slot 0 stays empty so that the curve number 1 to 5 is the
        // index.
        std::array<TableCurveSummary, 6> curves{};
        for (int k = 1; k <= 5; ++k)
            curves[static_cast<std::size_t>(k)] = SummarizeTableCurve(KirkaldyCurve(steel, k));
        summaries.push_back(curves);
    }
    return summaries;
}

// The catalogue steels computed end to end by the model layer from the written files.
std::vector<CatalogueResult> ComputeCatalogue(const std::filesystem::path& netsDir,
                                              const std::map<std::string, LogisticNet>& nets,
                                              const CalibratedModel& model) {
    std::vector<CatalogueResult> results;
    for (const auto& steel : CatalogueSteels) {
        CatalogueResult res;
        res.Data.CalcComp = steel.Comp;
        // A new host for each steel keeps its messages apart from those of the others; they are
        // collected once the temperatures and all five curves are done.
        RecordingHost host;
        // Runs before the curves, which work on the same res.Data. Both read the networks from
        // netsDir, so this exercises the written files and not the networks in memory.
        ComputeTemperatures(res.Data, netsDir, host);
        for (int k = 1; k <= 5; ++k)
            ComputeCurve(k, res.Data, res.Params, netsDir, host);
        res.Messages = host.Messages;
        res.Spread = EstimateSpread(nets, steel.Comp);
        for (const auto& curve : CurveDefinitions)
            res.Reference[static_cast<std::size_t>(curve.K)] = ReferenceCurve(curve, steel.Comp, model);
        results.push_back(std::move(res));
    }
    return results;
}

// The alloy-trend rule on the calibrated model over the held-out samples.
AlloyTrendCount CheckModelTrends(const CalibratedModel& model, const Samples& samples, std::ostream& log) {
    // Counts over the realistic and the uniform test sample together, so the logged figure is one
    // total for both.
    const AlloyTrendCount trends =
        CountAlloyTrendBreaks(model, {&samples.TestRealistic, &samples.TestUniform});
    log << "Trend violations of the calibrated model: " << trends.Violations << " of " << trends.Checks
        << "\n";
    return trends;
}

} // namespace

// The steps depend on each other through the files in netsDir as well as through their arguments.
// An exception from a step is not caught here, so the files written up to that point remain.
void RunGenerator(const GeneratorOptions& options, std::ostream& log) {
    const Budget& budget = options.Small ? SmallBudget : FullBudget;
    const auto netsDir = options.OutDir / "Nets";
    const auto tableDir = options.OutDir / "Table";

    const MeasuredData measured = ReadMeasuredData(options.DataDir, log);
    // Made before any step that writes; folders that already exist are left as they are.
    std::filesystem::create_directories(netsDir);
    std::filesystem::create_directories(tableDir);
    // Optional: without its training file the step is skipped and the run goes on. Its report goes
    // beside the accuracy report, and an empty path means none.
    if (std::filesystem::exists(options.DataDir / "tempering_train.csv"))
        RunTemperingFit(options.DataDir, netsDir,
                        options.ReportFile.empty() ? "" : options.ReportFile.parent_path() / "tempering.md",
                        log);
    const Samples samples = DrawSamples(measured, budget);
    const CurveValidationOptions cvOptions = ValidationPlan(samples.A, options.Small);
    const BsModel bsModel = BsModel::Fit(measured.Bs, BsRidge);
    const CriticalModel critical = FitCriticalModel(measured, cvOptions, log);
    const Recipes recipes(budget, samples.A, samples.B, critical);
    // Leaves before any network is trained, so the bands are refitted to the network files already
    // in the folder.
    if (options.BandsOnly) {
        RefitErrorBands(options, measured, bsModel, cvOptions, netsDir, log);
        return;
    }

    // The two empty braces are the records and the map, which the fitting steps below fill.
    ShippedNetworks shipped{netsDir, samples.Check, log, {}, {}, 0};
    FitTemperatureNetworks(recipes, critical, measured.Ms, budget, shipped);
    // Holds a reference to the map, so it must not outlive shipped. The curve networks added later
    // do not change its result, as it looks up only the five Ms networks.
    const auto programMs = [&nets = shipped.Nets](const Composition& c) { return ProgramMs(nets, c); };
    const std::array<double, 2> networkCriticalMae = NetworkCriticalMae(shipped.Nets, measured.Critical);

    // Curve models against the measured diagrams; the calibrated model with the chosen strength.
    const CurveValidation curveCv =
        ValidateCurves(measured.Diagrams, measured.Critical, programMs, bsModel, cvOptions, log);
    PrintCurveValidation(curveCv, log);
    // By now the temperature networks are already written to netsDir; the bands, curve networks,
    // tables, report and cooling step are left out.
    if (options.ValidateOnly)
        return;
    // Reads the Ms networks back from netsDir, so it relies on FitTemperatureNetworks having
    // written them above.
    const ErrorModel errorModel = WriteErrorBands(measured, curveCv, netsDir, log);
    const CalibratedModel model =
        FitReferenceModel(critical, bsModel, measured.Diagrams, curveCv, cvOptions, programMs);
    const std::vector<FidelityRow> fidelity = FitCurveNetworks(recipes, model, samples, shipped);
    const auto tables = WriteTables(tableDir, log);
    // Needs the temperature and the curve files in place, as it computes the steels from disk; the
    // networks in memory serve only for the spread.
    const std::vector<CatalogueResult> catalogue = ComputeCatalogue(netsDir, shipped.Nets, model);

    // The Ms and Bs cross-validations and the spreads serve the report alone, so a run without one
    // saves their cost. The report comes before the cooling step because that step replaces a
    // section in the same file.
    if (!options.ReportFile.empty()) {
        log << "Cross-validation\n";
        const MsCvResult msCv = CrossValidateMs(measured.Ms, recipes, budget.Folds, log);
        const BsCvResult bsCv = CrossValidateBs(measured.Bs, recipes, budget.Folds, log);
        const AlloyTrendCount trends = CheckModelTrends(model, samples, log);
        const auto realisticSpread = EstimateSpreads(shipped.Nets, samples.TestRealistic);
        const auto uniformSpread = EstimateSpreads(shipped.Nets, samples.TestUniform);
        // The values are matched by position. Neighbours such as the realistic and uniform
        // samples, or the two spreads, have the same type, so swapping them would compile and
        // silently mix up the report.
        WriteReport({options.ReportFile,
                     budget,
                     measured.MsSummary,
                     measured.BsSummary,
                     measured.DiagramSummary,
                     measured.CriticalRowsSummary,
                     shipped.Records,
                     shipped.Nets,
                     samples.Check,
                     shipped.WorstReadBack,
                     msCv,
                     bsCv,
                     bsModel,
                     fidelity,
                     samples.TestRealistic,
                     samples.TestUniform,
                     catalogue,
                     curveCv,
                     model,
                     networkCriticalMae,
                     errorModel,
                     trends,
                     realisticSpread,
                     uniformSpread,
                     tables},
                    log);
    }
    // The continuous-cooling coefficients on the networks just written.
    CalibrateCooling(measured.CoolingDiagrams, measured.CoolingSummary, options, log);
    // The end-quench bar's own constants on the networks and the cooling coefficients just written.
    if (std::filesystem::exists(options.DataDir / JominyBandsFileName))
        RunHardenabilityFit(
            options.DataDir, netsDir,
            options.ReportFile.empty() ? "" : options.ReportFile.parent_path() / "hardenability.md", log,
            options.Small);
}

} // namespace kelvora::netgen
