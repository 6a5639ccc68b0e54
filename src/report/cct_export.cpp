#include "report/cct_export.h"

#include "diagram/cct_graph.h"
#include "diagram/qt/qimage_canvas.h"
#include "model/atomic_file.h"
#include "report/file_output.h"
#include "report/report_export.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace kelvora {

namespace {

constexpr int PdfDotsPerInch = 96;
constexpr int MaxSide = 32767; // beyond about this a QImage cannot hold a picture

// A page of the picture's size at PdfDotsPerInch.
bool WritePdf(const std::filesystem::path& temporary, const QImage& image) {
    const QSizeF pageMm(image.width() * 25.4 / PdfDotsPerInch, image.height() * 25.4 / PdfDotsPerInch);
    return WriteImagePdf(temporary, image, pageMm, PdfDotsPerInch);
}

// A number with a point and `decimals` digits after it, whatever the process's locale.
std::string Fixed(double value, int decimals) {
    char buffer[64];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace

QImage RenderCctImage(const CctDiagram& diagram, const TAnyGraph& style, int width, int height) {
    if (width > MaxSide || height > MaxSide) {
        throw ReportError("Картинка слишком велика: " + std::to_string(width) + " x " +
                          std::to_string(height) + " точек");
    }
    TCctGraph graph(style, height, width);
    if (graph.PlotWidth() < 1 || graph.PlotHeight() < 1) {
        throw ReportError("Картинка слишком мала: у графика " + std::to_string(width) + " x " +
                          std::to_string(height) + " точек не остаётся поля для кривых");
    }
    graph.Picture = MakeCctPicture(diagram, style.DecimalSeparator);
    QImageCanvas canvas(width, height);
    canvas.SetFont(graph.NetFont.CanvasSpec());
    graph.Draw(canvas, 0, 0);
    return canvas.Image().copy();
}

void SaveCctImage(const QImage& image, const std::filesystem::path& out) {
    const std::string ext = LowerExtension(out);
    if (ext != ".png" && ext != ".pdf") {
        throw ReportError("Неизвестный вид картинки «" + ext + "»: нужно .png или .pdf");
    }
    if (ext == ".pdf") {
        WriteFilesAtomically(
            {{out, [&image](const std::filesystem::path& t) { return WritePdf(t, image); }}});
    } else {
        WriteFilesAtomically(
            {{out, [&image](const std::filesystem::path& t) { return WriteEncodedImage(t, image, "PNG"); }}});
    }
}

void SaveCctPicture(const CctDiagram& diagram, const std::filesystem::path& out, int width, int height) {
    SaveCctImage(RenderCctImage(diagram, TAnyGraph(height, width), width, height), out);
}

std::string CctTableCsv(const CctDiagram& diagram) {
    std::string text = "\xEF\xBB\xBF"; // UTF-8 mark, so that spreadsheets read the Russian captions
    text += "Охлаждение (°C/с или t8/5),Скорость при 700 °C (°C/с),Феррит (%),Перлит (%),Бейнит "
            "(%),Мартенсит (%),"
            "Остаточный аустенит (%),Твёрдость (HV)\r\n";
    for (const CoolingResult& result : diagram.Paths) {
        const PhaseFractions& f = result.Fractions;
        text += CsvField(CoolingPathLabel(result.Path, '.'));
        for (const double value :
             {result.Rate700, f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite}) {
            text += "," + Fixed(value, 2);
        }
        text += "," + Fixed(result.Hardness, 0) + "\r\n";
    }
    return text;
}

void SaveCctTable(const CctDiagram& diagram, const std::filesystem::path& out) {
    const std::string content = CctTableCsv(diagram);
    WriteFilesAtomically(
        {{out, [&content](const std::filesystem::path& t) { return WriteNewFile(t, content); }}});
}

} // namespace kelvora
