// The hardness chart and table of the hardenability window as files and printouts: the chart (PNG, or a
// PDF page drawn in vectors) and the table of hardness, bands, tempered hardness and phase shares per
// distance or node (CSV).
#pragma once

#include "diagram/hardness_chart.h"
#include "model/hardenability.h"
#include "model/hardness_band.h"
#include "model/tempering.h"

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

class QPrinter;

namespace kelvora {

// The chart drawn on a white picture of width x height pixels (RGB32).
QImage RenderHardnessImage(const HardnessChart& chart, int width = DefaultHardnessChartWidth,
                           int height = DefaultHardnessChartHeight);

// Writes the chart: .png as RenderHardnessImage's picture, .pdf as a page of the picture's size at 96 dots
// per inch drawn in vectors, text as text, with title as the document's title. Written under a temporary
// name and renamed at the end; ReportError on another extension or a failure, and no file is left then.
void SaveHardnessPicture(const HardnessChart& chart, const std::filesystem::path& out,
                         const std::string& title, int width = DefaultHardnessChartWidth,
                         int height = DefaultHardnessChartHeight);

// Draws the chart on the printer's page, as large as the page allows at the chart's proportions.
void PrintHardnessChart(const HardnessChart& chart, QPrinter& printer);

// What the table file holds.
struct HardnessTable {
    std::vector<std::string> Heading; // first lines: the steel, the conditions, the critical figures
    std::string PositionCaption; // "Расстояние от торца, мм" or "Расстояние от центра, мм"
    std::vector<HardnessPoint> Points;
    std::vector<TemperedHardness> Tempered; // per point; empty without tempering
    std::vector<HardnessBandPoint> Band;    // empty without a hardenability band
};

// The table as a spreadsheet reads it (UTF-8 with a byte order mark, CR LF): the heading lines, an empty
// line, a header, then per point its position, HRC (empty below 20), HV, the 68 % and 95 % bands in HRC,
// the tempered HV and HRC, the cooling rate at 700 °C, t8/5 and the five shares; with a band its limits at
// the point's distance and whether the point lies outside. With a comma as the decimal separator fields are
// separated by semicolons, else by commas.
std::string HardnessTableCsv(const HardnessTable& table, char separator = '.');
// Writes HardnessTableCsv with the guarantees of SaveHardnessPicture.
void SaveHardnessTable(const HardnessTable& table, char separator, const std::filesystem::path& out);

} // namespace kelvora
