// The diagram object: defaults, scales, fonts and the time/temperature <-> pixel mapping.
#include "diagram/any_graph.h"

#include <cmath>
#include <gtest/gtest.h>

#include "diagram/graph_mapping.h"

namespace kelvora {
namespace {

TEST(AnyGraphTest, NewDiagramHasDefaultStyleAndEmptySets) {
    // The height comes first and the width second.
    const TAnyGraph graph(500, 600);
    EXPECT_EQ(graph.GraphH, 500);
    EXPECT_EQ(graph.GraphW, 600);
    EXPECT_EQ(graph.DeltaL, 40);
    EXPECT_EQ(graph.DeltaR, 40);
    EXPECT_EQ(graph.DeltaT, 40);
    EXPECT_EQ(graph.DeltaB, 40);
    EXPECT_EQ(graph.DeltaNum, 3);
    EXPECT_TRUE(graph.AddNet);
    EXPECT_EQ(graph.LineW, 1);
    EXPECT_EQ(graph.NewLineW, 2);
    EXPECT_EQ(graph.NetLineW, 1);
    EXPECT_EQ(graph.ExpShown, 0);
    EXPECT_EQ(graph.CalcShown, 0);
    // Curves are numbered from 1, so the loop runs up to and including CurveCount.
    for (int k = 1; k <= CurveCount; ++k) {
        EXPECT_EQ(graph.ExpCount[k], 0);
        EXPECT_TRUE(graph.CalcCurve[k].empty());
    }
    // The colour values as 32-bit numbers with red in the lowest byte.
    const std::array<std::array<ColorValue, 2>, 9> expected = {{{0, 0},
                                                                {255, 255},
                                                                {16711680, 16711680},
                                                                {8421504, 8421504},
                                                                {32768, 32768},
                                                                {65280, 65280},
                                                                {16711680, 255},
                                                                {16711680, 255},
                                                                {16711680, 255}}};
    // Color is also used from row 1, and expected has an extra first row so that both take the
    // same index. With red in the lowest byte, 255 is pure red and 16711680 = 255 * 65536 is pure
    // blue.
    for (int row = 1; row <= 8; ++row) {
        EXPECT_EQ(graph.Color[row], expected[row]) << "row " << row;
    }
}

// The height is the negated size in pixels, at 96 pixels per inch unless a third argument says
// otherwise: 8 * 96 / 72 = 10.67 gives -11, and 10 * 96 / 72 = 13.33 gives -13.
TEST(AnyGraphTest, DefaultFontsHavePixelHeightsOfTheScreen) {
    const TAnyGraph graph(500, 600);
    EXPECT_EQ(graph.OldFont.Name, "Arial");
    EXPECT_EQ(graph.OldFont.Size(), 8);
    EXPECT_EQ(graph.OldFont.Height(), -11);
    EXPECT_EQ(graph.OldFont.Style, FontStyle{});
    EXPECT_EQ(graph.NewFont.Size(), 10);
    EXPECT_EQ(graph.NewFont.Height(), -13);
    EXPECT_EQ(graph.NewFont.Style, (FontStyle{.Bold = true}));
    EXPECT_EQ(graph.NetFont.Height(), -13);
    EXPECT_EQ(graph.NetFont.Style, (FontStyle{.Bold = true, .Italic = true}));

    const TAnyGraph printerLike(500, 600, 120);
    EXPECT_EQ(printerLike.OldFont.Height(), -13); // 8 * 120 / 72 = 13.33
    EXPECT_EQ(printerLike.NewFont.Height(), -17); // 16.67
}

// The result is the first two arguments multiplied and divided by the third, with the sign taken
// into account before rounding: 7 / -2 = -3.5 becomes -4. A zero divisor gives 0.
TEST(DiagramFontTest, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(1, 1, 3), 0);
    EXPECT_EQ(MulDiv(2, 1, 3), 1);
    EXPECT_EQ(MulDiv(-11, 72, 96), -8); // -8.25
    EXPECT_EQ(MulDiv(7, 1, -2), -4);
    EXPECT_EQ(MulDiv(7, 1, 0), 0);
}

TEST(DiagramFontTest, SizeAndHeightFollowEachOther) {
    DiagramFont font("Arial", 8);
    font.SetHeight(-22);
    EXPECT_EQ(font.Size(), 17); // 22 * 72 / 96 = 16.5, half away from zero
    // 9 * 96 / 72 is exactly 12. The two are not always exact inverses: size 17 from above would
    // give 22.67 and so a height of -23, not the -22 it came from.
    font.SetSize(9);
    EXPECT_EQ(font.Height(), -12);
    EXPECT_EQ(font.CanvasSpec(), (FontSpec{"Arial", -12, {}}));
}

// The margins and one more pixel come off each side length: 600 - 1 - 40 - 40 = 519 and 500 - 1 -
// 40 - 40 = 419. The time scale is in decades per pixel, log10(1e6 / 0.5) = 6.30103 over the
// width; the temperature scale is 900 degrees over the height.
TEST(AnyGraphTest, ScalesOfA600By500Diagram) {
    const TAnyGraph graph(500, 600);
    EXPECT_EQ(graph.PlotWidth(), 519);
    EXPECT_EQ(graph.PlotHeight(), 419);
    EXPECT_NEAR(graph.TimeScale, 6.30103 / 519, 1e-9);
    EXPECT_NEAR(graph.TempScale, 900.0 / 419, 1e-12);
    EXPECT_NEAR(graph.TimeScale, 0.0121407, 1e-7);
    EXPECT_NEAR(graph.TempScale, 2.14797, 1e-5);
}

// Margins that add up to more than the diagram make the span negative. The scales use its size
// without the sign, so -519 pixels give the same time scale as 519.
TEST(AnyGraphTest, MirroredMarginsGiveTheScalesOfTheMirroredSpan) {
    TAnyGraph graph(500, 600);
    // PW = 600 - 1 - 580 - 538 = -519, PH = 500 - 1 - 460 - 458 = -419.
    graph.DeltaL = 538;
    graph.DeltaR = 580;
    graph.DeltaT = 458;
    graph.DeltaB = 460;
    graph.RecalcScales();
    const TAnyGraph plain(500, 600);
    EXPECT_EQ(graph.TimeScale, plain.TimeScale);
    EXPECT_EQ(graph.TempScale, plain.TempScale);
}

// A span of zero pixels cannot be divided by, so the old scale stays. Each axis is judged by
// itself: with the height at 300 the temperature scale becomes 900 / 219 while the time scale is
// still the old one.
TEST(AnyGraphTest, ZeroSpanKeepsThePreviousScales) {
    TAnyGraph graph(500, 600);
    const double time = graph.TimeScale;
    const double temp = graph.TempScale;
    graph.GraphW = 81; // PW = 0
    graph.GraphH = 81; // PH = 0
    graph.RecalcScales();
    EXPECT_EQ(graph.TimeScale, time);
    EXPECT_EQ(graph.TempScale, temp);
    graph.GraphH = 300; // only the temperature span is usable again
    graph.RecalcScales();
    EXPECT_EQ(graph.TimeScale, time);
    EXPECT_NEAR(graph.TempScale, 900.0 / 219, 1e-12);
}

TEST(AnyGraphTest, ClearingTheSetsLeavesTheStyle) {
    TAnyGraph graph(500, 600);
    graph.DeltaL = 55;
    graph.LineW = 3;
    graph.Color[2][1] = 123;
    graph.NetFont.SetHeight(-20);
    // The scales must follow the new left margin before the reference copy is taken, so that the
    // copy holds the state the clearing calls have to preserve.
    graph.RecalcScales();
    const TAnyGraph styled = graph;
    graph.CalcCurve[1] = {{700, 10, 1}};
    graph.ExpCount[2] = 3;
    graph.ClearData();
    graph.ClearCalc();
    EXPECT_EQ(graph.DeltaL, styled.DeltaL);
    EXPECT_EQ(graph.LineW, styled.LineW);
    EXPECT_EQ(graph.Color, styled.Color);
    EXPECT_EQ(graph.NetFont, styled.NetFont);
    EXPECT_EQ(graph.TimeScale, styled.TimeScale);
    EXPECT_TRUE(graph.CalcCurve[1].empty());
}

// A copy has its own curve points and fonts, so changing the report must leave the screen as it
// was.
TEST(AnyGraphTest, CopiesAreIndependent) {
    TAnyGraph screen(500, 600);
    screen.CalcCurve[2] = {{700, 10, 1}, {690, 12, -1}};
    TAnyGraph report = screen;
    report.CalcCurve[2][0].T = 1;
    report.NetFont.SetHeight(-26);
    EXPECT_EQ(screen.CalcCurve[2][0].T, 700);
    EXPECT_EQ(screen.NetFont.Height(), -13);
}

struct TimeCase {
    double Time;
    int X;
};

// x is the left margin plus log10(t / 0.5) divided by the time scale, rounded. For t = 1 that is
// 0.30103 / 0.0121407 = 24.8, so 40 + 25 = 65.
TEST(AnyGraphMappingTest, TimeToXOnA600By500Diagram) {
    const TAnyGraph graph(500, 600);
    const TimeCase cases[] = {{0.5, 40},   {1, 65},    {2, 90},    {5, 122},   {10, 147}, {100, 230},
                              {1000, 312}, {1e4, 394}, {1e5, 477}, {9e5, 555}, {1e6, 559}};
    for (const TimeCase& c : cases) {
        EXPECT_EQ(graph.TimeToX(c.Time), c.X) << "t = " << c.Time;
    }
}

struct TempCase {
    double Temp;
    int Y;
};

// y grows downwards from 900 degrees at the top margin: for 500 it is 40 + 400 / 2.14797 = 226.2,
// so 226. Temperatures off the scale are not clamped; 1000 lands above the diagram at -7.
TEST(AnyGraphMappingTest, TempToYOnA600By500Diagram) {
    const TAnyGraph graph(500, 600);
    const TempCase cases[] = {{900, 40},  {800, 87}, {727, 121}, {500, 226},
                              {100, 412}, {0, 459},  {1000, -7}, {-50, 482}};
    for (const TempCase& c : cases) {
        EXPECT_EQ(graph.TempToY(c.Temp), c.Y) << "T = " << c.Temp;
    }
}

// The inverse starts from whole pixels, so it returns the value at the pixel and not the one first
// mapped: 226 gives 900 - 186 * 2.14797 = 500.477.
TEST(AnyGraphMappingTest, InverseMappingOnA600By500Diagram) {
    const TAnyGraph graph(500, 600);
    EXPECT_DOUBLE_EQ(graph.YToTemp(40), 900);
    EXPECT_NEAR(graph.YToTemp(226), 500.477, 1e-3);
    EXPECT_NEAR(graph.YToTemp(459), 0, 1e-9);
    EXPECT_DOUBLE_EQ(graph.XToTime(40), 0.5);
    EXPECT_NEAR(graph.XToTime(65), 1.00574, 1e-5);
    EXPECT_NEAR(graph.XToTime(559), 1e6, 1e-3);
    // Round trips stay within half a pixel.
    for (double t : {0.7, 3.3, 47.0, 1234.5, 8e5}) {
        const double back = graph.XToTime(graph.TimeToX(t));
        // The error is measured in log10 because one pixel stands for a constant ratio of times,
        // not a constant difference.
        EXPECT_LE(std::fabs(std::log10(back / t)), graph.TimeScale / 2 + 1e-12) << t;
    }
    for (double T : {12.3, 455.5, 899.0}) {
        EXPECT_LE(std::fabs(graph.YToTemp(graph.TempToY(T)) - T), graph.TempScale / 2 + 1e-9) << T;
    }
}

TEST(AnyGraphMappingTest, ExactHalvesGoToTheEvenPixel) {
    EXPECT_EQ(NearestInt(2.5L), 2);
    EXPECT_EQ(NearestInt(3.5L), 4);
    EXPECT_EQ(NearestInt(-2.5L), -2);
    // A temperature scale of exactly 2 degrees per pixel: 895 °C lies 2.5 pixels below 900 °C,
    // 893 °C 3.5 pixels below.
    TAnyGraph graph(500, 600);
    // Set directly, without RecalcScales, which would replace it with 900 / 419. With a scale of 2
    // the halves are exact in binary: 2.5 goes to 2 and 3.5 to 4, giving 42 and 44.
    graph.TempScale = 2.0;
    EXPECT_EQ(graph.TempToY(895), 42);
    EXPECT_EQ(graph.TempToY(893), 44);
}

// Zero, negative and NaN times have no logarithm, yet they must give a pixel left of any realistic
// time and still inside PixelLimit, so no infinite value is turned into an int. Infinity is
// treated like the largest finite double.
TEST(AnyGraphMappingTest, TimesWithoutLogarithmMapFarLeftWithoutFailing) {
    const TAnyGraph graph(500, 600);
    for (double t : {0.0, -1.0, std::nan("")}) {
        const int x = graph.TimeToX(t);
        EXPECT_LT(x, graph.TimeToX(1e-300)) << t;
        EXPECT_GT(x, -PixelLimit) << t;
    }
    EXPECT_EQ(graph.TimeToX(INFINITY), graph.TimeToX(1.7976931348623157e308));
    // The arguments are time, then temperature. A point can be drawn when its time is above zero
    // and its temperature is a number; a temperature below zero is accepted.
    EXPECT_FALSE(TAnyGraph::IsDrawablePoint(0, 500));
    EXPECT_FALSE(TAnyGraph::IsDrawablePoint(-3, 500));
    EXPECT_FALSE(TAnyGraph::IsDrawablePoint(3, NAN));
    EXPECT_TRUE(TAnyGraph::IsDrawablePoint(1e-3, -10));
}

// The mapping refers to the diagram instead of copying its margins and scales, so one made earlier
// follows a later change. The diagram must therefore outlive it.
TEST(AnyGraphMappingTest, GraphMappingFollowsTheDiagram) {
    TAnyGraph graph(500, 600);
    const GraphMapping mapping(graph);
    const PixelMapping& model = mapping;
    EXPECT_EQ(model.TimeToX(100), 230);
    EXPECT_EQ(model.TempToY(500), 226);
    graph.DeltaL = 50;
    graph.RecalcScales();
    // 0.5 s is the left end of the time axis, so it falls on the new left margin whatever the
    // scale.
    EXPECT_EQ(model.TimeToX(0.5), 50);
    EXPECT_EQ(model.XToTime(50), 0.5);
    EXPECT_EQ(model.YToTemp(40), 900);
}

} // namespace
} // namespace kelvora
