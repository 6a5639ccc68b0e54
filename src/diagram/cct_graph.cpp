/*
 * Turns a calculated cooling diagram into a picture of lines, cooling curves, labels and heading,
 * and paints that picture on a Canvas. MakeCctPicture copies the temperatures and lines and
 * resamples the cooling paths for a logarithmic time axis; AddCctBands may then add half-widths,
 * matched to lines and curves by index. FitTimeAxis reads the curves in Picture, so it has to run
 * after they are set and before Draw. Draw layers bands, axes and curves, and DrawCct passes the
 * mapped curves on to DrawEndColumns, which stacks the numbers at their ends. The painting methods
 * share the canvas's font, brush and pen, so text is measured under the font it is drawn with and
 * the brush goes back to white before names are written.
 */
#include "diagram/cct_graph.h"

#include "model/hardness_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

namespace kelvora {

namespace {
constexpr int HeadingPadding = 2; // pixels above and below the lines over the diagram
} // namespace

// Indexed by phase in the order in which MakeCctPicture fills Shares: ferrite, pearlite, bainite,
// martensite, austenite. ShareColorRow follows the same order, so the two must change together.
const std::array<std::string, 5> PhaseLetters = {"Ф", "П", "Б", "М", "Аост"};
// Entry 0 is a placeholder, so that an index here is also the index into Picture.Lines and the row
// in Color.
const std::array<std::string, CurveCount + 1> CctLineNames = {"", "Фн", "Пн", "Пк", "Бн", "Бк"};
const std::string CctMsName = "Мн";
const std::string EndColumnsCaption = "У кривых: скорость, °C/с; структура, %; в рамке — HV";
// LegendLines breaks this text at its first "; ", so that separator must stay between the phases
// and the notes on start and end.
const std::string CctLegend = "Ф — феррит, П — перлит, Б — бейнит, М — мартенсит, Аост — остаточный "
                              "аустенит; н — начало, к — конец превращения";

namespace {

constexpr double PlotStartTime = 0.5; // s, the left end of the time axis
constexpr double PlotEndTime = 1e6;   // s, the right end
constexpr double PlotTopTemp = 900;   // °C
constexpr int MinTimeDecades = 2;     // the shortest time axis ends at 100 s
constexpr int MaxTimeDecades = 6;     // and the longest at PlotEndTime

// Colour row (CurveNames order) of each phase share: Fs, Ps, Bs, Ms; 0 = black.
constexpr std::array<int, 5> ShareColorRow = {1, 2, 4, 8, 0};

// Half the side of the square that marks a transformation line of one point, pixels: a little wider
// than the line would be.
int MarkerHalfSide(int penWidth) {
    // The caller adds the centre pixel, so the square is 2 * half + 1 wide: a pen of 1 gives half
    // 2 and a 5-pixel square, a pen of 3 gives half 4 and 9 pixels.
    return std::max(2, penWidth + 1);
}

// A share beside a curve's end: "Ф 55", "Аост 3".
std::string ShareText(int phase, int share) {
    return PhaseLetters[static_cast<std::size_t>(phase)] + " " + std::to_string(share);
}

// The composition's elements as an atlas page names them, in element order.
constexpr std::array<const char*, UiElementCount> ElementSymbols = {"C",  "Mn", "Si", "Cr", "Ni",
                                                                    "Mo", "W",  "V",  "Al"};

// The shortest decimal text of a value with the given separator.
std::string ShortNumber(double value, char separator) {
    // Fixed notation keeps exponents out of labels: 0.25 with ',' becomes "0,25". A value whose
    // digits do not fit the buffer makes to_chars fail, and the text is then empty.
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, ec == std::errc() ? ptr : buffer);
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

// The plot area in canvas pixels, edges included.
struct PlotRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Holds(Point p) const { return p.X >= Left && p.X <= Right && p.Y >= Top && p.Y <= Bottom; }

    // The part of the segment a-b inside the area (Liang-Barsky), ends rounded to whole pixels inside it;
    // none when the segment misses the area. A segment wholly inside comes back as it is.
    std::optional<std::pair<Point, Point>> Clip(Point a, Point b) const {
        if (Holds(a) && Holds(b)) {
            return std::pair{a, b};
        }
        const double dx = b.X - a.X;
        const double dy = b.Y - a.Y;
        double u0 = 0;
        double u1 = 1;
        // One pair per side (left, right, top, bottom): the point a + u * (b - a) is on the inner
        // side where p * u <= q.
        const std::array<std::pair<double, double>, 4> sides = {
            {{-dx, a.X - Left}, {dx, Right - a.X}, {-dy, a.Y - Top}, {dy, Bottom - a.Y}}};
        for (const auto& [p, q] : sides) {
            // The segment runs parallel to this side, so it is either wholly beyond it (q < 0) or
            // not limited by it; dividing by p is ruled out here.
            if (p == 0) {
                if (q < 0) {
                    return std::nullopt;
                }
                continue;
            }
            // A negative p means the segment enters across this side and raises u0, a positive one
            // that it leaves and lowers u1. With an area from 0 to 100, a = (-50, 10) and b = (50,
            // 10), the left side gives -50 / -100 = 0.5 and the right side 1.5, so u runs from 0.5
            // to 1 and the part is (0, 10) to (50, 10).
            const double u = q / p;
            if (p < 0) {
                u0 = std::max(u0, u);
            } else {
                u1 = std::min(u1, u);
            }
        }
        // Equal values are kept: the segment then touches the area in a single point.
        if (u0 > u1) {
            return std::nullopt;
        }
        const auto at = [&](double u) {
            // The clamp follows the rounding, so floating-point error cannot put an end one pixel
            // outside the area.
            return Point{std::clamp(static_cast<int>(std::lround(a.X + u * dx)), Left, Right),
                         std::clamp(static_cast<int>(std::lround(a.Y + u * dy)), Top, Bottom)};
        };
        return std::pair{at(u0), at(u1)};
    }
};

} // namespace

// The base copy takes over the style first; the size given here then replaces the copied one, and
// RecalcScales comes last so that it works with the new size.
TCctGraph::TCctGraph(const TAnyGraph& style, int AHeight, int AWidth) : TAnyGraph(style) {
    ClearData();
    GraphH = AHeight;
    GraphW = AWidth;
    RecalcScales();
}

void TCctGraph::FitTimeAxis() {
    double end = 0; // s
    for (const CctCoolingCurve& curve : Picture.Curves) {
        // A curve without plotted points has no end, and a non-finite time would spoil the
        // logarithm below.
        if (!curve.Path.empty() && std::isfinite(curve.Path.back().Time)) {
            end = std::max(end, curve.Path.back().Time);
        }
    }
    // The added 0.5 leaves at least half a decade between the last curve end and the end of the
    // axis, unless the upper limit cuts it. An end at 300 s gives ceil(2.48 + 0.5) = 3 decades,
    // one at 500 s gives ceil(2.70 + 0.5) = 4. Without a usable end the axis takes its longest
    // form.
    TimeDecades = end > 0 ? std::clamp(static_cast<int>(std::ceil(std::log10(end) + 0.5)), MinTimeDecades,
                                       MaxTimeDecades)
                          : MaxTimeDecades;
    RecalcScales();
}

void TCctGraph::Draw(Canvas& canvas, int Top, int Left) const {
    // Level 0 decides: a line whose level 0 is empty does not count as having bands, whatever its
    // other levels hold.
    const bool bands = std::any_of(Picture.LineBands.begin(), Picture.LineBands.end(),
                                   [](const auto& line) { return !line[0].empty(); });
    if (!bands) {
        DrawAxes(canvas, Top, Left);
    } else {
        // The bands belong above the background but below the grid, so the background is filled on
        // its own first; filling it again after DrawCctBands would wipe them out.
        FillBackground(canvas, Top, Left);
        DrawCctBands(canvas, Top, Left);
        DrawAxes(canvas, Top, Left, false);
    }
    DrawCct(canvas, Top, Left);
}

void TCctGraph::DrawCctBands(Canvas& canvas, int Top, int Left) const {
    // These limits are relative to the graph's corner; Left and Top are added when a rectangle is
    // stored. The +1 keeps the bands off the column of the left axis, and plotRight and plotBottom
    // are themselves excluded.
    const int plotLeft = DeltaL + 1, plotTop = DeltaT, plotRight = GraphW - DeltaR,
              plotBottom = GraphH - DeltaB;
    std::vector<Rect> rects;
    // Levels run from the highest down to 0 across the lines, so where bands overlap, a lower
    // level of any line covers the higher levels of the others.
    for (int l = BandLevelCount - 1; l >= 0; --l) {
        for (std::size_t k = 1; k <= CurveCount; ++k) {
            const std::vector<PathPoint>& line = Picture.Lines[k];
            const std::vector<double>& half = Picture.LineBands[k][static_cast<std::size_t>(l)];
            // Half-widths belong to line points by index, so a list of another length cannot be
            // matched and is passed over.
            if (half.size() != line.size() || line.empty()) {
                continue;
            }
            // Pixels of the drawable points: column, upper and lower edge.
            struct Edge {
                int X, Upper, Lower;
            };
            std::vector<Edge> edges;
            for (std::size_t i = 0; i < line.size(); ++i) {
                // The test half[i] > 0 also drops NaN. Neighbours of a dropped point are joined
                // directly.
                if (IsDrawablePoint(line[i].Time, line[i].T) && half[i] > 0) {
                    edges.push_back(
                        {TimeToX(line[i].Time), TempToY(line[i].T + half[i]), TempToY(line[i].T - half[i])});
                }
            }
            rects.clear();
            // Adds one column, a pixel wide, cut to the plot's rows. Both edges are inclusive,
            // hence the +1 on the excluded right and bottom of the Rect.
            const auto column = [&](int x, int upper, int lower) {
                if (x < plotLeft || x >= plotRight) {
                    return;
                }
                const int top = std::max(upper, plotTop);
                const int bottom = std::min(lower, plotBottom - 1);
                if (top <= bottom) {
                    rects.push_back({Left + x, Top + top, Left + x + 1, Top + bottom + 1});
                }
            };
            // A single point has no segment for the loop below, so its band is one column.
            if (edges.size() == 1) {
                column(edges[0].X, edges[0].Upper, edges[0].Lower);
            }
            // The rightmost column handled so far. Neighbouring segments share an end column, and
            // starting past it keeps that column from being filled twice: edges at X 10, 14 and 20
            // give columns 10 to 14, then 15 to 20. A segment that turns back to the left adds
            // nothing.
            int lastColumn = std::numeric_limits<int>::min();
            for (std::size_t i = 1; i < edges.size(); ++i) {
                const Edge& a = edges[i - 1];
                const Edge& b = edges[i];
                const int from = std::max(std::min(a.X, b.X), lastColumn + 1);
                const int to = std::max(a.X, b.X);
                for (int x = from; x <= to; ++x) {
                    // Both points fall in one column, where interpolation would divide by a width
                    // of 0; the column spans both bands instead.
                    if (a.X == b.X) {
                        column(x, std::min(a.Upper, b.Upper), std::max(a.Lower, b.Lower));
                    } else {
                        column(x, InterpolatePixel(a.Upper, b.Upper, x - a.X, b.X - a.X),
                               InterpolatePixel(a.Lower, b.Lower, x - a.X, b.X - a.X));
                    }
                }
                lastColumn = std::max(lastColumn, to);
            }
            canvas.SetBrushColor(BandTint(Color[k][1], l));
            canvas.FillRects(rects);
        }
    }
    // Text cells are filled with the brush colour, so a tint left here would show behind later
    // text.
    canvas.SetBrushColor(ColorWhite);
}

void TCctGraph::DrawCct(Canvas& canvas, int Top, int Left) const {
    const int W = GraphW;
    canvas.SetFont(NewFont.CanvasSpec());
    // Half a letter's height, used to centre a name vertically on its line. It has to be measured
    // after the font is set.
    const int hM = NearestInt(canvas.TextHeight("M") * 0.5L);

    // Names are written after every line, so that no line strikes through them.
    struct Name {
        Point At;
        std::string Text;
        ColorValue Color = ColorBlack;
    };
    std::vector<Name> names;

    // A1, A3, Ms: lines across the plot, names just right of it; a temperature of 0 is not known.
    canvas.SetPenWidth(NewLineW);
    canvas.SetPenStyle(PenStyle::Solid);
    // Entry 0 is a placeholder: j runs from 1 to match colour rows 5 + j, where the last one, Ms,
    // shares row 8 with the martensite share.
    const std::array<double, TempCount + 1> temps = {0, Picture.A1, Picture.A3, Picture.Ms};
    for (int j = 1; j <= TempCount; ++j) {
        // Written as a negation so that NaN is skipped together with zero and negative
        // temperatures; infinity needs the second test.
        if (!(temps[j] > 0) || !std::isfinite(temps[j])) {
            continue;
        }
        canvas.SetPenColor(Color[5 + j][1]);
        const int y = TempToY(temps[j]);
        canvas.MoveTo(Left + DeltaL, Top + y);
        canvas.LineTo(Left + W - DeltaR, Top + y);
        names.push_back({{Left + W - DeltaR + 2, Top + y - hM},
                         j == TempCount ? CctMsName : CurveNames[5 + j],
                         Color[5 + j][1]});
    }

    // Points in canvas coordinates (those that cannot be mapped left out), and a polyline through them.
    const auto mapped = [&](const std::vector<PathPoint>& path) {
        std::vector<Point> points;
        for (const PathPoint& p : path) {
            if (IsDrawablePoint(p.Time, p.T)) {
                points.push_back({Left + TimeToX(p.Time), Top + TempToY(p.T)});
            }
        }
        return points;
    };
    const auto polyline = [&canvas](const std::vector<Point>& points) {
        if (!points.empty()) {
            canvas.MoveTo(points[0].X, points[0].Y);
            for (std::size_t i = 1; i < points.size(); ++i) {
                canvas.LineTo(points[i].X, points[i].Y);
            }
        }
    };

    // The cooling curves, under the transformation lines.
    canvas.SetPenColor(ColorBlack);
    canvas.SetPenWidth(1);
    // Holds one entry per Picture.Curves element, empty ones included, because DrawEndColumns
    // pairs the two lists by index.
    std::vector<std::vector<Point>> curves;
    for (const CctCoolingCurve& curve : Picture.Curves) {
        curves.push_back(mapped(curve.Path));
        polyline(curves.back());
    }

    // Transformation lines through their points on the cooling curves, clipped to the plot area as the
    // cooling curves are (fast rates put points before 0.5 s, slow ones past the end of the axis), named
    // at their first point inside it. A line that one cooling curve alone reaches is a square marker.
    const PlotRect plot{Left + DeltaL, Top + DeltaT, Left + DeltaL + PlotWidth(),
                        Top + DeltaT + PlotHeight()};
    canvas.SetPenWidth(NewLineW);
    for (int k = 1; k <= CurveCount; ++k) {
        const std::vector<Point> points = mapped(Picture.Lines[static_cast<std::size_t>(k)]);
        const ColorValue color = Color[k][1];
        // The first point inside the plot, where the name goes. While it stays empty, nothing of
        // the line has been visible.
        std::optional<Point> first;
        // Where the last drawn part ended. A part that starts there goes on without MoveTo; after
        // a stretch outside the plot the pen has to be moved.
        std::optional<Point> pen;
        const auto start = [&](Point p) {
            if (!first) {
                canvas.SetPenColor(color);
                first = p;
            }
            if (pen != p) {
                canvas.MoveTo(p.X, p.Y);
            }
            pen = p;
        };
        // One point makes no segment, so the marker is drawn here and sets first itself in order
        // to be named like the other lines.
        if (points.size() == 1 && plot.Holds(points[0])) {
            first = points[0];
            const int half = MarkerHalfSide(NewLineW);
            canvas.SetBrushColor(color);
            canvas.FillRect({first->X - half, first->Y - half, first->X + half + 1, first->Y + half + 1});
            canvas.SetBrushColor(ColorWhite);
        }
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (const auto part = plot.Clip(points[i - 1], points[i])) {
                start(part->first);
                canvas.LineTo(part->second.X, part->second.Y);
                pen = part->second;
            }
        }
        if (first) {
            const std::string& name = CctLineNames[static_cast<std::size_t>(k)];
            // The name starts 3 pixels right of the point but is pulled back to end inside the
            // plot: with the right edge at 500, a width of 14 and the point at 495, it starts at
            // 486 instead of 498. The outer max wins if the name is wider than the plot.
            const int x = std::max(plot.Left, std::min(first->X + 3, plot.Right - canvas.TextWidth(name)));
            const int y = std::max(plot.Top, std::min(first->Y - hM, plot.Bottom - 2 * hM));
            names.push_back({{x, y}, name, color});
        }
    }

    // Comes after the lines, because the columns paint a white ground over them, and before the
    // names, which are then not covered by it.
    DrawEndColumns(canvas, Top, Left, curves);

    // DrawEndColumns may leave another font current, while the names were placed by NewFont
    // measurements.
    canvas.SetFont(NewFont.CanvasSpec());
    canvas.SetBrushColor(ColorWhite);
    for (const Name& name : names) {
        canvas.SetFontColor(name.Color);
        canvas.TextOut(name.At.X, name.At.Y, name.Text);
    }
    canvas.SetFontColor(ColorBlack);
    canvas.SetPenStyle(PenStyle::Solid);
}

// Leaves OldFont current on the canvas, which DrawHeading relies on when it draws the returned
// lines.
std::vector<std::string> TCctGraph::LegendLines(Canvas& canvas) const {
    canvas.SetFont(OldFont.CanvasSpec());
    const std::size_t split = CctLegend.find("; ");
    if (canvas.TextWidth(CctLegend) <= GraphW - DeltaNum || split == std::string::npos) {
        return {CctLegend};
    }
    // The semicolon stays at the end of the first line and the space after it is dropped.
    return {CctLegend.substr(0, split + 1), CctLegend.substr(split + 2)};
}

// Counts the legend even when Picture.Heading is empty, and changes the canvas font on the way.
int TCctGraph::HeadingHeight(Canvas& canvas) const {
    const int legend = static_cast<int>(LegendLines(canvas).size()) * canvas.TextHeight("M");
    canvas.SetFont(NetFont.CanvasSpec());
    const int heading = static_cast<int>(Picture.Heading.size()) * canvas.TextHeight("M");
    return heading + legend + 2 * HeadingPadding;
}

void TCctGraph::DrawHeading(Canvas& canvas, int Top, int Left) const {
    // Measured before the font is chosen below, since the measuring itself switches fonts.
    const int height = HeadingHeight(canvas);
    canvas.SetBrushColor(ColorWhite);
    canvas.FillRect({Left, Top, Left + GraphW, Top + height});
    canvas.SetFontColor(ColorBlack);
    canvas.SetFont(NetFont.CanvasSpec());
    int y = Top + HeadingPadding;
    for (const std::string& line : Picture.Heading) {
        canvas.TextOut(Left + DeltaNum, y, line);
        y += canvas.TextHeight("M");
    }
    // The range is evaluated once, before the first pass, so OldFont is already set when the lines
    // are drawn and their height is taken.
    for (const std::string& line : LegendLines(canvas)) {
        canvas.TextOut(Left + DeltaNum, y, line);
        y += canvas.TextHeight("M");
    }
}

// Works in three passes: collect the texts, measure them in the font they are drawn in, then place
// and draw the columns. Element c of curves must be the mapped path of Picture.Curves[c].
void TCctGraph::DrawEndColumns(Canvas& canvas, int Top, int Left,
                               const std::vector<std::vector<Point>>& curves) const {
    struct Line {
        std::string Text;
        ColorValue Color = ColorBlack;
    };
    struct Column {
        Point End;
        std::string Hardness;
        int HardnessWidth = 0;
        std::vector<Line> Lines; // from the bottom up: shares, then the rate
        int Width = 0;
    };

    canvas.SetFont(NewFont.CanvasSpec());
    const int hHardness = canvas.TextHeight("0");
    std::vector<Column> columns;
    for (std::size_t c = 0; c < Picture.Curves.size() && c < curves.size(); ++c) {
        if (curves[c].empty()) {
            continue;
        }
        const CctCoolingCurve& curve = Picture.Curves[c];
        Column column;
        column.End = curves[c].back();
        column.Hardness = HardnessText(curve.Hardness, curve.HardnessBand);
        column.HardnessWidth = canvas.TextWidth(column.Hardness);
        const std::array<int, 5> shares = WholePercents(curve.Shares);
        // Lines are stacked upwards from the frame, so going from the last phase to the first puts
        // ferrite on top, with the curve's label above it. Shares rounded to 0 are left out.
        for (int phase = 4; phase >= 0; --phase) {
            const int share = shares[static_cast<std::size_t>(phase)];
            if (share != 0) {
                const int row = ShareColorRow[static_cast<std::size_t>(phase)];
                column.Lines.push_back({ShareText(phase, share), row > 0 ? Color[row][1] : ColorBlack});
            }
        }
        column.Lines.push_back({curve.Label, ColorBlack});
        columns.push_back(std::move(column));
    }
    if (columns.empty()) {
        return;
    }

    canvas.SetFont(OldFont.CanvasSpec());
    const int hLine = canvas.TextHeight("0");
    int levelHeight = 0;
    for (Column& column : columns) {
        // The extra 4 pixels are the frame's two sides and the gaps beside the number.
        column.Width = column.HardnessWidth + 4;
        for (const Line& line : column.Lines) {
            column.Width = std::max(column.Width, canvas.TextWidth(line.Text));
        }
        // The tallest column sets one step for the levels, so that a raised column clears the one
        // below: a hardness height of 14 and four lines of 12 give 14 + 2 + 48 + 2 = 66.
        levelHeight =
            std::max(levelHeight, hHardness + 2 + static_cast<int>(column.Lines.size()) * hLine + 2);
    }

    // Columns go from left to right; one that would run into the column before it on its level goes a
    // level up, so that crowded ends stay readable.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const Column& a, const Column& b) { return a.End.X < b.End.X; });
    std::array<int, EndColumnLevels> levelRight;
    // Far left of the canvas, so the first column on a level finds it free.
    levelRight.fill(std::numeric_limits<int>::min() / 2);
    for (const Column& column : columns) {
        const int x = column.End.X + 3;
        int level = 0;
        // Looks for the lowest level with at least 2 free pixels before x: if level 0 ends at 120,
        // a column starting at 115 goes to level 1. This relies on the columns being sorted by X.
        while (level < EndColumnLevels && levelRight[static_cast<std::size_t>(level)] + 2 > x) {
            ++level;
        }
        // With no level free, the one that ends furthest left gives the least overlap.
        if (level == EndColumnLevels) {
            level =
                static_cast<int>(std::min_element(levelRight.begin(), levelRight.end()) - levelRight.begin());
        }
        levelRight[static_cast<std::size_t>(level)] = x + column.Width;

        // The hardness in a frame, as atlases ring it, its bottom edge level with the curve's end.
        const int bottom = column.End.Y - level * levelHeight;
        const int top = bottom - hHardness - 2;
        const int right = x + column.HardnessWidth + 3;
        // The column stands on white: no grid line or Ms line runs through its numbers.
        canvas.SetBrushColor(ColorWhite);
        // Reaches from the topmost text line to the row of the frame's bottom edge; the +1 terms
        // are needed because FillRect leaves out its right and bottom edges.
        canvas.FillRect(
            {x, top - static_cast<int>(column.Lines.size()) * hLine, x + column.Width + 1, bottom + 1});
        canvas.SetPenColor(ColorBlack);
        canvas.SetPenWidth(1);
        canvas.SetPenStyle(PenStyle::Solid);
        canvas.MoveTo(x, bottom);
        canvas.LineTo(x, top);
        canvas.LineTo(right, top);
        canvas.LineTo(right, bottom);
        // LineTo does not paint its end point, but this corner was already painted as the start of
        // the first side, so the frame closes.
        canvas.LineTo(x, bottom);
        canvas.SetFont(NewFont.CanvasSpec());
        canvas.SetFontColor(ColorBlack);
        canvas.TextOut(x + 2, top + 1, column.Hardness);

        canvas.SetFont(OldFont.CanvasSpec());
        int y = top;
        for (const Line& line : column.Lines) {
            y -= hLine;
            canvas.SetFontColor(line.Color);
            canvas.TextOut(x, y, line.Text);
        }
    }

    // What the numbers are, right-aligned in the top margin.
    canvas.SetFontColor(ColorBlack);
    // The caption ends half the right margin before the graph's edge. It is not drawn when there
    // are no columns, because the method has returned by then.
    canvas.TextOut(Left + GraphW - NearestInt(DeltaR * 0.5L) - canvas.TextWidth(EndColumnsCaption), Top + 2,
                   EndColumnsCaption);
}

// Points are evenly spaced in the logarithm of time. The temperature is expected to fall with
// time, since the search below looks for a single crossing of the plot's top.
std::vector<PathPoint> PlotCoolingPath(const std::function<double(double)>& temperature, double endTime,
                                       int pointsPerDecade) {
    std::vector<PathPoint> path;
    const double last = std::min(endTime, PlotEndTime);
    // Nothing is plotted if the path ends before the axis starts or is still hotter than the
    // plot's top at its end. The negated comparisons also reject NaN.
    if (!(last > PlotStartTime) || !(temperature(last) <= PlotTopTemp)) {
        return path;
    }
    // The path enters the plot at the left axis or, while still hotter than its top, at 900 °C.
    double first = PlotStartTime;
    // Bisection over log time: low stays hotter than the top and high does not. Sixty halvings of
    // at most about 6.3 decades exhaust the precision of a double, and taking high makes the path
    // start at or below the top.
    if (temperature(first) > PlotTopTemp) {
        double low = std::log10(first);
        double high = std::log10(last);
        for (int i = 0; i < 60; ++i) {
            const double middle = 0.5 * (low + high);
            (temperature(std::pow(10.0, middle)) > PlotTopTemp ? low : high) = middle;
        }
        first = std::pow(10.0, high);
    }
    const double decades = std::log10(last / first);
    // From 1 s to 300 s at 20 points per decade this gives ceil(2.477 * 20) = 50 steps, hence 51
    // points. At least one step keeps the division below valid.
    const int steps = std::max(1, static_cast<int>(std::ceil(decades * std::max(1, pointsPerDecade))));
    for (int i = 0; i <= steps; ++i) {
        // The last time is used as it is, because the power could miss it by a rounding error.
        const double t = i == steps ? last : first * std::pow(10.0, decades * i / steps);
        path.push_back({t, temperature(t)});
    }
    return path;
}

// The samples must be in ascending order of time, as the binary search needs. Outside their range
// the first or last temperature holds.
std::vector<PathPoint> PlotCoolingPath(const std::vector<PathPoint>& samples, int pointsPerDecade) {
    if (samples.empty()) {
        return {};
    }
    const auto temperature = [&samples](double t) {
        const auto after = std::upper_bound(samples.begin(), samples.end(), t,
                                            [](double time, const PathPoint& p) { return time < p.Time; });
        if (after == samples.begin()) {
            return samples.front().T;
        }
        if (after == samples.end()) {
            return samples.back().T;
        }
        // Here a.Time <= t < b.Time, so the divisor is above 0. Between (10 s, 800) and (20 s,
        // 700), t = 15 gives 750.
        const PathPoint& a = *(after - 1);
        const PathPoint& b = *after;
        return a.T + (b.T - a.T) * (t - a.Time) / (b.Time - a.Time);
    };
    return PlotCoolingPath(temperature, samples.back().Time, pointsPerDecade);
}

std::string CoolingPathLabel(const CoolingPath& path, char separator) {
    if (path.Kind == CoolingKind::Tabulated) {
        return path.Name.empty() ? UnnamedCurveLabel : path.Name;
    }
    const std::string number = ShortNumber(path.Value, separator);
    // A constant rate is written as the bare number, such as "30"; the remaining kind gets its
    // prefix and unit, as in "t8/5 30 с".
    return path.Kind == CoolingKind::ConstantRate ? number : "t8/5 " + number + " с";
}

CctPicture MakeCctPicture(const CctDiagram& diagram, char separator) {
    CctPicture picture;
    // An invalid diagram gives a default picture without curves, and the overload with a steel
    // then adds no heading either.
    if (!diagram.Valid) {
        return picture;
    }
    picture.A1 = diagram.A1;
    picture.A3 = diagram.A3;
    picture.Ms = diagram.Ms;
    picture.Lines = diagram.Lines;
    for (const CoolingResult& result : diagram.Paths) {
        CctCoolingCurve curve;
        curve.Label = CoolingPathLabel(result.Path, separator);
        curve.Path = PlotCoolingPath(result.Samples);
        curve.Hardness = result.Hardness;
        const PhaseFractions& f = result.Fractions;
        curve.Shares = {f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite};
        // Added even if its path came out empty: AddCctBands matches curves to diagram.Paths by
        // position.
        picture.Curves.push_back(std::move(curve));
    }
    return picture;
}

// The picture must have been made from the same diagram, since widths are assigned by index.
// Without any band data it is left as it was.
void AddCctBands(CctPicture& picture, const CctDiagram& diagram, const ErrorBands& bands) {
    if (!diagram.Valid || (bands.CctStartTemperature.empty() && bands.CctHardness.empty())) {
        return;
    }
    // These are the start lines Фн, Пн and Бн; the end lines Пк and Бк get no band here.
    for (const int k : {1, 2, 4}) {
        for (int l = 0; l < BandLevelCount; ++l) {
            picture.LineBands[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)] =
                bands.CctStartTemperature.empty() ? std::vector<double>{}
                                                  : CctLineHalfWidths(bands, diagram, k, l);
        }
    }
    for (std::size_t i = 0; i < picture.Curves.size() && i < diagram.Paths.size(); ++i) {
        picture.Curves[i].HardnessBand =
            ErrorBands::CctHalfWidth(bands.CctHardness, BandT85(diagram.Paths[i].Path), 0);
    }
}

std::string HardnessText(double hardness, double band) {
    std::string text = std::to_string(NearestInt(hardness));
    const int whole = NearestInt(band);
    // A band that rounds to 0 is left out: 352.4 with 14.6 gives "352 ± 15", with 0.3 just "352".
    if (whole > 0) {
        text += " ± " + std::to_string(whole);
    }
    return text;
}

CctPicture MakeCctPicture(const CctDiagram& diagram, const CctSteel& steel, char separator) {
    CctPicture picture = MakeCctPicture(diagram, separator);
    if (diagram.Valid) {
        picture.Heading = CctHeading(diagram, steel, separator);
    }
    return picture;
}

std::string CctSteelText(const CctSteel& steel, char separator) {
    std::string text = steel.Grade.empty() ? std::string() : steel.Grade + ":";
    for (int i = 0; i < UiElementCount; ++i) {
        const double value = steel.Comp[static_cast<std::size_t>(i)];
        // Absent elements are not listed. A grade "X1" with C 0.4 and Mn 0.7 gives "X1:  C 0.4  Mn
        // 0.7"; without a grade the text starts at "C".
        if (value > 0 && std::isfinite(value)) {
            text += (text.empty() ? "" : "  ") + std::string(ElementSymbols[static_cast<std::size_t>(i)]) +
                    " " + ShortNumber(value, separator);
        }
    }
    return text;
}

std::string CctConditionsText(const CctDiagram& diagram, char separator) {
    // Values are rounded before ShortNumber, which would otherwise print their full digits: a
    // grain size of 7.8349 is shown as 7.83.
    std::string text =
        "Аустенитизация " + ShortNumber(std::nearbyint(diagram.Austenitizing * 10) / 10, separator) +
        " °C, номер зерна " + ShortNumber(std::nearbyint(diagram.GrainSize * 100) / 100, separator);
    if (diagram.GrainSizeFromAustenitizing) {
        text += " (по аустенитизации)";
    }
    if (diagram.Boron > 0) {
        text += ", бор " + ShortNumber(std::nearbyint(diagram.Boron * 1e4) / 1e4, separator) + " %";
    }
    return text;
}

std::vector<std::string> CctHeading(const CctDiagram& diagram, const CctSteel& steel, char separator) {
    return {CctSteelText(steel, separator), CctConditionsText(diagram, separator)};
}

double MaxMartensiteHardness() {
    return RockwellCToVickers(MaxRockwellC);
}

bool HardnessBeyondMartensite(double hardness) {
    // The negation makes NaN count as beyond the limit, which a plain "greater than" would not.
    return !(hardness <= MaxMartensiteHardness());
}

std::vector<std::string> CctWarnings(const CctDiagram& diagram, const Composition& composition, bool far,
                                     char separator) {
    std::vector<std::string> warnings;
    if (far) {
        warnings.push_back("Внимание: состав далеко от измеренных сталей, погрешность больше.");
    }
    // Element 0 is carbon, as in ElementSymbols. Exactly 0.1 and 0.7 raise no warning.
    if (composition[0] < 0.1 || composition[0] > 0.7) {
        warnings.push_back("Внимание: углерод " + ShortNumber(composition[0], separator) +
                           " % вне пределов " + ShortNumber(0.1, separator) + " … " +
                           ShortNumber(0.7, separator) + " %, в которых модель проверена.");
    }
    double alloying = 0;
    for (int i = 0; i < UiElementCount; ++i) {
        alloying += composition[static_cast<std::size_t>(i)];
    }
    if (alloying > 10) {
        warnings.push_back("Внимание: сумма элементов " +
                           ShortNumber(std::nearbyint(alloying * 100) / 100, separator) +
                           " % больше 10 %, в которых модель проверена.");
    }
    double hardest = 0;
    for (const CoolingResult& result : diagram.Paths) {
        if (HardnessBeyondMartensite(result.Hardness)) {
            // Non-finite hardness passes the test above but must not reach the maximum, which is
            // printed as a whole number.
            hardest = std::isfinite(result.Hardness) ? std::max(hardest, result.Hardness) : hardest;
        }
    }
    if (hardest > 0) {
        warnings.push_back("Внимание: твёрдость до " + std::to_string(std::lrint(hardest)) +
                           " HV выше, чем достигает мартенсит (" +
                           std::to_string(std::lrint(MaxMartensiteHardness())) +
                           " HV): модель вне пределов применимости.");
    }
    return warnings;
}

// Rounds the shares so that they still add up: each is cut to its whole part, then the missing
// units go to the largest fractions. {33.4, 33.3, 33.3, 0, 0} is cut to 99 in total, and the first
// share gets the missing 1: 34, 33, 33.
std::array<int, 5> WholePercents(const std::array<double, 5>& shares) {
    std::array<double, 5> clamped{};
    std::array<int, 5> whole{};
    double total = 0;
    int sum = 0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        clamped[i] = std::isfinite(shares[i]) ? std::clamp(shares[i], 0.0, 100.0) : 0.0;
        whole[i] = static_cast<int>(std::floor(clamped[i]));
        total += clamped[i];
        sum += whole[i];
    }
    // The goal is the rounded true total, not a fixed 100, so shares that add up to less are not
    // inflated.
    const int target = static_cast<int>(std::nearbyint(std::min(total, 100.0)));
    std::array<std::size_t, 5> order = {0, 1, 2, 3, 4};
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double ra = clamped[a] - whole[a];
        const double rb = clamped[b] - whole[b];
        // Equal fractions favour the larger share; if those are equal too, the stable sort keeps
        // phase order.
        return ra != rb ? ra > rb : clamped[a] > clamped[b];
    });
    for (std::size_t i = 0; sum < target && i < order.size(); ++i) {
        // A share without a fraction is never raised, so an absent phase stays at 0.
        if (clamped[order[i]] > whole[order[i]]) {
            ++whole[order[i]];
            ++sum;
        }
    }
    return whole;
}

int WholePercent(double share) {
    // Rounds one share by itself, so several results need not add up to 100. In the default
    // rounding mode halves go to the even number: 12.5 gives 12.
    return std::isfinite(share) ? static_cast<int>(std::nearbyint(std::clamp(share, 0.0, 100.0))) : 0;
}

} // namespace kelvora
