#include "netgen/hardenability/hardenability_fit.h"

#include "netgen/common/text_format.h"
#include "netgen/fit/composition_domain.h"
#include "netgen/published/multiplying_factor.h"
#include "netgen/report/report_file.h"

#include "model/atomic_file.h"
#include "model/continuous_cooling.h"
#include "model/cooling_model.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/errors.h"
#include "model/hardenability.h"
#include "model/hardness_conversion.h"
#include "model/model_host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

using gen::Fmt;

constexpr double FreeBoron = 0.002; // mass %, free boron of the boron grades (their ranges' middle is 0.0018)
// The candidates stay where a bar's own constants can lie; a wider search (jet up to 20000 W/(m² K), time
// scale down to 0.5, offsets ±3 HRC) chose a jet at its edge and paths 40 % faster, and its folds' constants
// swung from one edge to the other: it stood in for the cooling model's early bainite
// (docs/hardenability.md). HRC: the largest conversion offset tried; published HV→HRC tables (ASTM E140, ISO
// 18265, older SAE tables) differ by about 1 HRC.
constexpr double OffsetLimit = 1;
constexpr double OffsetStep = 0.5;
// W/(m² K): around the bar's own 9000 (fitted to the printed cooling-rate scale), by 1.5 either way.
const std::vector<double> CandidateJets = {6000, 9000, 13500};
// A bar point's path against a dilatometer specimen's on the same path: at most a quarter faster or slower
// (a bound chosen, not measured).
const std::vector<double> CandidateScales = {0.8, 0.9, 1.0, 1.1, 1.25};
constexpr double ShippedScale = 1;
const std::vector<double> SmallScales = {0.8, ShippedScale}; // the quick runs' candidates

const char* const Heading = "## Against measured hardenability";

// The distance groups of the per-distance figures, sixteenths of an inch (upper ends).
const std::vector<std::pair<double, const char*>> DistanceGroups = {
    {2, "J1–J2 (1.6–3.2 mm)"}, {4, "J2.5–J4 (4–6.4 mm)"},   {8, "J4.5–J8 (7–12.7 mm)"},
    {16, "J9–J16 (14–25 mm)"}, {1e9, "J18–J32 (29–51 mm)"},
};

const char* DistanceGroup(double j16) {
    for (const auto& [upper, name] : DistanceGroups) {
        if (j16 <= upper + 1e-9) {
            return name;
        }
    }
    return DistanceGroups.back().second;
}

// Sums of one group's points.
struct Tally {
    int Points = 0;
    int Middles = 0;
    int Inside = 0;
    double Abs = 0;
    double Sum = 0;

    void Add(double hrc, const JominyBandPoint& p) {
        ++Points;
        Inside += (std::isnan(p.Min) || hrc >= p.Min - 1e-9) && (std::isnan(p.Max) || hrc <= p.Max + 1e-9);
        if (!std::isnan(p.Min) && !std::isnan(p.Max)) {
            const double e = hrc - (p.Min + p.Max) / 2;
            ++Middles;
            Abs += std::abs(e);
            Sum += e;
        }
    }
    BandFigures Figures(const std::string& name) const {
        BandFigures f;
        f.Name = name;
        f.Points = Points;
        f.Middles = Middles;
        f.Mae = Middles > 0 ? Abs / Middles : 0;
        f.Bias = Middles > 0 ? Sum / Middles : 0;
        f.Inside = Points > 0 ? static_cast<double>(Inside) / Points : 0;
        return f;
    }
};

// A computed hardness as it is compared: below the C scale it counts as 20 HRC.
double Counted(const HardenabilityCalibration& calibration, double hv) {
    return CalibratedRockwellC(calibration, hv).value_or(MinRockwellC);
}

// Figures of values[grade][point].
MethodFigures Figures(const std::vector<JominyBandGrade>& grades,
                      const std::vector<std::vector<double>>& values) {
    Tally all;
    std::map<std::string, Tally> series;
    std::map<std::string, Tally> distance;
    for (std::size_t g = 0; g < grades.size(); ++g) {
        for (std::size_t p = 0; p < grades[g].Points.size(); ++p) {
            const JominyBandPoint& point = grades[g].Points[p];
            all.Add(values[g][p], point);
            series[grades[g].Series].Add(values[g][p], point);
            distance[DistanceGroup(point.J16)].Add(values[g][p], point);
        }
    }
    MethodFigures out;
    out.Overall = all.Figures("all");
    for (const auto& [name, tally] : series) {
        out.BySeries.push_back(tally.Figures(name));
    }
    for (const auto& [upper, name] : DistanceGroups) {
        if (distance.count(name) > 0) {
            out.ByDistance.push_back(distance[name].Figures(name));
        }
    }
    return out;
}

struct Choice {
    std::size_t Candidate = 0;
    HardenabilityCalibration Calibration;
};

// The candidate and offsets with the least mean |HRC - band middle| over the grades include admits.
template <typename Include>
Choice FitOn(const std::vector<JominyBandGrade>& grades, const std::vector<GradeCandidates>& computed,
             const std::vector<double>& jets, const std::vector<double>& scales, const Include& include) {
    Choice best;
    double bestMae = std::numeric_limits<double>::infinity();
    const int steps = static_cast<int>(std::lround(2 * OffsetLimit / OffsetStep));
    for (std::size_t c = 0; c < jets.size() * scales.size(); ++c) {
        for (int i = 0; i <= steps; ++i) {
            for (int k = 0; k <= steps; ++k) {
                HardenabilityCalibration calibration;
                calibration.JetHtc = jets[c / scales.size()];
                calibration.PathTimeScale = scales[c % scales.size()];
                calibration.HrcOffsetLow = -OffsetLimit + OffsetStep * i;
                calibration.HrcOffsetHigh = -OffsetLimit + OffsetStep * k;
                double sum = 0;
                int n = 0;
                for (std::size_t g = 0; g < grades.size(); ++g) {
                    if (!include(g)) {
                        continue;
                    }
                    for (std::size_t p = 0; p < grades[g].Points.size(); ++p) {
                        const JominyBandPoint& point = grades[g].Points[p];
                        if (std::isnan(point.Min) || std::isnan(point.Max)) {
                            continue;
                        }
                        sum += std::abs(Counted(calibration, computed[g].Hv[c][p]) -
                                        (point.Min + point.Max) / 2);
                        ++n;
                    }
                }
                const double mae = n > 0 ? sum / n : 0;
                if (mae < bestMae - 1e-12) {
                    bestMae = mae;
                    best = {c, calibration};
                }
            }
        }
    }
    return best;
}

std::string Fixed(double value, int decimals) {
    return Fmt("%.*f", decimals, value);
}

std::string Signed(double value, int decimals) {
    return Fmt("%+.*f", decimals, value);
}

std::string Share(double value) {
    return Fmt("%.0f %%", 100 * value);
}

// A table with one row per group: the three methods' MAE, bias and share inside.
std::string GroupTable(const char* first, const std::vector<BandFigures>& shipped,
                       const std::vector<BandFigures>& heldOut, const std::vector<BandFigures>& reference) {
    std::string text =
        std::string("| ") + first +
        " | points | MAE as shipped | held out | A255 | bias as shipped | held out | A255 | "
        "inside as shipped | held out | A255 |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (std::size_t i = 0; i < shipped.size(); ++i) {
        text += "| " + shipped[i].Name + " | " + std::to_string(shipped[i].Points) + " | " +
                Fixed(shipped[i].Mae, 2) + " | " + Fixed(heldOut[i].Mae, 2) + " | " +
                Fixed(reference[i].Mae, 2) + " | " + Signed(shipped[i].Bias, 2) + " | " +
                Signed(heldOut[i].Bias, 2) + " | " + Signed(reference[i].Bias, 2) + " | " +
                Share(shipped[i].Inside) + " | " + Share(heldOut[i].Inside) + " | " +
                Share(reference[i].Inside) + " |\n";
    }
    return text;
}

std::string CalibrationCells(const HardenabilityCalibration& c) {
    return Fixed(c.JetHtc.value_or(0), 0) + " | " + Fixed(c.PathTimeScale, 2) + " | " +
           Signed(c.HrcOffsetLow, 1) + " | " + Signed(c.HrcOffsetHigh, 1);
}

// The composition the networks and the cooling model compute for a grade's middle.
CctInput InputOf(const Composition& c, const std::filesystem::path& netsDir,
                 const CoolingCoefficients& coefficients) {
    SteelData data;
    data.CalcComp = c;
    CurveParamTable params{};
    SilentHost host;
    ComputeTemperatures(data, netsDir, host);
    for (int k = 1; k <= CurveCount; ++k) {
        ComputeCurve(k, data, params, netsDir, host);
    }
    return MakeCctInput(data, params, coefficients);
}

// Compositions around the grades' middles (the realistic sample of the networks' domain).
constexpr int TrendSampleSize = 40;
constexpr int SmallTrendSampleSize = 3;
constexpr std::uint64_t TrendSeed = 32;

struct TrendStep {
    const char* Element;
    std::size_t Index; // in a composition; SIZE_MAX for free boron
    double Step;       // mass %
};
const std::vector<TrendStep> TrendSteps = {{"C", 0, 0.05}, {"Mn", 1, 0.2}, {"Cr", 3, 0.25},
                                           {"Ni", 4, 0.5}, {"Mo", 5, 0.1}, {"B", SIZE_MAX, FreeBoron}};

std::string CompositionText(const Composition& c) {
    return Fmt("%.2f C %.2f Mn %.2f Si %.2f Cr %.2f Ni %.2f Mo", c[0], c[1], c[2], c[3], c[4], c[5]);
}

std::vector<double> CurveHv(const CctInput& input, double boron,
                            const HardenabilityCalibration& calibration) {
    CctOptions options;
    options.Boron = boron;
    const HardenabilityModel model(input, options, nullptr, {}, true, calibration);
    std::vector<double> hv;
    for (const HardnessPoint& p : model.EndQuench(IsoEndQuenchDistances)) {
        hv.push_back(p.Hardness.HV);
    }
    return hv;
}

// More of each element never lowers the curve: counted on the sample with the calibration.
std::vector<HardenabilityTrend> CheckTrends(const std::vector<Composition>& sample,
                                            const std::filesystem::path& netsDir,
                                            const CoolingCoefficients& coefficients,
                                            const HardenabilityCalibration& calibration) {
    std::vector<HardenabilityTrend> trends;
    for (const TrendStep& step : TrendSteps) {
        HardenabilityTrend t;
        t.Element = step.Element;
        t.Step = step.Step;
        trends.push_back(t);
    }
    for (const Composition& c : sample) {
        const CctInput base = InputOf(c, netsDir, coefficients);
        const std::vector<double> plain = CurveHv(base, 0, calibration);
        for (std::size_t s = 0; s < TrendSteps.size(); ++s) {
            Composition richer = c;
            std::vector<double> hv;
            if (TrendSteps[s].Index == SIZE_MAX) {
                hv = CurveHv(base, TrendSteps[s].Step, calibration);
            } else {
                richer[TrendSteps[s].Index] += TrendSteps[s].Step;
                hv = CurveHv(InputOf(richer, netsDir, coefficients), 0, calibration);
            }
            HardenabilityTrend& t = trends[s];
            for (std::size_t i = 0; i < hv.size(); ++i) {
                ++t.Checks;
                const double fall = plain[i] - hv[i];
                if (fall > TrendToleranceHv) {
                    ++t.Lowered;
                    if (fall > t.WorstHv) {
                        t.WorstHv = fall;
                        t.WorstDistanceMm = IsoEndQuenchDistances[i];
                        t.WorstSteel = CompositionText(c);
                    }
                }
            }
        }
    }
    return trends;
}

} // namespace

HardenabilityFitResult FitHardenability(const std::vector<JominyBandGrade>& grades,
                                        const std::vector<GradeCandidates>& computed,
                                        const std::vector<double>& jets, const std::vector<double>& scales) {
    HardenabilityFitResult result;
    result.Jets = jets;
    result.Scales = scales;
    result.OffsetLimit = OffsetLimit;
    const auto shippedJet = std::find(jets.begin(), jets.end(), EndQuenchBar{}.Jet.Htc);
    const auto shippedScale = std::find(scales.begin(), scales.end(), ShippedScale);
    if (shippedJet == jets.end() || shippedScale == scales.end()) {
        throw std::runtime_error("the candidates of the end-quench calibration lack the bar's own constants");
    }
    const std::size_t shipped = static_cast<std::size_t>(shippedJet - jets.begin()) * scales.size() +
                                static_cast<std::size_t>(shippedScale - scales.begin());

    std::vector<std::vector<double>> shippedValues(grades.size());
    std::vector<std::vector<double>> heldOut(grades.size());
    std::vector<std::vector<double>> reference(grades.size());
    std::vector<std::string> series;
    for (std::size_t g = 0; g < grades.size(); ++g) {
        for (std::size_t p = 0; p < grades[g].Points.size(); ++p) {
            shippedValues[g].push_back(Counted({}, computed[g].Hv[shipped][p]));
            reference[g].push_back(
                std::max(MinRockwellC, MultiplyingFactorHardness(grades[g].Middle, grades[g].Boron,
                                                                 grades[g].Points[p].DistanceMm)));
        }
        heldOut[g].resize(grades[g].Points.size());
        if (std::find(series.begin(), series.end(), grades[g].Series) == series.end()) {
            series.push_back(grades[g].Series);
        }
    }
    std::sort(series.begin(), series.end());
    for (const std::string& s : series) {
        const Choice fold =
            FitOn(grades, computed, jets, scales, [&](std::size_t g) { return grades[g].Series != s; });
        result.FoldCalibrations.emplace_back(s, fold.Calibration);
        for (std::size_t g = 0; g < grades.size(); ++g) {
            if (grades[g].Series != s) {
                continue;
            }
            for (std::size_t p = 0; p < grades[g].Points.size(); ++p) {
                heldOut[g][p] = Counted(fold.Calibration, computed[g].Hv[fold.Candidate][p]);
            }
        }
    }
    result.Calibration = FitOn(grades, computed, jets, scales, [](std::size_t) { return true; }).Calibration;
    result.Shipped = Figures(grades, shippedValues);
    result.HeldOut = Figures(grades, heldOut);
    result.Reference = Figures(grades, reference);
    return result;
}

std::string HardenabilitySection(const HardenabilityFitResult& r) {
    std::string text = std::string(Heading) + "\n\n";
    text +=
        "Generated by kelvora-netgen (`tools/netgen/hardenability`, `--hardenability-only`); do not edit by "
        "hand.\n\n";
    text +=
        Fmt("%d SAE H-steels of %d series (hardenability bands of a steel maker's handbook, composition "
            "ranges of the SAE standards; %d band points with at least one limit, %d rows without a limit "
            "left out), each computed at the middle of its ranges (boron grades with %.3f %% free boron, "
            "grain size from the default austenitizing) and compared with the band's middle (MAE, bias: "
            "computed − middle, on the points with both limits) and its limits (share inside; a computed "
            "hardness below 20 HRC counts as 20).\n\n",
            r.Summary.Grades, r.Summary.Series, r.Summary.Points, r.Summary.Skipped, FreeBoron);
    text +=
        "Three ways side by side:\n\n"
        "- **as shipped**: the heat flow with the bar's own constants (the jet and the side's emissivity "
        "fitted to the printed cooling-rate scale) and the standard HV→HRC table: nothing fitted to the "
        "bands, every figure out of sample;\n"
        "- **held out**: what is specific to the bar fitted by grouped cross-validation, one steel series "
        "in one fold: the jet's coefficient, a time scale on the bar's paths before the cooling model reads "
        "them (a point of a bar against a dilatometer specimen on the same path) and two offsets of the "
        "HV→HRC conversion (at 20 and 60 HRC, linear between); each series is scored with the constants "
        "fitted on the others. The cooling model itself is not touched;\n"
        "- **A255**: Grossmann's multiplying-factor method as ASTM A255 gives it (ideal diameter from the "
        "carbon factor at grain size 7 times the factors of Mn, Si, Cr, Ni, Mo, V and the boron factor "
        "1 + 1.5 (0.9 − C); the quenched end's hardness from carbon; the curve by the standard's metric "
        "distance-dividing factors, linear between their distances, DI held within 10–140 mm where the "
        "factor polynomials hold). Nothing in it is fitted, so its figures are out of sample too.\n\n";
    text += Fmt(
        "Candidates: jet %s W/(m² K); time scale %s; offsets −%.0f … +%.0f HRC in steps of %.1f; the "
        "least mean |HRC − middle| of the training series chooses.\n\n",
        [&] {
            std::string s;
            for (const double j : r.Jets) {
                s += (s.empty() ? "" : ", ") + Fixed(j, 0);
            }
            return s;
        }()
            .c_str(),
        [&] {
            std::string s;
            for (const double v : r.Scales) {
                s += (s.empty() ? "" : ", ") + Fixed(v, 2);
            }
            return s;
        }()
            .c_str(),
        r.OffsetLimit, r.OffsetLimit, OffsetStep);
    text += "| | MAE HRC | bias HRC | inside band |\n|---|---:|---:|---:|\n";
    for (const auto& [name, m] :
         {std::pair{"as shipped", &r.Shipped}, std::pair{"held out (calibrated)", &r.HeldOut},
          std::pair{"A255 multiplying factors", &r.Reference}}) {
        text += std::string("| ") + name + " | " + Fixed(m->Overall.Mae, 2) + " | " +
                Signed(m->Overall.Bias, 2) + " | " + Share(m->Overall.Inside) + " |\n";
    }
    text += "\nBy series (the folds):\n\n" +
            GroupTable("series", r.Shipped.BySeries, r.HeldOut.BySeries, r.Reference.BySeries);
    text += "\nBy distance from the quenched end:\n\n" +
            GroupTable("distance", r.Shipped.ByDistance, r.HeldOut.ByDistance, r.Reference.ByDistance);
    text +=
        "\nThe constants each fold chose, and those fitted on every series (written to "
        "`data/Nets/hardenability-model.txt`, read by `HardenabilityModel`; without the file the bar's own "
        "constants hold):\n\n| fitted without | jet W/(m² K) | time scale | offset at 20 HRC | at 60 HRC |\n"
        "|---|---:|---:|---:|---:|\n";
    for (const auto& [name, c] : r.FoldCalibrations) {
        text += "| " + name + " | " + CalibrationCells(c) + " |\n";
    }
    text += "| every series | " + CalibrationCells(r.Calibration) + " |\n\n";
    text += Fmt("**Trends** with the constants fitted on every series, on %d compositions drawn around the "
                "grades' middles (the networks' realistic domain sample), the curve at the 15 ISO distances: "
                "the richer steel against the plain one (a fall of more than %.0f HV counts).\n\n",
                r.TrendSteels, TrendToleranceHv);
    text += "| more | by, mass % | points | lowered | largest fall HV | at mm | steel |\n"
            "|---|---:|---:|---:|---:|---:|---|\n";
    for (const HardenabilityTrend& t : r.Trends) {
        text += "| " + t.Element + " | " + Fixed(t.Step, 3) + " | " + std::to_string(t.Checks) + " | " +
                std::to_string(t.Lowered) + " | " + Fixed(t.WorstHv, 1) + " | " +
                (t.Lowered > 0 ? Fixed(t.WorstDistanceMm, 1) : std::string("–")) + " | " +
                (t.Lowered > 0 ? t.WorstSteel : std::string("–")) + " |\n";
    }
    return text + "\n";
}

void RunHardenabilityFit(const std::filesystem::path& dataDir, const std::filesystem::path& netsDir,
                         const std::filesystem::path& docsFile, std::ostream& log, bool small) {
    const std::vector<double> jets = small ? std::vector<double>{EndQuenchBar{}.Jet.Htc} : CandidateJets;
    const std::vector<double> scales = small ? SmallScales : CandidateScales;
    JominyBandsSummary summary;
    const std::vector<JominyBandGrade> grades = ReadJominyBands(dataDir, summary);
    const CoolingCoefficients coefficients = ReadCoolingCoefficients(netsDir);
    log << "Hardenability: " << summary.Grades << " grades of " << summary.Series << " series, "
        << summary.Points << " band points; " << jets.size() * scales.size() << " candidate bars\n";
    std::vector<GradeCandidates> computed(grades.size());
    for (std::size_t g = 0; g < grades.size(); ++g) {
        const CctInput input = InputOf(grades[g].Middle, netsDir, coefficients);
        CctOptions options;
        options.Boron = grades[g].Boron ? FreeBoron : 0;
        std::vector<double> distances;
        for (const JominyBandPoint& p : grades[g].Points) {
            distances.push_back(p.DistanceMm);
        }
        for (const double jet : jets) {
            for (const double scale : scales) {
                HardenabilityCalibration calibration;
                calibration.JetHtc = jet;
                calibration.PathTimeScale = scale;
                try {
                    const HardenabilityModel model(input, options, nullptr, {}, true, calibration);
                    std::vector<double> hv;
                    for (const HardnessPoint& point : model.EndQuench(distances)) {
                        hv.push_back(point.Hardness.HV);
                    }
                    computed[g].Hv.push_back(std::move(hv));
                } catch (const KelvoraError& e) {
                    throw std::runtime_error("end-quench curve of " + grades[g].Grade + ": " + e.what());
                }
            }
        }
        log << "  " << grades[g].Grade << " computed\n" << std::flush;
    }
    HardenabilityFitResult result = FitHardenability(grades, computed, jets, scales);
    result.Summary = summary;
    std::vector<Composition> middles;
    for (const JominyBandGrade& g : grades) {
        middles.push_back(g.Middle);
    }
    const std::vector<Composition> sample =
        SampleRealistic(middles, small ? SmallTrendSampleSize : TrendSampleSize, TrendSeed);
    result.TrendSteels = static_cast<int>(sample.size());
    result.Trends = CheckTrends(sample, netsDir, coefficients, result.Calibration);
    for (const HardenabilityTrend& t : result.Trends) {
        log << "  more " << t.Element << ": " << t.Lowered << " of " << t.Checks << " points lowered, worst "
            << Fixed(t.WorstHv, 1) << " HV\n";
    }
    for (const auto& [name, m] :
         {std::pair{"as shipped", &result.Shipped}, std::pair{"held out", &result.HeldOut},
          std::pair{"A255", &result.Reference}}) {
        log << "  " << name << ": MAE " << Fixed(m->Overall.Mae, 2) << " HRC, bias "
            << Signed(m->Overall.Bias, 2) << ", inside " << Share(m->Overall.Inside) << "\n";
    }
    log << "  fitted on every series: jet " << Fixed(result.Calibration.JetHtc.value_or(0), 0)
        << ", time scale " << Fixed(result.Calibration.PathTimeScale, 2) << ", offsets "
        << Signed(result.Calibration.HrcOffsetLow, 1) << " / " << Signed(result.Calibration.HrcOffsetHigh, 1)
        << " HRC\n";
    WriteFileAtomically(netsDir / HardenabilityModelFileName,
                        HardenabilityCalibrationText(result.Calibration));
    if (!docsFile.empty()) {
        ReplaceSection(docsFile, Heading, HardenabilitySection(result));
    }
}

} // namespace kelvora::netgen
