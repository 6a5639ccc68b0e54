// The hardness chart: which unit its axis takes, which points a band marks, and what it draws where.
#include "diagram/hardness_chart.h"

#include "diagram/recording_canvas.h"
#include "model/hardness_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kelvora {
namespace {

HardnessPoint PointAt(double position, double hrc) {
    HardnessPoint p;
    p.Position = position;
    p.Hardness.HV = RockwellCToVickers(hrc);
    p.Hardness.HRC = hrc;
    return p;
}

std::vector<RecordedLine> LinesOf(const RecordingCanvas& canvas, ColorValue color) {
    std::vector<RecordedLine> lines;
    std::copy_if(canvas.Lines().begin(), canvas.Lines().end(), std::back_inserter(lines),
                 [&](const RecordedLine& l) { return l.LinePen.Color == color; });
    return lines;
}

TEST(HardnessChart, MarksThePointsOutsideTheBandAndDrawsItsLimits) {
    const std::vector<HardnessPoint> points = {PointAt(30, 30), PointAt(1.5, 55), PointAt(10, 45)};
    const std::vector<HardnessBandPoint> band = {{1.5, 50, 60}, {10, 48, 58}, {30, std::nullopt, 35}};
    const HardnessChart chart = MakeHardnessChart(points, {}, band, "мм", {"Сталь"});
    EXPECT_TRUE(chart.Rockwell);
    EXPECT_EQ(chart.Positions, (std::vector<double>{1.5, 10, 30})); // sorted by position
    EXPECT_EQ(chart.PositionMax, 30);
    ASSERT_EQ(chart.Outside, (std::vector<std::size_t>{1})); // 45 HRC under the minimum 48 at 10 mm

    RecordingCanvas canvas(900, 600);
    DrawHardnessChart(canvas, chart);
    const Rect plot = HardnessPlotArea(chart, canvas);
    // the curve through its three points, left to right (after the legend's sample); 10 mm a third of the
    // way
    const std::vector<RecordedLine> curve = LinesOf(canvas, ChartCurveColor);
    ASSERT_EQ(curve.size(), 3u);
    const RecordedLine& first = curve[1];
    EXPECT_EQ(first.To.X, plot.Left + static_cast<int>(std::lround(10.0 / 30 * (plot.Width() - 1))));
    // two crosses' strokes, centred on the point outside
    const std::vector<RecordedLine> crosses = LinesOf(canvas, ChartOutsideColor);
    const std::vector<RecordedLine> strokes(crosses.end() - 2, crosses.end());
    for (const RecordedLine& l : strokes) {
        EXPECT_EQ((l.From.X + l.To.X) / 2, first.To.X);
        EXPECT_EQ((l.From.Y + l.To.Y) / 2, first.To.Y);
    }
    // the limits: the legend's sample, the minimum's line through its two distances, the maximum's
    // through three
    EXPECT_EQ(LinesOf(canvas, ChartLimitColor).size(), 1u + 1u + 2u);
}

TEST(HardnessChart, AValueBelowTheRockwellScaleTurnsTheAxisToVickers) {
    std::vector<HardnessPoint> points = {PointAt(1.5, 50), PointAt(20, 25)};
    points[1].Hardness.HV = 200;
    points[1].Hardness.HRC.reset();
    TemperedHardness tempered;
    tempered.HV = 300;
    const HardnessChart chart =
        MakeHardnessChart(points, {tempered, tempered}, {{1.5, 45, 55}}, "мм", {}, "после отпуска");
    EXPECT_FALSE(chart.Rockwell);
    EXPECT_EQ(chart.Values, (std::vector<double>{RockwellCToVickers(50), 200}));
    EXPECT_EQ(chart.Tempered, (std::vector<double>{300, 300}));
    ASSERT_EQ(chart.BandMinimum.size(), 1u);
    EXPECT_EQ(*chart.BandMinimum[0], RockwellCToVickers(45));
    RecordingCanvas canvas(900, 600);
    DrawHardnessChart(canvas, chart);
    const std::vector<RecordedLine> tempers = LinesOf(canvas, ChartTemperedColor);
    ASSERT_FALSE(tempers.empty());
    EXPECT_EQ(tempers.back().LinePen.Style, PenStyle::Dash);
}

} // namespace
} // namespace kelvora
