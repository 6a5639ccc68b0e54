// The experimental and calculated curve sets, checked through the recording canvas.
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "diagram/any_graph.h"
#include "diagram/recording_canvas.h"

namespace kelvora {
namespace {

// Colour alone does not tell a curve from a temperature line: blue is shared by the known
// temperature lines and Ps, red by the calculated temperature lines and Fs. A test that counts
// lines by colour has to keep the other user of that colour empty or skip it.
std::vector<RecordedLine> LinesOfColor(const RecordingCanvas& canvas, ColorValue color) {
    std::vector<RecordedLine> out;
    std::copy_if(canvas.Lines().begin(), canvas.Lines().end(), std::back_inserter(out),
                 [&](const RecordedLine& l) { return l.LinePen.Color == color; });
    return out;
}

// The pointer goes into the canvas's own list of texts, so use it before drawing again. Of several
// equal texts the first one drawn is returned, and nullptr when there is none, which the tests use
// to prove that a name was left out.
const RecordedText* FindText(const RecordingCanvas& canvas, const std::string& text) {
    const auto& texts = canvas.Texts();
    auto it = std::find_if(texts.begin(), texts.end(), [&](const RecordedText& t) { return t.Text == text; });
    return it == texts.end() ? nullptr : &*it;
}

class DrawExpTest : public ::testing::Test {
protected:
    // Points go into slots 1 and up, since slot 0 holds a lead point that DrawExp passes over, and
    // ExpCount leaves that slot out: three points fill slots 1 to 3 and give a count of 3.
    void SetCurve(int k, const std::vector<std::pair<double, double>>& points) {
        Graph.ExpCount[k] = static_cast<int>(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            Graph.ExpCurve[k][0][i + 1] = points[i].first;
            Graph.ExpCurve[k][1][i + 1] = points[i].second;
        }
    }
    // Pixel for a drawing at offset 0, 0; a test that draws with an offset adds it by hand. As
    // this uses the graph's own scale, the scale itself is pinned by the plain pixel numbers in
    // the temperature line tests.
    Point At(double t, double T) const { return {Graph.TimeToX(t), Graph.TempToY(T)}; }

    TAnyGraph Graph{500, 600};
    RecordingCanvas Canvas;
    // OldFont -11 gives fake text cells 14 high: hM = 7.
    const int hM = 7;
};

TEST_F(DrawExpTest, TemperatureLinesAndNames) {
    Graph.ExpTemp = {0, 727, 0, 300};
    Graph.DrawExp(Canvas, 0, 0);
    const auto lines = LinesOfColor(Canvas, ColorBlue);
    ASSERT_EQ(lines.size(), 2u); // A3 = 0 draws nothing
    EXPECT_EQ(lines[0].From, (Point{40, 121}));
    EXPECT_EQ(lines[0].To, (Point{560, 121}));
    EXPECT_EQ(lines[0].LinePen.Width, 1);
    EXPECT_EQ(lines[1].From.Y, Graph.TempToY(300));
    ASSERT_NE(FindText(Canvas, "A1"), nullptr);
    EXPECT_EQ(FindText(Canvas, "A1")->At, (Point{562, 121 - hM}));
    EXPECT_EQ(FindText(Canvas, "A1")->Font, Graph.OldFont.CanvasSpec());
    EXPECT_EQ(FindText(Canvas, "A3"), nullptr);
    EXPECT_NE(FindText(Canvas, "Ms"), nullptr);
}

TEST_F(DrawExpTest, CurvesAsPolylinesWithNamesAtTheirFirstPoint) {
    Graph.ExpCurve[1][0][0] = 3; // the lead point 0 is not drawn
    Graph.ExpCurve[1][1][0] = 720;
    SetCurve(1, {{10, 700}, {100, 650}, {1000, 600}});
    SetCurve(2, {{50, 550}});
    Graph.LineW = 2;
    Graph.DrawExp(Canvas, 10, 20);
    const auto fs = LinesOfColor(Canvas, ColorRed);
    ASSERT_EQ(fs.size(), 2u);
    const Point p1 = At(10, 700), p2 = At(100, 650), p3 = At(1000, 600);
    EXPECT_EQ(fs[0].From, (Point{20 + p1.X, 10 + p1.Y}));
    EXPECT_EQ(fs[0].To, (Point{20 + p2.X, 10 + p2.Y}));
    EXPECT_EQ(fs[1].To, (Point{20 + p3.X, 10 + p3.Y}));
    EXPECT_EQ(fs[0].LinePen.Width, 2);
    EXPECT_EQ(FindText(Canvas, "Fs")->At, (Point{20 + p1.X + 3, 10 + p1.Y - hM}));
    EXPECT_EQ(FindText(Canvas, "Fs")->FontColor, ColorRed);
    // One point: only the name.
    EXPECT_TRUE(LinesOfColor(Canvas, ColorBlue).empty());
    const Point p = At(50, 550);
    EXPECT_EQ(FindText(Canvas, "Ps")->At, (Point{20 + p.X + 3, 10 + p.Y - hM}));
    EXPECT_EQ(Canvas.State().CurrentPen.Width, 2);
    EXPECT_EQ(Canvas.State().CurrentPen.Style, PenStyle::Solid);
    EXPECT_EQ(Canvas.State().Font, Graph.OldFont.CanvasSpec());
}

TEST_F(DrawExpTest, PointsWithoutPositiveTimeAreSkipped) {
    // Skipped points do not break the curve: the line runs straight from 10 s to 100 s over the
    // bad one between them, and the name moves to the 10 s point, the first that can be drawn.
    SetCurve(3, {{0, 700}, {10, 690}, {-5, 680}, {100, 670}});
    SetCurve(5, {{0, 600}, {-1, 500}});
    Graph.DrawExp(Canvas, 0, 0);
    const auto pf = LinesOfColor(Canvas, ColorGrey);
    ASSERT_EQ(pf.size(), 1u);
    EXPECT_EQ(pf[0].From, At(10, 690));
    EXPECT_EQ(pf[0].To, At(100, 670));
    EXPECT_EQ(FindText(Canvas, "Pf")->At, (Point{At(10, 690).X + 3, At(10, 690).Y - hM}));
    // A curve with no drawable point leaves nothing, not even its name.
    EXPECT_EQ(FindText(Canvas, "Bf"), nullptr);
    EXPECT_TRUE(LinesOfColor(Canvas, ColorLime).empty());
}

TEST_F(DrawExpTest, CountBeyondTheArrayIsNotTrusted) {
    // Slot 0 is filled too, with a positive time, so a lead point drawn by mistake would show as
    // one line too many. The count of 1000 is cut to MaxExpPoints points, which gives one line
    // fewer than points; the count of -4 draws neither line nor name.
    for (int i = 0; i <= MaxExpPoints; ++i) {
        Graph.ExpCurve[4][0][i] = 1.0 + i;
        Graph.ExpCurve[4][1][i] = 600.0 - i;
    }
    Graph.ExpCount[4] = 1000;
    Graph.ExpCount[2] = -4;
    Graph.DrawExp(Canvas, 0, 0);
    EXPECT_EQ(LinesOfColor(Canvas, ColorGreen).size(), static_cast<std::size_t>(MaxExpPoints - 1));
    EXPECT_EQ(FindText(Canvas, "Ps"), nullptr);
}

class DrawCalcTest : public ::testing::Test {
protected:
    Point At(double t, double T) const { return {Graph.TimeToX(t), Graph.TempToY(T)}; }

    TAnyGraph Graph{500, 600};
    RecordingCanvas Canvas;
    // NewFont -13 gives fake text cells 16 high: hM = 8; "Ms" is 16 wide.
    const int hM = 8;
};

TEST_F(DrawCalcTest, TemperatureLinesAreAlwaysDrawn) {
    Graph.CalcTemp = {0, 727, 0, 350};
    Graph.DrawCalc(Canvas, 0, 0);
    const auto lines = LinesOfColor(Canvas, ColorRed);
    // Unlike DrawExp, DrawCalc draws a temperature of 0 as well. The flag tests rely on these
    // three lines being there even though they leave CalcTemp unset.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].From, (Point{40, 121}));
    EXPECT_EQ(lines[0].To, (Point{560, 121}));
    EXPECT_EQ(lines[0].LinePen.Width, 2);
    EXPECT_EQ(lines[1].From, (Point{40, 459})); // A3 = 0 lies on the time axis
    EXPECT_EQ(FindText(Canvas, "A1")->At, (Point{560 + 16, 121 - hM}));
    EXPECT_EQ(FindText(Canvas, "A3")->At, (Point{560 + 16, 459 - hM}));
    EXPECT_EQ(FindText(Canvas, "A3")->Font, Graph.NewFont.CanvasSpec());
}

TEST_F(DrawCalcTest, NothingIsDrawnOutsideThePlotFrame) {
    Graph.CalcTemp = {0, 720, 943, 300};
    Graph.CalcCurve[1] = {{943, 30, 1}, {930, 12, 1}, {880, 6, 1}, {800, 4, 1}, {700, 20, 1}};
    Graph.CalcCurve[2] = {{700, 30, 1}, {650, 20, 1}}; // wholly inside: drawn as ever
    Graph.CalcCurve[4] = {{500, 2, 1}, {450, 0.1, 1}}; // runs off the time axis to the left
    Graph.ExpCount[1] = 3;
    Graph.ExpCurve[1][0] = {0, 40, 8, 5};
    Graph.ExpCurve[1][1] = {0, 950, 850, 750};
    Graph.DrawExp(Canvas, 0, 0);
    Graph.DrawCalc(Canvas, 0, 0);
    const Rect frame = Graph.PlotFrame(0, 0);
    for (const RecordedLine& line : Canvas.Lines()) {
        // Fs is red as well, but its segments here all change temperature, so the check for a
        // level line picks out just the temperature lines.
        if (line.LinePen.Color == ColorRed && line.From.Y == line.To.Y) {
            continue; // the temperature lines run from the axis to the right margin, as ever
        }
        for (const Point& p : {line.From, line.To}) {
            EXPECT_TRUE(p.X >= frame.Left && p.X <= frame.Right && p.Y >= frame.Top && p.Y <= frame.Bottom)
                << p.X << " " << p.Y;
        }
    }
    const auto bs = LinesOfColor(Canvas, ColorGreen);
    ASSERT_EQ(bs.size(), 1u);
    EXPECT_EQ(bs[0].From, At(2, 500));
    EXPECT_EQ(bs[0].To.X, Graph.DeltaL);
    for (const RecordedText& text : Canvas.Texts()) {
        // Adding hM undoes the raising by half a cell and gives the height the name stands for.
        // The known names have cells 14 high, so for them the sum lies one pixel lower.
        EXPECT_GE(text.At.Y + hM, Graph.DeltaT - 1) << text.Text;
    }
    EXPECT_EQ(FindText(Canvas, "A3"), nullptr);
    ASSERT_NE(FindText(Canvas, "A1"), nullptr);
    // Fs comes down into the plot at the 900 °C line and is named there.
    const auto fs = LinesOfColor(Canvas, ColorRed);
    // Two red curves come in at the top of the frame. The pen width of 2 picks the calculated Fs,
    // since the known one is drawn with the width LineW.
    const auto entry = std::find_if(fs.begin(), fs.end(), [&](const RecordedLine& l) {
        return l.From.Y == Graph.DeltaT && l.LinePen.Width == 2;
    });
    ASSERT_NE(entry, fs.end());
    EXPECT_EQ(entry->To, At(6, 880));
    const auto names = std::count_if(Canvas.Texts().begin(), Canvas.Texts().end(),
                                     [](const RecordedText& t) { return t.Text == "Fs"; });
    EXPECT_EQ(names, 2); // the known and the computed curve
    const auto ps = LinesOfColor(Canvas, ColorBlue);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].From, At(30, 700));
    EXPECT_EQ(ps[0].To, At(20, 650));
}

// One vertex of the drawn polyline: the point reached (index into the curve, or Cross for the cross
// point) and the pen it was reached with.
constexpr int Cross = -1;
// Each vertex ends one recorded line that starts where the previous one ended, the first at point
// 0. An index given twice in a row is a line of no length: the curve has reached the point with
// the old pen and starts again there with the new one.
struct Vertex {
    int To;
    int Width;
    PenStyle Style;
};
constexpr PenStyle S = PenStyle::Solid;
constexpr PenStyle D = PenStyle::Dot;

// The name goes to point 0 unless the curve changes from dotted to solid; then it goes to where
// the solid part begins. A change from solid to dotted leaves it where it was.
struct FlagCase {
    const char* Name;
    int K;
    std::vector<double> Flags; // Solid of the points at 700, 690, 680, 670 °C
    int Slot;                  // CrossPt slot holding (685 °C, 30 s); 0 = none
    std::vector<Vertex> Vertices;
    int LabelAt; // point index or Cross
};

void PrintTo(const FlagCase& c, std::ostream* out) {
    *out << c.Name;
}

class DrawCalcFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(DrawCalcFlagsTest, SolidAndDottedRuns) {
    const FlagCase& c = GetParam();
    TAnyGraph graph(500, 600);
    const double temps[] = {700, 690, 680, 670};
    const double times[] = {10, 20, 40, 80};
    for (std::size_t i = 0; i < c.Flags.size(); ++i) {
        graph.CalcCurve[c.K].push_back({temps[i], times[i], c.Flags[i]});
    }
    if (c.Slot > 0) {
        graph.CrossPt[c.Slot] = {685, 30};
    }
    RecordingCanvas canvas;
    graph.DrawCalc(canvas, 0, 0);

    auto pixel = [&](int index) {
        return index == Cross ? Point{graph.TimeToX(30), graph.TempToY(685)}
                              : Point{graph.TimeToX(times[index]), graph.TempToY(temps[index])};
    };
    // The three temperature lines come first; the rest is the one curve.
    ASSERT_GE(canvas.Lines().size(), 3u);
    const std::vector<RecordedLine> lines(canvas.Lines().begin() + 3, canvas.Lines().end());
    ASSERT_EQ(lines.size(), c.Vertices.size()) << canvas.Dump();
    Point from = pixel(0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].From, from) << "segment " << i;
        EXPECT_EQ(lines[i].To, pixel(c.Vertices[i].To)) << "segment " << i;
        EXPECT_EQ(lines[i].LinePen.Width, c.Vertices[i].Width) << "segment " << i;
        EXPECT_EQ(lines[i].LinePen.Style, c.Vertices[i].Style) << "segment " << i;
        from = lines[i].To;
    }
    const RecordedText* name = FindText(canvas, CurveNames[c.K]);
    ASSERT_NE(name, nullptr);
    const Point label = pixel(c.LabelAt);
    EXPECT_EQ(name->At, (Point{label.X + 3, label.Y - 8}));
    EXPECT_EQ(canvas.State().CurrentPen.Style, PenStyle::Solid);
}

// A change needs neighbouring flags of opposite sign. In DottedToSolidThroughCross, 690 °C has -1
// and 680 °C has 1, and slot 3 holds 685 °C between them, so the dots run to the cross point and
// the solid line goes on from it. With slot 5 the same Ps finds no cross point and changes its pen
// at point 2. In ZeroFlagStartsNoChange neither 1 to 0 nor 0 to -1 counts, so the curve stays
// solid to its end. In SlotAboveTheSegmentDoesNotMatch the change lies between 680 and 670 °C,
// below 685 °C.
const FlagCase FlagCases[] = {
    {"AllSolid", 1, {1, 1, 1, 1}, 0, {{1, 2, S}, {2, 2, S}, {3, 2, S}}, 0},
    {"AllDotted", 4, {-1, -1, -1, -1}, 3, {{1, 1, D}, {2, 1, D}, {3, 1, D}}, 0},
    {"DottedToSolidThroughCross",
     2,
     {-1, -1, 1, 1},
     3,
     {{1, 1, D}, {Cross, 1, D}, {2, 2, S}, {3, 2, S}},
     Cross},
    {"DottedToSolidNoMatchingSlot", 2, {-1, -1, 1, 1}, 5, {{1, 1, D}, {2, 1, D}, {2, 2, S}, {3, 2, S}}, 2},
    {"ZeroFlagStartsNoChange", 3, {1, 0, -1, -1}, 5, {{1, 2, S}, {2, 2, S}, {3, 2, S}}, 0},
    {"TwoChangesNameAtTheSecond",
     5,
     {1, -1, 1, 1},
     0,
     {{1, 2, S}, {1, 1, D}, {2, 1, D}, {2, 2, S}, {3, 2, S}},
     2},
    {"FerriteUsesSlot2", 1, {1, 1, -1, -1}, 2, {{1, 2, S}, {Cross, 2, S}, {2, 1, D}, {3, 1, D}}, 0},
    {"FerriteUsesSlot1", 1, {1, 1, -1, -1}, 1, {{1, 2, S}, {Cross, 2, S}, {2, 1, D}, {3, 1, D}}, 0},
    {"BainiteStartUsesSlot3", 4, {-1, -1, 1, 1}, 3, {{1, 1, D}, {Cross, 1, D}, {2, 2, S}, {3, 2, S}}, Cross},
    {"BainiteFinishUsesSlot5", 5, {-1, -1, 1}, 5, {{1, 1, D}, {Cross, 1, D}, {2, 2, S}}, Cross},
    {"SlotAboveTheSegmentDoesNotMatch", 3, {1, 1, 1, -1}, 5, {{1, 2, S}, {2, 2, S}, {3, 2, S}, {3, 1, D}}, 0},
    {"OnePoint", 2, {1}, 0, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Flags, DrawCalcFlagsTest, ::testing::ValuesIn(FlagCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DrawCalcTest, EmptyCrossSlotNeverMatchesEvenAcrossZeroDegrees) {
    // CrossPt (0, 0) marks an empty slot; a segment running down across 0 °C must not be bent to a
    // time of 0, which has no pixel.
    Graph.CalcCurve[2] = {{10, 100, 1}, {-10, 200, -1}};
    // The change of flag lies between 10 and -10 °C, so the 0 °C of an empty slot would fit by
    // temperature alone; the slot has to be left out for being empty.
    Graph.DrawCalc(Canvas, 0, 0);
    const auto ps = LinesOfColor(Canvas, ColorBlue); // Ps; the temperature lines are red
    // The solid part runs towards (200 s, -10 °C), not to a time of 0, and is cut at the time axis; the
    // dotted part lies wholly below the plot and is not drawn.
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].From, At(100, 10));
    EXPECT_EQ(ps[0].To.Y, Graph.PlotFrame(0, 0).Bottom);
    EXPECT_GT(ps[0].To.X, At(100, 10).X);
    EXPECT_LE(ps[0].To.X, At(200, -10).X);
    EXPECT_EQ(ps[0].LinePen.Style, PenStyle::Solid);
}

TEST_F(DrawCalcTest, LeavesNewFontAndTheLastCurvesWidth) {
    Graph.CalcCurve[5] = {{500, 10, 1}, {490, 20, -1}};
    Graph.DrawCalc(Canvas, 0, 0);
    EXPECT_EQ(Canvas.State().Font, Graph.NewFont.CanvasSpec());
    // Just the style is put back to solid: the width of 1 is left from the dotted end of the curve
    // drawn last.
    EXPECT_EQ(Canvas.State().CurrentPen.Width, 1);
    EXPECT_EQ(Canvas.State().CurrentPen.Style, PenStyle::Solid);
}

TEST_F(DrawCalcTest, BothSetsPlaceTheirTemperatureNamesSideBySide) {
    Graph.ExpTemp = {0, 727, 800, 300};
    Graph.CalcTemp = {0, 730, 810, 310};
    Graph.DrawAxes(Canvas, 0, 0);
    Graph.DrawExp(Canvas, 0, 0);
    Graph.DrawCalc(Canvas, 0, 0);
    std::vector<int> nameXs;
    for (const RecordedText& t : Canvas.Texts()) {
        if (t.Text == "A3") {
            nameXs.push_back(t.At.X);
        }
    }
    // The known name comes first, since texts are recorded in drawing order. 800 and 810 °C lie
    // close together, so it is the different X that keeps one name from starting on top of the
    // other.
    EXPECT_EQ(nameXs, (std::vector<int>{562, 560 + 16}));
}

} // namespace
} // namespace kelvora
