/*
 * Turns a hardness chart into a picture file or a printout, and a hardness table into CSV text.
 * Each chart route sets up a canvas, over an image or over a painter, and hands it to the same
 * DrawHardnessChart, so a change in the drawing shows in the PNG, in the PDF and on paper alike.
 * Files go through WriteFilesAtomically with a callback that writes to the path it is given and
 * returns false on failure. The CSV header and rows choose their optional columns by the same two
 * flags, which keeps them aligned.
 */
#include "report/hardness_export.h"

#include "diagram/cct_graph.h"
#include "diagram/qt/painter_canvas.h"
#include "diagram/qt/qimage_canvas.h"
#include "report/file_output.h"
#include "report/report_export.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvora {

namespace {

constexpr int HardnessPdfDotsPerInch = 96;

// A number with `decimals` digits after the separator, whatever the process's locale.
std::string FixedText(double value, int decimals, char separator) {
    // Fixed notation writes out every digit, so a huge value such as 1e100 does not fit in 64
    // characters; to_chars then reports an error and the field stays empty instead of holding cut
    // digits.
    char buffer[64];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = ec == std::errc() ? std::string(buffer, ptr) : std::string();
    // to_chars writes a point in every locale, so with a comma as separator 12.5 becomes 12,5.
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

// A field quoted when it holds the field separator, a quote or a line break.
std::string QuotedField(const std::string& text, char fieldSeparator) {
    if (text.find_first_of(std::string("\"\r\n") + fieldSeparator) == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled: 5" rod is written as "5"" rod".
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace

QImage RenderHardnessImage(const HardnessChart& chart, int width, int height) {
    QImageCanvas canvas(width, height);
    DrawHardnessChart(canvas, chart);
    // The deep copy gives the caller pixels of its own, as the canvas is destroyed on return.
    return canvas.Image().copy();
}

void SaveHardnessPicture(const HardnessChart& chart, const std::filesystem::path& out,
                         const std::string& title, int width, int height) {
    const std::string ext = LowerExtension(out);
    if (ext == ".png") {
        const QImage image = RenderHardnessImage(chart, width, height);
        WriteFilesAtomically(
            {{out, [&image](const std::filesystem::path& t) { return WriteEncodedImage(t, image, "PNG"); }}});
        return;
    }
    if (ext != ".pdf") {
        throw ReportError("Неизвестный вид картинки «" + ext + "»: нужно .png или .pdf");
    }
    PdfDocument document;
    // Pixels to millimetres: 960 pixels at 96 per inch are 10 inches, so 254 mm.
    document.PageMm = QSizeF(width * 25.4 / HardnessPdfDotsPerInch, height * 25.4 / HardnessPdfDotsPerInch);
    document.Dpi = HardnessPdfDotsPerInch;
    document.Title = title;
    WriteFilesAtomically({{out, [&](const std::filesystem::path& t) {
                               return WriteVectorPdf(t, document, width, height, [&](QPainter& painter) {
                                   QPainterCanvas canvas(painter, width, height);
                                   DrawHardnessChart(canvas, chart);
                               });
                           }}});
}

void PrintHardnessChart(const HardnessChart& chart, QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw ReportError("Не удалось начать печать.");
    }
    const QRect page = painter.viewport();
    // The smaller ratio keeps the whole chart on the page. With ratios of 6.0 across and 7.5 down,
    // 6.0 is taken: the width is filled and the lowest fifth of the page stays empty.
    const double scale = std::min(static_cast<double>(page.width()) / DefaultHardnessChartWidth,
                                  static_cast<double>(page.height()) / DefaultHardnessChartHeight);
    painter.scale(scale, scale);
    QPainterCanvas canvas(painter, DefaultHardnessChartWidth, DefaultHardnessChartHeight);
    DrawHardnessChart(canvas, chart);
    if (!painter.end()) {
        throw ReportError("Не удалось напечатать график.");
    }
}

std::string HardnessTableCsv(const HardnessTable& table, char separator) {
    // With a decimal comma, a comma between fields would split 12,5 into two cells.
    const char field = separator == ',' ? ';' : ',';
    const auto line = [field](const std::vector<std::string>& fields) {
        std::string text;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            text += (i == 0 ? "" : std::string(1, field)) + QuotedField(fields[i], field);
        }
        return text + "\r\n";
    };
    const auto number = [separator](double value, int decimals) {
        return FixedText(value, decimals, separator);
    };
    const auto optional = [&](const std::optional<double>& value, int decimals) {
        return value ? number(*value, decimals) : std::string();
    };

    std::string text = "\xEF\xBB\xBF"; // UTF-8 mark, so that spreadsheets read the Russian captions
    for (const std::string& heading : table.Heading) {
        text += line({heading});
    }
    text += "\r\n";
    // Tempered values are matched to points by index, so the columns appear only when both lists
    // have the same length; otherwise Tempered[i] could run past its end. No points means no
    // tempered columns either.
    const bool tempered = table.Tempered.size() == table.Points.size() && !table.Points.empty();
    const bool banded = !table.Band.empty();
    std::vector<std::string> header = {table.PositionCaption, "HRC",         "HV",         "HRC 68 % от",
                                       "HRC 68 % до",         "HRC 95 % от", "HRC 95 % до"};
    if (tempered) {
        header.insert(header.end(), {"После отпуска, HV", "После отпуска, HRC"});
    }
    header.insert(header.end(), {"Скорость при 700 °C, °C/с", "t8/5, с"});
    // The captions must stand in the order in which the rows add their shares: ferrite, pearlite,
    // bainite, martensite, austenite.
    for (const std::string& letter : PhaseLetters) {
        header.push_back(letter + ", %");
    }
    if (banded) {
        header.insert(header.end(), {"Полоса: HRC мин", "Полоса: HRC макс", "Вне полосы"});
    }
    text += line(header);
    const std::vector<std::size_t> outside = PointsOutsideBand(table.Points, table.Band);
    for (std::size_t i = 0; i < table.Points.size(); ++i) {
        const HardnessPoint& p = table.Points[i];
        const HardnessValue& h = p.Hardness;
        std::vector<std::string> fields = {number(p.Position, 2), optional(h.HRC, 1), number(h.HV, 0)};
        // The header names a lower and an upper limit for 68 % and then 95 %, so this loop has to
        // add four fields in that order, or the later columns shift.
        for (std::size_t l = 0; l < BandLevelCount; ++l) {
            fields.push_back(optional(h.HRCBand[l][0], 1));
            fields.push_back(optional(h.HRCBand[l][1], 1));
        }
        if (tempered) {
            fields.push_back(number(table.Tempered[i].HV, 0));
            fields.push_back(optional(table.Tempered[i].HRC, 1));
        }
        fields.push_back(number(p.Rate700, 2));
        fields.push_back(number(p.T85, 2));
        const PhaseFractions& f = p.Fractions;
        for (const double share : {f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite}) {
            fields.push_back(number(share, 1));
        }
        if (banded) {
            // Distances are compared with a tolerance because they are floating point: 1.5 and
            // 1.5000001 match, 1.5 and 1.501 do not. A point without a match gets empty limits, so
            // the row keeps its length.
            const auto at =
                std::find_if(table.Band.begin(), table.Band.end(), [&](const HardnessBandPoint& b) {
                    return std::abs(b.DistanceMm - p.Position) <= 1e-6;
                });
            fields.push_back(at != table.Band.end() ? optional(at->Min, 1) : std::string());
            fields.push_back(at != table.Band.end() ? optional(at->Max, 1) : std::string());
            fields.push_back(std::find(outside.begin(), outside.end(), i) != outside.end() ? "да" : "");
        }
        text += line(fields);
    }
    return text;
}

void SaveHardnessTable(const HardnessTable& table, char separator, const std::filesystem::path& out) {
    // The text is complete before writing starts, so the callback only has to store it.
    const std::string content = HardnessTableCsv(table, separator);
    WriteFilesAtomically(
        {{out, [&content](const std::filesystem::path& t) { return WriteNewFile(t, content); }}});
}

} // namespace kelvora
