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

// Gathers the rows of one band, one rectangle for each run of rows over the same columns, and fills them
// with the brush in one go when it ends: a band is hundreds of rows, and one painter call for each costs
// more than the rest of the redraw.
class RowFiller {
public:
    RowFiller(Canvas& canvas, const PlotArea& plot, int Top, int Left)
        : Canvas_(canvas), Plot_(plot), Top_(Top), Left_(Left) {}
    ~RowFiller() {
        Flush();
        Canvas_.FillRects(Rects_);
    }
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

private:
    void Flush() {
        if (Rows_ > 0) {
            Rects_.push_back(Rect{Left_ + A_, Top_ + Y_, Left_ + B_ + 1, Top_ + Y_ + Rows_});
        }
        Rows_ = 0;
    }

    Canvas& Canvas_;
    PlotArea Plot_;
    int Top_, Left_;
    int Y_ = 0, A_ = 0, B_ = 0, Rows_ = 0;
    std::vector<Rect> Rects_;
};

// Records the fills of DrawBands with their brushes, and nothing else.
class FillCollector final : public Canvas {
public:
    std::vector<ColorRect> Fills;

    int Width() const override { return PixelLimit; }
    int Height() const override { return PixelLimit; }
    void LineTo(int, int) override {}
    void TextOut(int, int, const std::string&) override {}
    int TextHeight(const std::string&) const override { return 0; }
    int TextWidth(const std::string&) const override { return 0; }
    void FillRect(const Rect& rect) override {
        if (rect.Width() > 0 && rect.Height() > 0) {
            Fills.push_back({rect, State().BrushColor});
        }
    }
    void StretchCopy(const Rect&, const Canvas&, const Rect&) override {}
    ColorValue PixelAt(int, int) const override { return ColorWhite; }
};

} // namespace

struct BandLayer {
    int Top = 0, Left = 0, GraphW = 0, GraphH = 0;
    std::array<int, 4> Margins{};
    double TimeScale = 0, TempScale = 0;
    ColorTable Color{};
    std::array<int, TempCount + 1> CalcTemp{};
    std::array<Curve, CurveCount + 1> CalcCurve;
    DiagramIntervals Intervals;
    std::vector<ColorRect> Rects; // the background with the bands
};

BandLayerCache::BandLayerCache() = default;
BandLayerCache::~BandLayerCache() = default;
BandLayerCache::BandLayerCache(const BandLayerCache&) {}
BandLayerCache& BandLayerCache::operator=(const BandLayerCache&) {
    Layer.reset();
    return *this;
}

ColorValue BandTint(ColorValue color, int level) {
    return Tint(color, TintShare.at(static_cast<std::size_t>(level)));
}

// What a band layer was painted from: the geometry, the colours and the calculated set with its bands.
static bool SameSource(const BandLayer& layer, const TAnyGraph& g, int Top, int Left) {
    return layer.Top == Top && layer.Left == Left && layer.GraphW == g.GraphW && layer.GraphH == g.GraphH &&
           layer.Margins == std::array<int, 4>{g.DeltaL, g.DeltaT, g.DeltaR, g.DeltaB} &&
           layer.TimeScale == g.TimeScale && layer.TempScale == g.TempScale && layer.Color == g.Color &&
           layer.CalcTemp == g.CalcTemp && layer.CalcCurve == g.CalcCurve && layer.Intervals == *g.Intervals;
}

void TAnyGraph::DrawAxesAndBands(Canvas& canvas, int Top, int Left) const {
    if (CalcShown != 1 || !ShowErrorBands || !Intervals) {
        DrawAxes(canvas, Top, Left);
        return;
    }
    // The background and the bands as one set of rectangles, each pixel once: the same pixels as the
    // background filled and the bands drawn over it, at a fraction of the cost, and made once for as
    // long as the diagram stays as it is.
    const PlotArea plot{DeltaL + 1, DeltaT, GraphW - DeltaR, GraphH - DeltaB};
    const int right = GraphW - 1, bottom = GraphH - 1; // FillBackground's area
    if (plot.Left > plot.Right || plot.Top > plot.Bottom || plot.Right > right || plot.Bottom > bottom ||
        plot.Left < 0 || plot.Top < 0) {
        FillBackground(canvas, Top, Left);
        DrawBands(canvas, Top, Left);
        DrawAxes(canvas, Top, Left, false);
        return;
    }
    BandLayer* layer = BandCache_.Layer.get();
    if (layer == nullptr || !SameSource(*layer, *this, Top, Left)) {
        BandCache_.Layer = std::make_unique<BandLayer>();
        layer = BandCache_.Layer.get();
        layer->Top = Top, layer->Left = Left, layer->GraphW = GraphW, layer->GraphH = GraphH;
        layer->Margins = {DeltaL, DeltaT, DeltaR, DeltaB};
        layer->TimeScale = TimeScale, layer->TempScale = TempScale, layer->Color = Color;
        layer->CalcTemp = CalcTemp, layer->CalcCurve = CalcCurve, layer->Intervals = *Intervals;
        // The bands' rectangles in the order they are painted, each plot row's then painted into a row of
        // colours and cut into runs.
        FillCollector bands;
        DrawBands(bands, 0, 0);
        // Each row's fills in painting order (a counting sort by row), then the row's runs: white, each
        // fill laid over what is there.
        const auto rowCount = static_cast<std::size_t>(plot.Bottom - plot.Top);
        std::vector<std::size_t> first(rowCount + 1, 0);
        const auto rowsOf = [&plot](const Rect& area) {
            return std::pair<int, int>{std::max(area.Top, plot.Top), std::min(area.Bottom, plot.Bottom)};
        };
        for (const ColorRect& r : bands.Fills) {
            const auto [from, to] = rowsOf(r.Area);
            for (int y = from; y < to; ++y) {
                ++first[static_cast<std::size_t>(y - plot.Top) + 1];
            }
        }
        for (std::size_t i = 1; i <= rowCount; ++i) {
            first[i] += first[i - 1];
        }
        std::vector<const ColorRect*> byRow(first[rowCount]);
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        for (const ColorRect& r : bands.Fills) {
            const auto [from, to] = rowsOf(r.Area);
            for (int y = from; y < to; ++y) {
                byRow[next[static_cast<std::size_t>(y - plot.Top)]++] = &r;
            }
        }
        struct Run {
            int A, B; // columns A .. B - 1
            ColorValue Color;
        };
        std::vector<Run> runs, laid;
        auto& out = layer->Rects;
        if (plot.Top > 0) {
            out.push_back({Rect{Left, Top, Left + right, Top + plot.Top}, ColorWhite});
        }
        for (int y = plot.Top; y < plot.Bottom; ++y) {
            const auto row = static_cast<std::size_t>(y - plot.Top);
            runs.assign(1, Run{0, right, ColorWhite});
            for (std::size_t f = first[row]; f < first[row + 1]; ++f) {
                const Run fill{std::max(byRow[f]->Area.Left, 0), std::min(byRow[f]->Area.Right, right),
                               byRow[f]->Color};
                if (fill.A >= fill.B) {
                    continue;
                }
                laid.clear();
                bool placed = false;
                for (const Run& run : runs) {
                    if (run.B <= fill.A) {
                        laid.push_back(run);
                        continue;
                    }
                    if (run.A >= fill.B) {
                        if (!placed) {
                            laid.push_back(fill);
                            placed = true;
                        }
                        laid.push_back(run);
                        continue;
                    }
                    if (run.A < fill.A) {
                        laid.push_back({run.A, fill.A, run.Color});
                    }
                    if (!placed) {
                        laid.push_back(fill);
                        placed = true;
                    }
                    if (run.B > fill.B) {
                        laid.push_back({fill.B, run.B, run.Color});
                    }
                }
                runs.swap(laid);
            }
            for (std::size_t i = 0; i < runs.size();) {
                std::size_t j = i + 1;
                while (j < runs.size() && runs[j].Color == runs[i].Color) {
                    ++j;
                }
                out.push_back(
                    {Rect{Left + runs[i].A, Top + y, Left + runs[j - 1].B, Top + y + 1}, runs[i].Color});
                i = j;
            }
        }
        if (plot.Bottom < bottom) {
            out.push_back({Rect{Left, Top + plot.Bottom, Left + right, Top + bottom}, ColorWhite});
        }
    }
    canvas.FillColorRects(layer->Rects);
    canvas.SetBrushColor(ColorWhite);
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
        // Each point's pixels once: a point ends one stretch and begins the next.
        const std::size_t n = P.size();
        std::vector<int> ys(n), lows(n), ups(n);
        std::vector<char> drawable(n);
        for (std::size_t i = 0; i < n; ++i) {
            ys[i] = TempToY(P[i].T);
            lows[i] = TimeToX(band[i].Lower);
            ups[i] = TimeToX(band[i].Upper);
            drawable[i] = IsDrawablePoint(band[i].Lower, P[i].T) ? 1 : 0;
            drawable[i] |= IsDrawablePoint(band[i].Upper, P[i].T) ? 2 : 0;
        }
        int lastRow = plot.Top - 1;
        for (std::size_t i = 1; i < n; ++i) {
            if ((drawable[i - 1] & 1) == 0 || (drawable[i] & 2) == 0) {
                continue;
            }
            const int ya = ys[i - 1], yb = ys[i];
            const int la = lows[i - 1], lb = lows[i];
            const int ua = ups[i - 1], ub = ups[i];
            const int from = std::max({std::min(ya, yb), lastRow + 1, plot.Top});
            const int to = std::min(std::max(ya, yb), plot.Bottom - 1);
            for (int y = from; y <= to; ++y) {
                if (yb == ya) {
                    spans.push_back({y, la, ua});
                } else {
                    spans.push_back({y, InterpolatePixel(la, lb, y - ya, yb - ya),
                                     InterpolatePixel(ua, ub, y - ya, yb - ya)});
                }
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
