// The CCT diagram, checked through the recording canvas.
#include "diagram/cct_graph.h"

#include "diagram/recording_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <variant>
#include <vector>

namespace kelvora {
namespace {

class CctGraphTest : public ::testing::Test {
protected:
    CctGraphTest() : Graph(TAnyGraph(300, 400), 500, 600) {}

    Point At(double t, double T) const { return {Graph.TimeToX(t), Graph.TempToY(T)}; }
    const RecordedText* FindText(const std::string& text) const {
        const auto& texts = Canvas.Texts();
        auto it =
            std::find_if(texts.begin(), texts.end(), [&](const RecordedText& t) { return t.Text == text; });
        return it == texts.end() ? nullptr : &*it;
    }
    std::vector<RecordedLine> LinesOfColor(ColorValue color) const {
        std::vector<RecordedLine> out;
        std::copy_if(Canvas.Lines().begin(), Canvas.Lines().end(), std::back_inserter(out),
                     [&](const RecordedLine& l) { return l.LinePen.Color == color; });
        return out;
    }

    TCctGraph Graph;
    RecordingCanvas Canvas;
    // NewFont -13 gives fake text cells 16 high (hM = 8), OldFont -11 cells 14 high.
    const int hM = 8;
};

TEST_F(CctGraphTest, TakesTheStyleButNotTheDataOfItsSource) {
    TAnyGraph style(300, 400);
    style.DeltaL = 60;
    style.Color[1][1] = MakeColor(1, 2, 3);
    style.CalcShown = 1;
    style.CalcTemp = {0, 700, 800, 350};
    const TCctGraph graph(style, 500, 600);
    EXPECT_EQ(graph.GraphW, 600);
    EXPECT_EQ(graph.GraphH, 500);
    EXPECT_EQ(graph.DeltaL, 60);
    EXPECT_EQ(graph.Color[1][1], MakeColor(1, 2, 3));
    EXPECT_DOUBLE_EQ(graph.TimeScale, TAnyGraph(500, 600).TimeScale * 519 / 499);
    EXPECT_EQ(graph.CalcShown, 0);
    EXPECT_EQ(graph.CalcTemp[2], 0);
}

TEST_F(CctGraphTest, CriticalTemperatureLinesAndTransformationLines) {
    // given A1 and Ms (A3 unknown), a ferrite start line of three points and a bainite finish line
    Graph.Picture.A1 = 727;
    Graph.Picture.Ms = 300;
    Graph.Picture.Lines[1] = {{2, 700}, {10, 680}, {100, 650}};
    Graph.Picture.Lines[5] = {{20, 400}, {-1, 390}, {400, 360}}; // a time of -1 cannot be mapped

    // do
    Graph.DrawCct(Canvas, 0, 0);

    // check: A1 and Ms across the plot in the calculated colour, names just right of it, no A3
    const auto red = LinesOfColor(ColorRed);
    ASSERT_EQ(red.size(), 2u + 2u);
    EXPECT_EQ(red[0].From, (Point{40, 121}));
    EXPECT_EQ(red[0].To, (Point{560, 121}));
    EXPECT_EQ(red[0].LinePen.Width, 2);
    EXPECT_EQ(red[1].From.Y, Graph.TempToY(300));
    ASSERT_NE(FindText("A1"), nullptr);
    EXPECT_EQ(FindText("A1")->At, (Point{562, 121 - hM}));
    EXPECT_EQ(FindText("A3"), nullptr);
    // Fs through its points, solid and NewLineW wide; Bf in lime, the unmappable point left out
    EXPECT_EQ(red[2].From, At(2, 700));
    EXPECT_EQ(red[2].To, At(10, 680));
    EXPECT_EQ(red[3].To, At(100, 650));
    EXPECT_EQ(red[3].LinePen, (Pen{ColorRed, 2, PenStyle::Solid}));
    const auto lime = LinesOfColor(ColorLime);
    ASSERT_EQ(lime.size(), 1u);
    EXPECT_EQ(lime[0].From, At(20, 400));
    EXPECT_EQ(lime[0].To, At(400, 360));
    const Point fs = At(2, 700);
    ASSERT_NE(FindText("Фн"), nullptr);
    EXPECT_EQ(FindText("Фн")->At, (Point{fs.X + 3, fs.Y - hM}));
    EXPECT_EQ(FindText("Фн")->FontColor, ColorRed);
    EXPECT_EQ(FindText("Бк")->FontColor, ColorLime);
    EXPECT_EQ(FindText("Пн"), nullptr); // no points, no line, no name
    ASSERT_NE(FindText("Мн"), nullptr); // Ms in the letters of the shares
    EXPECT_EQ(FindText("Ms"), nullptr);
    EXPECT_EQ(Canvas.State().CurrentPen.Style, PenStyle::Solid);
}

// Rates up to 10,000 °C/s put events before 0.5 s, the slowest ones past the end of the time axis, and a
// line may reach above 900 °C: lines and names stay inside the plot area, and a line wholly inside is
// drawn through its points as they are.
TEST_F(CctGraphTest, TransformationLinesAndNamesAreClippedToThePlot) {
    // given lines from before the axis to past its end, one wholly outside, one inside
    Graph.Picture.Lines[1] = {{0.01, 760}, {0.1, 740}, {3, 700}, {5e6, 650}};
    Graph.Picture.Lines[2] = {{1e-3, 950}, {2e7, 600}};
    Graph.Picture.Lines[3] = {{0.01, 600}, {0.2, 580}}; // before 0.5 s
    Graph.Picture.Lines[4] = {{2, 500}, {20, 480}};

    // do
    Graph.DrawCct(Canvas, 7, 11);

    // check: every point of every transformation line and every name inside the plot
    const int left = 11 + Graph.DeltaL;
    const int right = 11 + Graph.DeltaL + Graph.PlotWidth();
    const int top = 7 + Graph.DeltaT;
    const int bottom = 7 + Graph.DeltaT + Graph.PlotHeight();
    const auto inside = [&](Point p) { return p.X >= left && p.X <= right && p.Y >= top && p.Y <= bottom; };
    for (int k = 1; k <= 4; ++k) {
        for (const RecordedLine& line : LinesOfColor(Graph.Color[k][1])) {
            EXPECT_TRUE(inside(line.From)) << k << ": " << line.From.X << " " << line.From.Y;
            EXPECT_TRUE(inside(line.To)) << k << ": " << line.To.X << " " << line.To.Y;
        }
    }
    for (const char* name : {"Фн", "Пн", "Бн"}) {
        const RecordedText* text = FindText(name);
        ASSERT_NE(text, nullptr) << name;
        EXPECT_TRUE(inside(text->At)) << name;
        EXPECT_LE(text->At.X + Canvas.TextWidth(name), right) << name;
    }
    EXPECT_EQ(FindText("Пк"), nullptr); // nothing of it inside: no line, no name
    EXPECT_TRUE(LinesOfColor(Graph.Color[3][1]).empty());
    // Fs (its first segment wholly left of the axis) enters at the left axis and leaves at the right
    // one; its inside point stays where it was
    const auto fs = LinesOfColor(Graph.Color[1][1]);
    ASSERT_EQ(fs.size(), 2u);
    EXPECT_EQ(fs[0].From.X, left);
    EXPECT_EQ(fs[0].To, (Point{At(3, 700).X + 11, At(3, 700).Y + 7}));
    EXPECT_EQ(fs[1].To.X, right);
    // Bs, wholly inside, exactly through its points
    const auto bs = LinesOfColor(Graph.Color[4][1]);
    ASSERT_EQ(bs.size(), 1u);
    EXPECT_EQ(bs[0].From, (Point{At(2, 500).X + 11, At(2, 500).Y + 7}));
    EXPECT_EQ(bs[0].To, (Point{At(20, 480).X + 11, At(20, 480).Y + 7}));
}

TEST_F(CctGraphTest, CurveEndsCarryHardnessSharesAndRateInColumnsThatDoNotCollide) {
    // given three curves; the second has 0.4 % bainite (printed as 0, so left out) and the third ends
    // 4 pixels right of the first
    const CctCoolingCurve fast{"10", {{1, 800}, {10, 500}, {80, 20}}, 412.6, {0, 0, 35, 63, 2}};
    const CctCoolingCurve slow{"1", {{5, 850}, {800, 20}}, 180.2, {62.5, 37.1, 0.4, 0, 0}};
    const CctCoolingCurve close{"12", {{1.2, 800}, {90, 20}}, 500, {0, 0, 0, 100, 0}};
    Graph.Picture.Curves = {fast, slow, close};

    // do
    Graph.DrawCct(Canvas, 7, 11);

    // check: the curves, black and 1 pixel wide, in canvas coordinates (origin 11, 7)
    const auto shifted = [&](double t, double T) { return Point{At(t, T).X + 11, At(t, T).Y + 7}; };
    const auto& lines = Canvas.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].From, shifted(1, 800));
    EXPECT_EQ(lines[1].To, shifted(80, 20));
    EXPECT_EQ(lines[2].From, shifted(5, 850));
    EXPECT_EQ(lines[0].LinePen, (Pen{ColorBlack, 1, PenStyle::Solid}));

    // the fast curve's column: 413 in a frame 18 high whose bottom edge is level with the end, then
    // from the bottom up Аост 2, М 63, Б 35 (14 high each) and the rate
    const Point end = shifted(80, 20);
    const int x = end.X + 3;
    const int top = end.Y - 18;
    const std::vector<RecordedLine> frame(lines.begin() + 4, lines.begin() + 8);
    EXPECT_EQ(frame[0].From, (Point{x, end.Y}));
    EXPECT_EQ(frame[0].To, (Point{x, top}));
    EXPECT_EQ(frame[1].To, (Point{x + 3 * 8 + 3, top}));
    EXPECT_EQ(frame[3].To, (Point{x, end.Y}));
    const std::vector<std::pair<std::string, Point>> column = {
        {"413", {x + 2, top + 1}}, {"Аост 2", {x, top - 14}}, {"М 63", {x, top - 28}},
        {"Б 35", {x, top - 42}},   {"10", {x, top - 56}},
    };
    for (const auto& [text, at] : column) {
        ASSERT_NE(FindText(text), nullptr) << text;
        EXPECT_EQ(FindText(text)->At, at) << text;
    }
    EXPECT_EQ(FindText("413")->Font, Graph.NewFont.CanvasSpec());
    EXPECT_EQ(FindText("Б 35")->Font, Graph.OldFont.CanvasSpec());
    EXPECT_EQ(FindText("Б 35")->FontColor, ColorGreen);
    EXPECT_EQ(FindText("М 63")->FontColor, ColorRed);
    EXPECT_EQ(FindText("Аост 2")->FontColor, ColorBlack);

    // the slow curve, far to the right, stays on the bottom level: 62.5 + 37.1 + 0.4 print as 63 + 37
    // (the largest remainder gets the missing point), no bainite line
    const Point slowEnd = shifted(800, 20);
    EXPECT_EQ(FindText("180")->At, (Point{slowEnd.X + 5, slowEnd.Y - 17}));
    EXPECT_EQ(FindText("Ф 63")->At.Y, slowEnd.Y - 18 - 28);
    EXPECT_EQ(FindText("П 37")->FontColor, ColorBlue);
    EXPECT_EQ(FindText("Б 0"), nullptr);

    // the close curve would run into the fast one's column ("Аост 2" wide): one level up, a level being
    // the tallest column (18 + 4 lines of 14 + 2 = 76)
    const Point closeEnd = shifted(90, 20);
    ASSERT_LT(closeEnd.X + 3, x + 6 * 8 + 2);
    EXPECT_EQ(FindText("500")->At, (Point{closeEnd.X + 5, closeEnd.Y - 76 - 17}));
    EXPECT_EQ(FindText("М 100")->At.Y, closeEnd.Y - 76 - 18 - 14);

    // the caption in the top margin, right-aligned half the right margin from the edge
    ASSERT_NE(FindText(EndColumnsCaption), nullptr);
    EXPECT_EQ(FindText(EndColumnsCaption)->At,
              (Point{11 + 600 - 20 - Canvas.TextWidth(EndColumnsCaption), 7 + 2}));
}

// The time axis ends where the slowest cooling curve needs it, not always at 10^6 s.
TEST_F(CctGraphTest, TheTimeAxisSpansWhatTheCurvesNeed) {
    struct Case {
        double End; // s, where the slowest curve ends
        int Decades;
    };
    const Case cases[] = {{8360, 5}, {2500, 4}, {90, 3}, {2, 2}, {5e5, 6}, {0, 6}};
    for (const Case& c : cases) {
        TCctGraph graph(TAnyGraph(300, 400), 500, 600);
        if (c.End > 0) {
            graph.Picture.Curves = {{"1", {{0.6, 800}, {c.End, 20}}, 200, {0, 0, 0, 100, 0}},
                                    {"10", {{0.5, 700}, {c.End / 10, 20}}, 300, {0, 0, 0, 100, 0}}};
        }
        graph.FitTimeAxis();
        EXPECT_EQ(graph.TimeDecades, c.Decades) << c.End;
        // 0.5 s at the temperature axis, 10^Decades s at the plot's right edge
        EXPECT_EQ(graph.TimeToX(0.5), graph.DeltaL) << c.End;
        EXPECT_EQ(graph.TimeToX(std::pow(10.0, c.Decades)), graph.DeltaL + graph.PlotWidth()) << c.End;
        // the axes label the decades up to the one before the end, where the time title stands
        RecordingCanvas canvas;
        graph.DrawAxes(canvas, 0, 0);
        const auto labelled = [&](const std::string& text) {
            return std::any_of(canvas.Texts().begin(), canvas.Texts().end(),
                               [&](const RecordedText& t) { return t.Text == text; });
        };
        if (c.Decades > 2) {
            EXPECT_TRUE(labelled("1E" + std::to_string(c.Decades - 1))) << c.End;
        }
        EXPECT_FALSE(labelled("1E" + std::to_string(c.Decades))) << c.End;
    }
    // the isothermal diagram's axis is what it always was
    EXPECT_EQ(TAnyGraph(500, 600).TimeDecades, 6);
}

TEST_F(CctGraphTest, DrawStartsWithTheAxes) {
    Graph.Picture.Curves = {{"1", {{1, 800}, {100, 20}}, 200, {0, 100, 0, 0, 0}}};
    RecordingCanvas axes;
    Graph.DrawAxes(axes, 0, 0);
    Graph.Draw(Canvas, 0, 0);
    ASSERT_GT(Canvas.Calls().size(), axes.Calls().size());
    EXPECT_TRUE(std::equal(axes.Calls().begin(), axes.Calls().end(), Canvas.Calls().begin()));
}

TEST(PlotCoolingPath, ClipsToThePlotAreaAndSamplesInLogTime) {
    // 10 °C/s from 950 °C: hotter than 900 °C until 5 s, at 20 °C after 93 s
    const auto linear = [](double t) { return 950 - 10 * t; };
    const auto path = PlotCoolingPath(linear, 93, 20);
    ASSERT_GE(path.size(), 2u);
    EXPECT_NEAR(path.front().Time, 5, 1e-9);
    EXPECT_NEAR(path.front().T, 900, 1e-8);
    EXPECT_EQ(path.back().Time, 93);
    EXPECT_EQ(path.back().T, 20);
    EXPECT_EQ(path.size(), static_cast<std::size_t>(std::ceil(std::log10(93.0 / 5) * 20)) + 1);
    for (std::size_t i = 1; i < path.size(); ++i) {
        EXPECT_GT(path[i].Time, path[i - 1].Time);
        EXPECT_LT(path[i].T, path[i - 1].T);
    }
    // a path that starts below 900 °C enters at the left axis, 0.5 s
    EXPECT_EQ(PlotCoolingPath([](double t) { return 850 - t; }, 800).front().Time, 0.5);
    // nothing inside: still above 900 °C at its end, or ending before 0.5 s
    EXPECT_TRUE(PlotCoolingPath([](double t) { return 1000 - t; }, 50).empty());
    EXPECT_TRUE(PlotCoolingPath(linear, 0.4).empty());
}

TEST(MakeCctPicture, TakesLinesTemperaturesAndClippedPathsOfAValidDiagram) {
    // given a valid diagram of a constant rate and a Newtonian path
    CctDiagram diagram;
    diagram.Valid = true;
    diagram.A1 = 720;
    diagram.A3 = 800;
    diagram.Ms = 350;
    diagram.Lines[2] = {{30, 650}, {300, 680}};
    CoolingResult rate;
    rate.Path = {CoolingKind::ConstantRate, 0.5};
    rate.Samples = {{0, 950}, {1860, 20}}; // 0.5 °C/s
    rate.Fractions = {60, 40, 0, 0, 0};
    rate.Hardness = 170;
    CoolingResult newtonian;
    newtonian.Path = {CoolingKind::Newtonian, 12.5};
    newtonian.Samples = {{0, 850}, {10, 600}, {100, 21}};
    newtonian.Fractions = {0, 0, 10, 85, 5};
    diagram.Paths = {rate, newtonian};

    // do
    const CctPicture picture = MakeCctPicture(diagram, ',');

    // check
    EXPECT_EQ(picture.A1, 720);
    EXPECT_EQ(picture.Ms, 350);
    EXPECT_EQ(picture.Lines[2], diagram.Lines[2]);
    ASSERT_EQ(picture.Curves.size(), 2u);
    EXPECT_EQ(picture.Curves[0].Label, "0,5");
    EXPECT_EQ(picture.Curves[1].Label, "t8/5 12,5 с");
    EXPECT_EQ(picture.Curves[0].Hardness, 170);
    EXPECT_EQ(picture.Curves[1].Shares, (std::array<double, 5>{0, 0, 10, 85, 5}));
    // 950 °C at 0.5 °C/s reaches 900 °C after 100 s; the Newtonian path is at 837.5 °C at 0.5 s
    EXPECT_NEAR(picture.Curves[0].Path.front().Time, 100, 1e-6);
    EXPECT_EQ(picture.Curves[0].Path.back(), (PathPoint{1860, 20}));
    EXPECT_EQ(picture.Curves[1].Path.front(), (PathPoint{0.5, 837.5}));
    EXPECT_EQ(picture.Curves[1].Path.back(), (PathPoint{100, 21}));

    diagram.Valid = false;
    EXPECT_TRUE(MakeCctPicture(diagram, '.').Curves.empty());
}

TEST(CoolingPathLabel, RateT85OrTheCurvesName) {
    const std::vector<PathPoint> points = {{0, 900}, {100, 20}};
    const std::pair<CoolingPath, std::string> cases[] = {
        {{CoolingKind::ConstantRate, 0.5}, "0,5"},
        {{CoolingKind::Newtonian, 12.5}, "t8/5 12,5 с"},
        {TabulatedPath(points, "сварка 2"), "сварка 2"},
        {TabulatedPath(points), "кривая"},
    };
    for (const auto& [path, label] : cases) {
        EXPECT_EQ(CoolingPathLabel(path, ','), label);
    }
}

// Names go on white cells after every line is drawn, so that no line runs through them; a line that one
// cooling curve alone reaches is a square of its colour with its name.
TEST_F(CctGraphTest, NamesComeAfterTheLinesAndALineOfOnePointIsAMarker) {
    Graph.Picture.A3 = 800;
    Graph.Picture.Ms = 300;
    Graph.Picture.Lines[1] = {{2, 700}, {10, 680}};
    Graph.Picture.Lines[3] = {{50, 600}}; // one point
    Graph.Picture.Curves = {{"1", {{1, 850}, {900, 20}}, 200, {50, 50, 0, 0, 0}}};

    Graph.DrawCct(Canvas, 0, 0);

    const auto& calls = Canvas.Calls();
    std::size_t lastLine = 0;
    std::size_t firstName = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (std::holds_alternative<canvas_call::LineTo>(calls[i])) {
            lastLine = i;
        }
        if (const auto* text = std::get_if<canvas_call::TextOut>(&calls[i])) {
            for (const char* name : {"A3", "Мн", "Фн", "Пк"}) {
                if (text->Text == name) {
                    firstName = std::min(firstName, i);
                }
            }
        }
    }
    EXPECT_LT(lastLine, firstName);
    EXPECT_EQ(Canvas.State().BrushColor, ColorWhite);

    // Pf: no segment, a 7 x 7 square (NewLineW 2) centred on its point, in its colour, and its name
    EXPECT_TRUE(LinesOfColor(Graph.Color[3][1]).empty());
    const Point pf = At(50, 600);
    bool marker = false;
    ColorValue brush = ColorWhite;
    for (const CanvasCall& call : calls) {
        if (const auto* set = std::get_if<canvas_call::SetBrushColor>(&call)) {
            brush = set->Color;
        } else if (const auto* fill = std::get_if<canvas_call::FillRect>(&call)) {
            marker = marker || (fill->Area == Rect{pf.X - 3, pf.Y - 3, pf.X + 4, pf.Y + 4} &&
                                brush == Graph.Color[3][1]);
        }
    }
    EXPECT_TRUE(marker);
    ASSERT_NE(FindText("Пк"), nullptr);
    EXPECT_EQ(FindText("Пк")->At, (Point{pf.X + 3, pf.Y - hM}));
}

TEST_F(CctGraphTest, TheBandAboveHoldsTheSteelTheConditionsAndTheLegend) {
    // a picture wide enough for the legend on one line (fake text: 8 pixels a character)
    TCctGraph wide(TAnyGraph(300, 400), 500, 1000);
    ASSERT_LT(Canvas.TextWidth(CctLegend), 1000 - wide.DeltaNum);
    wide.Picture.Heading = {"40Х:  C 0,4", "Аустенитизация 850 °C, номер зерна 7"};
    // NetFont -13: lines 16 high; OldFont -11: 14; 2 pixels above and below
    EXPECT_EQ(wide.HeadingHeight(Canvas), 16 + 16 + 14 + 4);
    wide.DrawHeading(Canvas, 5, 9);
    ASSERT_NE(FindText("40Х:  C 0,4"), nullptr);
    EXPECT_EQ(FindText("40Х:  C 0,4")->At, (Point{9 + wide.DeltaNum, 5 + 2}));
    EXPECT_EQ(FindText("40Х:  C 0,4")->Font, wide.NetFont.CanvasSpec());
    EXPECT_EQ(FindText("Аустенитизация 850 °C, номер зерна 7")->At.Y, 5 + 2 + 16);
    ASSERT_NE(FindText(CctLegend), nullptr);
    EXPECT_EQ(FindText(CctLegend)->At.Y, 5 + 2 + 32);
    EXPECT_EQ(FindText(CctLegend)->Font, wide.OldFont.CanvasSpec());
    // the legend names every letter the diagram uses
    for (const std::string& letter : PhaseLetters) {
        EXPECT_NE(CctLegend.find(letter + " — "), std::string::npos) << letter;
    }

    // a picture narrower than the legend: two lines, split after the phases
    TCctGraph narrow(TAnyGraph(300, 400), 500, 600);
    narrow.Picture.Heading = wide.Picture.Heading;
    ASSERT_GT(Canvas.TextWidth(CctLegend), 600);
    const std::vector<std::string> lines = narrow.LegendLines(Canvas);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0] + " " + lines[1], CctLegend);
    EXPECT_EQ(lines[1], "н — начало, к — конец превращения");
    EXPECT_EQ(narrow.HeadingHeight(Canvas), 16 + 16 + 14 + 14 + 4);
}

TEST(CctHeading, NamesTheSteelAndTheConditionsAsAnAtlasPageDoes) {
    CctSteel steel;
    steel.Grade = "40Х";
    steel.Comp = {0.4, 0.65, 0.27, 1.05, 0, 0, 0, 0, 0.02};
    CctDiagram diagram;
    diagram.Valid = true;
    diagram.Austenitizing = 856.04;
    diagram.GrainSize = 9.5;
    struct Case {
        char Separator;
        std::string Steel;
        std::string Conditions;
    };
    const Case cases[] = {
        {',', "40Х:  C 0,4  Mn 0,65  Si 0,27  Cr 1,05  Al 0,02", "Аустенитизация 856 °C, номер зерна 9,5"},
        {'.', "40Х:  C 0.4  Mn 0.65  Si 0.27  Cr 1.05  Al 0.02", "Аустенитизация 856 °C, номер зерна 9.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CctSteelText(steel, c.Separator), c.Steel);
        EXPECT_EQ(CctConditionsText(diagram, c.Separator), c.Conditions);
        EXPECT_EQ(MakeCctPicture(diagram, steel, c.Separator).Heading,
                  (std::vector<std::string>{c.Steel, c.Conditions}));
    }
    steel.Grade.clear();
    EXPECT_EQ(CctSteelText(steel, '.'), "C 0.4  Mn 0.65  Si 0.27  Cr 1.05  Al 0.02");
    diagram.GrainSizeFromAustenitizing = true;
    diagram.GrainSize = 6.875;
    diagram.Boron = 0.002;
    EXPECT_EQ(CctConditionsText(diagram, ','),
              "Аустенитизация 856 °C, номер зерна 6,88 (по аустенитизации), бор 0,002 %");
    diagram.Valid = false;
    EXPECT_TRUE(MakeCctPicture(diagram, steel, '.').Heading.empty());
}

TEST(WholePercents, LargestRemaindersMakeTheWholeNumbersAddUpToAHundred) {
    struct Case {
        std::array<double, 5> Shares;
        std::array<int, 5> Whole;
    };
    const Case cases[] = {
        {{62.5, 37.1, 0.4, 0, 0}, {63, 37, 0, 0, 0}},     // 99 after rounding down; .5 is largest
        {{33.4, 33.3, 33.3, 0, 0}, {34, 33, 33, 0, 0}},   // plain rounding would give 99
        {{0.5, 0.5, 0, 98.5, 0.5}, {1, 0, 0, 99, 0}},     // equal remainders: the larger share first,
                                                          // then the earlier
        {{12.5, 30, 7.25, 50, 0.25}, {13, 30, 7, 50, 0}}, // 99 + the .5
        {{0, 0, 0, 96.7, 3.3}, {0, 0, 0, 97, 3}},
        {{100, 0, 0, 0, 0}, {100, 0, 0, 0, 0}},
        {{-1, std::nan(""), 101, 0, 0}, {0, 0, 100, 0, 0}}, // clamped, NaN is 0
    };
    for (const Case& c : cases) {
        const auto whole = WholePercents(c.Shares);
        EXPECT_EQ(whole, c.Whole) << c.Shares[0] << " " << c.Shares[1];
    }
}

TEST(WholePercent, RoundsHalvesToEvenAndClamps) {
    EXPECT_EQ(WholePercent(62.5), 62);
    EXPECT_EQ(WholePercent(63.5), 64);
    EXPECT_EQ(WholePercent(-0.2), 0);
    EXPECT_EQ(WholePercent(100.4), 100);
    EXPECT_EQ(WholePercent(std::nan("")), 0);
}

} // namespace
} // namespace kelvora
