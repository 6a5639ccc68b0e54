#include "report/temper_export.h"

#include "diagram/qt/painter_canvas.h"
#include "diagram/qt/qimage_canvas.h"
#include "report/file_output.h"
#include "report/report_export.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace kelvora {

namespace {

constexpr int TemperPdfDotsPerInch = 96;

} // namespace

QImage RenderTemperChartImage(const TemperChart& chart, int width, int height) {
    QImageCanvas canvas(width, height);
    DrawTemperChart(canvas, chart);
    return canvas.Image().copy();
}

void SaveTemperChart(const TemperChart& chart, const std::filesystem::path& out, char separator) {
    const std::string ext = LowerExtension(out);
    if (ext == ".png") {
        const QImage image = RenderTemperChartImage(chart);
        WriteFilesAtomically(
            {{out, [&image](const std::filesystem::path& t) { return WriteEncodedImage(t, image, "PNG"); }}});
    } else if (ext == ".pdf") {
        PdfDocument document;
        document.PageMm = QSizeF(TemperChartWidth * 25.4 / TemperPdfDotsPerInch,
                                 TemperChartHeight * 25.4 / TemperPdfDotsPerInch);
        document.Dpi = TemperPdfDotsPerInch;
        document.Title = "Твёрдость после отпуска" + (chart.Heading.empty() ? "" : " — " + chart.Heading);
        WriteFilesAtomically({{out, [&](const std::filesystem::path& t) {
                                   return WriteVectorPdf(t, document, TemperChartWidth, TemperChartHeight,
                                                         [&](QPainter& painter) {
                                                             QPainterCanvas canvas(painter, TemperChartWidth,
                                                                                   TemperChartHeight);
                                                             DrawTemperChart(canvas, chart);
                                                         });
                               }}});
    } else if (ext == ".csv") {
        const std::string content = TemperChartCsv(chart, separator);
        WriteFilesAtomically(
            {{out, [&content](const std::filesystem::path& t) { return WriteNewFile(t, content); }}});
    } else {
        throw ReportError("Неизвестный вид файла «" + ext + "»: нужно .png, .pdf или .csv");
    }
}

void PrintTemperChart(QPrinter& printer, const TemperChart& chart) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw ReportError("Не удалось начать печать");
    }
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const double scale = std::min(page.width() / TemperChartWidth, page.height() / TemperChartHeight);
    painter.scale(scale, scale);
    QPainterCanvas canvas(painter, TemperChartWidth, TemperChartHeight);
    DrawTemperChart(canvas, chart);
    if (!painter.end()) {
        throw ReportError("Не удалось напечатать график");
    }
}

} // namespace kelvora
