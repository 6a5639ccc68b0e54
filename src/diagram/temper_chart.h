// The tempering chart: the hardness of a quenched structure against the tempering temperature for 1 h
// and 10 h, with the 68 % band of each, drawn on any canvas and written as a table.
#pragma once

#include "diagram/canvas.h"
#include "model/tempering.h"

#include <array>
#include <string>
#include <vector>

namespace kelvora {

constexpr std::array<double, 2> TemperChartTimes = {3600, 36000}; // s: 1 h and 10 h
constexpr double TemperChartLowTemperature = 100;                 // °C, the left end of the chart
constexpr double TemperChartStep = 5;                             // °C between the chart's points
constexpr int TemperChartWidth = 800;                             // pixels of a saved picture
constexpr int TemperChartHeight = 500;

// One point of a curve: the tempering temperature (°C) and the hardness after it with its 68 % band (HV).
struct TemperChartPoint {
    double Temperature = 0;
    double HV = 0;
    double Low68 = 0;
    double High68 = 0;
    bool operator==(const TemperChartPoint&) const = default;
};

struct TemperChart {
    std::array<std::vector<TemperChartPoint>, TemperChartTimes.size()> Curves; // for TemperChartTimes
    double HighTemperature = 0; // °C, the right end: just below A1
    double BottomHV = 0;        // the hardness axis, whole hundreds
    double TopHV = 100;
    std::string Heading; // the steel and the structure before tempering, UTF-8; none when empty
};

// The chart of a structure of a steel (A1 in °C): each curve from TemperChartLowTemperature every
// TemperChartStep °C to below A1.
TemperChart ComputeTemperChart(const TemperingCoefficients& coefficients, const Composition& composition,
                               double a1, const TemperingStart& start, std::string heading = {});

// The heading of a chart: the steel, what the structure before tempering is (e.g. "мартенсит") and its
// hardness, "<steel>; до отпуска: <structure>, 712 HV (60.9 HRC)", numbers with separator.
std::string TemperChartHeading(const std::string& steel, const std::string& structure,
                               const TemperingStart& start, char separator = '.');

// Draws the chart over the whole canvas, Russian labels: the hardness axis in HV with HRC beside, the 1 h
// curve blue, the 10 h curve red, their 68 % bands dotted in the same colours.
void DrawTemperChart(Canvas& canvas, const TemperChart& chart);

// The chart as a table (UTF-8 with a byte order mark, CR LF): the heading, then per temperature the HV,
// HRC and 68 % band of each time. With a comma as the decimal separator the fields are separated by
// semicolons, with a point by commas.
std::string TemperChartCsv(const TemperChart& chart, char separator = '.');

} // namespace kelvora
