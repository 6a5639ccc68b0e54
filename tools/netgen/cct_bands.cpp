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
constexpr double MinKnotWeight = 15.0;
constexpr int CheckFolds = 5;
constexpr std::uint64_t CheckSeed = 2718;

// A held-out curve's error of one quantity.
struct Sample {
    double LogT85 = 0;
    double Error = 0; // predicted minus measured
    std::size_t Group = 0;
};

std::vector<CctBandKnot> FitKnots(const std::vector<const Sample*>& samples) {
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
        const auto& use = weight >= MinKnotWeight ? weighted : all;
        CctBandKnot knot;
        knot.LogT85 = Knots[i];
        for (std::size_t l = 0; l < BandLevelCount; ++l)
            knot.HalfWidth[l] = std::nearbyint(gen::WeightedQuantile(use, Targets[l]) * 10.0) / 10.0;
        knot.HalfWidth[1] = std::max(knot.HalfWidth[1], knot.HalfWidth[0]);
        out.push_back(knot);
    }
    return out;
}

CctCoverage CheckKnots(const std::vector<Sample>& samples) {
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
        if (!(o.Measured->T85 > 0))
            continue;
        const double x = std::log10(o.Measured->T85);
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

std::string CctBandSummary(const CctBandFit& fit) {
    const auto one = [](const char* name, const CctCoverage& c, const char* unit) {
        return gen::Fmt("%s %d held-out curves, %.1f %% inside the 68 %% band, %.1f %% inside the 95 %% band "
                        "(median 68 %% half-width %.1f %s)",
                        name, c.Count, 100 * c.Inside[0], 100 * c.Inside[1], c.MedianHalfWidth, unit);
    };
    return "Continuous-cooling bands: " + one("hardness", fit.HardnessCoverage, "HV") + "; " +
           one("first start", fit.StartCoverage, "°C");
}

void WriteCctBands(const std::filesystem::path& bandFile, const std::vector<CurveOutcome>& heldOut,
                   std::ostream& log) {
    auto read = ReadErrorBands(bandFile);
    if (!read.Bands) {
        log << "  continuous-cooling bands not written: " << read.Problem << std::endl;
        return;
    }
    const CctBandFit fit = FitCctBands(heldOut);
    read.Bands->CctHardness = fit.Hardness;
    read.Bands->CctStartTemperature = fit.StartTemperature;
    WriteFileAtomically(bandFile, ErrorBandsText(*read.Bands));
    log << "  " << CctBandSummary(fit) << std::endl;
}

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
