// The continuous-cooling (CCT) diagram: the transformation lines across cooling rates, A1, A3 and Ms,
// the cooling curves with their rates and, at the end of each curve, the final hardness and the phase
// shares, drawn on the isothermal diagram's axes and mapping.
#pragma once

#include "diagram/any_graph.h"
#include "model/continuous_cooling.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace kelvora {

// One cooling curve with what it leaves at room temperature.
struct CctCoolingCurve {
    std::string Label;              // the rate as printed, e.g. "0,3 °C/с"
    std::vector<PathPoint> Path;    // inside the plot area, in time order
    double Hardness = 0;            // HV
    std::array<double, 5> Shares{}; // ferrite, pearlite, bainite, martensite, retained austenite, %
    double HardnessBand = 0;        // HV, ± of the 68 % band printed after the hardness; 0: none
};

// The steel a CCT diagram belongs to, as its heading and its files name it.
struct CctSteel {
    std::string Grade;  // the known steel's grade; "" for a composition of one's own
    Composition Comp{}; // mass percent
};

// What a CCT diagram shows.
struct CctPicture {
    std::vector<std::string> Heading; // lines above the plot: the steel and the conditions
    double A1 = 0;                    // °C; 0 = not known, not drawn
    double A3 = 0;                    // °C
    double Ms = 0;                    // °C
    // [k] (1 Fs, 2 Ps, 3 Pf, 4 Bs, 5 Bf; 0 unused): where the transformation starts or finishes on
    // each cooling curve that has it, from the fastest cooling to the slowest.
    std::array<std::vector<PathPoint>, CurveCount + 1> Lines;
    std::vector<CctCoolingCurve> Curves;
    // With the error bands: [k][level] the ± (°C) of each point of Lines[k] for the start lines (Fs, Ps,
    // Bs); empty for the others and without bands.
    std::array<std::array<std::vector<double>, BandLevelCount>, CurveCount + 1> LineBands;
};

// The error bands of a continuous-cooling diagram put into its picture (made by MakeCctPicture from the
// same diagram): the ± of each curve's hardness (68 %) and the bands of the start temperatures around
// the start lines. Nothing when the band file has no continuous-cooling bands.
void AddCctBands(CctPicture& picture, const CctDiagram& diagram, const ErrorBands& bands);
// The hardness as the end columns and the window's table print it: "420", or "420 ± 25" with a band.
std::string HardnessText(double hardness, double band);

// Abbreviations of the phases beside a curve's end, in the legend and in the table: "Ф", "П", "Б", "М",
// "Аост" (retained austenite, never to be read as the A3 line's name).
extern const std::array<std::string, 5> PhaseLetters;
// Names of the transformation lines in the same letters, [k] for curve k (1 Fs .. 5 Bf; 0 unused):
// "Фн", "Пн", "Пк", "Бн", "Бк" (н: the transformation starts, к: it finishes); Ms is "Мн".
extern const std::array<std::string, CurveCount + 1> CctLineNames;
extern const std::string CctMsName;
// The caption that says what the numbers at the curves' ends are, drawn in the top margin.
extern const std::string EndColumnsCaption;
// What the letters stand for, drawn under the caption.
extern const std::string CctLegend;
// Levels of the columns at the curves' ends (see DrawCct).
constexpr int EndColumnLevels = 3;

// The label of a cooling path: "0,3" for a constant rate (°C/s), "t8/5 12 с" for Newtonian cooling
// (the number in its shortest form with the given decimal separator), and a tabulated path's name, or
// UnnamedCurveLabel when it has none.
std::string CoolingPathLabel(const CoolingPath& path, char separator);
inline const std::string UnnamedCurveLabel = "кривая";

// The picture of a valid CCT diagram: its lines, its temperatures and every path clipped to the plot
// area. An invalid diagram gives an empty picture.
CctPicture MakeCctPicture(const CctDiagram& diagram, char separator);
// The same headed by the steel and the conditions (CctHeading).
CctPicture MakeCctPicture(const CctDiagram& diagram, const CctSteel& steel, char separator);

// The composition as an atlas page gives it: the grade, then every element above 0 with its mass percent
// ("40Х: C 0,4  Mn 0,65  Si 0,27  Cr 1,05").
std::string CctSteelText(const CctSteel& steel, char separator);
// The conditions of a diagram: "Аустенитизация 842 °C, номер зерна 7" (the grain size in force, with
// " (по аустенитизации)" when it was found from the austenitizing), then ", бор 0,002 %" when there is
// boron.
std::string CctConditionsText(const CctDiagram& diagram, char separator);
// Both, the heading of the picture and the first lines of the table file.
std::vector<std::string> CctHeading(const CctDiagram& diagram, const CctSteel& steel, char separator);

// Hardness martensite of steels reaches at most, HV (the top of the hardness table, 68 HRC); the model
// beyond it speaks of no real steel.
double MaxMartensiteHardness();
// What the numbers of a continuous-cooling diagram cannot be trusted for, one short Russian line each:
// the composition far from the measured steels (`far`), carbon outside 0.1 .. 0.7 % or alloying above
// 10 %, and a hardness above what martensite reaches. Empty when there is nothing to warn of.
std::vector<std::string> CctWarnings(const CctDiagram& diagram, const Composition& composition, bool far,
                                     char separator);
// Whether a hardness lies above what martensite reaches (a table cell is marked).
bool HardnessBeyondMartensite(double hardness);

// A diagram with the isothermal diagram's style, axes and mapping that draws a CCT picture instead of
// the two curve sets.
class TCctGraph : public TAnyGraph {
public:
    // A diagram of AHeight x AWidth pixels in the style (margins, widths, colours, fonts) of `style`,
    // with both isothermal sets empty.
    TCctGraph(const TAnyGraph& style, int AHeight, int AWidth);

    CctPicture Picture;

    // Ends the time axis where the picture needs it: at the first decade at least half a decade past the
    // slowest cooling curve's end (room for its column), from 10^2 to 10^6 s; 10^6 s without curves.
    // The scales follow.
    void FitTimeAxis();

    // DrawAxes, then DrawCct; with bands in the picture the background, DrawCctBands, the axes over them,
    // then DrawCct.
    void Draw(Canvas& canvas, int Top, int Left) const;
    // The light bands of the picture's start lines (LineBands): between neighbouring points of a line the
    // band's edges run straight in pixels, filled column by column in the tints of the line's colour (the
    // 95 % band, then the 68 % band over it), clipped to the plot area. Leaves the brush white.
    void DrawCctBands(Canvas& canvas, int Top, int Left) const;
    // A1, A3 and Ms (named CctMsName) lines with their names right of the plot; the cooling curves, black
    // and 1 pixel wide; over them the five transformation lines in the calculated colours, NewLineW wide,
    // clipped to the plot area, named with CctLineNames beside their first point inside it (kept inside
    // the area); a line of one point is a filled square of its colour. 3 pixels right of each curve's end
    // a column, from the bottom up: the hardness in NewFont inside a 1-pixel black frame whose bottom edge
    // is level with the end, the non-zero phase shares ("Ф 55", WholePercents) in OldFont in the colours
    // of Fs, Ps, Bs and Ms (retained austenite in black), and the rate label on top. A column that would
    // reach within 2 pixels of the column before it on its level is raised by one level (the tallest
    // column's height plus 2); with all EndColumnLevels levels taken, the one that ends furthest left is
    // used. Points that cannot be mapped are left out; EndColumnsCaption stands right-aligned in the top
    // margin. Every text is written last, on white, so that no line runs through it.
    void DrawCct(Canvas& canvas, int Top, int Left) const;

    // CctLegend as the band shows it: one line, or two (split after its ";") when one is wider than the
    // picture. Leaves OldFont set.
    std::vector<std::string> LegendLines(Canvas& canvas) const;
    // Height of the band above the diagram (pixels): a line of NetFont for each heading line and the
    // legend's lines of OldFont, with a little space above and below.
    int HeadingHeight(Canvas& canvas) const;
    // The band: white, the heading lines in NetFont and the legend's lines in OldFont, black, from the
    // temperature labels' left edge (DeltaNum).
    void DrawHeading(Canvas& canvas, int Top, int Left) const;

private:
    void DrawEndColumns(Canvas& canvas, int Top, int Left,
                        const std::vector<std::vector<Point>>& curves) const;
};

// The part of a cooling path T(t) that lies inside the plot area (0.5 s .. endTime, at most 900 °C),
// sampled evenly in log time (`pointsPerDecade`), first and last point included. The path must fall
// with time. Empty when nothing of it lies inside.
std::vector<PathPoint> PlotCoolingPath(const std::function<double(double)>& temperature, double endTime,
                                       int pointsPerDecade = 40);
// The same for a path given by samples (time, temperature) with growing times, linear between them.
std::vector<PathPoint> PlotCoolingPath(const std::vector<PathPoint>& samples, int pointsPerDecade = 40);

// A share in whole percent, halves to even.
int WholePercent(double share);
// Shares (ferrite, pearlite, bainite, martensite, retained austenite, %) in whole percent as the diagram
// and the table print them: each rounded down, then the points missing to the rounded total go one by
// one to the largest remainders (the larger share first on equal remainders), so shares that add up to
// 100 print as whole numbers that do too.
std::array<int, 5> WholePercents(const std::array<double, 5>& shares);

} // namespace kelvora
