// The tempering chart: its curves follow the model, its drawing and its table.
#include "diagram/recording_canvas.h"
#include "diagram/temper_chart.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvora {
namespace {

// Compares the tempering chart with the model it is computed from. MakeChart computes the chart
// for one fixed steel, and the tests check its points against direct calls to Temper, then what is
// drawn on a recording canvas and the rows of the exported table. The direct calls must take the
// same coefficients, steel, A1 and quenched state as MakeChart, or the exact comparison of
// hardness fails.
const Composition Steel = {0.42, 0.78, 0.24, 0.8, 1.79, 0.33, 0, 0, 0};
constexpr double A1 = 715; // °C

TemperChart MakeChart() {
    return ComputeTemperChart(TemperingCoefficients{}, Steel, A1, QuenchedMartensite(Steel), "42CrNiMo");
}

TEST(TemperChart, CurvesAreTheModelsAtEachTemperatureBelowA1) {
    const TemperChart chart = MakeChart();
    // The range stops one degree short of A1: 715 - 1 = 714.
    EXPECT_EQ(chart.HighTemperature, A1 - 1);
    for (std::size_t i = 0; i < TemperChartTimes.size(); ++i) {
        const auto& curve = chart.Curves[i];
        ASSERT_FALSE(curve.empty());
        EXPECT_EQ(curve.front().Temperature, TemperChartLowTemperature);
        EXPECT_LT(curve.back().Temperature, A1);
        // The first, middle and last points stand for the curve; curve i belongs to time i of
        // TemperChartTimes.
        for (const TemperChartPoint& p : {curve.front(), curve[curve.size() / 2], curve.back()}) {
            const TemperingOutcome o = Temper(TemperingCoefficients{}, Steel, A1, QuenchedMartensite(Steel),
                                              p.Temperature, TemperChartTimes[i]);
            ASSERT_TRUE(o.Result);
            EXPECT_EQ(p.HV, o.Result->HV);
            EXPECT_LE(p.Low68, p.HV);
            EXPECT_GE(p.High68, p.HV);
            // The chart's hardness limits have to enclose the band around the curve as well as the
            // curve itself.
            EXPECT_GE(p.Low68, chart.BottomHV);
            EXPECT_LE(p.High68, chart.TopHV);
        }
    }
}

TEST(TemperChart, DrawsBothCurvesTheHeadingAndTheAxes) {
    const TemperChart chart = MakeChart();
    RecordingCanvas canvas(TemperChartWidth, TemperChartHeight);
    DrawTemperChart(canvas, chart);
    for (const ColorValue color : {ColorBlue, ColorRed}) {
        const auto solid =
            std::count_if(canvas.Lines().begin(), canvas.Lines().end(), [&](const RecordedLine& l) {
                return l.LinePen == Pen{color, 2, PenStyle::Solid};
            });
        // n points are joined by n - 1 segments, so the count reaches n only with one more solid
        // line in the same pen. Both colours are held to the first curve's size.
        EXPECT_EQ(static_cast<std::size_t>(solid), chart.Curves.front().size()) << color;
    }
    const auto has = [&](const std::string& text) {
        return std::any_of(canvas.Texts().begin(), canvas.Texts().end(),
                           [&](const RecordedText& t) { return t.Text == text; });
    };
    EXPECT_TRUE(has("42CrNiMo"));
    EXPECT_TRUE(has("Температура отпуска, °C"));
    EXPECT_TRUE(has("600"));
    // every line inside the canvas
    for (const RecordedLine& l : canvas.Lines()) {
        for (const Point& p : {l.From, l.To}) {
            EXPECT_TRUE(p.X >= 0 && p.X <= TemperChartWidth && p.Y >= 0 && p.Y <= TemperChartHeight);
        }
    }
}

TEST(TemperChart, TableHasARowPerTemperatureWithTheSeparatorAsked) {
    const TemperChart chart = MakeChart();
    for (const char separator : {'.', ','}) {
        const std::string text = TemperChartCsv(chart, separator);
        // Searching backwards from position 0 can match only at the very start. The literal is
        // split because the digits 42 would otherwise be read as part of the hexadecimal escape
        // before them.
        EXPECT_EQ(text.rfind("\xEF\xBB\xBF"
                             "42CrNiMo\r\n\r\n",
                             0),
                  0u);
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        // Three lines besides the rows, two of them being the name and the blank line.
        EXPECT_EQ(lines, 3 + chart.Curves.front().size());
        // A decimal comma moves the field separator to a semicolon, so that a number is not split
        // in two.
        const std::string field(1, separator == ',' ? ';' : ',');
        EXPECT_NE(text.find("\r\n100" + field), std::string::npos);
        EXPECT_EQ(text.find(separator == ',' ? '.' : ';'), std::string::npos);
    }
}

} // namespace
} // namespace kelvora
