// The hardness chart of an end-quench curve or of a quenched section's profile: hardness against the
// distance from the quenched end (or from the centre) with its 68 % and 95 % bands, the hardness after
// tempering, and a hardenability band's two limit lines with the points outside it marked. Drawn on any
// canvas, so the window, its files, its printout and kelvora-cli --render give one picture.
#pragma once

#include "diagram/canvas.h"
#include "model/error_bands.h"
#include "model/hardenability.h"
#include "model/hardness_band.h"
#include "model/tempering.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// Size of a saved chart, pixels.
constexpr int DefaultHardnessChartWidth = 900;
constexpr int DefaultHardnessChartHeight = 600;

// Axis of a chart in HRC: 20 (the C scale's lowest valid value) to 70.
constexpr double ChartLowRockwell = 20;
constexpr double ChartHighRockwell = 70;

// Colours of the chart: the computed curve and its points, the tempered line (dashed), the limit lines of a
// hardenability band, the crosses of points outside it, and the 68 % and 95 % bands.
constexpr ColorValue ChartCurveColor = MakeColor(31, 78, 154);
constexpr ColorValue ChartTemperedColor = MakeColor(176, 0, 0);
constexpr ColorValue ChartLimitColor = MakeColor(0, 128, 0);
constexpr ColorValue ChartOutsideColor = MakeColor(230, 0, 0);
constexpr std::array<ColorValue, BandLevelCount> ChartBandColors = {MakeColor(170, 198, 236),
                                                                    MakeColor(219, 231, 248)};

// What a chart shows, in the unit of its hardness axis (HRC, or HV when a value lies below the C scale).
struct HardnessChart {
    std::vector<std::string> Heading; // lines above the plot: the steel, the conditions, warnings
    std::string PositionLabel;        // caption of the position axis
    char DecimalSeparator = '.';
    bool Rockwell = true;          // the hardness axis in HRC, else HV
    double PositionMax = 1;        // mm, the right end of the position axis
    std::vector<double> Positions; // mm, increasing
    std::vector<double> Values;    // the computed hardness
    // [level] per position: lower and upper end; empty when the bands are not known
    std::array<std::vector<std::array<double, 2>>, BandLevelCount> Bands;
    std::vector<double> Tempered; // per position, after tempering; empty without one
    std::string TemperedLabel; // the legend of the tempered line ("после отпуска 600 °C, 1 ч")
    std::vector<double> BandPositions;              // mm, the hardenability band's distances
    std::vector<std::optional<double>> BandMinimum; // per band distance
    std::vector<std::optional<double>> BandMaximum;
    std::vector<std::size_t> Outside; // indices of Positions outside the hardenability band
};

// The chart of points (sorted by position here), the tempered hardness of each point (empty: none) and a
// hardenability band in HRC (empty: none). The axis is in HRC unless a computed or tempered value lies
// below the C scale; then in HV, the band's limits converted.
HardnessChart MakeHardnessChart(const std::vector<HardnessPoint>& points,
                                const std::vector<TemperedHardness>& tempered,
                                const std::vector<HardnessBandPoint>& band, std::string positionLabel,
                                std::vector<std::string> heading, std::string temperedLabel = {},
                                char separator = '.');

// The plot area of a chart drawn on the canvas (what DrawHardnessChart uses): under the heading, its lines
// broken at blanks to fit the canvas's width, and the legend.
Rect HardnessPlotArea(const HardnessChart& chart, Canvas& canvas);

// Draws the chart over the whole canvas on white.
void DrawHardnessChart(Canvas& canvas, const HardnessChart& chart);

} // namespace kelvora
