#include "netgen/bands/cct_bands.h"

#include "netgen/common/text_format.h"
#include "netgen/fit/group_folds.h"
#include "netgen/fit/statistics.h"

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

// The growths of the bands with the distance tried (natural log per unit of distance); the one whose
// bands hold their share best in each third of the distances is kept.
const std::vector<double> Growths = {0, 0.5, 1, 1.5, 2, 2.5, 3, 4};

// A held-out curve's error of one quantity.
struct Sample {
    double LogT85 = 0;
    double Error = 0; // predicted minus measured
    std::size_t Group = 0;
    double Distance = 0; // of the steel from the measured steels of the isothermal calibration
};

// The knots of |error| divided by the widening at the sample's distance (the band file's own rule): the
// half-widths at the reference distance.
std::vector<CctBandKnot> FitKnots(const std::vector<const Sample*>& samples, const CctWidening& widening) {
    std::vector<std::pair<double, double>> scaled; // log10 t8/5, |error| / widening
    for (const Sample* s : samples)
        scaled.emplace_back(s->LogT85, std::fabs(s->Error) / widening.Factor(s->Distance));
    std::vector<CctBandKnot> out;
    for (std::size_t i = 0; i < Knots.size(); ++i) {
        CctBandKnot knot;
        knot.LogT85 = Knots[i];
        for (std::size_t l = 0; l < BandLevelCount; ++l)
            knot.HalfWidth[l] =
                std::nearbyint(gen::KnotQuantile(Knots, i, scaled, MinKnotWeight, Targets[l]) * 10.0) / 10.0;
        knot.HalfWidth[1] = std::max(knot.HalfWidth[1], knot.HalfWidth[0]);
        out.push_back(knot);
    }
    return out;
}

// The thirds of the samples' distances: the two distances between them.
std::array<double, 2> ThirdBounds(const std::vector<Sample>& samples) {
    std::vector<double> d;
    for (const Sample& s : samples)
        d.push_back(s.Distance);
    return gen::Tertiles(std::move(d));
}

// Bands fitted without a fold of families and counted on it, over all folds: the shares inside, in all
// and in each third of the distances.
struct Checked {
    CctCoverage All;
    std::array<CctCoverage, 3> Thirds;
};

Checked CheckKnots(const std::vector<Sample>& samples, const CctWidening& widening) {
    if (samples.empty())
        return {};
    std::size_t groups = 0;
    for (const Sample& s : samples)
        groups = std::max(groups, s.Group + 1);
    const std::vector<int> foldOf = GroupFolds(groups, CheckFolds, CheckSeed);
    const auto bounds = ThirdBounds(samples);
    Checked c;
    std::array<std::array<int, BandLevelCount>, 4> inside{}; // all, then the thirds
    std::array<std::vector<double>, 4> widths;
    for (int f = 0; f < CheckFolds; ++f) {
        std::vector<const Sample*> train;
        for (const Sample& s : samples)
            if (foldOf[s.Group] != f)
                train.push_back(&s);
        const auto knots = FitKnots(train, widening);
        for (const Sample& s : samples) {
            if (foldOf[s.Group] != f)
                continue;
            const auto third = static_cast<std::size_t>(1 + gen::TertileOf(s.Distance, bounds));
            ++c.All.Count;
            ++c.Thirds[third - 1].Count;
            const double t85 = std::pow(10.0, s.LogT85);
            const double factor = widening.Factor(s.Distance);
            for (std::size_t l = 0; l < BandLevelCount; ++l) {
                const int in =
                    std::fabs(s.Error) <= factor * ErrorBands::CctHalfWidth(knots, t85, static_cast<int>(l))
                        ? 1
                        : 0;
                inside[0][l] += in;
                inside[third][l] += in;
            }
            const double width = factor * ErrorBands::CctHalfWidth(knots, t85, 0);
            widths[0].push_back(width);
            widths[third].push_back(width);
        }
    }
    for (std::size_t i = 0; i < 4; ++i) {
        CctCoverage& out = i == 0 ? c.All : c.Thirds[i - 1];
        for (std::size_t l = 0; l < BandLevelCount; ++l)
            out.Inside[l] = out.Count > 0 ? static_cast<double>(inside[i][l]) / out.Count : 0.0;
        out.MedianHalfWidth = widths[i].empty() ? 0.0 : gen::Percentile(widths[i], 0.5);
    }
    return c;
}

// How far the shares inside the bands lie from their targets in the thirds of the distances.
double CalibrationLoss(const Checked& c) {
    double loss = 0;
    for (const CctCoverage& third : c.Thirds)
        for (std::size_t l = 0; l < BandLevelCount && third.Count > 0; ++l)
            loss += (third.Inside[l] - Targets[l]) * (third.Inside[l] - Targets[l]);
    return loss;
}

} // namespace

CctBandFit FitCctBands(const std::vector<CurveOutcome>& heldOut,
                       const std::function<double(const Composition&)>& distance) {
    std::vector<Sample> hardness, start;
    for (const CurveOutcome& o : heldOut) {
        if (!(o.Measured->T85 > 0))
            continue;
        const double x = std::log10(o.Measured->T85);
        const double d = distance ? distance(o.Diagram->Comp) : 0.0;
        if (!std::isnan(o.Measured->Hardness) && !std::isnan(o.Hardness))
            hardness.push_back({x, o.Hardness - o.Measured->Hardness, o.Diagram->Group, d});
        if (!std::isnan(o.Measured->FirstStart) && !std::isnan(o.FirstStart))
            start.push_back({x, o.FirstStart - o.Measured->FirstStart, o.Diagram->Group, d});
    }
    CctBandFit fit;
    if (hardness.empty() && start.empty())
        return fit;
    // The reference distance is the median of the measured steels', the limit the farthest of them.
    std::vector<double> distances;
    for (const auto* samples : {&hardness, &start})
        for (const Sample& s : *samples)
            distances.push_back(s.Distance);
    CctWidening widening;
    widening.Reference = std::nearbyint(gen::Percentile(distances, 0.5) * 100) / 100;
    widening.Limit = std::ceil(*std::max_element(distances.begin(), distances.end()) * 100) / 100;
    // One growth for both quantities: the one whose bands hold their share best in each third of the
    // distances (the smaller on a tie); without distances, none.
    std::array<Checked, 2> best{};
    double bestLoss = INFINITY;
    for (const double growth : distance ? Growths : std::vector<double>{0.0}) {
        CctWidening tried = widening;
        tried.Growth = growth;
        const std::array<Checked, 2> checked = {CheckKnots(hardness, tried), CheckKnots(start, tried)};
        const double loss = CalibrationLoss(checked[0]) + CalibrationLoss(checked[1]);
        fit.GrowthLoss.emplace_back(growth, loss);
        if (loss < bestLoss) {
            bestLoss = loss;
            best = checked;
            widening.Growth = growth;
        }
    }
    if (widening.Growth == 0)
        widening = {};
    fit.Widening = widening;
    std::vector<const Sample*> all;
    for (const Sample& s : hardness)
        all.push_back(&s);
    if (!all.empty())
        fit.Hardness = FitKnots(all, widening);
    all.clear();
    for (const Sample& s : start)
        all.push_back(&s);
    if (!all.empty())
        fit.StartTemperature = FitKnots(all, widening);
    fit.HardnessCoverage = best[0].All;
    fit.StartCoverage = best[1].All;
    fit.HardnessByThird = best[0].Thirds;
    fit.StartByThird = best[1].Thirds;
    fit.ThirdBounds = ThirdBounds(hardness.empty() ? start : hardness);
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

std::optional<CctBandFit> WriteCctBands(const std::filesystem::path& bandFile,
                                        const std::vector<CurveOutcome>& heldOut, std::ostream& log) {
    auto read = ReadErrorBands(bandFile);
    if (!read.Bands) {
        log << "  continuous-cooling bands not written: " << read.Problem << std::endl;
        return std::nullopt;
    }
    const ErrorBands& isothermal = *read.Bands;
    CctBandFit fit =
        FitCctBands(heldOut, [&isothermal](const Composition& c) { return isothermal.Distance(c); });
    read.Bands->CctHardness = fit.Hardness;
    read.Bands->CctStartTemperature = fit.StartTemperature;
    read.Bands->CctDistance = fit.Widening;
    WriteFileAtomically(bandFile, ErrorBandsText(*read.Bands));
    log << "  " << CctBandSummary(fit) << std::endl;
    return fit;
}

void KeepCctBands(const std::filesystem::path& bandFile, ErrorBands& bands) {
    if (!std::filesystem::exists(bandFile))
        return;
    const auto read = ReadErrorBands(bandFile);
    if (!read.Bands)
        return;
    bands.CctHardness = read.Bands->CctHardness;
    bands.CctStartTemperature = read.Bands->CctStartTemperature;
    bands.CctDistance = read.Bands->CctDistance;
}

} // namespace kelvora::netgen
