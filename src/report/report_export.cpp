#include "report/report_export.h"

#include "diagram/cct_graph.h"
#include "diagram/qt/painter_canvas.h"
#include "model/atomic_file.h"
#include "model/steel_catalogue.h"
#include "report/file_output.h"

#include <QDate>
#include <QPainter>
#include <QPicture>
#include <QString>
#include <fstream>
#include <locale>
#include <memory>
#include <sstream>
#include <string_view>

namespace kelvora {

namespace {

std::string PathText(const std::filesystem::path& path) {
    return path.u8string().empty() ? std::string("(без имени)")
                                   : std::string(reinterpret_cast<const char*>(path.u8string().c_str()));
}

} // namespace

ReportProportions MeasureReportProportions(const TAnyGraph& screen) {
    QImageCanvas canvas(1, 1);
    return ComputeReportProportions(screen, canvas);
}

ReportSize ResolveReportSize(const ReportOptions& options, const ReportProportions& proportions) {
    if (options.WidthMm < 1) {
        throw ReportError("Ширина картинки должна быть не меньше 1 мм");
    }
    if (options.Dpi < 1) {
        throw ReportError("Разрешение должно быть не меньше 1 точки на дюйм");
    }
    ReportSize size{options.HeightMm, options.WidthMm};
    if (options.KeepProportion) {
        size.H = ProportionalHeightMm(options.WidthMm, proportions, options.Placement);
    } else if (size.H < 1) {
        throw ReportError("Высота картинки должна быть не меньше 1 мм");
    }
    return size;
}

namespace {

// A report picture kept as painting commands (a QPicture) for a vector page. A new size starts a new
// recording on the same canvas, which keeps its state across it, as a picture's canvas does.
class VectorPicture final : public ReportPicture {
public:
    VectorPicture() { SetSize(1, 1); }
    ~VectorPicture() override { EndRecording(); }
    VectorPicture(const VectorPicture&) = delete;
    VectorPicture& operator=(const VectorPicture&) = delete;

    void SetSize(int width, int height) override {
        EndRecording();
        // The old painter ends before the new one starts; the canvas (which callers may hold) stays.
        auto picture = std::make_unique<QPicture>();
        auto painter = std::make_unique<QPainter>(picture.get());
        if (Canvas_) {
            Canvas_->SetPainter(*painter, width, height);
        } else {
            Canvas_ = std::make_unique<QPainterCanvas>(*painter, width, height);
        }
        Painter_ = std::move(painter);
        Picture_ = std::move(picture);
        Width_ = width;
        Height_ = height;
    }
    int Width() const override { return Width_; }
    int Height() const override { return Height_; }
    Canvas& GetCanvas() override { return *Canvas_; }
    // The recording, ended.
    const QPicture& Finish() {
        EndRecording();
        return *Picture_;
    }

private:
    void EndRecording() {
        if (Painter_ && Painter_->isActive()) {
            Painter_->end();
        }
    }

    std::unique_ptr<QPicture> Picture_;
    std::unique_ptr<QPainter> Painter_;
    std::unique_ptr<QPainterCanvas> Canvas_;
    int Width_ = 0;
    int Height_ = 0;
};

// The report's layout in pixels and its diagram scaled to it.
struct ReportLayoutPixels {
    SavedPictureSize Px;
    TRepGraph Report;
};

ReportLayoutPixels LayOutReport(const TAnyGraph& screen, const ReportProportions& proportions,
                                ReportSize size, ReportPlacement placement, int dpi) {
    const SavedPictureSize px = SavedPicturePixels(size.H, size.W, placement, proportions.HeightFactor, dpi);
    // Pictures beyond about 40 000 pixels a side exceed what a QImage can hold.
    constexpr int MaxSide = 32767;
    if (px.Width > MaxSide || px.Total > MaxSide) {
        throw ReportError("Картинка слишком велика: " + std::to_string(px.Width) + " x " +
                          std::to_string(px.Total) + " точек");
    }
    TRepGraph report(screen);
    if (!report.ScaleFrom(screen, px.GraphHeight, px.Width)) {
        throw ReportError("Картинка слишком мала: у графика " + std::to_string(px.Width) + " x " +
                          std::to_string(px.GraphHeight) + " точек не остаётся поля для кривых");
    }
    return {px, std::move(report)};
}

// Draws the diagram and the data block, each drawn into a picture of its own, at their places in the
// report: the block scaled down to its height when it came out taller.
template <typename Picture, typename DrawOne>
void ComposeReport(const SavedPictureSize& px, Picture& data, Picture& graph, QPainter& painter,
                   const DrawOne& drawOne) {
    const int graphTop = px.HasData && px.DataFirst ? px.DataHeight : 0;
    drawOne(painter, QRect(0, graphTop, graph.Width(), graph.Height()), graph);
    if (px.HasData && px.DataHeight > 0) {
        const int dataTop = px.DataFirst ? 0 : px.GraphHeight;
        if (data.Height() <= px.DataHeight) {
            drawOne(painter, QRect(0, dataTop, data.Width(), data.Height()), data);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            drawOne(painter, QRect(0, dataTop, px.Width, px.DataHeight), data);
        }
    }
}

} // namespace

QImage RenderReportImage(const TAnyGraph& screen, const ReportProportions& proportions, ReportSize size,
                         ReportPlacement placement, int dpi) {
    ReportLayoutPixels layout = LayOutReport(screen, proportions, size, placement, dpi);
    const SavedPictureSize& px = layout.Px;
    QImagePicture data;
    QImagePicture graph;
    layout.Report.DrawReport(data, graph, false);

    QImage image(px.Width, px.Total, QImage::Format_RGB32);
    if (image.isNull()) {
        throw ReportError("Не хватает памяти для картинки");
    }
    image.fill(Qt::white);
    const int dotsPerMetre = NearestInt(dpi / 0.0254L);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    {
        QPainter painter(&image);
        ComposeReport(px, data, graph, painter,
                      [](QPainter& p, const QRect& at, const QImagePicture& picture) {
                          if (at.size() == picture.Image().size()) {
                              p.drawImage(at.topLeft(), picture.Image());
                          } else {
                              p.drawImage(at, picture.Image());
                          }
                      });
    }
    return image;
}

std::string ReportSteelText(const TAnyGraph& screen) {
    CctSteel steel;
    steel.Comp = screen.CalcComp;
    const std::string grade = CatalogueGrade(screen.CalcComp);
    return grade.empty() ? CctSteelText(steel, screen.DecimalSeparator) : grade;
}

namespace {

// The document information of a report PDF: the title names the steel, the subject its composition and
// the day the report was made.
PdfDocument ReportPdfDocument(const TAnyGraph& screen, QSizeF pageMm, int dpi) {
    PdfDocument document;
    document.PageMm = pageMm;
    document.Dpi = dpi;
    const std::string steel = ReportSteelText(screen);
    document.Title = "Диаграмма изотермического распада аустенита" + (steel.empty() ? "" : " — " + steel);
    CctSteel composition;
    composition.Comp = screen.CalcComp;
    const std::string date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    document.Subject = CctSteelText(composition, screen.DecimalSeparator) + "; " + date;
    return document;
}

// Plays a recorded picture back into a rectangle of the page, scaled from its own size.
void PlayBack(QPainter& p, const QRect& at, VectorPicture& picture) {
    const QPicture& recording = picture.Finish();
    p.save();
    p.translate(at.topLeft());
    if (at.size() != QSize(picture.Width(), picture.Height())) {
        p.scale(static_cast<double>(at.width()) / picture.Width(),
                static_cast<double>(at.height()) / picture.Height());
    }
    // A recording plays back scaled from its resolution to the page's; its units are pixels of
    // the page already.
    p.scale(static_cast<double>(recording.logicalDpiX()) / p.device()->logicalDpiX(),
            static_cast<double>(recording.logicalDpiY()) / p.device()->logicalDpiY());
    p.drawPicture(0, 0, recording);
    p.restore();
}

// The report as a one-page vector PDF of the picture's size.
bool WriteReportPdf(const std::filesystem::path& file, const TAnyGraph& screen,
                    const ReportProportions& proportions, ReportSize size, ReportPlacement placement, int dpi,
                    QSizeF pageMm) {
    ReportLayoutPixels layout = LayOutReport(screen, proportions, size, placement, dpi);
    const SavedPictureSize& px = layout.Px;
    VectorPicture data;
    VectorPicture graph;
    layout.Report.DrawReport(data, graph, false);
    const PdfDocument document = ReportPdfDocument(screen, pageMm, dpi);
    const int height = placement == ReportPlacement::Separate ? px.GraphHeight : px.Total;
    return WriteVectorPdf(file, document, px.Width, height,
                          [&](QPainter& painter) { ComposeReport(px, data, graph, painter, PlayBack); });
}

} // namespace

bool WritePrintedReportPdf(const std::filesystem::path& file, const TAnyGraph& screen,
                           const PrintedReport& placed, const PrinterPage& page) {
    TRepGraph report(screen);
    if (!report.ScaleFrom(screen, placed.Graph.Height, placed.Graph.Width)) {
        throw ReportError("Картинка слишком мала: у графика не остаётся поля для кривых");
    }
    VectorPicture data;
    VectorPicture graph;
    report.DrawReport(data, graph, true);
    const QSizeF paperMm(page.PaperW * 25.4 / page.DpiX, page.PaperH * 25.4 / page.DpiY);
    const PdfDocument document = ReportPdfDocument(screen, paperMm, page.DpiX);
    return WriteVectorPdf(file, document, page.PaperW, page.PaperH, [&](QPainter& painter) {
        PlayBack(painter, QRect(placed.Graph.Left, placed.Graph.Top, graph.Width(), graph.Height()), graph);
        // The data block at its own size where it fits, else shrunk into its place, as on a printer.
        const bool fits = data.Height() <= placed.Data.Height;
        PlayBack(painter,
                 fits ? QRect(placed.Data.Left, placed.Data.Top, data.Width(), data.Height())
                      : QRect(placed.Data.Left, placed.Data.Top, placed.Data.Width, placed.Data.Height),
                 data);
    });
}

std::filesystem::path CompositionPathFor(const std::filesystem::path& picture) {
    std::filesystem::path text = picture;
    text.replace_extension(".txt");
    return text;
}

void WriteFilesAtomically(const std::vector<PendingFile>& files) {
    // Every file is written before any is renamed; the staged files that are left remove their
    // temporaries when this function ends by an exception.
    std::vector<StagedFile> staged;
    staged.reserve(files.size());
    try {
        for (const PendingFile& file : files) {
            staged.emplace_back(file.Target).Fill([&file](const std::filesystem::path& temporary) {
                if (!file.Write(temporary)) {
                    throw ReportError("Не удалось записать файл " + PathText(file.Target));
                }
            });
        }
        for (StagedFile& file : staged) {
            file.Commit();
        }
    } catch (const FileWriteError& error) {
        throw ReportError("Не удалось записать файл " + PathText(error.Target()) + ": " + error.Reason());
    }
}

void SaveReportPicture(const TAnyGraph& screen, const ReportOptions& options,
                       const std::filesystem::path& out) {
    SaveReportPicture(screen, MeasureReportProportions(screen), options, out);
}

void SaveReportPicture(const TAnyGraph& screen, const ReportProportions& proportions,
                       const ReportOptions& options, const std::filesystem::path& out) {
    const std::string ext = LowerExtension(out);
    if (ext != ".bmp" && ext != ".png" && ext != ".pdf") {
        throw ReportError("Неизвестный вид картинки «" + ext + "»: нужно .bmp, .png или .pdf");
    }
    const ReportSize size = ResolveReportSize(options, proportions);
    const QImage image = ext == ".pdf"
                             ? QImage()
                             : RenderReportImage(screen, proportions, size, options.Placement, options.Dpi);

    // The writers run after this block has ended: they capture what they need by value (only the image,
    // which lives to the end of the function, by reference).
    std::vector<PendingFile> files;
    if (ext == ".pdf") {
        // The page has the picture's size: for Separate the diagram alone, else the whole report.
        const HeightSplit split = SplitReportHeight(size.H, proportions.HeightFactor, options.Placement);
        const ReportSize page{options.Placement == ReportPlacement::Separate ? size.H : split.Total, size.W};
        // Checked now, so that a size without a plot area is the same error as for the other kinds.
        LayOutReport(screen, proportions, size, options.Placement, options.Dpi);
        files.push_back({out, [&screen, proportions, size, page, placement = options.Placement,
                               dpi = options.Dpi](const std::filesystem::path& t) {
                             return WriteReportPdf(t, screen, proportions, size, placement, dpi,
                                                   QSizeF(page.W, page.H));
                         }});
    } else {
        const char* format = ext == ".bmp" ? "BMP" : "PNG";
        files.push_back({out, [&image, format](const std::filesystem::path& t) {
                             return WriteEncodedImage(t, image, format);
                         }});
    }
    if (options.Placement == ReportPlacement::Separate) {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << "\xEF\xBB\xBF"; // UTF-8 mark, so that spreadsheets read the Russian captions
        WriteCompositionText(text, screen, screen.DecimalSeparator);
        const std::string content = text.str();
        files.push_back({CompositionPathFor(out),
                         [content](const std::filesystem::path& t) { return WriteNewFile(t, content); }});
    }
    WriteFilesAtomically(files);
}

void SaveCoordinates(const TAnyGraph& graph, const std::filesystem::path& out) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    WriteCoordinates(text, graph);
    const std::string content = text.str();
    WriteFilesAtomically({{out, [&](const std::filesystem::path& t) { return WriteNewFile(t, content); }}});
}

void LoadCoordinates(const std::filesystem::path& in, SteelData& data) {
    std::ifstream file(in, std::ios::binary);
    if (!file) {
        throw ReportError("Не удалось открыть файл " + PathText(in));
    }
    file.imbue(std::locale::classic());
    ReadCoordinates(file, data);
}

} // namespace kelvora
