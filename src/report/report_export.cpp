#include "report/report_export.h"

#include "model/atomic_file.h"
#include "report/file_output.h"

#include <QPainter>
#include <QString>
#include <fstream>
#include <locale>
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

QImage RenderReportImage(const TAnyGraph& screen, const ReportProportions& proportions, ReportSize size,
                         ReportPlacement placement, int dpi) {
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
    QImagePicture data;
    QImagePicture graph;
    report.DrawReport(data, graph, false);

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
        const int graphTop = px.HasData && px.DataFirst ? px.DataHeight : 0;
        painter.drawImage(QPoint(0, graphTop), graph.Image());
        if (px.HasData && px.DataHeight > 0) {
            const int dataTop = px.DataFirst ? 0 : px.GraphHeight;
            const QImage& block = data.Image();
            if (block.height() <= px.DataHeight) {
                painter.drawImage(QPoint(0, dataTop), block);
            } else {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(QRect(0, dataTop, px.Width, px.DataHeight), block);
            }
        }
    }
    return image;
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
    const QImage image = RenderReportImage(screen, proportions, size, options.Placement, options.Dpi);

    // The writers run after this block has ended: they capture what they need by value (only the image,
    // which lives to the end of the function, by reference).
    std::vector<PendingFile> files;
    if (ext == ".pdf") {
        // The page has the picture's size: for Separate the diagram alone, else the whole report.
        const HeightSplit split = SplitReportHeight(size.H, proportions.HeightFactor, options.Placement);
        const ReportSize page{options.Placement == ReportPlacement::Separate ? size.H : split.Total, size.W};
        files.push_back({out, [&image, page, dpi = options.Dpi](const std::filesystem::path& t) {
                             return WriteImagePdf(t, image, QSizeF(page.W, page.H), dpi);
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
