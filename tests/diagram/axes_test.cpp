// Background, axes and grid, checked through the recording canvas.
#include <algorithm>
#include <gtest/gtest.h>

#include "diagram/any_graph.h"
#include "diagram/recording_canvas.h"

namespace kelvora {
namespace {

// Draws the background, axes and grid into a canvas that records calls instead of painting, then
// compares the recorded lines, texts, calls and final state with pixel values worked out by hand.
// The graph is 500 high and 600 wide, and the drawing methods take the vertical origin before the
// horizontal one. The helper functions search the recorded lines and texts, so most grid and label
// checks don't depend on drawing order. The last test checks the recorder itself: its dump format
// and the text metrics that the expected label positions rest on.
bool HasLine(const std::vector<RecordedLine>& lines, Point from, Point to) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const RecordedLine& l) { return l.From == from && l.To == to; });
}

// Returns the first match in drawing order, or null if the text was never drawn. The pointer
// refers into the passed vector, so it must not be kept across further drawing on that canvas.
const RecordedText* FindText(const std::vector<RecordedText>& texts, const std::string& text) {
    auto it = std::find_if(texts.begin(), texts.end(), [&](const RecordedText& t) { return t.Text == text; });
    return it == texts.end() ? nullptr : &*it;
}

std::vector<RecordedLine> LinesWithStyle(const RecordingCanvas& canvas, PenStyle style) {
    std::vector<RecordedLine> out;
    for (const RecordedLine& l : canvas.Lines()) {
        if (l.LinePen.Style == style) {
            out.push_back(l);
        }
    }
    return out;
}

TEST(FillBackgroundTest, LeavesTheLastColumnAndRowAndAWhiteBrush) {
    const TAnyGraph graph(500, 600);
    RecordingCanvas canvas;
    graph.FillBackground(canvas, 0, 0);
    // The rectangle stops one short of the size on both axes: 600 - 1 = 599 and 500 - 1 = 499.
    const std::vector<CanvasCall> expected = {canvas_call::SetBrushColor{ColorWhite},
                                              canvas_call::FillRect{Rect{0, 0, 599, 499}}};
    EXPECT_EQ(canvas.Calls(), expected);
    EXPECT_EQ(canvas.State().BrushColor, ColorWhite);

    RecordingCanvas shifted;
    graph.FillBackground(shifted, 7, 11);
    // Different offsets, 7 down and 11 right, expose swapped arguments: x runs from 11 to 599 + 11
    // = 610, y from 7 to 499 + 7 = 506.
    EXPECT_EQ(shifted.Calls().back(), CanvasCall(canvas_call::FillRect{Rect{11, 7, 610, 506}}));
}

// GoogleTest builds a new fixture for each test, so a test may change Graph without affecting the
// others.
class DrawAxesTest : public ::testing::Test {
protected:
    TAnyGraph Graph{500, 600};
    RecordingCanvas Canvas;
};

TEST_F(DrawAxesTest, AxesAndArrowHeads) {
    Graph.DrawAxes(Canvas, 0, 0);
    const auto& calls = Canvas.Calls();
    const std::vector<CanvasCall> start = {
        canvas_call::SetBrushColor{ColorWhite},
        canvas_call::FillRect{Rect{0, 0, 599, 499}},
        canvas_call::SetFont{FontSpec{"Arial", -13, FontStyle{.Bold = true, .Italic = true}}},
        canvas_call::SetPenColor{ColorBlack},
        canvas_call::SetFontColor{ColorBlack},
        canvas_call::SetPenWidth{1},
        canvas_call::MoveTo{40, 20},
        canvas_call::LineTo{40, 459},
        canvas_call::LineTo{579, 459},
        canvas_call::MoveTo{37, 26},
        canvas_call::LineTo{40, 20},
        canvas_call::LineTo{44, 27},
        canvas_call::MoveTo{573, 456},
        canvas_call::LineTo{579, 459},
        canvas_call::LineTo{572, 463},
    };
    // Must stop the test on failure, since the next line forms an iterator start.size() calls into
    // the list.
    ASSERT_GE(calls.size(), start.size());
    // Only the opening calls are compared, in exact order; the grid and labels that follow are
    // left to the other tests.
    EXPECT_EQ(std::vector<CanvasCall>(calls.begin(), calls.begin() + start.size()), start) << Canvas.Dump();
}

TEST_F(DrawAxesTest, TemperatureGridAndLabels) {
    Graph.DrawAxes(Canvas, 0, 0);
    // Fake metrics: NetFont height -13 gives text cells 16 high, so hH = 8.
    const int ys[] = {412, 366, 319, 273, 226, 180, 133, 87, 40};
    // The 0 to 900 degree range spans y = 459 up to 40, so a step of 100 is 419 / 9 = 46.56
    // pixels: 100 lands at 412.44, drawn at 412, and 200 at 365.9, drawn at 366.
    for (int i = 1; i <= 9; ++i) {
        const int y = ys[i - 1];
        EXPECT_TRUE(HasLine(Canvas.Lines(), {40, y}, {559, y})) << "T = " << 100 * i;
        const RecordedText* label = FindText(Canvas.Texts(), std::to_string(100 * i));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->At, (Point{3, y - 8}));
    }
    ASSERT_NE(FindText(Canvas.Texts(), "0"), nullptr);
    // Zero lies on the time axis itself, so its label is centred there: 459 - 8 = 451.
    EXPECT_EQ(FindText(Canvas.Texts(), "0")->At, (Point{3, 451}));
    const RecordedText* title = FindText(Canvas.Texts(), "Т,°C");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->At, (Point{3, 20 - 2 * 8 - 1}));
}

TEST_F(DrawAxesTest, DecadeGridAndLabels) {
    Graph.DrawAxes(Canvas, 0, 0);
    // The time axis is logarithmic, from 0.5 s at x = 40 to 1e6 s at x = 559, or 519 / 6.301 =
    // 82.37 pixels a decade. 1 s therefore falls at 40 + 0.301 * 82.37 = 64.8, drawn at 65.
    const int xs[] = {65, 147, 230, 312, 394, 477, 559};
    for (int x : xs) {
        EXPECT_TRUE(HasLine(Canvas.Lines(), {x, 459}, {x, 40})) << "x = " << x;
    }
    // wZ = 8 (one fake character), q = N(40 / 8) = 5.
    struct Label {
        const char* Text;
        Point At;
    };
    // All labels sit 5 pixels below the axis, 459 + 5 = 464. From 10 s on they start one character
    // left of their line, while "1" starts right at it.
    const Label labels[] = {{"0.5", {40 - 16, 464}}, {"1", {65, 464}},        {"10", {147 - 8, 464}},
                            {"1E2", {230 - 8, 464}}, {"1E3", {312 - 8, 464}}, {"1E4", {394 - 8, 464}},
                            {"1E5", {477 - 8, 464}}};
    for (const Label& l : labels) {
        const RecordedText* text = FindText(Canvas.Texts(), l.Text);
        ASSERT_NE(text, nullptr) << l.Text;
        EXPECT_EQ(text->At, l.At) << l.Text;
    }
    // The last decade has a grid line but no label.
    EXPECT_EQ(FindText(Canvas.Texts(), "1E6"), nullptr);
    // "Время,с" is 7 characters: x = 600 - 56 - 20, y = 500 - 40 + 16 + 5.
    const RecordedText* title = FindText(Canvas.Texts(), "Время,с");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->At, (Point{524, 481}));
    for (const RecordedText& t : Canvas.Texts()) {
        EXPECT_EQ(t.BrushColor, ColorWhite);
        EXPECT_EQ(t.FontColor, ColorBlack);
    }
}

TEST_F(DrawAxesTest, DashedGridBetweenTheDecades) {
    Graph.DrawAxes(Canvas, 0, 0);
    const auto dashed = LinesWithStyle(Canvas, PenStyle::Dash);
    // Six decades, from 1 s to 1e6 s, with lines at 2 to 9 times the start of each: 6 * 8 = 48.
    // Nothing dashed is drawn between 0.5 s and 1 s.
    ASSERT_EQ(dashed.size(), 48u);
    EXPECT_EQ(dashed.front().From, (Point{Graph.TimeToX(2), 459}));
    EXPECT_EQ(dashed.back().From, (Point{555, 459})); // 9e5 s
    for (const RecordedLine& l : dashed) {
        EXPECT_EQ(l.LinePen.Width, 1);
        EXPECT_EQ(l.To.Y, 40);
    }
    const CanvasState& end = Canvas.State();
    // The dashed style must not leak out of DrawAxes, or whatever is drawn next on the same canvas
    // would start out dashed.
    EXPECT_EQ(end.CurrentPen, (Pen{ColorBlack, 1, PenStyle::Solid}));
    EXPECT_EQ(end.BrushColor, ColorWhite);
    EXPECT_EQ(end.Font, Graph.NetFont.CanvasSpec());
}

TEST_F(DrawAxesTest, WithoutAddNetOnlyTheDashedLinesGo) {
    Graph.DrawAxes(Canvas, 0, 0);
    std::vector<RecordedLine> withNet = LinesWithStyle(Canvas, PenStyle::Solid);
    RecordingCanvas plain;
    Graph.AddNet = false;
    Graph.NetLineW = 1;
    Graph.DrawAxes(plain, 0, 0);
    EXPECT_TRUE(LinesWithStyle(plain, PenStyle::Dash).empty());
    // Vector comparison also covers order, so the remaining lines must come in the same sequence
    // as the solid ones of the full grid.
    EXPECT_EQ(plain.Lines(), withNet);
    EXPECT_EQ(plain.Texts(), Canvas.Texts());
}

TEST_F(DrawAxesTest, OriginShiftsEveryCall) {
    Graph.DrawAxes(Canvas, 0, 0);
    RecordingCanvas shifted;
    Graph.DrawAxes(shifted, 30, 100);
    // Equal sizes are required before the loop indexes both lists in step.
    ASSERT_EQ(shifted.Lines().size(), Canvas.Lines().size());
    for (std::size_t i = 0; i < Canvas.Lines().size(); ++i) {
        const RecordedLine& a = Canvas.Lines()[i];
        const RecordedLine& b = shifted.Lines()[i];
        // The second argument, 30, moves y and the third, 100, moves x.
        EXPECT_EQ(b.From, (Point{a.From.X + 100, a.From.Y + 30}));
        EXPECT_EQ(b.To, (Point{a.To.X + 100, a.To.Y + 30}));
    }
    ASSERT_EQ(shifted.Texts().size(), Canvas.Texts().size());
    for (std::size_t i = 0; i < Canvas.Texts().size(); ++i) {
        EXPECT_EQ(shifted.Texts()[i].At, (Point{Canvas.Texts()[i].At.X + 100, Canvas.Texts()[i].At.Y + 30}));
    }
}

TEST_F(DrawAxesTest, LargerFontMovesLabelsButNotLines) {
    Graph.DrawAxes(Canvas, 0, 0);
    RecordingCanvas big;
    Graph.NetFont.SetHeight(-25);
    Graph.DrawAxes(big, 0, 0);
    EXPECT_EQ(big.Lines(), Canvas.Lines());
    // Labels are centred on their grid line by half the text height, so a taller font moves "500"
    // while its line stays at y = 226.
    EXPECT_NE(FindText(big.Texts(), "500")->At, FindText(Canvas.Texts(), "500")->At);
}

TEST_F(DrawAxesTest, WideNetPenAndCommaSeparator) {
    Graph.NetLineW = 3;
    Graph.DecimalSeparator = ',';
    Graph.DrawAxes(Canvas, 0, 0);
    // The first recorded line belongs to the temperature axis, so NetLineW sets the width of the
    // axes as well as the grid.
    EXPECT_EQ(Canvas.Lines().front().LinePen.Width, 3);
    EXPECT_NE(FindText(Canvas.Texts(), "0,5"), nullptr);
    EXPECT_EQ(Canvas.State().CurrentPen.Width, 3);
}

TEST(RecordingCanvasTest, DumpIsReadable) {
    RecordingCanvas canvas;
    canvas.SetPenStyle(PenStyle::Dot);
    canvas.MoveTo(1, 2);
    canvas.LineTo(3, 4);
    canvas.TextOut(5, 6, "Fs");
    canvas.SetFont(FontSpec{"Arial", -13, FontStyle{.Bold = true}});
    // Calls are dumped one per line in the order made, with text in quotes and the font style
    // named after the height.
    EXPECT_EQ(canvas.Dump(), "SetPenStyle Dot\nMoveTo 1 2\nLineTo 3 4\nTextOut 5 6 \"Fs\"\n"
                             "SetFont \"Arial\" -13 bold\n");
    // Widths are 8 pixels a character, so 5 * 8 = 40; counting UTF-8 bytes would give 80 and shift
    // labels placed by their width.
    EXPECT_EQ(canvas.TextWidth("Время"), 40); // five characters, not ten bytes
    EXPECT_EQ(canvas.TextHeight("M"), 16);
}

} // namespace
} // namespace kelvora
