/*
 * Maps time (logarithmic) and temperature (linear) to pixels and back, and draws the axes, the
 * experimental set and the calculated set on a Canvas. RecalcScales derives both scales from the
 * size, the margins and TimeDecades; the mapping functions only read them, so it must run again
 * after a change to one of these and before the next drawing. The mappings give pixels relative to
 * the diagram, and the drawing methods add Left and Top. Curves of both sets pass through
 * FrameClip, which cuts them at PlotFrame, while the horizontal temperature lines are simply left
 * out when they lie above the axis.
 */
#include "diagram/any_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace kelvora {

// The two sets differ only in the last three rows, the horizontal lines, which are blue when
// experimental and red when calculated. The drawing code reaches these rows as 5 + j for line j =
// 1 .. 3, so the row order must not change.
const ColorTable DefaultColors = {{
    {ColorBlack, ColorBlack}, // row 0: no curve
    {ColorRed, ColorRed},     // Fs
    {ColorBlue, ColorBlue},   // Ps
    {ColorGrey, ColorGrey},   // Pf
    {ColorGreen, ColorGreen}, // Bs
    {ColorLime, ColorLime},   // Bf
    {ColorBlue, ColorRed},    // A1
    {ColorBlue, ColorRed},    // A3
    {ColorBlue, ColorRed},    // Ms
}};

int NearestInt(long double v) {
    // std::clamp would hand a NaN through, and converting that to int is undefined.
    if (std::isnan(v)) {
        return 0;
    }
    // The default rounding mode sends an exact half to the even neighbour. rint rounds as nearbyint does
    // but is one instruction where nearbyint is a library call that saves the floating-point state.
    const long double r = std::rint(v);
    // The clamp comes before the cast because a long double outside the range of int has no
    // defined conversion. The limit also leaves ample room for adding margins and the canvas
    // origin without overflow.
    return static_cast<int>(
        std::clamp(r, static_cast<long double>(-PixelLimit), static_cast<long double>(PixelLimit)));
}

// Splits the offset into a floored quotient q and a remainder 0 <= r < den, then rounds up by
// comparing 2r with den. With a = 0, b = 5, step 1 of 2: q = 2, r = 1, a tie with q even, so the
// result is 2.
int InterpolatePixel(int a, int b, int step, int steps) {
    long long num = static_cast<long long>(b - a) * step;
    long long den = steps;
    // Moves the sign into the numerator; the remainder tests below hold only for a positive den.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    long long q = num / den;
    long long r = num % den;
    // Integer division truncates toward zero, so a negative offset is turned into a floor here.
    // For -5 / 2 it changes q = -2, r = -1 into q = -3, r = 1; the tie with odd q then rounds up
    // to -2, the mirror image of the result for 5 / 2.
    if (r < 0) {
        r += den;
        --q;
    }
    if (2 * r > den || (2 * r == den && (q & 1) != 0)) {
        ++q;
    }
    return static_cast<int>(
        std::clamp(a + q, static_cast<long long>(-PixelLimit), static_cast<long long>(PixelLimit)));
}

namespace {

// The time label of the axis origin, 0.5 in general format with the regional separator.
std::string HalfSecondText(char separator) {
    return std::string("0") + separator + "5";
}

// Lines cut at the plot frame (canvas rectangle `frame`, edges included): a curve of a steel whose A3 lies
// above the axis, or whose times run off it, draws nothing over the axis numbers. A segment wholly inside
// goes to the canvas unchanged.
class FrameClip {
public:
    FrameClip(Canvas& canvas, Rect frame) : Canvas_(canvas), Frame_(frame) {}
    // The point goes to the canvas even when it lies outside the frame, since a move draws
    // nothing; LineTo moves the pen again when the line comes in.
    void MoveTo(int x, int y) {
        X_ = x;
        Y_ = y;
        Canvas_.MoveTo(x, y);
    }
    void LineTo(int x, int y) {
        const bool wasIn = Inside(X_, Y_);
        if (wasIn && Inside(x, y)) {
            Canvas_.LineTo(x, y);
        } else {
            // Liang and Barsky: the part of the segment inside the frame, by its parameter 0 .. 1.
            const long double dx = static_cast<long double>(x) - X_;
            const long double dy = static_cast<long double>(y) - Y_;
            long double u0 = 0;
            long double u1 = 1;
            // Narrows the visible range u0 .. u1 by one edge, written as u * p <= q. A negative p
            // means the segment is coming in across that edge and raises u0, a positive p means it
            // is going out and lowers u1, and p = 0 is parallel to the edge, visible only on its
            // inner side. From x = 0 to 100 with Left = 40: p = -100, q = -40, so u0 = 0.4 and the
            // line starts at x = 40. False means nothing is left to draw.
            const auto cut = [&](long double p, long double q) {
                if (p == 0) {
                    return q >= 0;
                }
                const long double r = q / p;
                if (p < 0) {
                    u0 = std::max(u0, r);
                } else {
                    u1 = std::min(u1, r);
                }
                return u0 <= u1;
            };
            if (cut(-dx, static_cast<long double>(X_) - Frame_.Left) &&
                cut(dx, static_cast<long double>(Frame_.Right) - X_) &&
                cut(-dy, static_cast<long double>(Y_) - Frame_.Top) &&
                cut(dy, static_cast<long double>(Frame_.Bottom) - Y_)) {
                // The cut points are computed in floating point and rounded, so they are held to
                // the frame to keep a rounding error from putting them a pixel outside.
                const Point from{std::clamp(NearestInt(X_ + u0 * dx), Frame_.Left, Frame_.Right),
                                 std::clamp(NearestInt(Y_ + u0 * dy), Frame_.Top, Frame_.Bottom)};
                const Point to{std::clamp(NearestInt(X_ + u1 * dx), Frame_.Left, Frame_.Right),
                               std::clamp(NearestInt(Y_ + u1 * dy), Frame_.Top, Frame_.Bottom)};
                // A segment that starts inside continues from the canvas pen, which already stands
                // there. One that starts outside needs a move first, or the canvas would join it
                // to the place where the curve last left the frame.
                if (!wasIn) {
                    if (!Entry_) {
                        Entry_ = from;
                    }
                    Canvas_.MoveTo(from.X, from.Y);
                }
                Canvas_.LineTo(to.X, to.Y);
            }
        }
        // Keeps the uncut end point, so that the next segment has its true slope and its own
        // inside test.
        X_ = x;
        Y_ = y;
    }
    bool Inside(int x, int y) const {
        return x >= Frame_.Left && x <= Frame_.Right && y >= Frame_.Top && y <= Frame_.Bottom;
    }
    // Where the drawing first came into the frame from outside it.
    const std::optional<Point>& Entry() const { return Entry_; }

private:
    Canvas& Canvas_;
    Rect Frame_;
    int X_ = 0;
    int Y_ = 0;
    // Set once, at the first entry, and empty when no segment came in from outside; the drawing
    // methods use it to place the name of a curve that starts out of view.
    std::optional<Point> Entry_;
};

} // namespace

TAnyGraph::TAnyGraph(int AHeight, int AWidth, int pixelsPerInch)
    : GraphH(AHeight), GraphW(AWidth), OldFont("Arial", 8, FontStyle{}, pixelsPerInch),
      NewFont("Arial", 10, FontStyle{.Bold = true}, pixelsPerInch),
      NetFont("Arial", 10, FontStyle{.Bold = true, .Italic = true}, pixelsPerInch) {
    // Runs after the size and the default margins are set, as it reads both. A width of 681 with
    // margins of 40 leaves a plot span of 600 pixels.
    RecalcScales();
    ClearData();
}

// The time span runs from 0.5 s, hence the factor 2 in the logarithm. Six decades on 600 pixels
// give 6.301 / 600, about 0.0105 decades per pixel; 900 °C on 450 pixels give 2 °C per pixel. The
// zero tests avoid a division by zero.
void TAnyGraph::RecalcScales() {
    const int pw = PlotWidth();
    const int ph = PlotHeight();
    if (pw != 0) {
        // 2 10^6 = 2000000 exactly in long double, so the default scale is what it always was.
        const long double span = std::log10(2.0L * std::pow(10.0L, std::clamp(TimeDecades, 1, 6)));
        TimeScale = static_cast<double>(std::fabs(span / static_cast<long double>(pw)));
    }
    if (ph != 0) {
        TempScale = static_cast<double>(std::fabs(900.0L / static_cast<long double>(ph)));
    }
}

bool TAnyGraph::IsDrawablePoint(double t, double T) {
    // The comparison is false for NaN too, so a NaN time is refused here.
    return t > 0 && std::isfinite(t) && std::isfinite(T);
}

// Doubling the time puts 0.5 s exactly on the temperature axis, as log10(1) = 0. The negated test
// also catches NaN, and an infinite time is replaced by the largest double before the logarithm is
// taken.
int TAnyGraph::TimeToX(double t) const {
    long double time = t;
    if (!(t > 0)) {
        time = std::numeric_limits<double>::min();
    } else if (std::isinf(t)) {
        time = std::numeric_limits<double>::max();
    }
    return DeltaL + NearestInt(std::log10(2.0L * time) / static_cast<long double>(TimeScale));
}

// Pixels grow downward while temperature grows upward. With DeltaT = 40 and 2 °C per pixel, 700 °C
// lies at 40 + 100 = 140, and a result below DeltaT means hotter than 900 °C.
int TAnyGraph::TempToY(double T) const {
    return DeltaT - NearestInt((static_cast<long double>(T) - 900.0L) / static_cast<long double>(TempScale));
}

// Undoes TempToY up to its rounding to whole pixels: y = 140 in the same example gives (40 - 140)
// * 2 + 900 = 700.
double TAnyGraph::YToTemp(int y) const {
    return static_cast<double>((static_cast<long double>(DeltaT) - y) * static_cast<long double>(TempScale) +
                               900.0L);
}

double TAnyGraph::XToTime(int x) const {
    return static_cast<double>(std::pow(10.0L, std::log10(0.5L) + (static_cast<long double>(x) - DeltaL) *
                                                                      static_cast<long double>(TimeScale)));
}

void TAnyGraph::FillBackground(Canvas& canvas, int Top, int Left) const {
    canvas.SetBrushColor(ColorWhite);
    canvas.FillRect(Rect{Left, Top, Left + GraphW - 1, Top + GraphH - 1});
}

void TAnyGraph::DrawAxes(Canvas& canvas, int Top, int Left, bool FillFirst) const {
    const int W = GraphW;
    const int H = GraphH;
    if (FillFirst) {
        FillBackground(canvas, Top, Left);
    }
    canvas.SetFont(NetFont.CanvasSpec());
    canvas.SetPenColor(ColorBlack);
    canvas.SetFontColor(ColorBlack);
    canvas.SetPenWidth(NetLineW);

    const int xA = Left + DeltaL;        // temperature axis
    // For a positive plot height this is the row Top + TempToY(0), because DeltaT + PlotHeight()
    // equals H - 1 - DeltaB; it holds only while TempScale matches the current size.
    const int yA = Top + H - 1 - DeltaB; // time axis, 0 °C
    const int hT = NearestInt(DeltaT * 0.5L);
    const int hR = NearestInt(DeltaR * 0.5L);
    const int yTip = Top + hT;
    const int xTip = Left + W - 1 - hR;

    // Both axes reach halfway into the top and right margins.
    canvas.MoveTo(xA, yTip);
    canvas.LineTo(xA, yA);
    canvas.LineTo(xTip, yA);
    canvas.MoveTo(xA - 3, yTip + 6);
    canvas.LineTo(xA, yTip);
    canvas.LineTo(xA + 4, yTip + 7);
    canvas.MoveTo(xTip - 6, yA - 3);
    canvas.LineTo(xTip, yA);
    canvas.LineTo(xTip - 7, yA + 4);

    const int hH = NearestInt(canvas.TextHeight("0") * 0.5L);
    canvas.TextOut(Left + DeltaNum, yA - hH, "0");
    for (int i = 1; i <= 9; ++i) {
        const int y = TempToY(100.0 * i);
        canvas.MoveTo(xA, Top + y);
        canvas.LineTo(Left + W - 1 - DeltaR, Top + y);
        canvas.TextOut(Left + DeltaNum, Top + y - hH, std::to_string(100 * i));
    }
    canvas.TextOut(Left + DeltaNum, yTip - 2 * hH - 1, "Т,°C");

    const int wZ = canvas.TextWidth("0");
    const int q = NearestInt(DeltaB * 0.125L);
    canvas.TextOut(xA - 2 * wZ, yA + q, HalfSecondText(DecimalSeparator));

    // The same clamp as in RecalcScales, so that the last decade line falls on the right edge of
    // the plot.
    const int nDec = std::clamp(TimeDecades, 1, 6);
    for (int i = 0; i <= nDec; ++i) {
        const int x = TimeToX(static_cast<double>(std::pow(10.0L, i)));
        canvas.MoveTo(Left + x, yA);
        canvas.LineTo(Left + x, Top + DeltaT);
        if (i == 0) {
            canvas.TextOut(Left + x, yA + q, "1");
        } else if (i == 1) {
            // This test comes before the one for the last decade, so an axis of a single decade
            // still shows its 10. On longer axes the last line has no number: six decades are
            // labelled 1, 10, 1E2 .. 1E5.
            canvas.TextOut(Left + x - wZ, yA + q, "10");
        } else if (i < nDec) {
            canvas.TextOut(Left + x - wZ, yA + q, "1E" + std::to_string(i));
        }
    }

    if (AddNet) {
        canvas.SetPenWidth(1);
        canvas.SetPenStyle(PenStyle::Dash);
        for (int i = 0; i < nDec; ++i) {
            for (int j = 2; j <= 9; ++j) {
                const int x = TimeToX(static_cast<double>(j * std::pow(10.0L, i)));
                canvas.MoveTo(Left + x, yA);
                canvas.LineTo(Left + x, Top + DeltaT);
            }
        }
        // Style and width go back to those of the axes, as the dashed pen would otherwise carry
        // over into whatever is drawn next.
        canvas.SetPenStyle(PenStyle::Solid);
        canvas.SetPenWidth(NetLineW);
    }

    const std::string timeTitle = "Время,с";
    canvas.TextOut(Left + W - canvas.TextWidth(timeTitle) - hR,
                   Top + H - DeltaB + canvas.TextHeight("10") + q, timeTitle);
}

Rect TAnyGraph::PlotFrame(int Top, int Left) const {
    return {Left + DeltaL, Top + DeltaT, Left + DeltaL + PlotWidth(), Top + DeltaT + PlotHeight()};
}

void TAnyGraph::DrawExp(Canvas& canvas, int Top, int Left) const {
    const int W = GraphW;
    canvas.SetFont(OldFont.CanvasSpec());
    const int hM = NearestInt(canvas.TextHeight("M") * 0.5L);
    canvas.SetPenWidth(LineW);

    for (int j = 1; j <= TempCount; ++j) {
        // A temperature of 0 marks a line without an experimental value.
        if (ExpTemp[j] == 0) {
            continue;
        }
        canvas.SetPenColor(Color[5 + j][0]);
        canvas.SetFontColor(Color[5 + j][0]);
        const int y = TempToY(ExpTemp[j]);
        if (y < DeltaT) {
            continue; // above the temperature axis
        }
        canvas.MoveTo(Left + DeltaL, Top + y);
        canvas.LineTo(Left + W - DeltaR, Top + y);
        canvas.TextOut(Left + W - DeltaR + 2, Top + y - hM, CurveNames[5 + j]);
    }

    for (int k = 1; k <= CurveCount; ++k) {
        // A table never yields more than MaxExpPoints points; a larger count is not trusted beyond them.
        const int count = std::min(ExpCount[k], MaxExpPoints);
        const auto& times = ExpCurve[k][0];
        const auto& temps = ExpCurve[k][1];
        // Points whose time cannot be mapped (0 or less) are skipped; the curve runs on through the others.
        int first = 1;
        while (first <= count && !IsDrawablePoint(times[first], temps[first])) {
            ++first;
        }
        if (first > count) {
            continue;
        }
        canvas.SetPenColor(Color[k][0]);
        canvas.SetFontColor(Color[k][0]);
        const int x = TimeToX(times[first]);
        const int y = TempToY(temps[first]);
        // A new clip for each curve, so that Entry belongs to this curve alone.
        FrameClip clip(canvas, PlotFrame(Top, Left));
        if (clip.Inside(Left + x, Top + y)) {
            canvas.TextOut(Left + x + 3, Top + y - hM, CurveNames[k]);
        }
        clip.MoveTo(Left + x, Top + y);
        for (int i = first + 1; i <= count; ++i) {
            if (IsDrawablePoint(times[i], temps[i])) {
                clip.LineTo(Left + TimeToX(times[i]), Top + TempToY(temps[i]));
            }
        }
        // The curve starts out of view: its name goes where it first enters, pushed down if needed
        // to stay below the top edge. A curve that never enters gets no name.
        if (!clip.Inside(Left + x, Top + y) && clip.Entry()) {
            canvas.TextOut(clip.Entry()->X + 3, std::max(clip.Entry()->Y - hM, Top + DeltaT + 1),
                           CurveNames[k]);
        }
    }
}

void TAnyGraph::DrawCalc(Canvas& canvas, int Top, int Left) const {
    const int W = GraphW;
    canvas.SetFont(NewFont.CanvasSpec());
    const int hM = NearestInt(canvas.TextHeight("M") * 0.5L);
    const int wMs = canvas.TextWidth("Ms");
    canvas.SetPenWidth(NewLineW);

    for (int j = 1; j <= TempCount; ++j) {
        canvas.SetPenColor(Color[5 + j][1]);
        canvas.SetFontColor(Color[5 + j][1]);
        const int y = TempToY(CalcTemp[j]);
        if (y < DeltaT) {
            continue; // above the temperature axis: the results say so
        }
        canvas.MoveTo(Left + DeltaL, Top + y);
        canvas.LineTo(Left + W - DeltaR, Top + y);
        canvas.TextOut(Left + W - DeltaR + wMs, Top + y - hM, CurveNames[5 + j]);
    }

    // The crossing slot m that a segment of curve k, running down from tHigh to tLow, passes; 0 = none.
    // A slot whose time is not positive holds no crossing point ((0, 0) marks an empty slot).
    auto crossesDown = [this](int m, double tHigh, double tLow) {
        // A crossing slot holds the temperature in [0] and the time in [1]. Both ends of the
        // segment count as crossed, while a segment along which the temperature rises matches no
        // slot.
        const double Tm = CrossPt[m][0];
        return CrossPt[m][1] > 0 && tHigh >= Tm && Tm >= tLow;
    };
    // Curve 1 may end at either of two slots and slot 1 wins when the segment passes both; curves
    // 2 and 4 share slot 3, curves 3 and 5 share slot 5.
    auto crossSlot = [&](int k, double tHigh, double tLow) {
        switch (k) {
        case 1:
            return crossesDown(1, tHigh, tLow) ? 1 : (crossesDown(2, tHigh, tLow) ? 2 : 0);
        case 2:
        case 4:
            return crossesDown(3, tHigh, tLow) ? 3 : 0;
        case 3:
        case 5:
            return crossesDown(5, tHigh, tLow) ? 5 : 0;
        default:
            return 0;
        }
    };

    for (int k = 1; k <= CurveCount; ++k) {
        const Curve& P = CalcCurve[k];
        if (P.empty()) {
            continue;
        }
        canvas.SetPenColor(Color[k][1]);
        canvas.SetFontColor(Color[k][1]);
        const int x0 = TimeToX(P[0].Tau);
        const int y0 = TempToY(P[0].T);
        Point label{Left + x0 + 3, Top + y0 - hM};
        FrameClip clip(canvas, PlotFrame(Top, Left));
        bool labelInside = clip.Inside(Left + x0, Top + y0);
        clip.MoveTo(Left + x0, Top + y0);
        // The sign of Solid selects the pen: positive is solid and wide, while 0 or negative at
        // the first point starts the curve dotted and thin.
        if (P[0].Solid > 0) {
            canvas.SetPenWidth(NewLineW);
            canvas.SetPenStyle(PenStyle::Solid);
        } else {
            canvas.SetPenWidth(1);
            canvas.SetPenStyle(PenStyle::Dot);
        }
        for (std::size_t i = 1; i < P.size(); ++i) {
            const double before = P[i - 1].Solid;
            const double now = P[i].Solid;
            // A flag of exactly 0 neither starts nor ends a change.
            if ((before > 0 && now < 0) || (before < 0 && now > 0)) {
                const int m = crossSlot(k, P[i - 1].T, P[i].T);
                int xv = 0;
                int yv = 0;
                if (m > 0) {
                    // The change of pen is placed at the crossing itself rather than at a curve
                    // point. If Solid goes from positive to negative between 640 and 600 °C and
                    // the slot holds 620 °C, the line is solid down to 620 °C and dotted from
                    // there. Without a matching slot the change falls on point i.
                    xv = TimeToX(CrossPt[m][1]);
                    yv = TempToY(CrossPt[m][0]);
                } else {
                    xv = TimeToX(P[i].Tau);
                    yv = TempToY(P[i].T);
                }
                // Must come before the pen is changed, so that the part up to the change keeps the
                // old style.
                clip.LineTo(Left + xv, Top + yv);
                if (now < 0) {
                    canvas.SetPenWidth(1);
                    canvas.SetPenStyle(PenStyle::Dot);
                } else {
                    canvas.SetPenWidth(NewLineW);
                    canvas.SetPenStyle(PenStyle::Solid);
                    // Each new solid run overwrites the label position, so the name ends up at the
                    // last one; this is why the text is drawn only after the whole curve.
                    label = {Left + xv + 3, Top + yv - hM};
                    labelInside = clip.Inside(Left + xv, Top + yv);
                }
            }
            clip.LineTo(Left + TimeToX(P[i].Tau), Top + TempToY(P[i].T));
        }
        // When the chosen label point is outside the frame, the name moves to the first entry of
        // the curve; without an entry it is not drawn.
        if (!labelInside && clip.Entry()) {
            label = {clip.Entry()->X + 3,
                     std::max(clip.Entry()->Y - hM, Top + DeltaT + 1)}; // under the top edge
            labelInside = true;
        }
        if (labelInside) {
            canvas.TextOut(label.X, label.Y, CurveNames[k]);
        }
    }
    // The last curve may have ended dotted, and that style must not reach later drawing. The pen
    // width is not reset, so a caller has to set its own.
    canvas.SetPenStyle(PenStyle::Solid);
}

} // namespace kelvora
