/*
 * Fits the continuous-cooling model to measured CCT diagrams and writes the coefficients, the
 * error bands and the report sections that follow from them. Diagrams near the domain, with the
 * atlas appended when asked, become cases computed with the networks on disk. Cross-validation
 * gives every variant a held-out loss, the trend check picks among them, and the pick's held-out
 * outcomes set the bands. The order matters: the old coefficient file is read before it is
 * replaced, and the band file is written before the report reads it. The study takes the same path
 * over both sources but only logs.
 */
#include "netgen/generator/cooling_step.h"
#include "netgen/measured/cct_atlas.h"
#include "netgen/report/two_source_report.h"

#include "model/atomic_file.h"
#include "model/cooling_model.h"
#include "model/steel_hardness.h"
#include "netgen/bands/cct_bands.h"
#include "netgen/cooling/cct_calibration.h"
#include "netgen/cooling/cct_ferrite_shift.h"
#include "netgen/cooling/cct_repeats.h"
#include "netgen/cooling/cooling_trends.h"
#include "netgen/report/bands_sections.h"
#include "netgen/report/cooling_report.h"
#include "netgen/report/report_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>

namespace kelvora::netgen {

namespace {

// The limit is inclusive: a diagram with exactly 0.005 counts as with niobium. Only the grouping
// of two log lines depends on it, not a fit.
constexpr double FreeNiobiumSteel = 0.005; // mass % of niobium in solution that counts in the study

// The variants in order of held-out loss: the first whose fit on all diagrams keeps the physical trends
// over the domain ships. Should none keep them, the lowest loss ships and the log says so. Sets v.Chosen
// and v.BrokeTrends and gives the coefficients that ship.
CoolingCoefficients ChooseShippedVariant(CoolingValidation& v, const std::vector<const CctCase*>& all,
                                         const CoolingFitOptions& final, const std::filesystem::path& netsDir,
                                         int trendSteels, std::ostream& log) {
    // Holds indices into v.Variants, so the variants and their losses stay in place. The stable
    // sort keeps equal losses in variant order: losses 3.1, 2.8, 2.8 give the order 1, 2, 0.
    std::vector<std::size_t> order(v.Variants.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return v.Loss[a] < v.Loss[b]; });
    std::optional<CoolingCoefficients> kept;
    CoolingCoefficients best;
    for (const std::size_t m : order) {
        const CoolingCoefficients c = FitCooling(all, v.Variants[m], final);
        // The lowest-loss fit is remembered here so that the fallback below needs no second fit.
        if (m == order.front())
            best = c;
        const TrendCheck check = CheckCoolingTrends(netsDir, c, trendSteels);
        if (check.Violations.empty()) {
            v.Chosen = m;
            kept = c;
            break;
        }
        log << "  \"" << v.Variants[m].Name << "\" breaks the trends (" << check.Violations.size()
            << " found), the first: " << check.Violations.front() << std::endl;
        // Reached only with at least one violation, because a variant without any has left the
        // loop. The list therefore holds the variants passed over, in order of loss, each with its
        // first violation.
        v.BrokeTrends.emplace_back(m, check.Violations.front());
    }
    if (!kept) {
        log << "  warning: no variant keeps the trends; the lowest held-out loss ships" << std::endl;
        v.Chosen = order.front();
        // With the fallback the chosen variant is itself in this list, so the list is emptied and
        // no longer reads as variants passed over for a better behaved one.
        v.BrokeTrends.clear();
    }
    return kept ? *kept : best;
}

// The sections of docs/continuous-cooling.md ("Against measured diagrams", "How sure") and the bainite
// section of docs/model-accuracy.md, each when its file is given.
// The atlas's diagrams beside the laboratory's, for the report (empty: the laboratory's alone).
struct SecondSource {
    // These are borrowed references: the vectors and the summary belong to CalibrateCooling and
    // must outlive the call that gets this struct.
    const std::vector<MeasuredCctDiagram>& Diagrams;
    const AtlasSummary& Summary;
    const std::vector<CurveOutcome>& ShippedBefore; // what the coefficients shipped before gave
};

// Needs v.Chosen set and the band file already written. The bands part also needs a band fit, and
// the bainite part depends on ReportFile alone, so either report can be asked for without the
// other.
void WriteCoolingSections(const CoolingValidation& v, const MeasuredCctSummary& summary,
                          const std::vector<CctCase>& cases,
                          const std::vector<const MeasuredCctDiagram*>& everyDiagram,
                          const CoolingCoefficients& shipped, const std::optional<CctBandFit>& bands,
                          const CoolingFitOptions& fit, const GeneratorOptions& options, std::ostream& log,
                          const SecondSource& second) {
    // Decided by the diagrams really read, not by the option: with CoolingAtlas on but no atlas
    // file, the report keeps to one source.
    const bool twoSources = !second.Diagrams.empty();
    if (!options.CoolingReportFile.empty()) {
        const FerriteShiftStudy shift = StudyFerriteShift(cases, shipped, v.Folds, fit);
        log << "  ferrite and pearlite moved per diagram: first start " << shift.PerDiagram.StartMae
            << " °C; the move predicted held out from the composition: " << shift.Linear.StartMae
            << " °C (ridge), " << shift.Kernel.StartMae << " °C (kernel ridge)" << std::endl;
        // The repeat spread is taken over every diagram read, including those outside the domain
        // that the fit leaves out.
        ReplaceSection(options.CoolingReportFile, "## Against measured diagrams",
                       CoolingReport(v, summary, shipped, cases, MeasuredRepeatSpread(everyDiagram)) +
                           FerriteShiftParagraph(shift) +
                           (twoSources ? "\n" + TwoSourceSection(v, second.Summary, second.ShippedBefore)
                                       : std::string()));
    }
    if (!options.CoolingReportFile.empty() && bands) {
        // The coverage per source is computed from the bands as they read back from the file, so
        // the text describes what was written. If the file yields no bands, only that paragraph is
        // dropped.
        const ErrorBandsOutcome written = ReadErrorBands(options.OutDir / "Nets" / ErrorBandsFileName);
        ReplaceSection(options.CoolingReportFile, CctBandsHeading,
                       CctBandsSection(*bands) +
                           (twoSources && written.Bands
                                ? "\n" + BandCoverageBySource(*written.Bands, v.HeldOut[v.Chosen])
                                : std::string()));
    }
    if (!options.ReportFile.empty())
        ReplaceSection(options.ReportFile, BainiteOnCoolingHeading,
                       BainiteOnCoolingSection(CheckBainiteStart(cases, shipped)));
}

} // namespace

void CalibrateCooling(const std::vector<MeasuredCctDiagram>& diagrams, const MeasuredCctSummary& summary,
                      const GeneratorOptions& options, std::ostream& log) {
    log << "Continuous cooling: measured CCT diagrams used " << summary.Used << " of " << summary.Diagrams
        << " (" << summary.Groups << " families), curves " << summary.Curves << ", hardness "
        << summary.HardnessValues << ", first starts " << summary.FirstStarts << std::endl;
    // Near diagrams are copied because atlas diagrams are appended to them later. The other list
    // only points into the caller's vector, which stays unchanged here.
    std::vector<MeasuredCctDiagram> near;
    std::vector<const MeasuredCctDiagram*> everyDiagram;
    for (const auto& d : diagrams) {
        everyDiagram.push_back(&d);
        if (d.NearDomain)
            near.push_back(d);
    }
    // The second source, the CCT atlas: its grades numbered as groups after the laboratory's families.
    std::size_t groups = 0;
    // Taken over all diagrams, not just the near ones, so no family number is reused. Families 0
    // to 4 give 5, the first number free for an atlas grade; a shared number would tie unrelated
    // steels together in the grouped folds.
    for (const auto& d : diagrams)
        groups = std::max(groups, d.Group + 1);
    AtlasSummary atlasSummary;
    std::vector<MeasuredCctDiagram> atlas;
    // Both the option and the file are needed. Otherwise the list stays empty, and appending it
    // below changes nothing.
    if (options.CoolingAtlas && std::filesystem::exists(options.DataDir / AtlasFileName))
        atlas = ReadAtlasCct(options.DataDir, groups, atlasSummary);
    else
        log << "  the laboratory's diagrams alone (" << AtlasFileName << " with --cooling-atlas)"
            << std::endl;
    near.insert(near.end(), atlas.begin(), atlas.end());
    log << "  CCT atlas: " << atlasSummary.Rows << " curves in " << atlasSummary.Diagrams << " diagrams of "
        << atlasSummary.Grades << " grades, shares of " << atlasSummary.ScreenedShares << " screened out"
        << std::endl;
    const auto netsDir = options.OutDir / "Nets";
    const auto cases = PrepareCctCases(near, netsDir);
    // What the coefficients shipped so far give on both sources, for the report.
    std::vector<CurveOutcome> shippedBefore;
    {
        // This block has to run before the new coefficient file is written, or the comparison
        // would show the new fit against itself. If reading the old file throws, the default
        // coefficients stand in for it.
        std::vector<const CctCase*> valid;
        for (const CctCase& c : cases)
            valid.push_back(&c);
        try {
            shippedBefore = PredictCases(valid, ReadCoolingCoefficients(netsDir));
        } catch (const std::exception&) {
            shippedBefore = PredictCases(valid, CoolingCoefficients{});
        }
    }
    CoolingFitOptions fit;
    if (options.Small)
        fit.Evaluations = 40;
    // The quick run uses 2 folds and 40 evaluations per fit, the full run 5 folds and the default
    // number of evaluations.
    CoolingValidation v = ValidateCooling(cases, fit, options.Small ? 2 : 5, log);
    std::vector<const CctCase*> all;
    for (const CctCase& c : cases)
        all.push_back(&c);
    CoolingFitOptions final = fit;
    // The fit that ships gets twice the evaluations of a fold fit; in the quick run both stay at
    // 40.
    final.Evaluations = options.Small ? 40 : 2 * fit.Evaluations;
    const CoolingCoefficients shipped =
        ChooseShippedVariant(v, all, final, netsDir, options.Small ? 6 : 24, log);
    // The bands rest on the held-out outcomes of the chosen variant, not on the final fit, which
    // has seen every diagram. This is why the choice comes first.
    const auto bands = WriteCctBands(netsDir / ErrorBandsFileName, v.HeldOut[v.Chosen], log);
    WriteFileAtomically(netsDir / CoolingModelFileName, CoolingCoefficientsText(shipped));
    log << "  " << CoolingModelFileName << " written with the coefficients of \"" << v.Variants[v.Chosen].Name
        << "\"" << std::endl;
    WriteCoolingSections(v, summary, cases, everyDiagram, shipped, bands, fit, options, log,
                         {atlas, atlasSummary, shippedBefore});
}

// Reads the atlas whatever options.CoolingAtlas says, since the comparison is between the two
// sources.
void RunCoolingStudy(const GeneratorOptions& options, std::ostream& log) {
    MeasuredCctSummary summary;
    const auto diagrams = ReadMeasuredCct(options.DataDir, summary);
    std::vector<MeasuredCctDiagram> near;
    std::size_t groups = 0;
    for (const auto& d : diagrams) {
        groups = std::max(groups, d.Group + 1);
        if (d.NearDomain)
            near.push_back(d);
    }
    AtlasSummary atlasSummary;
    const auto atlas = ReadAtlasCct(options.DataDir, groups, atlasSummary);
    near.insert(near.end(), atlas.begin(), atlas.end());
    const auto netsDir = options.OutDir / "Nets";
    const auto cases = PrepareCctCases(near, netsDir);
    std::vector<const CctCase*> all;
    for (const CctCase& c : cases)
        all.push_back(&c);
    const int folds = options.Small ? 2 : 5;
    CoolingFitOptions fit;
    if (options.Small)
        fit.Evaluations = 40;
    CoolingFitOptions final = fit;
    final.Evaluations = options.Small ? 40 : 2 * fit.Evaluations;
    log << "Cooling study on both sources, " << folds << " grouped folds; held out:" << std::endl;
    // There is no fallback to default coefficients here: an exception from the read ends the
    // study.
    const auto shipped = PredictCases(all, ReadCoolingCoefficients(netsDir));
    log << "  shipped file (the laboratory's fit, not held out there): " << SourceFiguresLine(shipped)
        << std::endl;
    // Whether niobium in solution is left in the first starts the shipped file gives (as boron would be).
    for (const bool niobium : {false, true}) {
        // The comparison with the flag splits the laboratory's outcomes into two groups without
        // overlap. A NaN niobium content compares false and lands in the group without.
        const CctErrors e = ScoreOutcomes(shipped, [&](const CurveOutcome& o) {
            return !o.Diagram->Atlas && (o.Diagram->FreeNiobium >= FreeNiobiumSteel) == niobium;
        });
        log << "    laboratory, " << (niobium ? "with" : "without")
            << " niobium in solution: first start bias " << e.StartBias << " °C, MAE " << e.StartMae
            << " °C (" << e.Starts << " curves); HV bias " << e.HardnessBias << std::endl;
    }
    // Two fits per variant with different budgets: the fold fits give the held-out figures, the
    // longer fit on all cases gives the trends and coefficients. A variant that breaks trends is
    // still reported in full.
    for (const CoolingVariant& variant : StudyVariants()) {
        log << "  " << variant.Name << ": "
            << SourceFiguresLine(CrossValidateVariant(cases, variant, fit, folds)) << std::endl;
        const CoolingCoefficients c = FitCooling(all, variant, final);
        const TrendCheck check = CheckCoolingTrends(netsDir, c, options.Small ? 6 : 24);
        log << "    fitted on all: trends " << (check.Violations.empty() ? "kept" : "broken") << " ("
            << check.Violations.size() << ")" << (check.Violations.empty() ? "" : ", the first: ")
            << (check.Violations.empty() ? "" : check.Violations.front()) << "\n"
            << CoolingCoefficientsText(c) << std::endl;
        // The atlas's fast paths as the fit on all gives them: mean shares and hardness, measured and
        // computed.
        std::array<double, 9> sum{};
        int n = 0;
        for (const CurveOutcome& o : PredictCases(all, c)) {
            // Written as a negated comparison so that a NaN cooling time is skipped too; T85 >= 10
            // would let it through. One NaN added to a sum would spoil that mean for all curves.
            if (!o.Diagram->Atlas || !(o.Measured->T85 < 10) || std::isnan(o.Hardness) ||
                std::isnan(o.Measured->Bainite) || std::isnan(o.Measured->Hardness))
                continue;
            const PhaseFractions& f = o.Fractions;
            // The log line below picks these by position: 0 to 3 measured, 4 to 7 computed in the
            // same order, 8 the martensite hardness alone. Computed austenite is added to
            // martensite.
            const std::array<double, 9> add = {
                o.Measured->FerritePearlite,
                o.Measured->Bainite,
                o.Measured->Martensite,
                o.Measured->Hardness,
                f.Ferrite + f.Pearlite,
                f.Bainite,
                f.Martensite + f.Austenite,
                o.Hardness,
                CalibratedHardness(c, o.Diagram->Comp, o.Rate700PerHour).Martensite};
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += add[i];
            ++n;
        }
        // With no matching curve the divisor is 1, so the means print as 0 instead of NaN.
        for (double& v : sum)
            v /= std::max(n, 1);
        log << "    atlas, t8/5 below 10 s, fitted on all (" << n << " curves): measured F+P " << sum[0]
            << ", B " << sum[1] << ", M " << sum[2] << " %, " << sum[3] << " HV; computed F+P " << sum[4]
            << ", B " << sum[5] << ", M+A " << sum[6] << " %, " << sum[7] << " HV, martensite " << sum[8]
            << " HV" << std::endl;
    }
}

void RunCoolingCalibration(const GeneratorOptions& options, std::ostream& log) {
    MeasuredCctSummary summary;
    const auto diagrams = ReadMeasuredCct(options.DataDir, summary);
    CalibrateCooling(diagrams, summary, options, log);
}

} // namespace kelvora::netgen
