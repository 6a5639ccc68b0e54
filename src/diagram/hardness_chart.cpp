/*
 * Turns computed hardness points into a chart and paints it: calculated and tempered hardness over
 * position, error bands, and the limits of a hardenability band. MakeHardnessChart picks one unit
 * for the whole chart, HRC or HV, and sorts the points by position, which the drawing relies on.
 * DrawHardnessChart then paints from the back to the front, with the plot rectangle from
 * HardnessPlotArea and one ChartMapping that turns values into pixels. Heading wrapping is shared
 * by the layout and the painting, so both count the same number of lines. The helpers pass state
 * through the canvas (font, pen, brush), so the order of calls matters.
 */
#include "diagram/hardness_chart.h"

#include "model/hardness_conversion.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelvora {

namespace {

constexpr int ChartFontHeight = -13; // pixels, the text of the chart
constexpr int ChartMargin = 12;      // pixels around the plot and the text
constexpr int MarkerHalf = 3;        // pixels, half the side of a computed point's square
constexpr int CrossHalf = 6;         // pixels, half the size of the cross of a point outside the band
constexpr int LegendSample = 26;     // pixels, the length of a line sample in the legend
constexpr double HvTickStep = 100;   // HV between the hardness axis's numbers

constexpr ColorValue GridColor = MakeColor(200, 200, 200);

FontSpec ChartFont(bool bold = false) {
    FontSpec font;
    font.Height = ChartFontHeight;
    font.Style.Bold = bold;
    return font;
}

// A tick's number: whole, else with one decimal and the chart's separator.
std::string TickText(double value, char separator) {
    // The tolerance absorbs the error that repeated addition of the step leaves in a tick, so
    // 30.0000000001 still prints as 30.
    const double whole = std::nearbyint(value);
    if (std::abs(value - whole) < 1e-9) {
        return std::to_string(static_cast<long long>(whole));
    }
    // The value is printed as a whole number of tenths and the separator put before the last
    // digit: 2.5 becomes "25", then "2,5" with a comma.
    std::string text = std::to_string(static_cast<long long>(std::nearbyint(value * 10)));
    const bool negative = text[0] == '-';
    if (negative) {
        text.erase(0, 1);
    }
    // Below one there is a single digit, so a zero goes in front: 0.5 gives "5", "05", then "0,5".
    // The sign was taken off first so that it does not count as a digit.
    if (text.size() < 2) {
        text.insert(0, 2 - text.size(), '0');
    }
    text.insert(text.size() - 1, 1, separator);
    return (negative ? "-" : "") + text;
}

// A step of 1, 2 or 5 times a power of ten giving at most maxTicks intervals over span.
double NiceStep(double span, int maxTicks) {
    // The span must be above 0: a zero span gives a zero step, and the tick loops of DrawAxes
    // would not advance. For 700 HV and 8 intervals raw is 87.5 and power 10; 10, 20 and 50 are
    // too small, so the step is 100.
    const double raw = span / maxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw - 1e-12) {
            return factor * power;
        }
    }
    return 10 * power;
}

// The hardness axis's ends.
std::array<double, 2> HardnessRange(const HardnessChart& chart) {
    // The Rockwell axis is fixed; the Vickers axis below grows with the data.
    if (chart.Rockwell) {
        return {ChartLowRockwell, ChartHighRockwell};
    }
    double high = 0;
    for (const double v : chart.Values) {
        high = std::max(high, v);
    }
    for (const double v : chart.Tempered) {
        high = std::max(high, v);
    }
    for (const auto& level : chart.Bands) {
        for (const auto& edges : level) {
            high = std::max(high, edges[1]);
        }
    }
    // A limit that is not given counts as 0 and so does not raise the axis.
    for (const auto& limit : chart.BandMaximum) {
        high = std::max(high, limit.value_or(0));
    }
    // Leaves 5 % of headroom and rounds up to a whole tick step: a highest value of 620 gives 651,
    // so the axis ends at 700. It is at least one step long, so Y does not divide by zero without
    // data.
    return {0, std::max(HvTickStep, std::ceil(high * 1.05 / HvTickStep) * HvTickStep)};
}

// Converts between chart values and canvas pixels. The plot must be at least 2 pixels wide,
// because PositionAt divides by the width less one; HardnessPlotArea sees to that.
class ChartMapping {
public:
    ChartMapping(const HardnessChart& chart, const Rect& plot)
        : Plot_(plot), PositionMax_(chart.PositionMax > 0 ? chart.PositionMax : 1),
          Range_(HardnessRange(chart)) {}

    // Position 0 falls on the plot's first column and PositionMax_ on its last, Width() - 1
    // further. Positions are not clamped, unlike the values in Y.
    int X(double position) const {
        return Plot_.Left + static_cast<int>(std::lround(position / PositionMax_ * (Plot_.Width() - 1)));
    }
    // Values outside the axis are drawn on its edge. Pixel rows grow downwards, so the offset is
    // taken from the bottom row.
    int Y(double value) const {
        const double v = std::clamp(value, Range_[0], Range_[1]);
        return Plot_.Bottom - 1 -
               static_cast<int>(
                   std::lround((v - Range_[0]) / (Range_[1] - Range_[0]) * (Plot_.Height() - 1)));
    }
    // The inverse of X without the rounding; DrawBands uses it to find the position under each
    // pixel column.
    double PositionAt(int x) const {
        return static_cast<double>(x - Plot_.Left) / (Plot_.Width() - 1) * PositionMax_;
    }
    const std::array<double, 2>& Range() const { return Range_; }

private:
    Rect Plot_;
    double PositionMax_;
    std::array<double, 2> Range_;
};

void Line(Canvas& canvas, int x0, int y0, int x1, int y1) {
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y1);
}

// Sets all three pen properties on every call, so a dash or a width from an earlier line does not
// carry over to the next.
void SetPen(Canvas& canvas, ColorValue color, int width, PenStyle style = PenStyle::Solid) {
    canvas.SetPenColor(color);
    canvas.SetPenWidth(width);
    canvas.SetPenStyle(style);
}

// A line through the values that are given; a missing value breaks it.
void Polyline(Canvas& canvas, const ChartMapping& map, const std::vector<double>& positions,
              const std::vector<std::optional<double>>& values) {
    bool drawing = false;
    for (std::size_t i = 0; i < positions.size() && i < values.size(); ++i) {
        // The next given value starts afresh with MoveTo. A value with gaps on both sides
        // therefore draws nothing.
        if (!values[i]) {
            drawing = false;
            continue;
        }
        const int x = map.X(positions[i]);
        const int y = map.Y(*values[i]);
        if (drawing) {
            canvas.LineTo(x, y);
        } else {
            canvas.MoveTo(x, y);
            drawing = true;
        }
    }
}

// Wraps plain values for Polyline; none of them is missing, so the line has no gaps.
std::vector<std::optional<double>> Given(const std::vector<double>& values) {
    return {values.begin(), values.end()};
}

void DrawBands(Canvas& canvas, const HardnessChart& chart, const ChartMapping& map) {
    // the wider band first, the narrower over it; one column of pixels per rectangle, the edges
    // interpolated linearly between the computed points
    for (std::size_t level = BandLevelCount; level-- > 0;) {
        const auto& band = chart.Bands[level];
        // Bands are optional, so an empty or mismatched level is skipped. Two points are the least
        // that interpolation needs, and the check also guarantees that front() and back() below
        // exist.
        if (band.size() != chart.Positions.size() || band.size() < 2) {
            continue;
        }
        std::vector<ColorRect> columns;
        std::size_t i = 0;
        for (int x = map.X(chart.Positions.front()); x <= map.X(chart.Positions.back()); ++x) {
            const double at = map.PositionAt(x);
            // Moves on to the segment that holds this column. Columns run from left to right and
            // positions are sorted, so i need not go back; the bound i + 2 keeps point i + 1
            // valid.
            while (i + 2 < chart.Positions.size() && chart.Positions[i + 1] < at) {
                ++i;
            }
            const double span = chart.Positions[i + 1] - chart.Positions[i];
            // Two points at the same position have no span; the share is then 0 instead of a
            // division by zero. The clamp holds columns whose rounded pixel lies slightly outside
            // the segment to its ends.
            const double share = span > 0 ? std::clamp((at - chart.Positions[i]) / span, 0.0, 1.0) : 0.0;
            const double low = band[i][0] + (band[i + 1][0] - band[i][0]) * share;
            const double high = band[i][1] + (band[i + 1][1] - band[i][1]) * share;
            const int top = map.Y(high);
            // The rectangle's bottom is exclusive; the extra pixel includes the lower edge's row
            // and keeps a band of no height one pixel thick.
            const int bottom = map.Y(low) + 1;
            if (bottom > top) {
                columns.push_back({{x, top, x + 1, bottom}, ChartBandColors[level]});
            }
        }
        canvas.FillColorRects(columns);
    }
}

void DrawAxes(Canvas& canvas, const HardnessChart& chart, const ChartMapping& map, const Rect& plot) {
    // Measured with the font already on the canvas, so the caller must have set the chart's plain
    // font before this.
    const int lineHeight = canvas.TextHeight("0");
    // the hardness axis: grid lines and numbers
    const auto& range = map.Range();
    const double step = chart.Rockwell ? 10 : NiceStep(range[1] - range[0], 8);
    canvas.SetBrushColor(ColorWhite);
    canvas.SetFont(ChartFont());
    // The small allowance keeps the last tick when the summed steps end slightly above the range.
    for (double v = range[0]; v <= range[1] + 1e-9; v += step) {
        const int y = map.Y(v);
        SetPen(canvas, GridColor, 1, PenStyle::Dot);
        Line(canvas, plot.Left, y, plot.Right, y);
        SetPen(canvas, ColorBlack, 1);
        Line(canvas, plot.Left - 5, y, plot.Left, y);
        const std::string text = TickText(v, chart.DecimalSeparator);
        canvas.TextOut(plot.Left - 8 - canvas.TextWidth(text), y - lineHeight / 2, text);
    }
    // the position axis
    const double xStep = NiceStep(chart.PositionMax, 10);
    for (double x = 0; x <= chart.PositionMax + 1e-9; x += xStep) {
        const int px = map.X(x);
        SetPen(canvas, GridColor, 1, PenStyle::Dot);
        Line(canvas, px, plot.Top, px, plot.Bottom);
        SetPen(canvas, ColorBlack, 1);
        Line(canvas, px, plot.Bottom, px, plot.Bottom + 5);
        const std::string text = TickText(x, chart.DecimalSeparator);
        canvas.TextOut(px - canvas.TextWidth(text) / 2, plot.Bottom + 7, text);
    }
    // The frame comes after the grid, so its black lines cover the dotted ones at the edges.
    SetPen(canvas, ColorBlack, 1);
    canvas.MoveTo(plot.Left, plot.Top);
    canvas.LineTo(plot.Right, plot.Top);
    canvas.LineTo(plot.Right, plot.Bottom);
    canvas.LineTo(plot.Left, plot.Bottom);
    canvas.LineTo(plot.Left, plot.Top);
    const std::string unit = chart.Rockwell ? "HRC" : "HV";
    // The unit stands above the top left corner, in the strip that HardnessPlotArea keeps free
    // below the legend.
    canvas.TextOut(plot.Left - canvas.TextWidth(unit) / 2, plot.Top - lineHeight - 4, unit);
    canvas.TextOut((plot.Left + plot.Right - canvas.TextWidth(chart.PositionLabel)) / 2,
                   plot.Bottom + 9 + lineHeight, chart.PositionLabel);
}

// The legend, one row at y: what each line and fill means.
void DrawLegend(Canvas& canvas, const HardnessChart& chart, int x, int y) {
    // x is the running cursor of the row: both lambdas below capture it by reference and move it
    // past what they drew. Entries appear under the same conditions as the parts of the chart they
    // explain.
    const int lineHeight = canvas.TextHeight("0");
    const int middle = y + lineHeight / 2;
    const auto text = [&](const std::string& words) {
        // The band samples below leave their tint in the brush, so it is set back to white before
        // each text.
        canvas.SetBrushColor(ColorWhite);
        canvas.TextOut(x, y, words);
        x += canvas.TextWidth(words) + 18;
    };
    const auto sample = [&](ColorValue color, int width, PenStyle style) {
        SetPen(canvas, color, width, style);
        Line(canvas, x, middle, x + LegendSample, middle);
        x += LegendSample + 6;
    };
    sample(ChartCurveColor, 2, PenStyle::Solid);
    text("расчёт");
    if (!chart.Bands[0].empty()) {
        // The two tints share one sample length, 13 pixels each, with the narrower band's colour
        // first to match the order in the caption.
        for (std::size_t level = 0; level < BandLevelCount; ++level) {
            canvas.SetBrushColor(ChartBandColors[level]);
            canvas.FillRect({x, y + 2, x + LegendSample / 2, y + lineHeight - 2});
            x += LegendSample / 2;
        }
        x += 6;
        text("68 % / 95 %");
    }
    if (!chart.Tempered.empty()) {
        sample(ChartTemperedColor, 2, PenStyle::Dash);
        text(chart.TemperedLabel.empty() ? std::string("после отпуска") : chart.TemperedLabel);
    }
    if (!chart.BandPositions.empty()) {
        sample(ChartLimitColor, 2, PenStyle::Solid);
        text("полоса прокаливаемости");
        SetPen(canvas, ChartOutsideColor, 2);
        // The sample cross is 8 pixels across, smaller than the 12 of the crosses in the plot, to
        // fit the text row.
        Line(canvas, x, middle - CrossHalf + 2, x + 2 * CrossHalf - 4, middle + CrossHalf - 2);
        Line(canvas, x, middle + CrossHalf - 2, x + 2 * CrossHalf - 4, middle - CrossHalf + 2);
        x += 2 * CrossHalf + 2;
        text("вне полосы");
    }
}

// The heading's lines broken at blanks to fit the canvas's width, each with whether it is bold (the
// first line's parts). The canvas's font ends as the chart's plain font.
std::vector<std::pair<std::string, bool>> WrappedHeading(Canvas& canvas, const HardnessChart& chart) {
    const int width = canvas.Width() - 2 * ChartMargin;
    std::vector<std::pair<std::string, bool>> lines;
    for (std::size_t i = 0; i < chart.Heading.size(); ++i) {
        const bool bold = i == 0;
        // The font has to be set before measuring, since bold text is wider.
        canvas.SetFont(ChartFont(bold));
        std::string line;
        std::size_t begin = 0;
        const std::string& text = chart.Heading[i];
        // With <= an empty heading line still passes through once and is kept as a blank row.
        while (begin <= text.size()) {
            std::size_t end = text.find(' ', begin);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string word = text.substr(begin, end - begin);
            const std::string longer = line.empty() ? word : line + " " + word;
            // A line is closed only when it already holds something, so a single word wider than
            // the canvas gets a line of its own and is not broken.
            if (!line.empty() && canvas.TextWidth(longer) > width) {
                lines.emplace_back(line, bold);
                line = word;
            } else {
                line = longer;
            }
            begin = end + 1;
        }
        lines.emplace_back(line, bold);
    }
    canvas.SetFont(ChartFont());
    return lines;
}

} // namespace

HardnessChart MakeHardnessChart(const std::vector<HardnessPoint>& points,
                                const std::vector<TemperedHardness>& tempered,
                                const std::vector<HardnessBandPoint>& band, std::string positionLabel,
                                std::vector<std::string> heading, std::string temperedLabel, char separator) {
    HardnessChart chart;
    chart.Heading = std::move(heading);
    chart.PositionLabel = std::move(positionLabel);
    chart.TemperedLabel = std::move(temperedLabel);
    chart.DecimalSeparator = separator;
    // Tempered values pair with the points by index, so a list of another length is left out
    // altogether.
    const bool withTempered = tempered.size() == points.size() && !points.empty();
    // One axis serves everything, so a single point or used tempered value without HRC switches
    // the whole chart to HV. Without points the test holds and the chart is in HRC.
    chart.Rockwell =
        std::all_of(points.begin(), points.end(),
                    [](const HardnessPoint& p) { return p.Hardness.HRC.has_value(); }) &&
        (!withTempered || std::all_of(tempered.begin(), tempered.end(),
                                      [](const TemperedHardness& t) { return t.HRC.has_value(); }));
    // Indices are sorted rather than the points, because the tempered values and the outside list
    // refer to the original order. The stable sort keeps points at equal positions in the order
    // given.
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return points[a].Position < points[b].Position; });
    // The first point decides for all: an upper edge above 0 at the widest level means that bands
    // were calculated.
    const bool withBands = !points.empty() && points.front().Hardness.HVBand[BandLevelCount - 1][1] > 0;
    const std::vector<std::size_t> outside = PointsOutsideBand(points, band);
    for (const std::size_t i : order) {
        const HardnessValue& h = points[i].Hardness;
        chart.Positions.push_back(points[i].Position);
        chart.Values.push_back(chart.Rockwell ? *h.HRC : h.HV);
        if (withBands) {
            for (std::size_t l = 0; l < BandLevelCount; ++l) {
                // A band edge without an HRC value is put at the lower end of the Rockwell axis.
                chart.Bands[l].push_back(
                    chart.Rockwell ? std::array<double, 2>{h.HRCBand[l][0].value_or(ChartLowRockwell),
                                                           h.HRCBand[l][1].value_or(ChartLowRockwell)}
                                   : h.HVBand[l]);
            }
        }
        if (withTempered) {
            chart.Tempered.push_back(chart.Rockwell ? *tempered[i].HRC : tempered[i].HV);
        }
        if (std::find(outside.begin(), outside.end(), i) != outside.end()) {
            // Stores the index in the sorted chart, that of the position just added, not i, which
            // counts in the caller's order.
            chart.Outside.push_back(chart.Positions.size() - 1);
        }
    }
    // Limits come in HRC and are converted when the chart is in HV, after raising those below
    // MinRockwellC to it. A missing limit stays missing, so Polyline breaks the line there.
    const auto inUnit = [&](const std::optional<double>& hrc) -> std::optional<double> {
        if (!hrc || chart.Rockwell) {
            return hrc;
        }
        return RockwellCToVickers(std::max(*hrc, MinRockwellC));
    };
    double far = chart.Positions.empty() ? 0 : chart.Positions.back();
    for (const HardnessBandPoint& b : band) {
        chart.BandPositions.push_back(b.DistanceMm);
        chart.BandMinimum.push_back(inUnit(b.Min));
        chart.BandMaximum.push_back(inUnit(b.Max));
        far = std::max(far, b.DistanceMm);
    }
    // the position axis ends at the next whole 5 mm past the farthest point (whole mm under 10 mm)
    const double unit = far > 10 ? 5 : 1;
    // A farthest point at 47 ends the axis at 50, and one at 7.2 ends it at 8. The subtracted 1e-9
    // keeps an exact multiple such as 50 from being pushed to 55 by rounding error, and the outer
    // max gives a length of 1 when there are no points.
    chart.PositionMax = std::max(unit, std::ceil(far / unit - 1e-9) * unit);
    return chart;
}

Rect HardnessPlotArea(const HardnessChart& chart, Canvas& canvas) {
    // The same row height as in DrawHardnessChart, 13 + 4 = 17 pixels; the two must stay equal, or
    // the heading and legend would run into the plot.
    const int lineHeight = std::abs(ChartFontHeight) + 4;
    const int headingLines = static_cast<int>(WrappedHeading(canvas, chart).size()) + 1; // and the legend
    // Two heading lines and the legend take 3 * 19 = 57 pixels, and the unit label 17 + 6 more;
    // with the margin of 12 the plot starts at row 92.
    const int top = ChartMargin + headingLines * (lineHeight + 2) + lineHeight + 6;
    const int left = ChartMargin + 4 * lineHeight;
    // Leaves two text rows below the plot, for the position numbers and the axis label.
    const int bottom = canvas.Height() - ChartMargin - 2 * lineHeight - 8;
    const int right = canvas.Width() - ChartMargin - 8;
    // On a very small canvas the plot keeps a size of 2 by 2, so that the mapping still has a
    // width and height to divide by.
    return {left, top, std::max(left + 2, right), std::max(top + 2, bottom)};
}

void DrawHardnessChart(Canvas& canvas, const HardnessChart& chart) {
    canvas.SetBrushColor(ColorWhite);
    canvas.FillRect({0, 0, canvas.Width(), canvas.Height()});
    canvas.SetFontColor(ColorBlack);
    int y = ChartMargin;
    const int lineHeight = std::abs(ChartFontHeight) + 4;
    for (const auto& [line, bold] : WrappedHeading(canvas, chart)) {
        canvas.SetFont(ChartFont(bold));
        canvas.TextOut(ChartMargin, y, line);
        y += lineHeight + 2;
    }
    // The heading loop may end in bold; the legend measures and draws with the font set here.
    canvas.SetFont(ChartFont());
    DrawLegend(canvas, chart, ChartMargin, y);
    const Rect plot = HardnessPlotArea(chart, canvas);
    const ChartMapping map(chart, plot);
    // The bands are filled areas, so they go first; the grid, the limits and the curves stay
    // visible over them.
    DrawBands(canvas, chart, map);
    DrawAxes(canvas, chart, map, plot);
    if (!chart.BandPositions.empty()) {
        SetPen(canvas, ChartLimitColor, 2);
        Polyline(canvas, map, chart.BandPositions, chart.BandMinimum);
        Polyline(canvas, map, chart.BandPositions, chart.BandMaximum);
    }
    if (!chart.Tempered.empty()) {
        SetPen(canvas, ChartTemperedColor, 2, PenStyle::Dash);
        Polyline(canvas, map, chart.Positions, Given(chart.Tempered));
    }
    // The calculated curve follows the limits and the tempered line and lies on top where they
    // meet.
    SetPen(canvas, ChartCurveColor, 2);
    Polyline(canvas, map, chart.Positions, Given(chart.Values));
    canvas.SetBrushColor(ChartCurveColor);
    for (std::size_t i = 0; i < chart.Positions.size(); ++i) {
        const int x = map.X(chart.Positions[i]);
        const int v = map.Y(chart.Values[i]);
        // The far edges are exclusive, hence the + 1: the square is 7 pixels wide and centred on
        // the point.
        canvas.FillRect({x - MarkerHalf, v - MarkerHalf, x + MarkerHalf + 1, v + MarkerHalf + 1});
    }
    // The crosses come after the squares, which would otherwise cover their centres.
    SetPen(canvas, ChartOutsideColor, 2);
    for (const std::size_t i : chart.Outside) {
        const int x = map.X(chart.Positions[i]);
        const int v = map.Y(chart.Values[i]);
        Line(canvas, x - CrossHalf, v - CrossHalf, x + CrossHalf, v + CrossHalf);
        Line(canvas, x - CrossHalf, v + CrossHalf, x + CrossHalf, v - CrossHalf);
    }
    // Leaves the canvas with a white brush and a thin black solid pen instead of the last marker's
    // colours.
    canvas.SetBrushColor(ColorWhite);
    SetPen(canvas, ColorBlack, 1);
}

} // namespace kelvora
