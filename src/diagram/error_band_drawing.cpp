// The light bands around the calculated curves and temperatures (TAnyGraph::DrawBands).
#include "diagram/any_graph.h"

#include <algorithm>
#include <cmath>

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

// Fills one pixel row from x1 to x2 (both included) inside the plot.
void FillRow(Canvas& canvas, const PlotArea& plot, int y, int x1, int x2, int Top, int Left) {
    if (y < plot.Top || y >= plot.Bottom)
        return;
    const int a = std::max(std::min(x1, x2), plot.Left);
    const int b = std::min(std::max(x1, x2), plot.Right - 1);
    if (a > b)
        return;
    canvas.FillRect(Rect{Left + a, Top + y, Left + b + 1, Top + y + 1});
}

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
    for (int level = BandLevelCount - 1; level >= 0; --level) {
        const auto l = static_cast<std::size_t>(level);
        for (int j = 1; j <= TempCount; ++j) {
            const auto ju = static_cast<std::size_t>(j);
            const double half = Intervals->Temperatures[ju][l];
            if (CalcTemp[ju] == 0 || !(half > 0)) {
                continue;
            }
            canvas.SetBrushColor(Tint(Color[5 + ju][1], TintShare[l]));
            const int y1 = std::max(TempToY(CalcTemp[ju] + half), plot.Top);
            const int y2 = std::min(TempToY(CalcTemp[ju] - half), plot.Bottom - 1);
            for (int y = y1; y <= y2; ++y) {
                FillRow(canvas, plot, y, plot.Left, plot.Right - 1, Top, Left);
            }
        }
        for (int k = 1; k <= CurveCount; ++k) {
            const auto ku = static_cast<std::size_t>(k);
            const Curve& P = CalcCurve[ku];
            const auto& band = Intervals->Curves[ku][l];
            if (P.empty() || band.size() != P.size()) {
                continue;
            }
            canvas.SetBrushColor(Tint(Color[ku][1], TintShare[l]));
            // Between neighbouring points both edges run straight in pixels; each row is filled once.
            int lastRow = plot.Top - 1;
            for (std::size_t i = 1; i < P.size(); ++i) {
                if (!IsDrawablePoint(band[i - 1].Lower, P[i - 1].T) ||
                    !IsDrawablePoint(band[i].Upper, P[i].T)) {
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
                    FillRow(canvas, plot, y, NearestInt(la + s * (lb - la)), NearestInt(ua + s * (ub - ua)),
                            Top, Left);
                }
                lastRow = std::max(lastRow, to);
            }
        }
    }
    canvas.SetBrushColor(ColorWhite);
}

} // namespace kelvora
