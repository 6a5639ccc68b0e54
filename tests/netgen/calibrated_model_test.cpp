#include "netgen/fit/group_folds.h"
#include "netgen/isothermal/calibrated_model.h"
#include "netgen/isothermal/curve_scores.h"
#include "netgen/isothermal/curve_validation.h"
#include "netgen/isothermal/table_file.h"
#include "netgen/measured/ttt_diagrams.h"
#include "netgen/published/reference_models.h"

#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/model_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kelvora::netgen {
namespace {

const std::filesystem::path SourceDir = KELVORA_SOURCE_DIR;

Composition Steel(double c, double mn, double si, double cr, double ni, double mo) {
    Composition x{};
    x[C] = c;
    x[Mn] = mn;
    x[Si] = si;
    x[Cr] = cr;
    x[Ni] = ni;
    x[Mo] = mo;
    return x;
}

TEST(CalibratedCurve, PriorIsLisLawAtGrainSizeSeven) {
    const Composition c = Steel(0.4, 0.7, 0.3, 1.0, 0.5, 0.2);
    const struct {
        int K;
        Phase Kind;
        double X;
        double Top;
    } cases[] = {{1, Phase::Ferrite, 0.01, 800},
                 {2, Phase::Pearlite, 0.01, 730},
                 {3, Phase::Pearlite, 0.99, 730},
                 {4, Phase::Bainite, 0.01, 560},
                 {5, Phase::Bainite, 0.99, 560}};
    for (const auto& t : cases) {
        const auto p = CalibratedCurve::Prior(t.K).Params(c, t.Top);
        const double nose = NoseTemperature(t.Top, LiExponent(t.Kind), LiQOverR);
        EXPECT_DOUBLE_EQ(p[0], t.Top) << t.K;
        EXPECT_NEAR(p[1], nose, 1e-9) << t.K;
        EXPECT_NEAR(p[2], std::log10(LiTime(t.Kind, c, t.Top, nose, t.X, 7.0)), 1e-9) << t.K;
    }
}

TEST(CalibratedCurve, FinishTopIsHeldBelowTheStartTop) {
    const Composition c = Steel(0.4, 0.7, 0.3, 1.0, 0.5, 0.2);
    const auto held = CalibratedCurve::Prior(3).Params(c, 730, 700);
    EXPECT_DOUBLE_EQ(held[0], 700);
    EXPECT_LT(held[1], held[0]);
    EXPECT_NEAR(held[1], NoseTemperature(700, 3, LiQOverR), 1e-9);
}

TEST(DrawnCurves, ApplyAcceptanceLoweringAndCaps) {
    CurveSetParams s;
    s.A1 = 727;
    s.A3 = 800;
    s.Ms = 350;
    s.P[1] = {830, 640, 5};
    s.P[2] = {725, 580, 10};
    s.P[3] = {730, 580, 100}; // above Ps: lowered to 724
    s.P[4] = {600, 480, 2e6}; // not built: nose time beyond 999000 s
    s.P[5] = {590, 480, 50};  // Bs not built: its stored Tmax is 0, so Bf's top becomes -1
    const auto d = DrawCurves(s);
    ASSERT_TRUE(d[1].Built);
    EXPECT_EQ(d[1].Top, 800);
    EXPECT_NEAR(d[1].Law.CurveTime(640), 5, 1e-9);
    EXPECT_EQ(d[2].Top, 725);
    ASSERT_TRUE(d[3].Built);
    EXPECT_NEAR(d[3].Law.uMax, InvTemp(724), 1e-12);
    EXPECT_FALSE(d[4].Built);
    EXPECT_FALSE(d[5].Built);

    MeasuredDiagram m;
    m.Points[1] = {{820, 4.0}, {640, std::log10(50.0)}, {500, 2.0}, {300, 3.0}};
    m.Points[4] = {{450, 1.0}};
    CurveScores scores{};
    AddScores(m, d, s.Ms, scores);
    EXPECT_EQ(scores[1].Points, 4);
    EXPECT_EQ(scores[1].Covered, 2); // 820 °C is above A3, 300 °C below Ms
    EXPECT_NEAR(scores[1].AbsError[0], 1.0, 1e-9);
    EXPECT_EQ(scores[4].Points, 1);
    EXPECT_EQ(scores[4].Covered, 0);
}

TEST(NeighbourSpread, ComparesEachDiagramWithTheNearestSteelOfAnotherGrade) {
    // Ps of a: log10 t = 1 + (T − 600) / 100 from 500 to 700 °C. b is a near steel of another grade, one
    // decade slower, measured at other temperatures (interpolated) from 550 to 750 °C; c shares a's grade
    // and is not compared with it; d is far away in composition.
    const auto diagram = [](std::size_t group, Composition comp, double from, double to, double shift) {
        MeasuredDiagram m;
        m.Group = group;
        m.Comp = comp;
        for (double T = to; T >= from; T -= 25)
            m.Points[2].push_back({T, 1 + (T - 600) / 100 + shift});
        return m;
    };
    const Composition base = Steel(0.4, 0.7, 0.3, 1.0, 0.5, 0.2);
    Composition near = base, far = base;
    near[Mn] += 0.05;
    far[Cr] += 2.0;
    const std::vector<MeasuredDiagram> diagrams = {
        diagram(0, base, 500, 700, 0), diagram(1, near, 555, 755, 1), diagram(0, base, 500, 700, -3),
        diagram(2, far, 500, 700, 5)};
    const NeighbourSpread n = MeasuredNeighbourSpread(diagrams, 0.1);
    EXPECT_EQ(n.Pairs[2], 3); // a, b and c; d has no neighbour
    EXPECT_EQ(n.Pairs[1], 0);
    // Six points of each inside the common range 555 .. 700 °C: a against b one decade apart; b against c
    // (as near as a) and c against b four decades.
    ASSERT_EQ(n.AbsDiff[2].size(), 18u);
    for (std::size_t i = 0; i < n.AbsDiff[2].size(); ++i)
        EXPECT_NEAR(n.AbsDiff[2][i], i < 6 ? 1.0 : 4.0, 1e-9) << i;
}

TEST(GroupFolds, EveryFoldGetsGroupsAndTheSplitIsReproducible) {
    const auto a = GroupFolds(23, 5, 7);
    EXPECT_EQ(a, GroupFolds(23, 5, 7));
    std::array<int, 5> count{};
    for (int f : a)
        ++count[static_cast<std::size_t>(f)];
    for (int n : count)
        EXPECT_GE(n, 4);
}

// A1/A3 calibration: rows whose Ac3 is Andrews' + 10 °C, one slipped by 50 °C, and a cluster 20 °C above
// that. The absolute-error fit ignores the slip, the local correction lifts A3 near the cluster only, and
// the five estimates keep their differences.
TEST(CriticalModel, RobustCorrectionAndLocalCorrectionOfA3) {
    std::vector<MeasuredCritical> rows;
    for (int i = 0; i < 30; ++i) {
        MeasuredCritical r;
        r.Comp = Steel(0.15 + 0.015 * i, 0.4 + 0.04 * (i % 7), 0.2 + 0.05 * (i % 5), 0.3 * (i % 4),
                       0.2 * (i % 3), 0.1 * (i % 2));
        r.Ac3 = AndrewsAc3(r.Comp) + 10.0 + (i == 7 ? 50.0 : 0.0);
        r.Ac1 = AndrewsAc1(r.Comp) - 5.0;
        r.Group = static_cast<std::size_t>(i);
        rows.push_back(r);
    }
    const Composition cluster = Steel(0.45, 1.6, 1.2, 2.5, 3.0, 0.6);
    for (int i = 0; i < 4; ++i) {
        MeasuredCritical r;
        r.Comp = cluster;
        r.Comp[C] += 0.005 * i;
        r.Ac3 = AndrewsAc3(r.Comp) + 30.0;
        r.Ac1 = AndrewsAc1(r.Comp) - 5.0;
        r.Group = static_cast<std::size_t>(30 + i);
        rows.push_back(r);
    }
    const std::vector<int> all(rows.size(), 1);
    const auto linear = FitCorrection("", AndrewsAc3, rows, true, all, 0.3);
    EXPECT_NEAR(linear(rows[3].Comp) - AndrewsAc3(rows[3].Comp), 10.0, 1.5);
    EXPECT_NEAR(linear(rows[7].Comp) - AndrewsAc3(rows[7].Comp), 10.0, 1.5) << "the slipped row pulls";

    const CriticalModel none = CriticalModel::Fit(rows, 0.3, 5, {}, {});
    const CriticalModel local = CriticalModel::Fit(rows, 0.3, 5, {}, {0.1, 0.03});
    EXPECT_LT(std::fabs(local.MeanA3(cluster) - AndrewsAc3(cluster) - 30.0),
              std::fabs(none.MeanA3(cluster) - AndrewsAc3(cluster) - 30.0) / 2.0);
    const Composition far = Steel(0.65, 0.3, 1.9, 0.0, 4.4, 0.0);
    EXPECT_NEAR(local.MeanA3(far), none.MeanA3(far), 0.5);
    EXPECT_DOUBLE_EQ(local.MeanA1(cluster), none.MeanA1(cluster));
    EXPECT_NE(local.A3[2](cluster), local.A3[3](cluster));
}

TEST(CalibratedModel, FitRecoversShiftedNoseTimes) {
    // Diagrams drawn from Li's law with nose times ten times longer: the fit moves towards them.
    CriticalModel critical;
    for (std::size_t r = 0; r < 5; ++r) {
        critical.A1[r].Formula = AndrewsAc1;
        critical.A3[r].Formula = AndrewsAc3;
    }
    const auto bs = [](const Composition& c) { return BsVanBohemen(c); };
    const CalibratedModel prior = PriorModel(critical, bs);
    std::vector<MeasuredDiagram> diagrams;
    for (int i = 0; i < 12; ++i) {
        MeasuredDiagram d;
        d.Comp =
            Steel(0.2 + 0.04 * i, 0.4 + 0.1 * (i % 5), 0.3, 0.3 * (i % 4), 0.2 * (i % 3), 0.05 * (i % 2));
        for (int k = 1; k <= 5; ++k) {
            const auto p = prior.Params(k, d.Comp);
            const CurveLaw law = CurveLaw::Prepare(p[0], p[1], std::pow(10.0, p[2]));
            const double top = std::min(p[0] - 5, k == 1   ? AndrewsAc3(d.Comp)
                                                  : k <= 3 ? AndrewsAc1(d.Comp)
                                                           : 520);
            for (double T = top; T > 420; T -= 20)
                d.Points[static_cast<std::size_t>(k)].emplace_back(T, std::log10(law.CurveTime(T)) + 1.0);
        }
        diagrams.push_back(d);
    }
    std::vector<const MeasuredDiagram*> all;
    for (const auto& d : diagrams)
        all.push_back(&d);
    const auto ms = [](const Composition&) { return 300.0; };
    CalibratedModel model = prior;
    CurveFitOptions o;
    o.Lambda = 1e-4;
    o.Iterations = 60;
    FitCurves(model, PrepareFit(all, critical, ms), o);
    for (int k = 1; k <= 5; ++k) {
        double before = 0, after = 0;
        for (const auto& d : diagrams) {
            before += prior.Params(k, d.Comp)[2];
            after += model.Params(k, d.Comp)[2];
        }
        EXPECT_NEAR((after - before) / 12.0, 1.0, 0.25) << "curve " << k;
    }
}

// The kernel correction moves the curves towards diagrams whose nose times are 0.5 decade longer near
// their compositions, leaves the nose times of Fs and Ps to the calibrated model and fades far away.
TEST(CalibratedModel, KernelCorrectionIsLocalAndSparesFerriteAndPearliteTimes) {
    CriticalModel critical;
    for (std::size_t r = 0; r < 5; ++r) {
        critical.A1[r].Formula = AndrewsAc1;
        critical.A3[r].Formula = AndrewsAc3;
    }
    const auto bs = [](const Composition& c) { return BsVanBohemen(c); };
    CalibratedModel model = PriorModel(critical, bs);
    std::vector<MeasuredDiagram> diagrams;
    for (int i = 0; i < 6; ++i) {
        MeasuredDiagram d;
        d.Comp = Steel(0.3 + 0.01 * i, 0.8, 0.3, 1.0, 0.2, 0.2);
        for (int k = 1; k <= 5; ++k) {
            const auto p = model.Params(k, d.Comp);
            const CurveLaw law = CurveLaw::Prepare(p[0], p[1], std::pow(10.0, p[2]));
            const double top = std::min(p[0] - 5, k == 1   ? AndrewsAc3(d.Comp)
                                                  : k <= 3 ? AndrewsAc1(d.Comp)
                                                           : 520);
            for (double T = top; T > 420; T -= 20)
                d.Points[static_cast<std::size_t>(k)].emplace_back(T, std::log10(law.CurveTime(T)) + 0.5);
        }
        diagrams.push_back(d);
    }
    std::vector<const MeasuredDiagram*> all;
    for (const auto& d : diagrams)
        all.push_back(&d);
    const auto fit = PrepareFit(all, critical, [](const Composition&) { return 300.0; });
    const CalibratedModel before = model;
    FitResiduals(model, fit, FitOffsets(model, fit, CurveFitOptions{}), KernelOptions{0.15, 0.1});
    const Composition near = Steel(0.325, 0.8, 0.3, 1.0, 0.2, 0.2);
    const Composition far = Steel(0.65, 1.8, 1.5, 3.0, 4.0, 0.9);
    for (int k = 1; k <= 5; ++k) {
        const double moved = model.Params(k, near)[2] - before.Params(k, near)[2];
        if (k <= 2)
            EXPECT_DOUBLE_EQ(moved, 0.0) << "curve " << k;
        else
            EXPECT_NEAR(moved, 0.5, 0.2) << "curve " << k;
        EXPECT_NEAR(model.Params(k, far)[2], before.Params(k, far)[2], 1e-3) << "curve " << k;
        EXPECT_NEAR(model.Params(k, far)[1], before.Params(k, far)[1], 0.1) << "curve " << k;
    }
}

// More C, Mn, Cr, Ni or Mo never makes ferrite or pearlite start sooner at the nose. Checked on the shipped
// networks, as the program computes them, over compositions spread through the domain: each element is
// raised by a step (kept inside the domain) and the nose time of Fs and Ps must not fall by more than
// 0.05 decade, the scale of the networks' own error against the model they learnt; a curve that is not
// built counts as 999000 s.
TEST(ShippedData, MoreAlloyNeverMakesFerriteOrPearliteStartSooner) {
    const auto netsDir = SourceDir / "data" / "Nets";
    const auto noseLogTimes = [&](const Composition& c) {
        SteelData data;
        data.CalcComp = c;
        CurveParamTable params{};
        SilentHost host;
        ComputeTemperatures(data, netsDir, host);
        std::array<double, 2> out{};
        for (int k = 1; k <= 2; ++k) {
            ComputeCurve(k, data, params, netsDir, host);
            const double tau = params[static_cast<std::size_t>(k)][2];
            out[static_cast<std::size_t>(k - 1)] = std::log10(tau > 0 ? tau : NoTransformationTime);
        }
        return out;
    };
    const struct {
        std::size_t Element;
        double Step;
        double High;
    } raises[] = {{C, 0.05, 0.7}, {Mn, 0.2, 2.0}, {Cr, 0.3, 3.5}, {Ni, 0.3, 4.5}, {Mo, 0.1, 1.0}};
    int checked = 0;
    for (int i = 0; i < 40; ++i) {
        // A low-discrepancy spread of low-alloy steels through the domain.
        const auto frac = [i](double a) { return std::fmod(0.5 + a * (i + 1), 1.0); };
        const Composition base =
            Steel(0.1 + 0.55 * frac(0.618), 0.3 + 1.5 * frac(0.414), 0.2 + 1.0 * frac(0.732),
                  2.5 * frac(0.302), 3.0 * frac(0.236), 0.6 * frac(0.162));
        const auto before = noseLogTimes(base);
        for (const auto& r : raises) {
            Composition more = base;
            more[r.Element] = std::min(more[r.Element] + r.Step, r.High);
            const auto after = noseLogTimes(more);
            for (std::size_t k = 0; k < 2; ++k) {
                EXPECT_GE(after[k], before[k] - 0.05)
                    << (k == 0 ? "Fs" : "Ps") << " steel " << i << " element " << r.Element;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 400);
}

} // namespace
} // namespace kelvora::netgen
