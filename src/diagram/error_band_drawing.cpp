// The light bands around the calculated curves and temperatures (TAnyGraph::DrawBands).
#include "diagram/any_graph.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvora {

namespace {

// Share of the curve colour in the tint of each level's band (the rest is white): the 68 % band is the
// darker one.
constexpr std::array<double, BandLevelCount> TintShare = {0.28, 0.13};

ColorValue Tint(ColorValue color, double share) {
    const auto mix = [share](int c) { return static_cast<int>(std::lrint(255.0 + share * (c - 255))); };
    return MakeColor(mix(RedOf(color)), mix(GreenOf(color)), mix(BlueOf(color)));
}

// The plot area, pixels of the diagram: columns Left .. Right - 1, rows Top .. Bottom - 1.
struct PlotArea {
    int Left, Top, Right, Bottom;
};

// One pixel row of a band: columns X1 .. X2 (both included) of row Y.
struct Span {
    int Y, X1, X2;
};

// Fills rows with the brush, one rectangle for each run of rows over the same columns.
class RowFiller {
public:
    RowFiller(Canvas& canvas, const PlotArea& plot, int Top, int Left)
        : Canvas_(canvas), Plot_(plot), Top_(Top), Left_(Left) {}
    ~RowFiller() { Flush(); }
    RowFiller(const RowFiller&) = delete;
    RowFiller& operator=(const RowFiller&) = delete;

    void Row(int y, int x1, int x2) {
        if (y < Plot_.Top || y >= Plot_.Bottom) {
            return;
        }
        const int a = std::max(std::min(x1, x2), Plot_.Left);
        const int b = std::min(std::max(x1, x2), Plot_.Right - 1);
        if (a > b) {
            return;
        }
        if (Rows_ > 0 && y == Y_ + Rows_ && a == A_ && b == B_) {
            ++Rows_;
            return;
        }
        Flush();
        Y_ = y, A_ = a, B_ = b, Rows_ = 1;
    }
    void Flush() {
        if (Rows_ > 0) {
            Canvas_.FillRect(Rect{Left_ + A_, Top_ + Y_, Left_ + B_ + 1, Top_ + Y_ + Rows_});
        }
        Rows_ = 0;
    }

private:
    Canvas& Canvas_;
    PlotArea Plot_;
    int Top_, Left_;
    int Y_ = 0, A_ = 0, B_ = 0, Rows_ = 0;
};

} // namespace

void TAnyGraph::DrawAxesAndBands(Canvas& canvas, int Top, int Left) const {
    if (CalcShown != 1 || !ShowErrorBands || !Intervals) {
        DrawAxes(canvas, Top, Left);
        return;
    }
    FillBackground(canvas, Top, Left);
    DrawBands(canvas, Top, Left);
    DrawAxes(canvas, Top, Left, false);
}

void TAnyGraph::DrawBands(Canvas& canvas, int Top, int Left) const {
    if (!ShowErrorBands || !Intervals) {
        return;
    }
    const PlotArea plot{DeltaL + 1, DeltaT, GraphW - DeltaR, GraphH - DeltaB};
    // The rows of curve k's band at one level, from the top down: between neighbouring points both edges
    // run straight in pixels; each row once.
    const auto curveSpans = [&](std::size_t k, std::size_t l) {
        std::vector<Span> spans;
        const Curve& P = CalcCurve[k];
        const auto& band = Intervals->Curves[k][l];
        if (P.empty() || band.size() != P.size()) {
            return spans;
        }
        int lastRow = plot.Top - 1;
        for (std::size_t i = 1; i < P.size(); ++i) {
            if (!IsDrawablePoint(band[i - 1].Lower, P[i - 1].T) || !IsDrawablePoint(band[i].Upper, P[i].T)) {
                continue;
            }
            const int ya = TempToY(P[i - 1].T);
            const int yb = TempToY(P[i].T);
            const long double la = TimeToX(band[i - 1].Lower), lb = TimeToX(band[i].Lower);
            const long double ua = TimeToX(band[i - 1].Upper), ub = TimeToX(band[i].Upper);
            const int from = std::max({std::min(ya, yb), lastRow + 1, plot.Top});
            const int to = std::min(std::max(ya, yb), plot.Bottom - 1);
            for (int y = from; y <= to; ++y) {
                const long double s = yb == ya ? 0.0L : static_cast<long double>(y - ya) / (yb - ya);
                spans.push_back({y, NearestInt(la + s * (lb - la)), NearestInt(ua + s * (ub - ua))});
            }
            lastRow = std::max(lastRow, to);
        }
        return spans;
    };
    std::array<std::array<std::vector<Span>, BandLevelCount>, CurveCount + 1> spans;
    for (std::size_t k = 1; k <= CurveCount; ++k) {
        for (std::size_t l = 0; l < BandLevelCount; ++l) {
            spans[k][l] = curveSpans(k, l);
        }
    }
    // Rows of temperature j's band at one level.
    const auto temperatureRows = [&](std::size_t j, std::size_t l) {
        const double half = Intervals->Temperatures[j][l];
        if (CalcTemp[j] == 0 || !(half > 0)) {
            return std::pair<int, int>{0, -1};
        }
        return std::pair<int, int>{TempToY(CalcTemp[j] + half), TempToY(CalcTemp[j] - half)};
    };

    // The 95 % bands first, each pixel once: only where the 68 % band of the same line does not lie.
    for (std::size_t j = 1; j <= TempCount; ++j) {
        canvas.SetBrushColor(Tint(Color[5 + j][1], TintShare[1]));
        RowFiller fill(canvas, plot, Top, Left);
        const auto [o1, o2] = temperatureRows(j, 1);
        const auto [i1, i2] = temperatureRows(j, 0);
        for (int y = o1; y <= o2; ++y) {
            if (y < i1 || y > i2) {
                fill.Row(y, plot.Left, plot.Right - 1);
            }
        }
    }
    for (std::size_t k = 1; k <= CurveCount; ++k) {
        canvas.SetBrushColor(Tint(Color[k][1], TintShare[1]));
        RowFiller fill(canvas, plot, Top, Left);
        const auto& inner = spans[k][0];
        std::size_t i = 0;
        for (const Span& outer : spans[k][1]) {
            while (i < inner.size() && inner[i].Y < outer.Y) {
                ++i;
            }
            if (i < inner.size() && inner[i].Y == outer.Y) {
                fill.Row(outer.Y, outer.X1, std::min(outer.X2, inner[i].X1 - 1));
                fill.Row(outer.Y, std::max(outer.X1, inner[i].X2 + 1), outer.X2);
            } else {
                fill.Row(outer.Y, outer.X1, outer.X2);
            }
        }
    }
    // Then the 68 % bands over them.
    for (std::size_t j = 1; j <= TempCount; ++j) {
        canvas.SetBrushColor(Tint(Color[5 + j][1], TintShare[0]));
        RowFiller fill(canvas, plot, Top, Left);
        const auto [y1, y2] = temperatureRows(j, 0);
        for (int y = y1; y <= y2; ++y) {
            fill.Row(y, plot.Left, plot.Right - 1);
        }
    }
    for (std::size_t k = 1; k <= CurveCount; ++k) {
        canvas.SetBrushColor(Tint(Color[k][1], TintShare[0]));
        RowFiller fill(canvas, plot, Top, Left);
        for (const Span& row : spans[k][0]) {
            fill.Row(row.Y, row.X1, row.X2);
        }
    }
    canvas.SetBrushColor(ColorWhite);
}

} // namespace kelvora
