/*
 * Derives half-widths for the hardness and the first start temperature of continuous-cooling
 * curves from held-out predictions, and carries them into the band file and a report. FitCctBands
 * turns the outcomes into two lists of errors over log10 t8/5; for each, the knots come from all
 * the samples and the coverage from a second split into folds. WriteCctBands puts the knots into
 * an existing band file, and KeepCctBands fetches them from it before that file is replaced.
 * CctBandsSection and CctBandSummary only format a finished fit.
 */
#include "netgen/cct_bands.h"

#include "netgen/generator_steps.h"
#include "netgen/measured_curves.h"

#include "model/atomic_file.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kelvora::netgen {

namespace {

const std::vector<double> Knots = {0, 1, 2, 3, 4}; // log10 t8/5, s
constexpr std::array<double, BandLevelCount> Targets = {0.68, 0.95};
// A sum of weights, not a number of curves: twenty curves of weight 0.5 near a knot make 10 and
// are too few.
constexpr double MinKnotWeight = 15.0;
constexpr int CheckFolds = 5;
// Fixed, so that the reported coverage does not shift from run to run through a different split.
constexpr std::uint64_t CheckSeed = 2718;

// A held-out curve's error of one quantity.
struct Sample {
    double LogT85 = 0;
    double Error = 0; // predicted minus measured
    // Samples of one group go into the same fold in CheckKnots, so related curves are not used
    // both to fit and to check.
    std::size_t Group = 0;
};

// Gives one knot for each entry of Knots, in that order, whatever the samples cover. Only the size
// of an error counts, so the bands are symmetric about the prediction.
std::vector<CctBandKnot> FitKnots(const std::vector<const Sample*>& samples) {
    // The fallback for thinly covered knots: every sample with weight 1, wherever it lies.
    std::vector<std::pair<double, double>> all;
    for (const Sample* s : samples)
        all.emplace_back(std::fabs(s->Error), 1.0);
    std::vector<CctBandKnot> out;
    for (std::size_t i = 0; i < Knots.size(); ++i) {
        std::vector<std::pair<double, double>> weighted;
        double weight = 0;
        for (const Sample* s : samples) {
            const double w = gen::KnotWeight(Knots, i, s->LogT85);
            if (w > 0) {
                weighted.emplace_back(std::fabs(s->Error), w);
                weight += w;
            }
        }
        // Too little weight near the knot makes it take the quantiles of all samples, so its width
        // then says nothing particular about that cooling time.
        const auto& use = weight >= MinKnotWeight ? weighted : all;
        CctBandKnot knot;
        knot.LogT85 = Knots[i];
        // Rounded to the nearest 0.1 HV or °C: 24.96 becomes 25.0.
        for (std::size_t l = 0; l < BandLevelCount; ++l)
            knot.HalfWidth[l] = std::nearbyint(gen::WeightedQuantile(use, Targets[l]) * 10.0) / 10.0;
        // Keeps the 95 % band from being narrower than the 68 % band at any knot.
        knot.HalfWidth[1] = std::max(knot.HalfWidth[1], knot.HalfWidth[0]);
        out.push_back(knot);
    }
    return out;
}

// Counts how often bands fitted on four fifths of the groups hold the errors of the rest. Each
// sample is checked once, in the round of its own fold, and its 68 % half-width goes into the
// median.
CctCoverage CheckKnots(const std::vector<Sample>& samples) {
    // Groups index foldOf, so the size has to be the highest group number plus one; numbers
    // without a sample merely take up a place.
    std::size_t groups = 0;
    for (const Sample& s : samples)
        groups = std::max(groups, s.Group + 1);
    const std::vector<int> foldOf = GroupFolds(groups, CheckFolds, CheckSeed);
    CctCoverage c;
    std::array<int, BandLevelCount> inside{};
    std::vector<double> widths;
    for (int f = 0; f < CheckFolds; ++f) {
        std::vector<const Sample*> train;
        for (const Sample& s : samples)
            if (foldOf[s.Group] != f)
                train.push_back(&s);
        const auto knots = FitKnots(train);
        for (const Sample& s : samples) {
            if (foldOf[s.Group] != f)
                continue;
            ++c.Count;
            // CctHalfWidth takes the time in seconds, not its logarithm: 1.5 becomes about 31.6 s.
            const double t85 = std::pow(10.0, s.LogT85);
            for (int l = 0; l < BandLevelCount; ++l)
                inside[static_cast<std::size_t>(l)] +=
                    std::fabs(s.Error) <= ErrorBands::CctHalfWidth(knots, t85, l) ? 1 : 0;
            widths.push_back(ErrorBands::CctHalfWidth(knots, t85, 0));
        }
    }
    for (std::size_t l = 0; l < BandLevelCount; ++l)
        c.Inside[l] = c.Count > 0 ? static_cast<double>(inside[l]) / c.Count : 0.0;
    c.MedianHalfWidth = gen::Percentile(widths, 0.5);
    return c;
}

// Without samples both outputs stay as they were, which for a new CctBandFit means no knots and a
// count of 0.
void Fit(const std::vector<Sample>& samples, std::vector<CctBandKnot>& knots, CctCoverage& coverage) {
    if (samples.empty())
        return;
    std::vector<const Sample*> all;
    for (const Sample& s : samples)
        all.push_back(&s);
    knots = FitKnots(all);
    coverage = CheckKnots(samples);
}

} // namespace

CctBandFit FitCctBands(const std::vector<CurveOutcome>& heldOut) {
    std::vector<Sample> hardness, start;
    for (const CurveOutcome& o : heldOut) {
        // Written as a negation so that a NaN time is dropped along with zero and negative ones,
        // none of which has a usable logarithm.
        if (!(o.Measured->T85 > 0))
            continue;
        const double x = std::log10(o.Measured->T85);
        // Each quantity needs both its measured and its predicted value, and the two are tested
        // apart: a curve with a hardness but no first start still counts for the hardness.
        // Predicted 420 HV against measured 400 gives an error of 20.
        if (!std::isnan(o.Measured->Hardness) && !std::isnan(o.Hardness))
            hardness.push_back({x, o.Hardness - o.Measured->Hardness, o.Diagram->Group});
        if (!std::isnan(o.Measured->FirstStart) && !std::isnan(o.FirstStart))
            start.push_back({x, o.FirstStart - o.Measured->FirstStart, o.Diagram->Group});
    }
    CctBandFit fit;
    Fit(hardness, fit.Hardness, fit.HardnessCoverage);
    Fit(start, fit.StartTemperature, fit.StartCoverage);
    return fit;
}

// Shares are kept as fractions and multiplied by 100 only for printing: 0.683 is shown as 68.3 %.
std::string CctBandSummary(const CctBandFit& fit) {
    const auto one = [](const char* name, const CctCoverage& c, const char* unit) {
        return gen::Fmt("%s %d held-out curves, %.1f %% inside the 68 %% band, %.1f %% inside the 95 %% band "
                        "(median 68 %% half-width %.1f %s)",
                        name, c.Count, 100 * c.Inside[0], 100 * c.Inside[1], c.MedianHalfWidth, unit);
    };
    return "Continuous-cooling bands: " + one("hardness", fit.HardnessCoverage, "HV") + "; " +
           one("first start", fit.StartCoverage, "°C");
}

std::optional<CctBandFit> WriteCctBands(const std::filesystem::path& bandFile,
                                        const std::vector<CurveOutcome>& heldOut, std::ostream& log) {
    // Read before anything is fitted, because the file has to supply the isothermal part; without
    // it there is nothing to add the knots to.
    auto read = ReadErrorBands(bandFile);
    if (!read.Bands) {
        log << "  continuous-cooling bands not written: " << read.Problem << std::endl;
        return std::nullopt;
    }
    CctBandFit fit = FitCctBands(heldOut);
    // Only these two fields change, and the whole file is then written again from the bands just
    // read. A quantity with no usable curves replaces its old knots with an empty list.
    read.Bands->CctHardness = fit.Hardness;
    read.Bands->CctStartTemperature = fit.StartTemperature;
    WriteFileAtomically(bandFile, ErrorBandsText(*read.Bands));
    log << "  " << CctBandSummary(fit) << std::endl;
    return fit;
}

// The prose is fixed text and only the figures come from fit, so a change of Targets, Knots or the
// rounding has to be carried into the wording by hand.
std::string CctBandsSection(const CctBandFit& fit) {
    // The shipped half-widths at t8/5 of 1, 10, 100, 1000 and 10^4 s: "37 / 72, 43 / 93, ..."
    const auto widths = [](const std::vector<CctBandKnot>& knots) {
        std::string text;
        // The times are the knots themselves, 10^0 to 10^4 s, so the report lists the fitted
        // widths and not values between them.
        for (const double t85 : {1.0, 10.0, 100.0, 1000.0, 10000.0}) {
            text +=
                (text.empty() ? "" : ", ") + gen::Fmt("%.0f / %.0f", ErrorBands::CctHalfWidth(knots, t85, 0),
                                                      ErrorBands::CctHalfWidth(knots, t85, 1));
        }
        return text;
    };
    const CctCoverage& h = fit.HardnessCoverage;
    const CctCoverage& s = fit.StartCoverage;
    std::string text = std::string(CctBandsHeading) + "\n\n";
    text += "*This section is written by `kelvora-netgen` (`--cooling-report`) with the bands.*\n\n";
    text +=
        "With «Показывать погрешность» (Options window) the window's table and picture give each path's "
        "hardness as \"420 ± 25\" and the picture draws light bands above and below the start lines (Фн, "
        "Пн, Бн): the darker holds the measured value with a probability of about 68 %, the lighter 95 %. "
        "The ± come from `data/Nets/error-bands.txt`: the held-out curves of the cross-validation above "
        "(the variant that ships), their absolute errors of the final hardness and of the first start "
        "temperature taken as quantiles along log10 t8/5 (a constant rate r counts as t8/5 = 300 / r; "
        "docs/model-accuracy.md, \"How sure is a curve\").\n\n";
    // The eight arguments must keep the order of the placeholders: count, two shares and median,
    // first for the hardness, then for the first start.
    text +=
        gen::Fmt("Checked the same way (bands fitted without a fold of families, counted on it), the %d "
                 "held-out hardness values lie %.1f %% inside the 68 %% band and %.1f %% inside the 95 %% "
                 "band (median 68 %% half-width %.0f HV), the %d first starts %.1f %% and %.1f %% (median "
                 "%.0f °C).\n\n",
                 h.Count, 100 * h.Inside[0], 100 * h.Inside[1], h.MedianHalfWidth, s.Count, 100 * s.Inside[0],
                 100 * s.Inside[1], s.MedianHalfWidth);
    text += "The shipped 68 % / 95 % half-widths at t8/5 of 1, 10, 100, 1000 and 10^4 s: hardness " +
            widths(fit.Hardness) + " HV; first start " + widths(fit.StartTemperature) +
            " °C (wide where few measured curves are).\n\n";
    text += "The start bands are those of the first start, drawn around every start line; they do not widen "
            "with the distance from the measured steels. `kelvora-cli cct --json` gives them in `intervals`, "
            "`batch --cct --intervals` and `Model.cct(..., intervals=True)` as columns.\n";
    return text;
}

// Has to run before the old file is overwritten, since that file is the only source of these knots
// here. If it is absent or cannot be read, bands is left untouched and nothing is reported.
void KeepCctBands(const std::filesystem::path& bandFile, ErrorBands& bands) {
    if (!std::filesystem::exists(bandFile))
        return;
    const auto read = ReadErrorBands(bandFile);
    if (!read.Bands)
        return;
    bands.CctHardness = read.Bands->CctHardness;
    bands.CctStartTemperature = read.Bands->CctStartTemperature;
}

} // namespace kelvora::netgen
