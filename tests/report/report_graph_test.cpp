// The report diagram: copy, scaling, data block and the order of the report drawing.
#include "report/report_graph.h"

#include <gtest/gtest.h>

#include "report_test_data.h"

namespace kelvora {
namespace {

using testing::MakeScreenDiagram;

// Off by default the report draws no caption; on, its two lines stand in the diagram's top margin.
TEST(RepGraphTest, CaptionOnlyWhenAskedForInTheTopMargin) {
    // The flag is set on the screen diagram before the report is made from it, so the setting has
    // to travel with the copy. CaptionLines gives both lines whatever the flag says; only what
    // reaches the graph picture tells the two passes apart.
    for (const bool on : {false, true}) {
        TAnyGraph screen = MakeScreenDiagram();
        screen.ReportCaption = on;
        TRepGraph report(screen);
        ASSERT_TRUE(report.ScaleFrom(screen, 500, 600));
        RecordingPicture data;
        RecordingPicture graph;
        report.DrawReport(data, graph, false);
        const std::vector<std::string> lines = report.CaptionLines();
        ASSERT_EQ(lines.size(), 2u);
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the line is left open.
        EXPECT_EQ(lines[0].rfind("C 0.36  Mn 0.7", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind("тонкие линии — известный график, толстые — расчёт", 0), 0u) << lines[1];
        int found = 0;
        for (const RecordedText& text : graph.Recorder().Texts()) {
            if (text.Text == lines[0] || text.Text == lines[1]) {
                ++found;
                // DeltaT is where the plot starts, so the anchor of each line must lie above it.
                // The bottom of the text is not measured.
                EXPECT_LT(text.At.Y, report.DeltaT) << text.Text;
            }
        }
        EXPECT_EQ(found, on ? 2 : 0);
    }
}

// The fields are moved off the fixture's values first (margin 40 to 55, new line width 2 to 3), so
// a copy that missed them would show.
TEST(RepGraphTest, CopyIsDeepAndKeepsItsOwnSize) {
    TAnyGraph screen = MakeScreenDiagram();
    screen.DeltaL = 55;
    screen.NewLineW = 3;
    screen.NetFont.SetSize(12);
    screen.Color[2][1] = ColorGreen;
    TRepGraph report(screen);
    EXPECT_EQ(report.GraphH, 500);
    EXPECT_EQ(report.GraphW, 600);
    EXPECT_EQ(report.DeltaL, 55);
    EXPECT_EQ(report.NewLineW, 3);
    EXPECT_EQ(report.NetFont, screen.NetFont);
    EXPECT_EQ(report.Color, screen.Color);
    EXPECT_EQ(report.EditComp, screen.EditComp);
    EXPECT_EQ(report.ExpCurve, screen.ExpCurve);
    EXPECT_EQ(report.CalcCurve[2], screen.CalcCurve[2]);
    // Equal contents would also pass if both diagrams shared one buffer; different addresses rule
    // that out.
    EXPECT_NE(report.CalcCurve[2].data(), screen.CalcCurve[2].data());

    // A later change of the screen's curves does not reach the report, and the report's list is
    // replaced (not appended to) by the next copy.
    screen.CalcCurve[2][0].T = 1;
    EXPECT_EQ(report.CalcCurve[2][0].T, 800);
    screen.CalcCurve[5].clear();
    // The second copy must leave three points in curve 2, where appending would give six, and must
    // empty curve 5 because the source's is now empty.
    report.CopyFrom(screen);
    EXPECT_EQ(report.CalcCurve[2].size(), 3u);
    EXPECT_TRUE(report.CalcCurve[5].empty());

    // Size and scales are not copied.
    TAnyGraph other = MakeScreenDiagram(300, 400);
    // The source is 300 x 400 here, so the 500 x 600 still found afterwards can only be the
    // report's own size.
    report.CopyFrom(other);
    EXPECT_EQ(report.GraphH, 500);
    EXPECT_EQ(report.GraphW, 600);
}

// One target size with the results expected for it. Left and right share a value, as do top and
// bottom, because all four source margins are 40; NewHeight also serves NetFont, which starts from
// the same -13.
struct ScaleCase {
    int H, W;
    // DeltaLR and DeltaNum follow the width, DeltaTB the height: at 1000 x 600 only DeltaTB
    // doubles. Halves go to the even number, so DeltaNum 3 becomes 4 at 1.5 times (4.5) and 2 at
    // half size (1.5).
    int DeltaLR, DeltaTB, DeltaNum;
    // Each width is the source width times a whole factor f, the rounded height ratio, and is
    // never below 1. At 700 high, 1.4 rounds to 1 and the widths stay; at 250 high, 0.5 rounds to
    // 0 and they are raised to 1.
    int LineW, NewLineW, NetLineW;
    // Font heights are negative pixel values and round the same way: at 1.5 times, -11 gives -16.5
    // and so -16, while -13 gives -19.5 and so -20.
    int OldHeight, NewHeight;
};

TEST(RepGraphTest, ScaleFromTakesEveryValueFromTheSource) {
    // Source 500 x 600: margins 40, DeltaNum 3, widths 1/2/1, font heights -11/-13/-13.
    const ScaleCase cases[] = {
        {500, 600, 40, 40, 3, 1, 2, 1, -11, -13},   // the screen's own size
        {1000, 1200, 80, 80, 6, 2, 4, 2, -22, -26}, // twice: f = 2
        {700, 840, 56, 56, 4, 1, 2, 1, -15, -18},   // 1.4 times: f = 1, widths stay
        {750, 900, 60, 60, 4, 2, 4, 2, -16, -20},   // 1.5: the half goes to 2
        {250, 300, 20, 20, 2, 1, 1, 1, -6, -6},     // 0.5: f = 0, every width 1; -5.5 and -6.5 go to -6
        {1000, 600, 40, 80, 3, 2, 4, 2, -22, -26},  // height only: the text follows the height
    };
    const TAnyGraph screen = MakeScreenDiagram();
    for (const ScaleCase& c : cases) {
        // A fresh report for each case keeps the sizes independent of the order of the table.
        TRepGraph report(screen);
        ASSERT_TRUE(report.ScaleFrom(screen, c.H, c.W)) << c.H << "x" << c.W;
        EXPECT_EQ(report.GraphH, c.H);
        EXPECT_EQ(report.GraphW, c.W);
        EXPECT_EQ(report.DeltaL, c.DeltaLR) << c.H << "x" << c.W;
        EXPECT_EQ(report.DeltaR, c.DeltaLR);
        EXPECT_EQ(report.DeltaT, c.DeltaTB);
        EXPECT_EQ(report.DeltaB, c.DeltaTB);
        EXPECT_EQ(report.DeltaNum, c.DeltaNum) << c.H << "x" << c.W;
        EXPECT_EQ(report.LineW, c.LineW) << c.H << "x" << c.W;
        EXPECT_EQ(report.NewLineW, c.NewLineW);
        EXPECT_EQ(report.NetLineW, c.NetLineW);
        EXPECT_EQ(report.OldFont.Height(), c.OldHeight) << c.H << "x" << c.W;
        EXPECT_EQ(report.NewFont.Height(), c.NewHeight);
        EXPECT_EQ(report.NetFont.Height(), c.NewHeight);
        // The point size has to stay in step with the pixel height at 96 dots per inch: -13 gives
        // 13 * 72 / 96 = 9.75, rounded to 10 points.
        EXPECT_EQ(report.NetFont.Size(), -MulDiv(c.NewHeight, 72, 96));
        EXPECT_DOUBLE_EQ(report.TempScale, 900.0 / report.PlotHeight());
        EXPECT_EQ(report.Color, screen.Color);
        EXPECT_EQ(report.CalcCurve, screen.CalcCurve);
    }
}

// ScaleFrom must work from the source, not from the report's already rounded values. For NewLineW
// 2, going straight to height 377 gives f = N(0.754) = 1 and width 2; rescaling the first result
// would give f = N(377 / 1234) = 0 and width 1.
TEST(RepGraphTest, ScalingTwiceEqualsScalingOnceToTheSecondSize) {
    const TAnyGraph screen = MakeScreenDiagram();
    TRepGraph twice(screen);
    ASSERT_TRUE(twice.ScaleFrom(screen, 1234, 987));
    ASSERT_TRUE(twice.ScaleFrom(screen, 377, 455));
    TRepGraph once(screen);
    ASSERT_TRUE(once.ScaleFrom(screen, 377, 455));
    EXPECT_EQ(twice.DeltaL, once.DeltaL);
    EXPECT_EQ(twice.DeltaR, once.DeltaR);
    EXPECT_EQ(twice.DeltaT, once.DeltaT);
    EXPECT_EQ(twice.DeltaB, once.DeltaB);
    EXPECT_EQ(twice.DeltaNum, once.DeltaNum);
    EXPECT_EQ(twice.LineW, once.LineW);
    EXPECT_EQ(twice.NewLineW, once.NewLineW);
    EXPECT_EQ(twice.NetLineW, once.NetLineW);
    EXPECT_EQ(twice.OldFont, once.OldFont);
    EXPECT_EQ(twice.NewFont, once.NewFont);
    EXPECT_EQ(twice.NetFont, once.NetFont);
    EXPECT_EQ(twice.TimeScale, once.TimeScale);
    EXPECT_EQ(twice.TempScale, once.TempScale);
}

TEST(RepGraphTest, SizeWithoutPlotSpanIsRefusedAndChangesNothing) {
    TAnyGraph wideMargins = MakeScreenDiagram();
    // The two margins use up the whole width of 600, so this source is refused at its own size,
    // unlike the other cases, which fail on the size alone.
    wideMargins.DeltaL = 300;
    wideMargins.DeltaR = 300;
    const struct {
        const TAnyGraph* Source;
        int H, W;
    } cases[] = {
        {nullptr, 1, 600}, {nullptr, 500, 1}, {nullptr, 0, 600}, {nullptr, 500, -5}, {&wideMargins, 500, 600},
    };
    const TAnyGraph screen = MakeScreenDiagram();
    for (const auto& c : cases) {
        const TAnyGraph& source = c.Source ? *c.Source : screen;
        TRepGraph report(source);
        // An accepted scaling to 250 x 300 comes first, so the state differs from both the source
        // and the refused size. A refusal that had already written some fields would then be
        // visible against the snapshot.
        ASSERT_TRUE(report.ScaleFrom(screen, 250, 300));
        const TRepGraph before = report;
        EXPECT_FALSE(report.ScaleFrom(source, c.H, c.W)) << c.H << "x" << c.W;
        EXPECT_EQ(report.GraphH, before.GraphH);
        EXPECT_EQ(report.GraphW, before.GraphW);
        EXPECT_EQ(report.DeltaL, before.DeltaL);
        EXPECT_EQ(report.NetFont, before.NetFont);
        EXPECT_EQ(report.TimeScale, before.TimeScale);
    }
    // Two pixels high is the smallest height with a plot span.
    TRepGraph report(screen);
    // The margins scale to N(40 * 2 / 500) = 0 here, and at height 1 they do too. What height 1
    // lacks is therefore a second row, not room beside the margins.
    EXPECT_TRUE(report.ScaleFrom(screen, 2, 600));
}

// HeightFactor is the height of data block and diagram together, divided by the diagram's. The
// block takes five text heights, twice N(H / 50) and 7 pixels.
TEST(RepGraphTest, ProportionsOfTheScreenDiagram) {
    // 1 + (5 * 16 + 2 * N(10) + 7) / 500
    const ReportProportions p = ComputeReportProportions(500, 600, 16);
    EXPECT_DOUBLE_EQ(p.AspectHW, 500.0 / 600.0);
    EXPECT_DOUBLE_EQ(p.HeightFactor, 1.0 + 107.0 / 500.0);
    // N(509 / 50) = N(10.18) = 10
    EXPECT_DOUBLE_EQ(ComputeReportProportions(509, 206, 15).HeightFactor, 1.0 + 102.0 / 509.0);

    RecordingCanvas canvas; // text height = |font height| + 3
    const TAnyGraph screen = MakeScreenDiagram();
    // This overload measures the text on the canvas instead of taking its height: 13 + 3 = 16, the
    // same as the number passed in above.
    EXPECT_DOUBLE_EQ(ComputeReportProportions(screen, canvas).HeightFactor, 1.0 + (5 * 16 + 20 + 7) / 500.0);
}

// The report drawn on recording pictures at the screen's own size.
struct DrawnReport {
    RecordingPicture Data;
    RecordingPicture Graph;
};

TEST(RepGraphTest, DrawReportSizesThePicturesAndDrawsInOrder) {
    const TAnyGraph screen = MakeScreenDiagram(300, 600);
    TRepGraph report(screen);
    ASSERT_TRUE(report.ScaleFrom(screen, 300, 600));
    DrawnReport pictures;
    report.DrawReport(pictures.Data, pictures.Graph, true);

    // 5 * 16 + 2 * N(300 / 50) + 7
    EXPECT_EQ(pictures.Data.Width(), 600);
    EXPECT_EQ(pictures.Data.Height(), 5 * 16 + 19);
    EXPECT_EQ(pictures.Graph.Width(), 600);
    EXPECT_EQ(pictures.Graph.Height(), 300);

    // The graph picture holds the same drawing as the screen's routines give.
    RecordingCanvas expected;
    // The font is set before drawing, as text calls record the font in force. This setup call is
    // the one skipped by begin() + 1 below.
    expected.SetFont(report.NetFont.CanvasSpec());
    report.DrawAxes(expected, 0, 0);
    report.DrawExp(expected, 0, 0);
    report.DrawCalc(expected, 0, 0);
    const auto& calls = pictures.Graph.Recorder().Calls();
    const auto& want = expected.Calls();
    ASSERT_GE(calls.size(), want.size());
    // The comparison is aligned to the end of the recording: the picture may hold other calls
    // before the axes, but nothing may follow the calculated curves. The size check above keeps
    // the end iterator arithmetic inside the recording.
    EXPECT_TRUE(std::equal(want.begin() + 1, want.end(), calls.end() - (want.size() - 1)));

    // The data picture: background of the diagram's size, then the block 6 pixels below its top.
    const auto& data = pictures.Data.Recorder();
    ASSERT_FALSE(data.Calls().empty());
    bool filled = false;
    for (const auto& call : data.Calls()) {
        if (const auto* fill = std::get_if<canvas_call::FillRect>(&call)) {
            // The corners are inclusive, so 599 and 299 cover 600 x 300 pixels, although the data
            // picture is only 99 high. The flag stops the loop from passing when no fill was
            // recorded at all.
            EXPECT_EQ(fill->Area, (Rect{0, 0, 599, 299}));
            filled = true;
        }
    }
    EXPECT_TRUE(filled);
    EXPECT_EQ(data.Lines().front().From.Y, 6);
}

TEST(RepGraphTest, KeepDataFontDecidesTheBlockFontAndLeavesTheSize) {
    const TAnyGraph screen = MakeScreenDiagram();
    for (bool keep : {true, false}) {
        TRepGraph report(screen);
        ASSERT_TRUE(report.ScaleFrom(screen, 500, 600));
        const DiagramFont before = report.NetFont;
        DrawnReport pictures;
        report.DrawReport(pictures.Data, pictures.Graph, keep);
        // With keep false the block is drawn in 9 points, yet NetFont must come back with its
        // scaled size and height.
        EXPECT_EQ(report.NetFont.Size(), before.Size());
        EXPECT_EQ(report.NetFont.Height(), before.Height());
        // The picture is measured with the scaled font in both cases (16 = 13 + 3).
        EXPECT_EQ(pictures.Data.Height(), 5 * 16 + 27);
        const auto& texts = pictures.Data.Recorder().Texts();
        ASSERT_FALSE(texts.empty());
        // 10 pt gives -13 pixels, 9 pt -12.
        EXPECT_EQ(texts.front().Font.Height, keep ? -13 : -12) << keep;
    }
}

// Texts of the data block by content.
const RecordedText* FindText(const RecordingCanvas& canvas, const std::string& text, int nth = 0) {
    for (const auto& t : canvas.Texts()) {
        // The && evaluates nth-- only when the text matches, so nth counts matches and 0 means the
        // first one.
        if (t.Text == text && nth-- == 0) {
            return &t;
        }
    }
    return nullptr;
}

TEST(RepGraphTest, DataBlockShowsTheCompositionAndGroupsOfTheShownSets) {
    // Recorder: w = width of "0.6600" = 48, z = 8, h = 16, c = 49; top = N(500 / 50) = 10,
    // left = N((600 - 9 * 48 - 10) / 2) = 79.
    struct Case {
        int ExpShown, CalcShown;
        const char* FirstValue; // C of the composition shown
        const char* ExpTitle;   // nullptr: no experimental group
        int ExpTitleX;
        const char* CalcTitle;
        int CalcTitleX;
        int FirstGroupColumn;
    };
    // CalcShown alone picks the composition: 0.36 when set, 0.4 when not. The experimental group
    // also appears when neither set is shown. Two groups start at columns 1 and 5; a single one
    // starts at column 3.
    const Case cases[] = {
        {1, 1, "0.36", "экспериментальные", 79 + 48 - 8, "рассчитанные", 79 + 5 * 49, 1},
        {0, 1, "0.36", nullptr, 0, "рассчитанные", 79 + 3 * 49, 3},
        {1, 0, "0.4", "экспериментальные", 79 + 3 * 49, nullptr, 0, 3},
        {0, 0, "0.4", "экспериментальные", 79 + 3 * 49, nullptr, 0, 3},
    };
    for (const Case& c : cases) {
        TAnyGraph screen = MakeScreenDiagram();
        screen.ExpShown = c.ExpShown;
        screen.CalcShown = c.CalcShown;
        const TRepGraph report(screen);
        RecordingCanvas canvas;
        report.DrawDataBlock(canvas, 0, 0);
        SCOPED_TRACE(std::to_string(c.ExpShown) + "/" + std::to_string(c.CalcShown));

        // The composition table: frame, middle line and nine cell borders; names and values.
        EXPECT_EQ(canvas.Lines()[0], (RecordedLine{{79, 10}, {79 + 9 * 49, 10}, Pen{}}));
        EXPECT_EQ(canvas.Lines()[2].To, (Point{79, 10 + 34}));
        const RecordedText* al = FindText(canvas, "Al");
        ASSERT_NE(al, nullptr);
        EXPECT_EQ(al->At, (Point{79 + 8 * 49 + 8, 11}));
        const RecordedText* first = FindText(canvas, c.FirstValue);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->At, (Point{79 + 8, 28}));

        const RecordedText* exp = FindText(canvas, "экспериментальные");
        const RecordedText* calc = FindText(canvas, "рассчитанные");
        EXPECT_EQ(exp != nullptr, c.ExpTitle != nullptr);
        EXPECT_EQ(calc != nullptr, c.CalcTitle != nullptr);
        if (exp) {
            EXPECT_EQ(exp->At, (Point{c.ExpTitleX, 10 + 35}));
        }
        if (calc) {
            EXPECT_EQ(calc->At, (Point{c.CalcTitleX, 10 + 35}));
        }
        // The first group's A3 name and value.
        const RecordedText* a3 = FindText(canvas, "A3");
        ASSERT_NE(a3, nullptr);
        // Below the 34 pixel table comes a title row of 17, so the group's grid starts at 51 and
        // its names stand one pixel lower. The values follow one row further down, at 69.
        EXPECT_EQ(a3->At, (Point{79 + c.FirstGroupColumn * 49 + 8, 10 + 52}));
        // When both groups are drawn, FindText returns the first A3, so the experimental group
        // must be written before the calculated one.
        const char* a3Value = c.ExpTitle ? "850" : "842";
        const RecordedText* value = FindText(canvas, a3Value);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->At, (Point{79 + c.FirstGroupColumn * 49 + 8, 10 + 69}));
    }
}

TEST(RepGraphTest, DataBlockWritesValuesWithTheRegionalSeparator) {
    TAnyGraph screen = MakeScreenDiagram();
    screen.DecimalSeparator = ',';
    screen.ExpTemp[2] = -5;
    screen.ExpShown = 1;
    screen.CalcShown = 0;
    // With CalcShown 0 the block otherwise shows 0.4 for this element, so the 0,36 looked for
    // below has to come from this assignment.
    screen.SelComp[0] = 0.36;
    screen.SelComp[1] = 1;
    const TRepGraph report(screen);
    RecordingCanvas canvas;
    report.DrawDataBlock(canvas, 0, 0);
    EXPECT_NE(FindText(canvas, "0,36"), nullptr);
    // A whole number is written without separator or trailing zeros.
    EXPECT_NE(FindText(canvas, "1"), nullptr);
    EXPECT_NE(FindText(canvas, "-5"), nullptr);
    EXPECT_NE(FindText(canvas, "727"), nullptr);
}

TEST(RepGraphTest, CellGridIsAFrameOfCellsAndTwoRows) {
    RecordingCanvas canvas;
    // The arguments after the cell sizes are top, left and the number of columns. The right edge
    // is 20 + 3 * 49 = 167 and the rows end at 117 and 134. The order counts too: top, right,
    // bottom, middle line, then the left border of each cell.
    TRepGraph::DrawCellGrid(canvas, {48, 8, 16, 49}, 100, 20, 3);
    const std::vector<RecordedLine> want = {
        {{20, 100}, {167, 100}, Pen{}},  {{167, 100}, {167, 134}, Pen{}}, {{167, 134}, {20, 134}, Pen{}},
        {{20, 117}, {167, 117}, Pen{}},  {{20, 100}, {20, 134}, Pen{}},   {{69, 100}, {69, 134}, Pen{}},
        {{118, 100}, {118, 134}, Pen{}},
    };
    EXPECT_EQ(canvas.Lines(), want);
}

} // namespace
} // namespace kelvora
