/*
 * Checks the error bands around computed curves, temperatures and cooling diagrams, and the
 * comparison of a computed curve with a known one. ErrorBands is read from text; a half-width is
 * interpolated between knots and then adjusted for the distance of the composition from the
 * nearest centre. CurveIntervals and ComputeCctIntervals apply the widths to a curve or a diagram.
 * The readers report bad input through an empty Bands and a filled Problem, not by an exception.
 * The band tests start from SmallBands, whose round numbers let the expected values be worked out
 * by hand.
 */
#include "model/diagram_mismatch.h"
#include "model/error_bands.h"

#include "message_language.h"
#include "model_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kelvora {
namespace {

// A band file of two centres, the same two knots on every curve and round numbers.
ErrorBands SmallBands() {
    ErrorBands b;
    // Each difference from a centre is divided by the range of its element: with 0.6 for carbon,
    // 0.06 % counts as 0.1.
    b.Scale = {0.6, 1.8, 1.9, 3.5, 4.5, 1, 1, 0.3, 0.1};
    b.Centres = {{0.4, 0.7, 0.3, 1.0, 0, 0, 0, 0, 0}, {0.2, 0.5, 0.3, 0, 3.0, 0, 0, 0, 0}};
    // Curve and temperature widths are multiplied by 1 + 2 · distance.
    b.DistanceSlope = 2;
    b.FarDistance = 0.25;
    // A knot is a position on the curve and the half-widths there, in decades of time, for 68 %
    // and 95 %. Positions must decrease from the top (1) through the nose (0) to below it.
    for (int k = 1; k <= CurveCount; ++k)
        b.Curves[static_cast<std::size_t>(k)] = {{1.0, {0.8, 1.6}}, {0.0, {0.3, 0.6}}, {-1.0, {0.5, 1.0}}};
    // The first pair is the fixed part for 68 % and 95 %, the second the factor of a further
    // contribution. The text form orders them by level instead, as "6 1 12 2".
    for (int j = 1; j <= TempCount; ++j)
        b.Temperatures[static_cast<std::size_t>(j)] = {{6, 12}, {1, 2}};
    return b;
}

TEST(ErrorBandsFile, TextReadsBackToTheSameBands) {
    ErrorBands b = SmallBands();
    // Curves may have different numbers of knots, and a value with six decimals has to survive the
    // text.
    b.Curves[5] = {{1.0, {0.123456, 0.9}}, {0.5, {0.25, 0.5}}};
    const auto plain = ParseErrorBands(ErrorBandsText(b), "bands");
    ASSERT_TRUE(plain.Bands) << plain.Problem;
    EXPECT_EQ(*plain.Bands, b);

    // Positions here are log10 of t8/5 in seconds and must increase, the opposite order to the
    // knots of a curve.
    b.CctHardness = {{-0.5, {25, 50}}, {1.25, {18.5, 41}}, {3, {30, 70}}};
    b.CctStartTemperature = {{0.5, {15, 31}}};
    const auto withCct = ParseErrorBands(ErrorBandsText(b), "bands");
    ASSERT_TRUE(withCct.Bands) << withCct.Problem;
    EXPECT_EQ(*withCct.Bands, b);
    EXPECT_NE(ErrorBandsText(b).find("cct hardness 1.25 18.5 41\n"), std::string::npos);
    EXPECT_EQ(ErrorBandsText(b).find("cct distance-growth"), std::string::npos); // none: as earlier files
    b.CctDistance = {1.5, 0.45, 1.8};
    const auto withSlope = ParseErrorBands(ErrorBandsText(b), "bands");
    ASSERT_TRUE(withSlope.Bands) << withSlope.Problem;
    EXPECT_EQ(*withSlope.Bands, b);

    // An earlier file gave one width per quantity for every path: it reads as a single knot.
    const auto earlier = ParseErrorBands(ErrorBandsText(SmallBands()) + "cct hardness 25 50\n", "bands");
    ASSERT_TRUE(earlier.Bands) << earlier.Problem;
    ASSERT_EQ(earlier.Bands->CctHardness.size(), 1u);
    EXPECT_EQ(earlier.Bands->CctHardness[0].HalfWidth, (std::array<double, 2>{25, 50}));
    EXPECT_TRUE(earlier.Bands->CctStartTemperature.empty());
    // A single knot leaves nothing to interpolate, so its width holds at every t8/5.
    for (double t85 : {0.1, 10.0, 1e5})
        EXPECT_DOUBLE_EQ(ErrorBands::CctHalfWidth(earlier.Bands->CctHardness, t85, 1), 50.0) << t85;
}

TEST(ErrorBandsFile, MalformedCoolingBandsAreRefusedWithTheLine) {
    const test::ScopedLanguage english(Language::English); // the texts below are English
    const std::string good = ErrorBandsText(SmallBands());
    const std::size_t lines = static_cast<std::size_t>(std::count(good.begin(), good.end(), '\n'));
    struct Case {
        std::string Added; // after the good file
        std::string Expect;
        std::size_t Line; // of the added lines, from 1
    };
    // Three numbers make a knot, two a width for all paths. The two forms cannot be mixed, nor can
    // the short one be given twice. Positions must strictly increase, so 1 after 1 is refused like
    // 1 after 2.
    const Case cases[] = {
        {"cct hardness 1 20 40\ncct hardness 1 25 45\n", "does not increase", 2},
        {"cct hardness 2 20 40\ncct hardness 1 25 45\n", "does not increase", 2},
        {"cct hardness 20 40\ncct hardness 1 25 45\n", "together", 2},
        {"cct start-temperature 1 25 45\ncct start-temperature 20 40\n", "together", 2},
        {"cct hardness 1 40 20\n", "95 %", 1},
        {"cct hardness 1 -4 20\n", "negative", 1},
        {"cct hardness 1 4 20 5\n", "too many", 1},
        {"cct hardness 20\n", "too few", 1},
        {"cct hardness x 4 20\n", "not a number", 1},
        {"cct hardness 20 40\ncct hardness 20 40\n", "together", 2},
        {"cct softness 1 20 40\n", "unknown entry", 1},
        {"cct distance-growth -1 0.5 2\n", "negative", 1},
        {"cct distance-growth 11 0.5 2\n", "above 10", 1},
        {"cct distance-growth 1 0.5\n", "too few", 1},
        {"cct distance-growth 1 0.5 2\ncct distance-growth 2 0.5 2\n", "twice", 2},
    };
    for (const Case& c : cases) {
        const auto outcome = ParseErrorBands(good + c.Added, "error-bands.txt");
        EXPECT_FALSE(outcome.Bands) << c.Added;
        EXPECT_NE(outcome.Problem.find(c.Expect), std::string::npos) << c.Added << ": " << outcome.Problem;
        EXPECT_NE(outcome.Problem.find("line " + std::to_string(lines + c.Line) + ":"), std::string::npos)
            << c.Added << ": " << outcome.Problem;
    }
}

// Widths are interpolated linearly over log10(t8/5) and held constant beyond the end knots. At √10
// s the position is 0.5, which gives (10 + 20) / 2 = 15; at 10√10 s it is 1.5, and the 95 % width
// is (40 + 60) / 2 = 50. A t8/5 of 0 has no finite logarithm and takes the first knot.
TEST(ErrorBands, CoolingBandsAlongTheT85AndOnTheLines) {
    ErrorBands b = SmallBands();
    b.CctHardness = {{0, {10, 20}}, {1, {20, 40}}, {2, {40, 60}}};
    b.CctStartTemperature = {{1, {30, 60}}};
    struct Case {
        double T85;
        int Level;
        double Expect;
    };
    const Case cases[] = {
        {0.1, 0, 10}, {1, 0, 10}, {std::sqrt(10.0), 0, 15}, {10, 1, 40}, {10 * std::sqrt(10.0), 1, 50},
        {1e4, 1, 60}, {0, 0, 10}};
    for (const Case& c : cases)
        EXPECT_NEAR(ErrorBands::CctHalfWidth(b.CctHardness, c.T85, c.Level), c.Expect, 1e-9) << c.T85;
    EXPECT_EQ(ErrorBands::CctHalfWidth({}, 10, 0), 0.0);
    // A constant rate is placed by the time it needs from 800 to 500 °C, here 300 / 30 = 10 s. For
    // a Newtonian path the value already is t8/5.
    EXPECT_DOUBLE_EQ(BandT85({CoolingKind::ConstantRate, 30}), 10.0);
    EXPECT_DOUBLE_EQ(BandT85({CoolingKind::Newtonian, 42}), 42.0);

    // Two paths (3 °C/s: t8/5 100 s; t8/5 1 s); line 1 holds the start of each, line 4 only the second.
    CctDiagram d;
    d.Paths.resize(2);
    d.Paths[0].Path = {CoolingKind::ConstantRate, 3};
    d.Paths[0].Events[1] = {true, 90, 700};
    d.Paths[1].Path = {CoolingKind::Newtonian, 1};
    d.Paths[1].Events[1] = {true, 0.5, 650};
    d.Paths[1].Events[4] = {true, 1.5, 450};
    d.Lines[1] = {{0.5, 650}, {90, 700}};
    d.Lines[4] = {{1.5, 450}};
    b.CctStartTemperature = {{0, {5, 10}}, {2, {25, 50}}};
    // The line runs by time while the paths are stored the other way round, so a point cannot be
    // matched to its path by index. The point at 0.5 s belongs to the path with t8/5 of 1 s and
    // gets 5; the one at 90 s belongs to t8/5 of 100 s, position 2, and gets 25.
    EXPECT_EQ(CctLineHalfWidths(b, d, 1, 0), (std::vector<double>{5, 25}));
    EXPECT_EQ(CctLineHalfWidths(b, d, 4, 1), (std::vector<double>{10}));
    Composition c{};
    c[0] = 0.4, c[1] = 0.7, c[2] = 0.3, c[3] = 1.0;
    const CctIntervals in = ComputeCctIntervals(b, d, c);
    ASSERT_EQ(in.Paths.size(), 2u);
    EXPECT_DOUBLE_EQ(in.Paths[0].T85, 100);
    EXPECT_DOUBLE_EQ(in.Paths[0].Hardness[1], 60);
    EXPECT_DOUBLE_EQ(in.Paths[1].Hardness[0], 10);
    EXPECT_DOUBLE_EQ(in.Paths[1].Start[0], 5);
    EXPECT_DOUBLE_EQ(in.Distance, 0);
    EXPECT_FALSE(in.Far);
    // Without cooling knots there are no intervals for the paths, rather than intervals of zero
    // width.
    EXPECT_TRUE(ComputeCctIntervals(SmallBands(), d, c).Paths.empty());

    // With a growth the bands of a composition at distance d are the knots' times exp(g (d - d0)), d no
    // more than the limit: in the intervals and in what a diagram of it reads (ForCoolingAt).
    b.CctDistance = {std::log(1.4) / 0.1, 0.1, 0.5};
    Composition away = c;
    away[4] = 0.9; // Ni 0.9 %: 0.2 of its range from the nearest centre
    const CctIntervals wide = ComputeCctIntervals(b, d, away);
    ASSERT_EQ(wide.Paths.size(), 2u);
    EXPECT_NEAR(wide.Distance, 0.2, 1e-12);
    EXPECT_NEAR(wide.Paths[0].Hardness[1], 60 * 1.4, 1e-9);
    EXPECT_NEAR(wide.Paths[1].Start[0], 5 * 1.4, 1e-9);
    EXPECT_NEAR(ComputeCctIntervals(b, d, c).Paths[0].Hardness[1], 60 / 1.4, 1e-9); // at a centre
    // The second centre is now the nearest, at about 0.56. The limit of 0.5 applies, so the factor
    // is 1.4 to the power (0.5 - 0.1) / 0.1 = 4.
    away[4] = 4.5; // far beyond the limit: as wide as at the limit
    EXPECT_NEAR(ComputeCctIntervals(b, d, away).Paths[0].Hardness[1], 60 * std::pow(1.4, 4), 1e-9);
    // ForCoolingAt multiplies the factor into the knots and sets the growth to zero. Code that
    // knows no distance can then read the widths, and the factor is not applied twice.
    const ErrorBands forDiagram = b.ForCoolingAt(wide.Distance);
    EXPECT_EQ(forDiagram.CctDistance.Growth, 0);
    EXPECT_NEAR(CctLineHalfWidths(forDiagram, d, 1, 0)[1], 25 * 1.4, 1e-9);
    EXPECT_NEAR(ErrorBands::CctHalfWidth(forDiagram.CctHardness, 100, 1), 60 * 1.4, 1e-9);
}

TEST(ErrorBandsFile, MalformedFilesAreRefusedWithTheLine) {
    const test::ScopedLanguage english(Language::English); // the texts below are English
    const std::string good = ErrorBandsText(SmallBands());
    // Each case changes one piece of a good file. The piece must match the written text exactly;
    // if the layout changes, the expectation names it and replace throws on the position npos.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string s = good;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    struct Case {
        std::string Name;
        std::string Text;
        std::string Expect; // part of the problem
    };
    const Case cases[] = {
        {"empty", "", "empty"},
        {"other header", replaced("kelvora-error-bands 1", "kelvora-error-bands 2"), "line 3"},
        {"not a number", replaced("distance-slope 2", "distance-slope two"), "\"two\" is not a number"},
        {"number with trailing text", replaced("distance-slope 2", "distance-slope 2x"), "not a number"},
        {"not finite", replaced("distance-slope 2", "distance-slope inf"), "not a number"},
        {"negative width", replaced("curve Fs 1 0.8 1.6", "curve Fs 1 -0.8 1.6"), "negative"},
        {"95 % below 68 %", replaced("curve Fs 1 0.8 1.6", "curve Fs 1 0.8 0.7"), "95 %"},
        {"positions not decreasing", replaced("curve Fs 0 0.3 0.6", "curve Fs 2 0.3 0.6"), "decrease"},
        {"unknown curve", replaced("curve Fs 1 0.8 1.6", "curve Ff 1 0.8 1.6"), "unknown curve"},
        {"too many numbers", replaced("far-distance 0.25", "far-distance 0.25 1"), "too many"},
        {"too few numbers", replaced("temperature A1 6 1 12 2", "temperature A1 6 1 12"), "too few"},
        {"zero scale", replaced("scale 0.6", "scale 0"), "scale"},
        {"unknown entry", good + "colour red\n", "unknown entry"},
        {"a curve missing",
         [&] {
             std::string s = good;
             // A curve has one line per knot, so all of them have to go before it counts as
             // missing. The + 1 takes the newline too and leaves no blank line.
             for (std::size_t at; (at = s.find("curve Bf")) != std::string::npos;)
                 s.erase(at, s.find('\n', at) - at + 1);
             return s;
         }(),
         "curve Bf is missing"},
        {"a temperature missing", replaced("temperature Ms 6 1 12 2\n", ""), "temperature Ms is missing"},
        {"no centre",
         [&] {
             std::string s = good;
             for (std::size_t at; (at = s.find("centre ")) != std::string::npos;)
                 s.erase(at, s.find('\n', at) - at + 1);
             return s;
         }(),
         "missing"},
        {"binary", std::string("\0\xff\xfe kelvora", 11), "first line"},
    };
    for (const Case& c : cases) {
        const auto outcome = ParseErrorBands(c.Text, "error-bands.txt");
        EXPECT_FALSE(outcome.Bands) << c.Name;
        EXPECT_NE(outcome.Problem.find("error-bands.txt"), std::string::npos)
            << c.Name << ": " << outcome.Problem;
        EXPECT_NE(outcome.Problem.find(c.Expect), std::string::npos) << c.Name << ": " << outcome.Problem;
    }
}

// A file that cannot be read is reported through Problem like a malformed one. A comment before
// the header and a CRLF line end are accepted.
TEST(ErrorBandsFile, MissingFileIsNamed) {
    test::TempDir dir;
    const auto outcome = ReadErrorBands(dir.Path / "error-bands.txt");
    EXPECT_FALSE(outcome.Bands);
    EXPECT_NE(outcome.Problem.find("error-bands.txt"), std::string::npos);
    const auto good = ReadErrorBands(dir.Write("b.txt", "# comment\r\n" + ErrorBandsText(SmallBands())));
    EXPECT_TRUE(good.Bands) << good.Problem;
}

TEST(ErrorBands, HalfWidthAlongTheCurveAndWithDistance) {
    const ErrorBands b = SmallBands();
    struct Case {
        double T, Top, Tnose, Distance;
        int Level;
        double Expect; // decades
    };
    // Top 800, nose 600: position 1 at 800, 0.5 at 700, 0 at 600; -0.5 at 550 (100 °C per unit below).
    const Case cases[] = {
        {800, 800, 600, 0, 0, 0.8},  {700, 800, 600, 0, 0, 0.55},  {600, 800, 600, 0, 0, 0.3},
        {550, 800, 600, 0, 0, 0.4},  {500, 800, 600, 0, 0, 0.5},   {300, 800, 600, 0, 0, 0.5},
        {700, 800, 600, 0, 1, 1.1},  {700, 800, 600, 0.5, 0, 1.1}, {600, 800, 600, -1, 0, 0.3},
        {590, 580, 600, 0, 0, 0.32}, // top below the nose: every point lies below it
    };
    for (const Case& c : cases)
        EXPECT_NEAR(b.CurveHalfWidth(3, c.T, c.Top, c.Tnose, c.Distance, c.Level), c.Expect, 1e-12)
            << c.T << " " << c.Distance;
}

TEST(ErrorBands, DistanceToTheNearestCentreAndTemperatureBands) {
    const ErrorBands b = SmallBands();
    Composition c{};
    c[0] = 0.4, c[1] = 0.7, c[2] = 0.3, c[3] = 1.0;
    EXPECT_DOUBLE_EQ(b.Distance(c), 0.0);
    // 0.06 / 0.6 and 0.35 / 3.5 are both 0.1, and the distance is the root of the sum of squares.
    c[0] = 0.46, c[3] = 1.35; // 0.1 of the C range and 0.1 of the Cr range away
    EXPECT_NEAR(b.Distance(c), std::sqrt(0.02), 1e-12);
    c[4] = 3.0, c[3] = 0, c[0] = 0.2, c[1] = 0.5; // the second centre
    EXPECT_NEAR(b.Distance(c), 0.0, 1e-12);

    // The fixed part and the contribution of the second argument add as squares; the distance
    // factor applies to the result.
    EXPECT_DOUBLE_EQ(b.TemperatureHalfWidth(1, 0, 0, 0), 6.0);
    EXPECT_DOUBLE_EQ(b.TemperatureHalfWidth(1, 8, 0, 0), 10.0);         // √(6² + 8²)
    EXPECT_DOUBLE_EQ(b.TemperatureHalfWidth(2, 8, 0, 1), 20.0);         // √(12² + 16²)
    EXPECT_DOUBLE_EQ(b.TemperatureHalfWidth(3, 0, 0.25, 0), 6.0 * 1.5); // factor 1 + 2 · 0.25
}

TEST(ErrorBands, IntervalsOfACurveSurroundItsPoints) {
    const ErrorBands b = SmallBands();
    const Curve curve = {{800, 999000, 1}, {700, 50, 1}, {600, 10, 1}, {500, 40, -1}};
    // Only the nose is passed; the top is taken from the first point of the curve, 800 °C. The
    // last point gets a band although its Solid is -1.
    const auto band = CurveIntervals(b, 1, curve, 600, 0, 0);
    ASSERT_EQ(band.size(), curve.size());
    const double widths[] = {0.8, 0.55, 0.3, 0.5};
    for (std::size_t i = 0; i < curve.size(); ++i) {
        // The band is symmetric in the logarithm: at the nose the width of 0.3 puts the bounds at
        // about twice and half the time of 10 s.
        EXPECT_NEAR(std::log10(band[i].Upper / curve[i].Tau), widths[i], 1e-12) << i;
        EXPECT_NEAR(std::log10(curve[i].Tau / band[i].Lower), widths[i], 1e-12) << i;
    }
    EXPECT_TRUE(CurveIntervals(b, 1, {}, 600, 0, 0).empty());
}

TEST(KnownMismatch, MeanLogDifferenceAndNoseShift) {
    SteelData d;
    // Known Ps: three points, nose 20 s at 600 °C. Computed: twice as long at the same temperatures,
    // nose 30 s at 620 °C.
    d.ExpCount[2] = 3;
    // Known points are stored from index 1, times in row 0 and temperatures in row 1.
    const double knownTimes[] = {100, 20, 80}, knownTemps[] = {700, 600, 500};
    for (int i = 0; i < 3; ++i) {
        d.ExpCurve[2][0][static_cast<std::size_t>(i + 1)] = knownTimes[i];
        d.ExpCurve[2][1][static_cast<std::size_t>(i + 1)] = knownTemps[i];
    }
    d.CalcCurve[2] = {{720, 999000, 1}, {700, 200, 1}, {620, 30, 1}, {600, 40, 1}, {500, 160, 1}};
    // Known Fs without a computed Fs: not compared. Computed Bs without a known one: not compared.
    d.ExpCount[1] = 1;
    d.ExpCurve[1][0][1] = 5, d.ExpCurve[1][1][1] = 650;
    d.CalcCurve[4] = {{500, 999000, 1}, {400, 3, 1}};

    // The computed curve is read at each known temperature: 200 against 100 s, 40 against 20 and
    // 160 against 80, a log difference of 0.30 each. The noses are compared apart from that, each
    // at its own temperature: 30 / 20 = 1.5 and 620 - 600 = +20 °C.
    const auto m = KnownMismatch(d);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].K, 2);
    EXPECT_EQ(m[0].Points, 3);
    EXPECT_NEAR(m[0].MeanAbsLog, std::log10(2.0), 1e-12);
    EXPECT_TRUE(m[0].HasNose);
    EXPECT_DOUBLE_EQ(m[0].NoseTimeFactor, 1.5);
    EXPECT_DOUBLE_EQ(m[0].NoseShift, 20);
    EXPECT_EQ(MismatchResultLine(m[0], ','), "Ps: от известной |Δlg t| 0,30; нос: время ×1,50, T +20 °C");

    // A known point above the computed curve's top is left out of the mean.
    d.ExpCurve[2][1][1] = 760;
    const auto above = KnownMismatch(d);
    EXPECT_EQ(above[0].Points, 2);
    // With zero common points the line drops the mean and keeps the nose. The factor 25 is written
    // without decimals, 1.5 with two.
    CurveMismatch noCommon{3, 0, 0, true, 25, -12};
    EXPECT_EQ(MismatchResultLine(noCommon, '.'), "Pf: от известной нос: время ×25, T -12 °C");
}

} // namespace
} // namespace kelvora
