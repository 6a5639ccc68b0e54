/*
 * Turns a computed cooling diagram into a raster picture, a PDF page or a CSV table and writes it
 * through WriteFilesAtomically. Both picture routes keep one order: CctHeadingHeight measures the
 * band of text, MakeGraph checks the size and builds the graph for the height left under it, and
 * DrawCctPage paints the two on a canvas. Images are painted on a QImageCanvas, while
 * SaveCctPicture paints a PDF through a QPainter. The table is assembled as one string before the
 * write starts. Unusable sizes and extensions end in a ReportError.
 */
#include "report/cct_export.h"

#include "diagram/cct_graph.h"
#include "diagram/qt/painter_canvas.h"
#include "diagram/qt/qimage_canvas.h"
#include "model/atomic_file.h"
#include "report/file_output.h"
#include "report/report_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace kelvora {

namespace {

// Serves both as the resolution of the page and as the divisor of its size, so one picture pixel
// is one page unit. With two different values the picture would no longer fill its page exactly.
constexpr int PdfDotsPerInch = 96;
constexpr int MaxSide = 32767; // beyond about this a QImage cannot hold a picture

// A page of the picture's size at PdfDotsPerInch.
bool WritePdf(const std::filesystem::path& temporary, const QImage& image) {
    // An inch is 25.4 mm, so 960 pixels become 960 * 25.4 / 96 = 254 mm.
    const QSizeF pageMm(image.width() * 25.4 / PdfDotsPerInch, image.height() * 25.4 / PdfDotsPerInch);
    return WriteImagePdf(temporary, image, pageMm, PdfDotsPerInch);
}

// A number with a point and `decimals` digits after it, whatever the process's locale.
std::string Fixed(double value, int decimals) {
    char buffer[64];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // Fixed notation spells out all the digits, so a value such as 1e70 does not fit the buffer;
    // to_chars then reports an error and the text comes back empty.
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

// A CSV field: quoted when it holds the field separator, a quote or a line break.
std::string CsvField(const std::string& text, char fieldSeparator) {
    // The separator joins the set at run time because it varies: "A1, °C" needs quotes in a
    // comma-separated table and none in a semicolon-separated one.
    if (text.find_first_of(std::string("\"\r\n") + fieldSeparator) == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled, otherwise a reader would take it for the end
        // of the field.
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// A time in seconds with four significant digits at most (none after the point from 1000 s on).
std::string TimeText(double seconds) {
    // The power of ten of the leading digit: 12.34 gives 1, 0.05 gives -2. Zero would give minus
    // infinity, whose conversion to int is undefined, so zero and negative times take 0.
    const int magnitude = seconds > 0 ? static_cast<int>(std::floor(std::log10(seconds))) : 0;
    // 12.34 s keeps 3 - 1 = 2 decimals and 1234 s keeps none. For 0.0001 s the formula asks for 7,
    // and the upper bound cuts that to 6: "0.000100".
    return Fixed(seconds, std::clamp(3 - magnitude, 0, 6));
}

// The graph of a picture of width x height pixels under a band of bandHeight: checked sizes, the picture.
TCctGraph MakeGraph(const CctDiagram& diagram, const TAnyGraph& style, int width, int height,
                    const std::optional<CctSteel>& steel, int bandHeight, const ErrorBands* bands,
                    const std::vector<std::string>& warnings) {
    if (width > MaxSide || height > MaxSide) {
        throw ReportError("Картинка слишком велика: " + std::to_string(width) + " x " +
                          std::to_string(height) + " точек");
    }
    // The constructor takes the height before the width. With a picture 700 pixels high and a band
    // of 60, the graph gets 640.
    TCctGraph graph(style, height - bandHeight, width);
    if (graph.PlotWidth() < 1 || graph.PlotHeight() < 1) {
        throw ReportError("Картинка слишком мала: у графика " + std::to_string(width) + " x " +
                          std::to_string(height) + " точек не остаётся поля для кривых");
    }
    // This assignment replaces the whole Picture, so the bands and warnings below have to be added
    // after it.
    graph.Picture = steel ? MakeCctPicture(diagram, *steel, style.DecimalSeparator)
                          : MakeCctPicture(diagram, style.DecimalSeparator);
    if (bands != nullptr) {
        AddCctBands(graph.Picture, diagram, *bands);
    }
    // The callers count the warnings into bandHeight under this same condition; if the two
    // differed, the heading would not match the height reserved for it.
    if (diagram.Valid) {
        graph.Picture.Heading.insert(graph.Picture.Heading.end(), warnings.begin(), warnings.end());
    }
    // Comes last, once the curves and their bands are in the picture.
    graph.FitTimeAxis();
    return graph;
}

// The band and the diagram on a canvas of the picture's size.
void DrawCctPage(Canvas& canvas, const TCctGraph& graph, int bandHeight) {
    canvas.SetFont(graph.NetFont.CanvasSpec());
    graph.DrawHeading(canvas, 0, 0);
    // Set again so that the diagram starts from NetFont whatever font DrawHeading has left
    // selected.
    canvas.SetFont(graph.NetFont.CanvasSpec());
    graph.Draw(canvas, bandHeight, 0);
}

} // namespace

int CctHeadingHeight(const TAnyGraph& style, bool withSteel, int extraLines) {
    // Nothing is painted here, so one pixel is enough: the canvas is passed along for measuring.
    QImageCanvas canvas(1, 1);
    TCctGraph graph(style, style.GraphH, style.GraphW);
    // Blank lines stand in for the real ones, as only their number is known here: a steel with 3
    // warnings gives 2 + 3 = 5. The floor of 0 keeps a negative extraLines from reducing the
    // steel's lines or wrapping to a huge size.
    graph.Picture.Heading.resize(static_cast<std::size_t>((withSteel ? 2 : 0) + std::max(0, extraLines)));
    return graph.HeadingHeight(canvas);
}

QImage RenderCctImage(const CctDiagram& diagram, const TAnyGraph& style, int width, int height,
                      const std::optional<CctSteel>& steel, const ErrorBands* bands,
                      const std::vector<std::string>& warnings) {
    // The band has to be known first, because MakeGraph subtracts it from the height. An invalid
    // diagram reserves no lines for steel or warnings.
    const int band = CctHeadingHeight(style, steel.has_value() && diagram.Valid,
                                      diagram.Valid ? static_cast<int>(warnings.size()) : 0);
    const TCctGraph graph = MakeGraph(diagram, style, width, height, steel, band, bands, warnings);
    QImageCanvas canvas(width, height);
    DrawCctPage(canvas, graph, band);
    // The deep copy gives the caller pixels that do not depend on the canvas, which is destroyed
    // on return.
    return canvas.Image().copy();
}

void SaveCctImage(const QImage& image, const std::filesystem::path& out) {
    const std::string ext = LowerExtension(out);
    // The extension is already in lower case, so ".PNG" passes. A name without an extension gives
    // an empty string and is refused before a write begins.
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

void SaveCctPicture(const CctDiagram& diagram, const TAnyGraph& style, const std::filesystem::path& out,
                    int width, int height, const std::optional<CctSteel>& steel, const ErrorBands* bands,
                    const std::vector<std::string>& warnings) {
    const std::string ext = LowerExtension(out);
    // Anything but .pdf takes the raster route, where SaveCctImage also refuses an unknown
    // extension.
    if (ext != ".pdf") {
        SaveCctImage(RenderCctImage(diagram, style, width, height, steel, bands, warnings), out);
        return;
    }
    const int band = CctHeadingHeight(style, steel.has_value() && diagram.Valid,
                                      diagram.Valid ? static_cast<int>(warnings.size()) : 0);
    // Built ahead of the write, so a ReportError about the size is thrown before
    // WriteFilesAtomically is entered.
    const TCctGraph graph = MakeGraph(diagram, style, width, height, steel, band, bands, warnings);
    PdfDocument document;
    document.PageMm = QSizeF(width * 25.4 / PdfDotsPerInch, height * 25.4 / PdfDotsPerInch);
    document.Dpi = PdfDotsPerInch;
    document.Title = "Термокинетическая диаграмма";
    if (steel) {
        const std::string text = CctSteelText(*steel, style.DecimalSeparator);
        document.Title += text.empty() ? "" : " — " + text;
        // The conditions are quoted for a valid diagram; otherwise the subject stays empty and
        // WriteVectorPdf adds none.
        if (diagram.Valid) {
            document.Subject = text + "; " + CctConditionsText(diagram, style.DecimalSeparator);
        }
    }
    WriteFilesAtomically({{out, [&](const std::filesystem::path& t) {
                               return WriteVectorPdf(t, document, width, height, [&](QPainter& painter) {
                                   // At this resolution painter units equal picture pixels, so the
                                   // canvas takes width and height as they are and the layout is
                                   // that of the raster picture.
                                   QPainterCanvas canvas(painter, width, height);
                                   DrawCctPage(canvas, graph, band);
                               });
                           }}});
}

void SaveCctPicture(const CctDiagram& diagram, const std::filesystem::path& out, int width, int height) {
    // TAnyGraph also takes the height first. Steel, bands and warnings keep their defaults, so
    // none of them appears on the picture.
    SaveCctPicture(diagram, TAnyGraph(height, width), out, width, height);
}

std::string CctTableCsv(const CctDiagram& diagram, const CctSteel& steel, char separator,
                        const ErrorBands* bands, const std::vector<std::string>& warnings) {
    // The field separator must differ from the decimal one, or 12,5 would split into two fields.
    const char field = separator == ',' ? ';' : ',';
    // Applied after Fixed, which writes a point in all locales; with '.' as the separator the text
    // stays as it is.
    const auto number = [separator](std::string text) {
        std::replace(text.begin(), text.end(), '.', separator);
        return text;
    };
    const auto line = [field](const std::vector<std::string>& fields) {
        std::string text;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            text += (i == 0 ? "" : std::string(1, field)) + CsvField(fields[i], field);
        }
        return text + "\r\n";
    };

    std::string text = "\xEF\xBB\xBF"; // UTF-8 mark, so that spreadsheets read the Russian captions
    text += line({"Сталь", CctSteelText(steel, separator)});
    text += line({"Температура аустенитизации, °C", number(Fixed(diagram.Austenitizing, 1))});
    text += line({"Номер зерна (ASTM)", number(Fixed(diagram.GrainSize, 2))});
    if (diagram.Boron > 0) {
        text += line({"Бор (свободный), %", number(Fixed(diagram.Boron, 4))});
    }
    text += line({"A1, °C", number(Fixed(diagram.A1, 0)), "A3, °C", number(Fixed(diagram.A3, 0)),
                  CctMsName + ", °C", number(Fixed(diagram.Ms, 0))});
    for (const std::string& warning : warnings) {
        text += line({"Внимание", warning});
    }
    // One flag decides the note, the header column and the value in the rows, which keeps the
    // columns aligned.
    const bool withBands = bands != nullptr && !bands->CctHardness.empty();
    if (withBands) {
        text += line({"± — половина интервала, в который значение попадает с вероятностью 68 %"});
    }
    text += "\r\n";

    // True for an empty list of paths as well, which then gets the plain rate caption.
    const bool ratesOnly =
        std::all_of(diagram.Paths.begin(), diagram.Paths.end(),
                    [](const CoolingResult& r) { return r.Path.Kind == CoolingKind::ConstantRate; });
    std::vector<std::string> header = {ratesOnly ? "Скорость охлаждения, °C/с"
                                                 : "Охлаждение: скорость, °C/с; t8/5, с; или кривая"};
    for (const std::string& letter : PhaseLetters) {
        header.push_back(letter + ", %");
    }
    header.push_back("Твёрдость, HV");
    if (withBands) {
        header.push_back("Твёрдость ± (68 %), HV");
    }
    // Line numbers start at 1, so slot 0 of CctLineNames is not used. The rows below must add
    // their time and temperature pairs in this same order.
    for (int k = 1; k <= CurveCount; ++k) {
        header.push_back(CctLineNames[static_cast<std::size_t>(k)] + ": время, с");
        header.push_back(CctLineNames[static_cast<std::size_t>(k)] + ": температура, °C");
    }
    header.push_back(CctMsName + ": время, с");
    header.push_back(CctMsName + ": температура, °C");
    text += line(header);

    for (const CoolingResult& result : diagram.Paths) {
        const PhaseFractions& f = result.Fractions;
        std::vector<std::string> fields = {CoolingPathLabel(result.Path, separator)};
        // The order has to match PhaseLetters, from which the header took its captions.
        for (const double share : {f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite}) {
            fields.push_back(number(Fixed(share, 2)));
        }
        // No decimals means no point, so the separator need not be replaced.
        fields.push_back(Fixed(result.Hardness, 0));
        if (withBands) {
            fields.push_back(Fixed(ErrorBands::CctHalfWidth(bands->CctHardness, BandT85(result.Path), 0), 0));
        }
        // A line the path does not reach still adds two empty fields; without them the later
        // values would slide under the wrong captions.
        const auto event = [&](const CctEvent& e) {
            fields.push_back(e.Reached ? number(TimeText(e.Time)) : std::string());
            fields.push_back(e.Reached ? number(Fixed(e.T, 1)) : std::string());
        };
        for (int k = 1; k <= CurveCount; ++k) {
            event(result.Events[static_cast<std::size_t>(k)]);
        }
        event(result.MsCrossing);
        text += line(fields);
    }
    return text;
}

void SaveCctTable(const CctDiagram& diagram, const CctSteel& steel, char separator,
                  const std::filesystem::path& out, const ErrorBands* bands,
                  const std::vector<std::string>& warnings) {
    const std::string content = CctTableCsv(diagram, steel, separator, bands, warnings);
    WriteFilesAtomically(
        {{out, [&content](const std::filesystem::path& t) { return WriteNewFile(t, content); }}});
}

} // namespace kelvora
