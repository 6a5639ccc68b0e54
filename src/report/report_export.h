// Report output without a window: the report picture (BMP, PNG or PDF), the coordinates file and the
// composition file, as the save window writes them and as kelvora-cli calls them.
#pragma once

#include <QImage>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "diagram/qt/qimage_canvas.h"
#include "report/coordinates_file.h"
#include "report/report_graph.h"
#include "report/report_layout.h"

namespace kelvora {

// A report picture on a QImage.
class QImagePicture final : public ReportPicture {
public:
    QImagePicture() : Canvas_(1, 1) {}
    void SetSize(int width, int height) override { Canvas_.SetSize(width, height); }
    int Width() const override { return Canvas_.Width(); }
    int Height() const override { return Canvas_.Height(); }
    Canvas& GetCanvas() override { return Canvas_; }
    const QImage& Image() const { return Canvas_.Image(); }

private:
    QImageCanvas Canvas_;
};

// What a saved report looks like. With KeepProportion the height follows the width
// (ProportionalHeightMm) and HeightMm is not read; otherwise HeightMm is the report's height (the
// diagram's alone for Separate).
struct ReportOptions {
    int WidthMm = 160;
    int HeightMm = 0;
    int Dpi = 300;
    ReportPlacement Placement = ReportPlacement::Start;
    bool KeepProportion = true;
};

// The proportions of a screen diagram, "A1" measured in its NetFont on a picture of the screen's
// resolution (as the main window's paint box measures it).
ReportProportions MeasureReportProportions(const TAnyGraph& screen);

// The height and width in millimetres that options give. Throws ReportError for sizes below 1 mm or a
// resolution below 1 dpi.
ReportSize ResolveReportSize(const ReportOptions& options, const ReportProportions& proportions);

// The report drawn at the pixel size that the millimetres and the resolution give (SavedPicturePixels),
// the resolution recorded in the image. Separate gives the diagram alone. Throws ReportError when the
// size leaves the diagram no plot area.
QImage RenderReportImage(const TAnyGraph& screen, const ReportProportions& proportions, ReportSize size,
                         ReportPlacement placement, int dpi);

// Writes the report picture; the kind follows the extension: .bmp, .png or .pdf (a page of the report's
// size in millimetres carrying the picture). For Separate the composition goes into a text file of the
// same name with the extension .txt (CompositionPathFor). Every file is written under a temporary name
// in the target folder and renamed at the end; on failure ReportError is thrown and no file is left.
void SaveReportPicture(const TAnyGraph& screen, const ReportOptions& options,
                       const std::filesystem::path& out);
void SaveReportPicture(const TAnyGraph& screen, const ReportProportions& proportions,
                       const ReportOptions& options, const std::filesystem::path& out);

// The steel a report names: the catalogue grade of its computed composition, else the composition.
std::string ReportSteelText(const TAnyGraph& screen);

// The report as a printer would put it on a sheet (`placed` on `page`, PlacePrintedReport), written as a
// one-page vector PDF of the sheet's size: lines as lines, text as text, the title and subject naming the
// steel and the date. Throws ReportError when the diagram has no plot area; false when writing fails.
bool WritePrintedReportPdf(const std::filesystem::path& file, const TAnyGraph& screen,
                           const PrintedReport& placed, const PrinterPage& page);

// The separate composition file beside a picture: the same name with the extension .txt.
std::filesystem::path CompositionPathFor(const std::filesystem::path& picture);

// Writes the coordinates file (docs/coordinates-file.md); same guarantees as SaveReportPicture.
void SaveCoordinates(const TAnyGraph& graph, const std::filesystem::path& out);
// Reads a coordinates file into data; throws ReportError.
void LoadCoordinates(const std::filesystem::path& in, SteelData& data);

// One file to write: its final name and a writer that fills the temporary file it is given (returns
// false or throws ReportError on failure).
struct PendingFile {
    std::filesystem::path Target;
    std::function<bool(const std::filesystem::path& temporary)> Write;
};
// Writes every file under a temporary name in its target's folder, then renames them all; when any
// step fails the temporary files are removed and ReportError names the file.
void WriteFilesAtomically(const std::vector<PendingFile>& files);

} // namespace kelvora
