// The diagram object: size, margins, scales, pen widths, colour table, fonts and both curve sets, with
// the time/temperature <-> pixel mapping and the drawing of axes and curves on any Canvas.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "diagram/canvas.h"
#include "diagram/diagram_font.h"
#include "model/error_bands.h"
#include "model/steel_data.h"

namespace kelvora {

// The integer nearest to v, an exact half going to the even neighbour. Values beyond any real pixel
// range are held at +-PixelLimit and NaN gives 0, so the conversion to int is always defined.
int NearestInt(long double v);
// a + (b - a) * step / steps rounded to the nearest whole pixel, an exact half to the even one, in whole
// numbers (steps != 0): the edges of the bands, a few thousand a redraw.
int InterpolatePixel(int a, int b, int step, int steps);
constexpr int PixelLimit = 100'000'000;
// Top of the temperature axis, °C: nothing hotter is drawn.
constexpr int DiagramTopTemperature = 900;

// Rows 1 .. 8 of the colour table (CurveNames order: Fs, Ps, Pf, Bs, Bf, A1, A3, Ms), set 0
// experimental, set 1 calculated; row 0 is unused.
using ColorTable = std::array<std::array<ColorValue, 2>, 9>;
extern const ColorTable DefaultColors;

// The tint of a band at a level (0: the 68 % band, 1: the 95 % band) around a line of the colour: the
// colour mixed with white, the 68 % band the darker.
ColorValue BandTint(ColorValue color, int level);

// A diagram: everything a drawing needs. Copies are independent (fonts and curves are values), so a
// report diagram is simply a copy with scaled style. Drawing routines take the canvas and the origin
// (Top, Left) and draw the diagram's pixel (x, y) at canvas position (Left + x, Top + y).
struct BandLayer;

// The background with the bands that DrawAxesAndBands painted last, kept for the next redraw of the same
// diagram at the same place; a copy of the diagram starts without it.
class BandLayerCache {
public:
    BandLayerCache();
    ~BandLayerCache();
    BandLayerCache(const BandLayerCache&);
    BandLayerCache& operator=(const BandLayerCache&);

    std::unique_ptr<BandLayer> Layer;
};

class TAnyGraph : public SteelData {
public:
    // A diagram of AHeight x AWidth pixels with the default style and both sets empty; fonts get their
    // pixel heights from pixelsPerInch (the screen's resolution).
    TAnyGraph(int AHeight, int AWidth, int pixelsPerInch = 96);

    int GraphH;             // height of the drawing area, pixels
    int GraphW;             // width of the drawing area, pixels
    double TimeScale = 1.0; // decades of time per pixel
    double TempScale = 1.0; // °C per pixel
    int DeltaL = 40;        // left margin, pixels: x of the temperature axis
    int DeltaR = 40;        // right margin, pixels
    int DeltaT = 40;        // top margin, pixels: y of the 900 °C line
    int DeltaB = 40;        // bottom margin, pixels
    int DeltaNum = 3;       // x of the left edge of the temperature labels, pixels
    ColorTable Color = DefaultColors;
    int LineW = 1;               // pen width of experimental curves and lines
    int NewLineW = 2;            // pen width of calculated curves and lines
    int NetLineW = 1;            // pen width of the axes and the solid grid
    bool AddNet = true;          // draw the dashed time grid between the decades
    DiagramFont OldFont;         // text of the experimental set
    DiagramFont NewFont;         // text of the calculated set
    DiagramFont NetFont;         // numbers and titles of the axes
    char DecimalSeparator = '.'; // of the user's regional settings, for the "0.5" time label
    int TimeDecades = 6;         // the time axis ends at 10^TimeDecades s (1 .. 6)

    // The error bands of the calculated set: computed and drawn only when ShowErrorBands is set.
    bool ShowErrorBands = false;
    std::optional<DiagramIntervals> Intervals;
    // The report's diagram carries a caption in its top margin: the steel, the date and what its lines
    // and bands are. Off by default, so that the report looks as it always has.
    bool ReportCaption = false;

    // Plot span in pixels: PW = GraphW - 1 - DeltaR - DeltaL, PH = GraphH - 1 - DeltaT - DeltaB.
    int PlotWidth() const { return GraphW - 1 - DeltaR - DeltaL; }
    int PlotHeight() const { return GraphH - 1 - DeltaT - DeltaB; }

    // Recomputes both scales from size and margins: the time axis spans log10(2 10^TimeDecades) decades
    // (0.5 s to 1e6 s by default), the temperature axis 900 °C. A negative span gives the scale of the
    // mirrored span; a zero span keeps the previous scale.
    void RecalcScales();

    // DeltaL + N(log10(2 t) / TimeScale). A time of 0 or less (or NaN) has no logarithm; it maps like
    // the smallest positive double, far left of the plot. Drawing skips such points.
    int TimeToX(double t) const;
    // DeltaT - N((T - 900) / TempScale).
    int TempToY(double T) const;
    // (DeltaT - y) * TempScale + 900.
    double YToTemp(int y) const;
    // 10 ^ (log10(0.5) + (x - DeltaL) * TimeScale).
    double XToTime(int x) const;

    // Fills the diagram's area except its last column and row with white; the brush stays white.
    void FillBackground(Canvas& canvas, int Top, int Left) const;
    // The empty diagram: background, axes with arrow heads, temperature and time grids with labels,
    // titles. Leaves pen black, solid, NetLineW wide, the NetFont face in black and the brush white.
    // Without FillFirst the background is left as it is.
    void DrawAxes(Canvas& canvas, int Top, int Left, bool FillFirst = true) const;
    // DrawAxes, and when the calculated set is shown with its bands: background, DrawBands, then the
    // axes and grids over the bands.
    void DrawAxesAndBands(Canvas& canvas, int Top, int Left) const;
    // The experimental set: A1, A3, Ms lines and the curves, with names.
    void DrawExp(Canvas& canvas, int Top, int Left) const;
    // The calculated set: A1, A3, Ms lines and the curves, solid along their main part and dotted
    // beyond a crossing, with names beside the start of the last solid run.
    void DrawCalc(Canvas& canvas, int Top, int Left) const;

    // The light bands of the calculated set (Intervals, when ShowErrorBands): the 95 % bands, then the
    // 68 % bands of the curves and of A1, A3, Ms, in tints of the calculated colours, clipped to the plot.
    // Drawn under the grids and both sets (see DrawAxesAndBands). Leaves the brush white.
    void DrawBands(Canvas& canvas, int Top, int Left) const;

    // The plot's frame on the canvas, edges included (Right and Bottom are its last column and row): the
    // curves are cut at it.
    Rect PlotFrame(int Top, int Left) const;

    // True when a point with this time and temperature can be mapped (time > 0, both finite).
    static bool IsDrawablePoint(double t, double T);

private:
    mutable BandLayerCache BandCache_;
};

} // namespace kelvora
