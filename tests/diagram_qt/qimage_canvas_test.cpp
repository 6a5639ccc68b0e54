// The QImage canvas: the 1-pixel line walk, patterns, fills, copies, text cells, and a full diagram
// rendered offscreen.
#include "diagram/qt/qimage_canvas.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "diagram/any_graph.h"
#include "diagram/qt/line_walk.h"
#include "diagram/recording_canvas.h"

namespace kelvora {
namespace {

struct Pixel {
    int X;
    int Y;
    std::int64_t Step;
    bool operator==(const Pixel&) const = default;
};

// Independent incremental walk over the whole line, clipped afterwards.
std::vector<Pixel> ReferenceWalk(int x0, int y0, int x1, int y1, int width, int height) {
    std::vector<Pixel> out;
    const long long dx = std::llabs(static_cast<long long>(x1) - x0);
    const long long dy = std::llabs(static_cast<long long>(y1) - y0);
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const long long major = xMajor ? dx : dy;
    const long long minor = xMajor ? dy : dx;
    long long offset = 0;
    for (long long step = 0; step < major; ++step) {
        // The minor offset grows while the exact value lies more than half a pixel beyond it.
        while (2 * (step * minor - offset * major) > major) {
            ++offset;
        }
        const long long x = xMajor ? x0 + sx * step : x0 + sx * offset;
        const long long y = xMajor ? y0 + sy * offset : y0 + sy * step;
        if (x >= 0 && x < width && y >= 0 && y < height) {
            out.push_back({static_cast<int>(x), static_cast<int>(y), step});
        }
    }
    return out;
}

std::vector<Pixel> Walk(int x0, int y0, int x1, int y1, int width, int height) {
    std::vector<Pixel> out;
    WalkLine(x0, y0, x1, y1, width, height, [&](int x, int y, std::int64_t step) {
        out.push_back({x, y, step});
    });
    return out;
}

TEST(LineWalkTest, NeverVisitsTheEndPixel) {
    EXPECT_EQ(Walk(0, 0, 3, 0, 10, 10), (std::vector<Pixel>{{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}));
    EXPECT_EQ(Walk(5, 5, 5, 2, 10, 10), (std::vector<Pixel>{{5, 5, 0}, {5, 4, 1}, {5, 3, 2}}));
    EXPECT_TRUE(Walk(4, 4, 4, 4, 10, 10).empty());
    EXPECT_EQ(Walk(0, 0, 2, 1, 10, 10), (std::vector<Pixel>{{0, 0, 0}, {1, 0, 1}})); // a half stays back
}

TEST(LineWalkTest, ClippedWalkMatchesTheFullWalk) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-300, 300);
    for (int i = 0; i < 3000; ++i) {
        const int x0 = coordinate(random), y0 = coordinate(random), x1 = coordinate(random),
                  y1 = coordinate(random);
        ASSERT_EQ(Walk(x0, y0, x1, y1, 120, 80), ReferenceWalk(x0, y0, x1, y1, 120, 80))
            << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
}

TEST(LineWalkTest, FarOutsideLinesCostOnlyTheirVisiblePart) {
    // A line from far off the surface: the walk visits the visible pixels only, quickly.
    const auto pixels = Walk(-90'000'000, 10, 90'000'000, 10, 100, 20);
    ASSERT_EQ(pixels.size(), 100u);
    EXPECT_EQ(pixels.front().X, 0);
    EXPECT_EQ(pixels.back().X, 99);
    EXPECT_TRUE(Walk(-50, -50, 500, -10, 100, 20).empty());
}

class QImageCanvasTest : public ::testing::Test {
protected:
    QImageCanvasTest() : Canvas(60, 40) {}
    ColorValue At(int x, int y) const { return Canvas.PixelAt(x, y); }
    QImageCanvas Canvas;
};

TEST_F(QImageCanvasTest, ThinLinesWithPatterns) {
    Canvas.SetPenColor(ColorRed);
    Canvas.MoveTo(0, 5);
    Canvas.LineTo(50, 5);
    EXPECT_EQ(At(0, 5), ColorRed);
    EXPECT_EQ(At(49, 5), ColorRed);
    EXPECT_EQ(At(50, 5), ColorWhite); // the end pixel
    EXPECT_EQ(Canvas.State().PenPos, (Point{50, 5}));

    Canvas.SetPenStyle(PenStyle::Dash);
    Canvas.MoveTo(0, 10);
    Canvas.LineTo(50, 10);
    Canvas.SetPenStyle(PenStyle::Dot);
    Canvas.MoveTo(0, 15);
    Canvas.LineTo(50, 15);
    for (int x = 0; x < 50; ++x) {
        EXPECT_EQ(At(x, 10), x % (DashOn + DashOff) < DashOn ? ColorRed : ColorWhite) << x;
        EXPECT_EQ(At(x, 15), x % (DotOn + DotOff) < DotOn ? ColorRed : ColorWhite) << x;
    }
}

TEST_F(QImageCanvasTest, WidePenCoversItsWidth) {
    Canvas.SetPenColor(ColorBlue);
    Canvas.SetPenWidth(3);
    Canvas.MoveTo(10, 20);
    Canvas.LineTo(40, 20);
    for (int y = 19; y <= 21; ++y) {
        EXPECT_EQ(At(25, y), ColorBlue) << y;
    }
    EXPECT_EQ(At(25, 17), ColorWhite);
    EXPECT_EQ(At(25, 23), ColorWhite);
}

TEST_F(QImageCanvasTest, FillExcludesRightAndBottomEdges) {
    Canvas.SetBrushColor(ColorGreen);
    Canvas.FillRect(Rect{5, 6, 15, 16});
    EXPECT_EQ(At(5, 6), ColorGreen);
    EXPECT_EQ(At(14, 15), ColorGreen);
    EXPECT_EQ(At(15, 10), ColorWhite);
    EXPECT_EQ(At(10, 16), ColorWhite);
    Canvas.FillRect(Rect{20, 20, 10, 30}); // inverted: nothing
    EXPECT_EQ(At(15, 25), ColorWhite);
}

TEST_F(QImageCanvasTest, TextCellIsOpaqueInTheBrushColour) {
    Canvas.SetBrushColor(ColorBlack);
    Canvas.FillRect(Rect{0, 0, 60, 40});
    Canvas.SetBrushColor(ColorWhite);
    Canvas.SetFont(FontSpec{"Arial", -13, {}});
    const int w = Canvas.TextWidth(" ");
    const int h = Canvas.TextHeight(" ");
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 13);
    Canvas.TextOut(10, 10, " "); // a cell without glyph pixels
    EXPECT_EQ(At(10, 10), ColorWhite);
    EXPECT_EQ(At(10 + w - 1, 10 + h - 1), ColorWhite);
    EXPECT_EQ(At(10 + w, 10), ColorBlack);
    EXPECT_EQ(At(10, 10 + h), ColorBlack);
    Canvas.SetFont(FontSpec{"Arial", -26, {}});
    EXPECT_GT(Canvas.TextHeight("0"), h);
}

TEST_F(QImageCanvasTest, StretchCopyPlacesAPictureInABiggerOne) {
    QImageCanvas small(2, 2);
    small.SetBrushColor(ColorRed);
    small.FillRect(Rect{0, 0, 1, 1});
    small.SetBrushColor(ColorBlue);
    small.FillRect(Rect{1, 1, 2, 2});
    Canvas.StretchCopy(Rect{10, 10, 14, 14}, small, Rect{0, 0, 2, 2});
    EXPECT_EQ(At(10, 10), ColorRed);
    EXPECT_EQ(At(11, 11), ColorRed);
    EXPECT_EQ(At(12, 10), ColorWhite);
    EXPECT_EQ(At(13, 13), ColorBlue);
    EXPECT_EQ(At(14, 14), ColorWhite);

    // Any canvas can be the source, read pixel by pixel.
    Canvas.SetBrushColor(ColorBlack);
    Canvas.FillRect(Rect{0, 0, 60, 40});
    const RecordingCanvas recorder(5, 5);
    Canvas.StretchCopy(Rect{0, 0, 10, 10}, recorder, Rect{0, 0, 5, 5});
    EXPECT_EQ(At(9, 9), ColorWhite);
    EXPECT_EQ(At(10, 10), ColorBlack);
}

TEST(QImageCanvasDiagramTest, FullDiagramOffscreen) {
    TAnyGraph graph(500, 600);
    graph.ExpShown = 1;
    graph.ExpTemp = {0, 0, 800, 0}; // A3 only, blue
    graph.ExpCount[1] = 2;
    graph.ExpCurve[1][0][1] = 20;
    graph.ExpCurve[1][1][1] = 700;
    graph.ExpCurve[1][0][2] = 200;
    graph.ExpCurve[1][1][2] = 650;
    graph.CalcShown = 1;
    graph.CalcTemp = {0, 720, 780, 250};
    // Bs: a solid flat run at 450 °C; Pf: a dotted vertical run off the grid lines.
    graph.CalcCurve[4] = {{450, 100, 1}, {450, 10000, 1}};
    graph.CalcCurve[3] = {{650, 4.5e4, -1}, {550, 4.5e4, -1}};

    QImage start(600, 500, QImage::Format_RGB32);
    start.fill(Qt::red);
    QImageCanvas canvas(start);
    graph.DrawAxes(canvas, 0, 0);
    graph.DrawExp(canvas, 0, 0);
    graph.DrawCalc(canvas, 0, 0);

    // Background: white inside, the last column and row untouched.
    EXPECT_EQ(canvas.PixelAt(30, 250), ColorWhite);
    EXPECT_EQ(canvas.PixelAt(599, 300), ColorRed);
    EXPECT_EQ(canvas.PixelAt(300, 499), ColorRed);
    // The 500 °C grid line; the 900 °C line and the 1e6 s decade line both end at (559, 40), unpainted.
    EXPECT_EQ(canvas.PixelAt(150, 226), ColorBlack);
    EXPECT_EQ(canvas.PixelAt(558, 40), ColorBlack);
    EXPECT_EQ(canvas.PixelAt(559, 41), ColorBlack);
    EXPECT_EQ(canvas.PixelAt(559, 40), ColorWhite);
    // Axis tip.
    EXPECT_EQ(canvas.PixelAt(40, 20), ColorBlack);
    // Experimental A3 line, 1 pixel, over the 800 °C grid line.
    EXPECT_EQ(canvas.PixelAt(301, 87), ColorBlue);
    // Calculated Bs: 2 pixels wide, green.
    const int yBs = graph.TempToY(450);
    EXPECT_TRUE(canvas.PixelAt(300, yBs) == ColorGreen || canvas.PixelAt(300, yBs - 1) == ColorGreen);
    // Calculated Pf: dotted, 1 pixel, grey: 3 on, 3 off from its first point down.
    const int xPf = graph.TimeToX(4.5e4);
    const int yPf = graph.TempToY(650);
    for (int step = 0; step < 12; ++step) {
        const bool on = step % (DotOn + DotOff) < DotOn;
        EXPECT_EQ(canvas.PixelAt(xPf, yPf + step) == ColorGrey, on) << step;
    }
}

TEST(QImageCanvasDiagramTest, EmptyPictureDrawsNothing) {
    QImageCanvas canvas(0, 0);
    const TAnyGraph graph(500, 600);
    graph.DrawAxes(canvas, 0, 0);
    EXPECT_TRUE(canvas.Image().isNull());
    canvas.SetSize(10, 10);
    EXPECT_EQ(canvas.PixelAt(9, 9), ColorWhite);
}

} // namespace
} // namespace kelvora
