#include "netgen/bands/cct_bands.h"
#include "netgen/common/text_format.h"
#include "netgen/report/bands_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace kelvora::netgen {
namespace {

// Held-out curves of 40 families of three diagrams with t8/5 spread over 0.3 .. 3e4 s: the hardness off
// by a normal error whose deviation grows from 10 HV at 1 s to 50 HV at 1e4 s, the first start by one of
// 30 °C everywhere (a quarter of the curves without a start).
struct HeldOut {
    std::vector<MeasuredCctDiagram> Diagrams;
    std::vector<CurveOutcome> Outcomes;

    HeldOut() {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> logT85(-0.5, 4.5);
        std::normal_distribution<double> unit(0, 1);
        Diagrams.resize(120);
        for (std::size_t d = 0; d < Diagrams.size(); ++d) {
            Diagrams[d].Group = d / 3;
            for (int c = 0; c < 8; ++c) {
                MeasuredCoolingCurve curve;
                curve.T85 = std::pow(10.0, logT85(rng));
                curve.Hardness = 300;
                curve.FirstStart = c % 4 == 3 ? NotMeasured : 600;
                Diagrams[d].Curves.push_back(curve);
            }
        }
        for (const MeasuredCctDiagram& d : Diagrams)
            for (const MeasuredCoolingCurve& curve : d.Curves) {
                CurveOutcome o;
                o.Diagram = &d;
                o.Measured = &curve;
                const double x = std::clamp(std::log10(curve.T85), 0.0, 4.0);
                o.Hardness = 300 + (10 + 10 * x) * unit(rng);
                o.FirstStart = 600 + 30 * unit(rng);
                Outcomes.push_back(o);
            }
    }
};

TEST(CctBands, SpreadsFollowTheT85AndHoldTheirShareOnHeldOutFamilies) {
    const HeldOut data;
    const CctBandFit fit = FitCctBands(data.Outcomes);
    ASSERT_EQ(fit.Hardness.size(), 5u);
    ASSERT_EQ(fit.StartTemperature.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const double sigma = 10 + 10 * static_cast<double>(i);
        EXPECT_DOUBLE_EQ(fit.Hardness[i].LogT85, static_cast<double>(i));
        // about one and two deviations (the knot's neighbours share its weight)
        EXPECT_NEAR(fit.Hardness[i].HalfWidth[0], sigma, 0.3 * sigma) << i;
        EXPECT_NEAR(fit.Hardness[i].HalfWidth[1], 1.96 * sigma, 0.3 * 1.96 * sigma) << i;
        EXPECT_NEAR(fit.StartTemperature[i].HalfWidth[0], 30, 8) << i;
        EXPECT_NEAR(fit.StartTemperature[i].HalfWidth[1], 59, 15) << i;
        EXPECT_LE(fit.Hardness[i].HalfWidth[0], fit.Hardness[i].HalfWidth[1]);
    }
    EXPECT_EQ(fit.HardnessCoverage.Count, 960);
    EXPECT_EQ(fit.StartCoverage.Count, 720);
    for (const CctCoverage* c : {&fit.HardnessCoverage, &fit.StartCoverage}) {
        EXPECT_GT(c->Inside[0], 0.62);
        EXPECT_LT(c->Inside[0], 0.74);
        EXPECT_GT(c->Inside[1], 0.92);
        EXPECT_LT(c->Inside[1], 0.98);
    }
    // The same outcomes give the same knots, to the last digit (the band file is reproducible).
    EXPECT_EQ(FitCctBands(data.Outcomes).Hardness, fit.Hardness);
    EXPECT_TRUE(FitCctBands({}).Hardness.empty());

    // The report section gives these figures as they are: the counts, the shares and the shipped
    // half-widths at the knots (at 1 s the hardness band is the first knot's).
    const std::string section = CctBandsSection(fit);
    EXPECT_EQ(section.rfind(std::string(CctBandsHeading) + "\n", 0), 0u);
    EXPECT_NE(section.find("the 960 held-out hardness values lie " +
                           gen::Fmt("%.1f %% inside the 68 %% band", 100 * fit.HardnessCoverage.Inside[0])),
              std::string::npos);
    EXPECT_NE(section.find("the 720 first starts"), std::string::npos);
    EXPECT_NE(section.find("hardness " + gen::Fmt("%.0f / %.0f, ", fit.Hardness[0].HalfWidth[0],
                                                  fit.Hardness[0].HalfWidth[1])),
              std::string::npos);
}

TEST(CctBands, WidenWithTheDistanceWhereTheErrorsDo) {
    // Held-out curves of 40 families whose errors grow as 1 + 2 d with the steel's distance d (carried in
    // its carbon content here): 20 HV and 30 °C at d = 0.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> distance(0.3, 1.5), logT85(0, 4);
    std::normal_distribution<double> unit(0, 1);
    std::vector<MeasuredCctDiagram> diagrams(120);
    std::vector<CurveOutcome> outcomes;
    for (std::size_t d = 0; d < diagrams.size(); ++d) {
        diagrams[d].Group = d / 3;
        diagrams[d].Comp[0] = distance(rng);
        for (int c = 0; c < 8; ++c)
            diagrams[d].Curves.push_back({"", std::pow(10.0, logT85(rng)), 300, 600});
    }
    for (const MeasuredCctDiagram& d : diagrams)
        for (const MeasuredCoolingCurve& curve : d.Curves) {
            CurveOutcome o;
            o.Diagram = &d;
            o.Measured = &curve;
            const double factor = 1 + 2 * d.Comp[0];
            o.Hardness = 300 + 20 * factor * unit(rng);
            o.FirstStart = 600 + 30 * factor * unit(rng);
            outcomes.push_back(o);
        }

    const CctBandFit fit = FitCctBands(outcomes, [](const Composition& c) { return c[0]; });

    EXPECT_GE(fit.Widening.Growth, 0.5);
    EXPECT_LE(fit.Widening.Growth, 2);
    EXPECT_NEAR(fit.Widening.Reference, 0.9, 0.1);
    EXPECT_NEAR(fit.Widening.Limit, 1.5, 0.05); // the farthest steel's, rounded up
    // at the reference distance, about the spread there: 20 HV × (1 + 2 × 0.9)
    EXPECT_NEAR(fit.Hardness[2].HalfWidth[0], 56, 12);
    for (const auto* thirds : {&fit.HardnessByThird, &fit.StartByThird})
        for (const CctCoverage& third : *thirds) {
            EXPECT_GT(third.Inside[0], 0.6);
            EXPECT_LT(third.Inside[0], 0.76);
            EXPECT_GT(third.Inside[1], 0.9);
        }
    EXPECT_LT(fit.HardnessByThird[0].MedianHalfWidth, fit.HardnessByThird[2].MedianHalfWidth);
    // Without distances: the bands the same everywhere, no slope tried.
    const CctBandFit flat = FitCctBands(outcomes);
    EXPECT_EQ(flat.Widening.Growth, 0);
    EXPECT_EQ(flat.GrowthLoss.size(), 1u);
}

TEST(CctBands, WrittenIntoTheBandFileBesideItsIsothermalPartAndKeptByIt) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("cct_bands_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / ErrorBandsFileName;
    std::ostringstream log;
    const HeldOut data;

    // No band file yet: said so, nothing written.
    std::filesystem::remove(file);
    WriteCctBands(file, data.Outcomes, log);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(log.str().find("not written"), std::string::npos);

    ErrorBands isothermal;
    isothermal.Scale = {0.6, 1.8, 1.9, 3.5, 4.5, 1, 1, 0.3, 0.1};
    isothermal.Centres = {{0.4, 0.7, 0.3, 1.0, 0, 0, 0, 0, 0}};
    isothermal.DistanceSlope = 0.5;
    isothermal.FarDistance = 0.6;
    for (int k = 1; k <= CurveCount; ++k)
        isothermal.Curves[static_cast<std::size_t>(k)] = {{1.0, {0.8, 1.6}}, {0.0, {0.3, 0.6}}};
    for (int j = 1; j <= TempCount; ++j)
        isothermal.Temperatures[static_cast<std::size_t>(j)] = {{6, 12}, {1, 2}};
    std::ofstream(file, std::ios::binary) << ErrorBandsText(isothermal);
    WriteCctBands(file, data.Outcomes, log);
    const auto read = ReadErrorBands(file);
    ASSERT_TRUE(read.Bands) << read.Problem;
    const CctBandFit fit =
        FitCctBands(data.Outcomes, [&isothermal](const Composition& c) { return isothermal.Distance(c); });
    ErrorBands expected = isothermal;
    expected.CctHardness = fit.Hardness;
    expected.CctStartTemperature = fit.StartTemperature;
    expected.CctDistance = fit.Widening;
    EXPECT_EQ(*read.Bands, expected);

    // A new isothermal part keeps the continuous-cooling bands of the file it replaces.
    ErrorBands fresh = isothermal;
    fresh.DistanceSlope = 2;
    KeepCctBands(file, fresh);
    EXPECT_EQ(fresh.CctHardness, fit.Hardness);
    EXPECT_EQ(fresh.CctStartTemperature, fit.StartTemperature);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kelvora::netgen
