/*
 * Checks how a computed transformation curve comes about, from the outputs of small networks to
 * the results line. A network output becomes a time through TimeFromOutput; top temperature, nose
 * temperature and nose time fix a CurveLaw; BuildCurve samples that law on a 10 °C grid into
 * data.CalcCurve[K]; ComputeCurve runs the whole chain from the network files. SteelData carries
 * A1, A3 and Ms in and the curve out, CurveParamTable keeps the three parameters of a curve, and
 * FakeHost records the lines and messages.
 */
#include "model/curve_synthesis.h"
#include "model/errors.h"
#include "model_fixtures.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ConstantNet;
using test::FakeHost;
using test::TempDir;

// These texts are compared in full, so a change of wording or punctuation in the messages has to
// be made here as well.
const std::string NoPointsMessage = "Нет расчётных точек.";
const std::string CoincideMessage = "Расчётные точки совпадают -> деление на 0.";

// The time is 10^(x (KTau + 1) - 1), where x is Y itself on scale 1 and (10^Y - 1) / 9 on scale 2.
// With KTau = 5, x = 0.5 gives 10^(3 - 1) = 100 s; scale 2 needs 10^Y = 5.5 for the same x, hence
// log10(5.5) in the table. A scale number of 7 is read like scale 1.
TEST(TimeFromOutput, BothScalesRunFromATenthOfASecondToKTauDecades) {
    struct Case {
        int KTau;
        int Log;
        double Y;
        double Seconds;
    };
    const Case cases[] = {
        {5, 1, 0.5, 100},
        {5, 2, std::log10(5.5), 100},
        {5, 1, 0, 0.1},
        {5, 1, 1, 1e5},
        {5, 2, 0, 0.1},
        {5, 2, 1, 1e5},
        {3, 1, 1, 1e3},
        {5, 7, 0.5, 100},
        {7, 1, 0.9, std::pow(10.0, 6.2)},
    };
    for (const Case& c : cases) {
        // The tolerance is relative because the expected times run from 0.1 s to about 1.6e6 s; no
        // fixed one would suit both ends.
        EXPECT_NEAR(TimeFromOutput(c.KTau, c.Log, c.Y), c.Seconds, c.Seconds * 1e-12)
            << c.KTau << " " << c.Log << " " << c.Y;
    }
    EXPECT_TRUE(std::isfinite(TimeFromOutput(2147483647, 1, 0))); // KTau + 1 does not overflow
}

TEST(CurveLaw, TakesNoTransformationTimeAtTheTopAndTheNoseTimeAtTheNose) {
    // 727 + 273 = 1000, so the value 1.0 pins the scale to 1000 divided by the absolute
    // temperature.
    EXPECT_DOUBLE_EQ(InvTemp(727), 1.0);
    // Top temperature, nose temperature and nose time fix the law through two points: 999000 s at
    // 760 °C and 12.5 s at 550 °C.
    const CurveLaw law = CurveLaw::Prepare(760, 550, 12.5);
    EXPECT_NEAR(law.CurveTime(760), 999000, 1e-6);
    EXPECT_NEAR(law.CurveTime(550), 12.5, 1e-12);
    double previous = 999000;
    for (double T = 750; T > 550; T -= 10) { // faster towards the nose
        EXPECT_LT(law.CurveTime(T), previous) << T;
        previous = law.CurveTime(T);
    }
    // The first loop leaves the time of 560 °C behind. Starting again from the nose makes 540 °C
    // compare with the shortest time.
    previous = law.CurveTime(550);
    for (double T = 540; T > 0; T -= 10) { // slower again below it
        EXPECT_GT(law.CurveTime(T), previous) << T;
        EXPECT_LT(law.CurveTime(T), 999000) << T;
        previous = law.CurveTime(T);
    }
}

// Reduces a curve to its temperatures, so that a whole grid can be compared with one list; the
// times are checked apart from it.
std::vector<double> Temperatures(const Curve& curve) {
    std::vector<double> result;
    for (const CurvePoint& point : curve) {
        result.push_back(point.T);
    }
    return result;
}

// Top temperature, then the grid from `from` down to `to`, then the tail.
std::vector<double> Points(std::vector<double> head, double from, double to, std::vector<double> tail) {
    // Both ends belong to the grid: 720 down to 360 gives 37 values. Whole tens are exact in a
    // double, so the last one is not lost to rounding.
    for (double T = from; T >= to; T -= 10) {
        head.push_back(T);
    }
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The top is capped at A3 for curve 1, at A1 for curve 2 and at 520 °C for curve 4. The capped top
// comes first, then the multiples of ten below it, and Ms closes the curve unless the grid already
// ends there. A top of 783.4 with Ms 355 gives 783.4, 780, 770 down to 360, then 355.
TEST(BuildCurve, PointsRunFromTheCappedTopDownTheGridToMs) {
    struct Case {
        const char* Name;
        int K;
        double Tmax;
        double Tnose;
        int Ms;
        std::vector<double> Expected;
    };
    // A1 727, A3 800 throughout
    const Case cases[] = {
        {"Ps capped at A1, 39 points", 2, 760, 550, 355, Points({727}, 720, 360, {355})},
        {"Ms on the grid", 2, 760, 550, 350, Points({727}, 720, 350, {})},
        {"Fs capped at A3", 1, 900, 600, 355, Points({}, 800, 360, {355})},
        {"Fs below A3 off the grid", 1, 783.4, 600, 355, Points({783.4}, 780, 360, {355})},
        {"Bs capped at 520, on the grid", 4, 600, 400, 355, Points({}, 520, 360, {355})},
        {"Bf below 520", 5, 480, 400, 300, Points({}, 480, 300, {})},
        {"top 10 or more below Ms on the grid", 4, 340, 300, 355, {}},
        {"top below Ms off the grid", 4, 343, 300, 355, {343}},
        {"top on the grid less than 10 below Ms", 4, 350, 300, 355, {}},
        {"top off the grid less than 10 below Ms", 4, 352, 300, 355, {352}},
        {"top at Ms", 4, 355, 300, 355, {355}},
        {"top just above Ms", 4, 357, 300, 355, {357, 355}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SteelData data;
        data.CalcTemp = {0, 727, 800, c.Ms};
        FakeHost host;
        const double TauNose = 12.5;
        // The result is true exactly when a point was stored. With the top below Ms, a top off the
        // grid (343, 352) stays as the single point, while one on the grid (340, 350) leaves
        // nothing.
        EXPECT_EQ(BuildCurve(c.K, c.Tmax, c.Tnose, TauNose, data, host), !c.Expected.empty());
        const Curve& curve = data.CalcCurve[c.K];
        EXPECT_EQ(Temperatures(curve), c.Expected);
        EXPECT_TRUE(host.Messages.empty());
        // The law takes the uncapped top. Capping cuts the curve short without moving it: Ps with
        // a top of 760 starts at 727 °C with the law's time there, already below 999000 s.
        const CurveLaw law = CurveLaw::Prepare(c.Tmax, c.Tnose, TauNose);
        for (const CurvePoint& point : curve) {
            EXPECT_EQ(point.Tau, law.CurveTime(point.T));
            EXPECT_GE(point.Tau, TauNose);
            EXPECT_EQ(point.Solid, 1.0);
        }
    }
}

TEST(BuildCurve, NoseTimeAtTheNoseOnTheGrid) {
    SteelData data;
    data.CalcTemp = {0, 727, 800, 355};
    FakeHost host;
    ASSERT_TRUE(BuildCurve(2, 760, 550, 12.5, data, host));
    const Curve& curve = data.CalcCurve[2];
    ASSERT_EQ(curve.size(), 39u);
    // Point 0 is 727 and point i is 720 - 10 (i - 1), which is 550 at i = 18.
    EXPECT_EQ(curve[18].T, 550);
    EXPECT_NEAR(curve[18].Tau, 12.5, 1e-12);
    for (const CurvePoint& point : curve) {
        EXPECT_GE(point.Tau, curve[18].Tau);
    }
}

// A zero top or nose temperature gives one message, a nose within 0.00005 °C of the top the other.
// The remaining cases are refused silently, with false and an empty curve.
TEST(BuildCurve, UndefinedLawsLeaveTheCurveEmpty) {
    struct Case {
        const char* Name;
        double Tmax;
        double Tnose;
        double TauNose;
        int Ms;
        std::vector<std::string> Messages;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"no top temperature", 0, 550, 10, 355, {NoPointsMessage}},
        {"no nose temperature", 760, 0, 0, 355, {NoPointsMessage}},
        {"nose at the top", 760, 760.00005, 10, 355, {CoincideMessage}},
        {"no nose time", 760, 550, 0, 355, {}},
        {"negative nose time", 760, 550, -3, 355, {}},
        {"top lowered to the nose", 724, 724.5, 10, 355, {}},
        {"top lowered below zero", -1, 600, 10, 355, {}},
        {"infinite nose time", 760, 550, inf, 355, {}},
        {"not a number", std::nan(""), 550, 10, 355, {}},
        {"Ms at absolute zero", 760, 550, 10, -273, {}},
        {"Ms below absolute zero", 760, 550, 10, -400, {}},
        {"a million points", 5e7, 550, 10, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SteelData data;
        // A1 lies far above every top here so that the cap on curve 2 does not act. With 727 the
        // 5e7 case would become an ordinary short curve instead of one with about five million
        // points.
        data.CalcTemp = {0, 2000000000, 800, c.Ms};
        data.CalcCurve[2] = {CurvePoint{1, 2, 1}}; // whatever was there goes
        FakeHost host;
        EXPECT_FALSE(BuildCurve(2, c.Tmax, c.Tnose, c.TauNose, data, host));
        EXPECT_TRUE(data.CalcCurve[2].empty());
        EXPECT_EQ(host.Messages, c.Messages);
    }
}

// After the colon come a blank, the temperature right-aligned in four characters and the time with
// one decimal in nine. A longer value widens its field, so 12346 and 1584893.2 stand without a
// gap. 0.05 becomes 0.1 because its nearest double lies just above the half.
TEST(CurveResultLine, NameNoseTemperatureAndNoseTimeInFixedFields) {
    struct Case {
        int K;
        double Tnose;
        double TauNose;
        char Separator;
        std::string Line;
    };
    const Case cases[] = {
        {1, 615, 2.34, '.', "Fs:  615      2.3"},
        {1, 615, 2.34, ',', "Fs:  615      2,3"},
        {1, 0, 0, '.', "Fs:    0      0.0"},
        {3, 0, 0, ',', "Pf:    0      0,0"},
        {2, 726.5, 2.25, '.', "Ps:  726      2.2"}, // exact halves go to the even neighbour
        {2, 727.5, 2.75, '.', "Ps:  728      2.8"},
        {4, 432.49, 0.05, '.', "Bs:  432      0.1"},
        {5, 12345.6, 1584893.19, '.', "Bf: 123461584893.2"},
        {5, 398, 12345678.25, ',', "Bf:  39812345678,2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CurveResultLine(c.K, c.Tnose, c.TauNose, c.Separator), c.Line);
    }
}

// The four network files of one curve, each giving a constant.
struct CurveNets {
    // Temperature outputs are in thousands of degrees: 0.76 stands for 760 °C.
    double T03 = 0.76;
    double TN3 = 0.62;
    double TauN3 = 0.5;                             // 100 s
    std::array<double, 2> TTauN3 = {0.60, 1.0 / 3}; // 600 °C, 10 s
    std::string TauN3Options;
    std::string Missing; // suffix of a file not written
    std::string Broken;  // suffix of a file written with garbage
    bool TTauN3SingleOutput = false;

    // The stem names the curve and the suffix the quantity, as in "1-Fs_T03.nts".
    void Write(const TempDir& dir, const std::string& stem) const {
        const std::pair<std::string, std::string> files[] = {
            {"T03", ConstantNet({T03})},
            {"TN3", ConstantNet({TN3})},
            {"TauN3", ConstantNet({TauN3}, TauN3Options)},
            {"TTauN3", TTauN3SingleOutput ? ConstantNet({TTauN3[0]}) : ConstantNet({TTauN3[0], TTauN3[1]})},
        };
        for (const auto& [suffix, content] : files) {
            if (suffix != Missing) {
                dir.Write(stem + suffix + ".nts", suffix == Broken ? "1\n1\nx\n" : content);
            }
        }
    }
};

// TTauN3 gives a second estimate of the nose, averaged with the first when it has two outputs:
// (620 + 600) / 2 = 610 °C and (100 + 10) / 2 = 55 s. A missing file leaves its own value and the
// later ones at zero, so without TN3 the top of 760 is still stored.
TEST(ComputeCurve, FourNetworksGiveTopNoseAndNoseTime) {
    struct Case {
        const char* Name;
        CurveNets Nets;
        bool Built;
        std::array<double, 3> Params;
        std::string Line;
        std::vector<std::string> Messages;
    };
    CurveNets all;
    CurveNets noT03 = all, noTN3 = all, noTauN3 = all, noTTauN3 = all, brokenTN3 = all, singleTTauN3 = all;
    noT03.Missing = "T03";
    noTN3.Missing = "TN3";
    noTauN3.Missing = "TauN3";
    noTTauN3.Missing = "TTauN3";
    brokenTN3.Broken = "TN3";
    singleTTauN3.TTauN3SingleOutput = true;
    // Without TTauN3 no mean hides the effect of the option: KTau = 3 turns the output 0.5 into
    // 10^(0.5 · 4 - 1) = 10 s.
    CurveNets ownOptions = noTTauN3;
    ownOptions.TauN3Options = "KTau = 3\n";
    CurveNets tooSlow = noTTauN3;
    tooSlow.TauN3Options = "KTau = 7\n";
    // 10^(0.9 · 8 - 1) is about 1584893 s, beyond the 999000 s of the top. All three stored
    // parameters then become zero, while the results line still shows the nose that was found.
    tooSlow.TauN3 = 0.9;

    const Case cases[] = {
        {"all four, nose averaged", all, true, {760, 610, 55}, "Fs:  610     55.0", {}},
        {"T03 missing", noT03, false, {0, 0, 0}, "Fs:    0      0.0", {}},
        {"TN3 missing", noTN3, false, {760, 0, 0}, "Fs:    0      0.0", {NoPointsMessage}},
        {"TN3 malformed", brokenTN3, false, {760, 0, 0}, "Fs:    0      0.0", {NoPointsMessage}},
        {"TauN3 missing", noTauN3, false, {760, 620, 0}, "Fs:  620      0.0", {}},
        {"TTauN3 missing, not averaged", noTTauN3, true, {760, 620, 100}, "Fs:  620    100.0", {}},
        {"TTauN3 with one output", singleTTauN3, true, {760, 620, 100}, "Fs:  620    100.0", {}},
        {"time scale of the file itself", ownOptions, true, {760, 620, 10}, "Fs:  620     10.0", {}},
        {"nose time beyond 999000 s", tooSlow, false, {0, 0, 0}, "Fs:  6201584893.2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        c.Nets.Write(dir, "1-Fs_");
        SteelData data;
        data.CalcTemp = {0, 727, 800, 355};
        CurveParamTable params{};
        FakeHost host;
        ComputeCurve(1, data, params, dir.Path, host);
        EXPECT_EQ(!data.CalcCurve[1].empty(), c.Built);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(params[1][i], c.Params[i], 1e-9) << i;
        }
        // One line is written per call, also when no curve is built.
        EXPECT_EQ(host.Lines, std::vector<std::string>{c.Line});
        EXPECT_EQ(host.Messages, c.Messages);
    }
}

TEST(ComputeCurve, ResultsLineUsesTheRegionalSeparator) {
    TempDir dir;
    CurveNets().Write(dir, "4-Bs_");
    SteelData data;
    data.CalcTemp = {0, 727, 800, 355};
    CurveParamTable params{};
    FakeHost host;
    host.Separator = ',';
    ComputeCurve(4, data, params, dir.Path, host);
    EXPECT_EQ(host.Lines, std::vector<std::string>{"Bs:  610     55,0"});
    EXPECT_EQ(data.CalcCurve[4].front().T, 520);
}

// Curve 3 takes its limit from the stored top of curve 2, so the start curve has to be computed
// first. A top of 730 is lowered to 725 - 1 = 724, one of 720 stays. A start curve that was not
// built has top 0, which gives -1.
TEST(ComputeCurve, FinishCurveStartsBelowItsStartCurve) {
    struct Case {
        const char* Name;
        std::array<double, 3> StartParams; // Ps as stored
        double T03;
        double TN3;
        double Tmax; // Pf's stored top temperature
        double FirstPoint;
    };
    const Case cases[] = {
        {"Pf above Ps is lowered below it", {725, 600, 10}, 0.730, 0.6, 724, 724},
        {"Pf below Ps keeps its top", {725, 600, 10}, 0.720, 0.6, 720, 720},
        {"Pf lowered to its nose is not built", {725, 600, 10}, 0.730, 0.7245, 724, 0},
        {"Ps not built: Pf gets -1 and is not built", {0, 0, 0}, 0.730, 0.6, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        CurveNets nets;
        nets.T03 = c.T03;
        nets.TN3 = c.TN3;
        // Leaves TN3 alone to set the nose. Averaged with 600 °C, the nose of 724.5 would drop to
        // 662.25, and the curve meant to fail would be built.
        nets.Missing = "TTauN3";
        nets.Write(dir, "3-Pf_");
        SteelData data;
        data.CalcTemp = {0, 727, 800, 355};
        CurveParamTable params{};
        params[2] = c.StartParams;
        FakeHost host;
        ComputeCurve(3, data, params, dir.Path, host);
        EXPECT_NEAR(params[3][0], c.Tmax, 1e-9);
        const Curve& curve = data.CalcCurve[3];
        // A first point of 0 in the table marks a curve that must stay empty.
        if (c.FirstPoint == 0) {
            EXPECT_TRUE(curve.empty());
        } else {
            ASSERT_FALSE(curve.empty());
            EXPECT_NEAR(curve.front().T, c.FirstPoint, 1e-9);
            EXPECT_EQ(curve.back().T, 355);
        }
        EXPECT_TRUE(host.Messages.empty());
        EXPECT_EQ(host.Lines.size(), 1u);
    }
}

// A wrong index is a caller's error and throws, unlike unusable parameters, for which BuildCurve
// returns false.
TEST(ComputeCurve, CurveIndexOutsideOneToFiveIsRefused) {
    TempDir dir;
    SteelData data;
    CurveParamTable params{};
    FakeHost host;
    EXPECT_THROW(ComputeCurve(0, data, params, dir.Path, host), KelvoraError);
    EXPECT_THROW(ComputeCurve(6, data, params, dir.Path, host), KelvoraError);
    EXPECT_THROW(BuildCurve(6, 700, 600, 10, data, host), KelvoraError);
}

} // namespace
} // namespace kelvora
