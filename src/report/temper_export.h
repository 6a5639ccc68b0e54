// The tempering chart as files and on paper: PNG, PDF (drawn in vectors) or CSV, and a printed page, as
// the tempering window saves and prints it and as kelvora-cli temper --render writes it.
#pragma once

#include "diagram/temper_chart.h"

#include <QImage>

#include <filesystem>

class QPrinter;

namespace kelvora {

// The chart on a white picture of width x height pixels (RGB32).
QImage RenderTemperChartImage(const TemperChart& chart, int width = TemperChartWidth,
                              int height = TemperChartHeight);

// Writes the chart; the kind follows the extension: .png (a TemperChartWidth x TemperChartHeight
// picture), .pdf (a page of that size at 96 dots per inch drawn in vectors, text as text) or .csv
// (TemperChartCsv with separator). Written under a temporary name and renamed at the end; ReportError
// for another extension or a failure, and then no file is left.
void SaveTemperChart(const TemperChart& chart, const std::filesystem::path& out, char separator = '.');

// Draws the chart on one page of printer, as large as fits its printable area with the picture's
// proportions. Throws ReportError when the printer cannot be painted on.
void PrintTemperChart(QPrinter& printer, const TemperChart& chart);

} // namespace kelvora
