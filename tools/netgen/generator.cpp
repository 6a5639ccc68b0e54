/*
 * Runs the whole generation: measured data are read, composition samples drawn, models of
 * temperatures and curves fitted, and networks trained on them and written. The temperature
 * networks come first, because the curve validation and fit need the Ms that five of them give
 * together. Error bands, curve networks and catalogue tables follow, and the catalogue steels are
 * then computed from the written files. The options can end the run early, after the bands or
 * after the validation, or leave out the cross-validation of Ms and Bs and the report.
 */
#include "netgen/generator.h"
#include "netgen/tempering/tempering_fit.h"

#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/error_bands.h"
#include "model/model_host.h"
#include "model/steel_data.h"
#include "netgen/cct_bands.h"
#include "netgen/cct_calibration.h"
#include "netgen/cct_measured.h"
#include "netgen/curve_validation.h"
#include "netgen/error_model.h"
#include "netgen/generator_steps.h"
#include "netgen/net_check.h"
#include "netgen/table_file.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <numeric>
#include <stdexcept>

namespace kelvora::netgen {

using namespace gen;

namespace {

// The program's Ms and the standard deviation of its five estimates, from the network files of a folder.
struct ShippedMs {
    // Shared, so copies of this callable read through the same source.
    std::shared_ptr<const CachedNetworkSource> Nets;
    double operator()(const Composition& c) const {
        NetworkOptions o;
        std::array<double, 3> ttt{};
        double single = 0;
        Nets->Evaluate("0-Ms.nts", c, std::span<double>(&single, 1), o);
        double s = single;
        // The sum starts with the single Ms network and adds the third output of each ttt network.
        // Outputs are in thousands of degrees: five outputs of 0.35 sum to 1.75 and give 350 °C.
        for (int r = 1; r <= 4; ++r) {
            Nets->Evaluate("0-ttt" + std::to_string(r) + ".nts", c, ttt, o);
            s += ttt[2];
        }
        return 1000.0 * s / 5.0;
    }
    double Spread(const Composition& c) const { return TemperatureSpread(c, *Nets)[3]; }
};

// Fits the error model on the cross-validation, writes the band file beside the networks and returns the
// model for the report.
ErrorModel WriteErrorBands(const std::vector<MeasuredDiagram>& diagrams,
                           const std::vector<MeasuredCritical>& critical, const CurveValidation& validation,
                           const std::filesystem::path& netsDir, std::ostream& log) {
    // Reads Ms from the files in netsDir, so the five temperature networks must be written there
    // before this function is called.
    const ShippedMs ms{std::make_shared<CachedNetworkSource>(netsDir)};
    ErrorModel model = FitErrorModel(
        diagrams, critical, validation, ms, [&ms](const Composition& c) { return ms.Spread(c); }, {}, log);
    // Has to come before the write, which replaces the band file: at this point the path still
    // leads to the former contents.
    KeepCctBands(netsDir / ErrorBandsFileName, model.Bands);
    WriteTextFile(netsDir / ErrorBandsFileName, ErrorBandsText(model.Bands));
    log << "  " << ErrorBandsFileName << " written\n";
    return model;
}

} // namespace

void RunGenerator(const GeneratorOptions& options, std::ostream& log) {
    const Budget& budget = options.Small ? SmallBudget : FullBudget;
    const auto netsDir = options.OutDir / "Nets";
    const auto tableDir = options.OutDir / "Table";

    // Measured data.
    DataSummary msSummary, bsSummary;
    const auto ms = ReadMsData(options.DataDir / "ms_train.csv", msSummary);
    const auto bsData = ReadBsData(options.DataDir / "bs_train.csv", bsSummary);
    log << "Ms rows used: " << ms.size() << ", Bs rows used: " << bsData.size() << "\n";
    MeasuredCurveSummary diagramSummary;
    const auto diagrams = ReadMeasuredDiagrams(options.DataDir, diagramSummary);
    CriticalSummary criticalSummary;
    // Takes the diagrams as input, so they have to be read first.
    const auto criticalRows = ReadMeasuredCritical(options.DataDir, diagrams, criticalSummary);
    log << "Measured diagrams in the domain: " << diagrams.size() << " (" << diagramSummary.Groups
        << " groups), measured Ac1/Ac3 rows: " << criticalRows.size() << "\n";
    MeasuredCctSummary coolingSummary;
    const auto coolingDiagrams = ReadMeasuredCct(options.DataDir, coolingSummary);

    std::filesystem::create_directories(netsDir);
    std::filesystem::create_directories(tableDir);
    // The tempering fit runs only where its data file exists. It stands before the early returns
    // below, so it also runs when only the bands or the validation are asked for. An empty report
    // path stays empty; otherwise its report goes beside the main one.
    if (std::filesystem::exists(options.DataDir / "tempering_train.csv"))
        RunTemperingFit(options.DataDir, netsDir,
                        options.ReportFile.empty() ? "" : options.ReportFile.parent_path() / "tempering.md",
                        log);

    // Composition samples: near the measured steels, and uniform over the domain.
    std::vector<Composition> bases;
    for (const auto& p : ms)
        bases.push_back(p.Comp);
    for (const auto& p : bsData)
        if (InModelDomain(p.Comp))
            bases.push_back(p.Comp);
    for (const auto& d : diagrams)
        if (InModelDomain(d.Comp))
            bases.push_back(d.Comp);
    // Each draw gets its own number (11 to 14 here, 21 and 22 for the tests), which keeps samples
    // A and B and the test compositions separate draws. Changing one changes the networks trained
    // on it or the figures reported for them.
    auto sampleA = SampleRealistic(bases, budget.Realistic, 11);
    for (const auto& c : SampleUniform(budget.Uniform, 12))
        sampleA.push_back(c);
    auto sampleB = SampleRealistic(bases, budget.Realistic, 13);
    for (const auto& c : SampleUniform(budget.Uniform, 14))
        sampleB.push_back(c);
    const auto testRealistic = SampleRealistic(bases, budget.Test, 21);
    const auto testUniform = SampleUniform(budget.Test, 22);
    std::vector<Composition> catalogue;
    for (const auto& s : CatalogueSteels)
        catalogue.push_back(s.Comp);
    // At most 200 compositions from the front of sample A, where the realistic ones stand; the
    // minimum keeps the range inside a smaller sample. Each written network is read back on these
    // and on the catalogue steels.
    std::vector<Composition> checkSample(
        sampleA.begin(), sampleA.begin() + std::min<std::ptrdiff_t>(200, std::ssize(sampleA)));
    checkSample.insert(checkSample.end(), catalogue.begin(), catalogue.end());

    // The validation plan against the measured diagrams and Ac1/Ac3.
    CurveValidationOptions cvOptions;
    // Takes one composition in eight: 1000 in sample A give 125, at indices 0, 8, 16 and so on.
    for (std::size_t i = 0; i < sampleA.size(); i += 8)
        cvOptions.TrendSample.push_back(sampleA[i]);
    // A small run leaves one candidate for each setting, so the validation has nothing to choose
    // between and finishes sooner.
    if (options.Small) {
        cvOptions.Folds = 2;
        cvOptions.Lambdas = {0.03};
        cvOptions.Iterations = 20;
        cvOptions.Floor = false;
        cvOptions.KernelLengths = {0.15};
        cvOptions.KernelRidges = {0.1};
    }
    const BsModel bsModel = BsModel::Fit(bsData, BsRidge);
    // A1 and A3 with the local correction that did best on the folds.
    const CriticalKernelChoice criticalChoice = ChooseCriticalKernel(diagrams, criticalRows, cvOptions);
    log << "A1 local correction: length " << criticalChoice.A1.Length << ", ridge " << criticalChoice.A1.Ridge
        << "; A3: length " << criticalChoice.A3.Length << ", ridge " << criticalChoice.A3.Ridge << "\n";
    const CriticalModel critical =
        CriticalModel::Fit(criticalRows, CriticalRidge, CriticalSeed, criticalChoice.A1, criticalChoice.A3);
    const Recipes recipes(budget, sampleA, sampleB, critical);

    // Renews only the band file, from the networks already in netsDir, and returns before a
    // network is trained or written. Inside this block ms is the callable for the program's Ms and
    // hides the measured rows of the same name.
    if (options.BandsOnly) {
        const ShippedMs ms{std::make_shared<CachedNetworkSource>(netsDir)};
        const CurveValidation curveCv = ValidateCurves(diagrams, criticalRows, ms, bsModel, cvOptions, log);
        const ErrorModel bands = WriteErrorBands(diagrams, criticalRows, curveCv, netsDir, log);
        if (!options.ReportFile.empty())
            UpdateReportSection(options.ReportFile, ErrorModelSection(bands));
        return;
    }

    std::vector<NetRecord> records;
    std::map<std::string, LogisticNet> nets;
    double worstReadBack = 0;
    // Writes a fitted network, reads it back and records it. CheckNetFile throws on a mismatch,
    // which ends the run before the network is recorded. fit.Net is copied into nets before fit is
    // moved into the records; the other way round the copy would be taken from a moved-from
    // object.
    const auto ship = [&](const std::string& file, TrainResult fit, const std::string& learns,
                          const std::string& data, std::size_t samples, const std::string& unit) {
        WriteNetFile(fit.Net, netsDir / file);
        worstReadBack = std::max(worstReadBack, CheckNetFile(netsDir / file, fit.Net, checkSample));
        log << "  " << file << " " << Architecture(fit.Net) << ": fit " << fit.TrainRms << ", validation "
            << fit.ValidationRms << " (" << unit << "), " << fit.Iterations << " iterations\n";
        nets[file] = fit.Net;
        records.push_back({file, learns, data, std::move(fit), samples, unit});
    };

    // Critical temperatures.
    log << "Temperature networks\n";
    {
        // One set serves all recipes of this block and its size is read when shipping, so each
        // ship call must directly follow its own recipe.
        TrainingSet set;
        auto a1 = recipes.Formula(critical.A1[0], 1001, {3}, set);
        ship("0-A1.nts", std::move(a1), "A1: " + std::string(critical.A1[0].Name) + " + correction",
             "sample A (compositions)", set.Size(), "units of 5 °C");
        auto a3 = recipes.Formula(critical.A3[0], 1002, {4}, set);
        ship("0-A3.nts", std::move(a3), "A3: " + std::string(critical.A3[0].Name) + " + correction",
             "sample A (compositions)", set.Size(), "units of 5 °C");
        auto msNet = recipes.MsSingle(ms, set);
        ship("0-Ms.nts", std::move(msNet), "Ms: measured", "measured Ms rows", set.Size(), "units of 5 °C");
        // Network r takes the formulas at index r, while the single A1 and A3 networks above use
        // index 0. Together they give five estimates of each temperature.
        for (int r = 1; r <= 4; ++r) {
            auto ttt = recipes.Ttt(r, ms, set);
            const auto ru = static_cast<std::size_t>(r);
            ship("0-ttt" + std::to_string(r) + ".nts", std::move(ttt),
                 "A1: " + std::string(critical.A1[ru].Name) + " + correction; A3: " + critical.A3[ru].Name +
                     " + correction; Ms: measured",
                 "bootstrap resample of the Ms rows + " + std::to_string(budget.TttExtra) +
                     " compositions of sample B (A1, A3 only)",
                 set.Size(), "units of 5 °C");
        }
    }

    // The program's Ms: the mean of the five Ms estimates.
    const auto programMs = [&nets](const Composition& c) {
        // The same mean as ShippedMs, but from the networks in memory. The map's operator[] would
        // insert an empty network for an absent name, so this may be called only once all five are
        // shipped.
        double s = Output(nets["0-Ms.nts"], c, 0);
        for (int r = 1; r <= 4; ++r)
            s += Output(nets["0-ttt" + std::to_string(r) + ".nts"], c, 2);
        return 1000.0 * s / 5.0;
    };

    // The program's A1 and A3 (the mean of the five networks, whole degrees) against every measured Ac1 and
    // Ac3: how closely the networks follow the calibrated formulas where it matters.
    std::array<double, 2> networkCriticalMae{};
    {
        // The counts are kept apart for Ac1 and Ac3, as a row may have only one of them; a value
        // that is not finite counts as not measured.
        std::array<double, 2> sum{}, n{};
        for (const auto& r : criticalRows) {
            double a1 = Output(nets["0-A1.nts"], r.Comp, 0), a3 = Output(nets["0-A3.nts"], r.Comp, 0);
            for (int t = 1; t <= 4; ++t) {
                a1 += Output(nets["0-ttt" + std::to_string(t) + ".nts"], r.Comp, 0);
                a3 += Output(nets["0-ttt" + std::to_string(t) + ".nts"], r.Comp, 1);
            }
            // With a1 summing to 3.6273 the mean is 725.46, rounded to 725; a measured 728 then
            // adds an error of 3.
            if (std::isfinite(r.Ac1))
                sum[0] += std::fabs(std::nearbyint(1000.0 * a1 / 5.0) - r.Ac1), ++n[0];
            if (std::isfinite(r.Ac3))
                sum[1] += std::fabs(std::nearbyint(1000.0 * a3 / 5.0) - r.Ac3), ++n[1];
        }
        for (std::size_t j = 0; j < 2; ++j)
            networkCriticalMae[j] = n[j] > 0 ? sum[j] / n[j] : 0.0;
    }

    // Curve models against the measured diagrams; the calibrated model with the chosen strength.
    const CurveValidation curveCv =
        ValidateCurves(diagrams, criticalRows, programMs, bsModel, cvOptions, log);
    PrintCurveValidation(curveCv, log);
    // By now the temperature networks are written, but the band file, curve networks and tables
    // are left as they were.
    if (options.ValidateOnly)
        return;
    const ErrorModel errorModel = WriteErrorBands(diagrams, criticalRows, curveCv, netsDir, log);
    CalibratedModel model = PriorModel(critical, bsModel);
    {
        // Holds pointers into diagrams, which therefore has to stay unchanged while the fit uses
        // them.
        std::vector<const MeasuredDiagram*> all;
        for (const auto& d : diagrams)
            all.push_back(&d);
        CurveFitOptions fit;
        // The strength comes from the validation, and the trend sample and iterations are the ones
        // used there, so the final fit runs under the settings that were validated.
        fit.Lambda = curveCv.Lambda;
        fit.TrendSample = cvOptions.TrendSample;
        fit.Iterations = cvOptions.Iterations;
        const auto fitDiagrams = PrepareFit(all, critical, programMs);
        FitCurves(model, fitDiagrams, fit);
        // The smooth correction of the nose temperature and time towards the measured diagrams; its
        // centres are the measured compositions and live only in this run.
        if (curveCv.Kernel.Ridge > 0)
            FitResiduals(model, fitDiagrams, FitOffsets(model, fitDiagrams, fit), curveCv.Kernel);
    }

    // Transformation curves.
    log << "Curve networks\n";
    std::vector<FidelityRow> fidelity;
    for (const auto& curve : CurveDefinitions) {
        static const char* learns[4] = {"Tmax", "Tnose", "log10 TauNose", "Tnose, log10 TauNose"};
        // The file number is also the index into learns and picks the sample and unit named in the
        // report: 0 and 1 are temperatures, 2 a time, 3 both together.
        for (int file = 0; file < 4; ++file) {
            TrainingSet set;
            auto fit = recipes.CurveFile(curve, file, model, set);
            ship(FileName(curve, file), std::move(fit), learns[file], file == 3 ? "sample B" : "sample A",
                 set.Size(),
                 file == 2   ? "units of 0.05 decade"
                 : file == 3 ? "units of 5 °C / 0.05 decade"
                             : "units of 5 °C");
        }
        // Pointers to map elements stay valid when later curves add networks. The four files must
        // have been shipped above, or the lookups would yield empty networks.
        const std::array<const LogisticNet*, 4> four = {&nets[FileName(curve, 0)], &nets[FileName(curve, 1)],
                                                        &nets[FileName(curve, 2)], &nets[FileName(curve, 3)]};
        // Compares the networks with the model they learned from, on compositions drawn apart from
        // samples A and B.
        fidelity.push_back(Fidelity(curve, four, testRealistic, model, "realistic"));
        fidelity.push_back(Fidelity(curve, four, testUniform, model, "uniform"));
    }

    // Catalogue tables.
    log << "Tables\n";
    for (const auto& steel : CatalogueSteels)
        WriteTextFile(tableDir / steel.TableFile, TableFileText(steel));

    // The catalogue steels computed end to end by the model layer from the written files.
    std::vector<CatalogueResult> catalogueResults;
    // Temperatures are computed before the curves, and both work on the same res.Data. Going
    // through netsDir tests the written files and not the networks in memory.
    for (const auto& steel : CatalogueSteels) {
        CatalogueResult res;
        res.Data.CalcComp = steel.Comp;
        RecordingHost host;
        ComputeTemperatures(res.Data, netsDir, host);
        for (int k = 1; k <= 5; ++k)
            ComputeCurve(k, res.Data, res.Params, netsDir, host);
        // Copied out here because host ends with this pass of the loop.
        res.Messages = host.Messages;
        catalogueResults.push_back(std::move(res));
    }

    // The cross-validation below serves only the report, so without a report file it is skipped;
    // the cooling calibration is still done.
    if (options.ReportFile.empty()) {
        CalibrateCooling(coolingDiagrams, coolingSummary, options, log);
        return;
    }

    // Cross-validation against the measured data.
    log << "Cross-validation\n";
    const MsCvResult msCv = CrossValidateMs(ms, recipes, budget.Folds, log);
    const BsCvResult bsCv = CrossValidateBs(bsData, recipes, budget.Folds, log);

    // The values are matched to the fields by position, so their order must follow the declaration
    // of the report's input.
    WriteReport({options,          budget,          msSummary,     bsSummary,
                 diagramSummary,   criticalSummary, records,       nets,
                 checkSample,      worstReadBack,   msCv,          bsCv,
                 bsModel,          fidelity,        testRealistic, testUniform,
                 catalogueResults, curveCv,         model,         networkCriticalMae,
                 errorModel},
                log);
    // The continuous-cooling coefficients on the networks just written.
    CalibrateCooling(coolingDiagrams, coolingSummary, options, log);
}

} // namespace kelvora::netgen
