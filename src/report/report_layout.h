// Layout arithmetic of the save and print windows: millimetres, preview pixels and printer dots.
// Standard C++ only; N is NearestInt (halves to the even neighbour).
#pragma once

#include <optional>
#include <string>

#include "report/report_graph.h"

namespace kelvora {

// Where the composition goes: above the diagram, below it, or into a separate text file (the picture
// then holds the diagram alone).
enum class ReportPlacement { Start = 0, End = 1, Separate = 2 };

constexpr double MmPerInch = 25.4;
constexpr int PageMarginMm = 5; // fixed margin of the printed page on every side

// N(mm * dotsPerInch / 25.4).
int MmToDots(double mm, double dotsPerInch);

// --- size fields ---

// A size field's text as the windows take it: empty or 0 is refused (the edit is undone), a number
// beyond 32 bits cannot be converted.
enum class SizeFieldVerdict { Accept, Undo, NotANumber };
SizeFieldVerdict CheckSizeField(const std::string& text, int& value);
// Backspace (8), Enter (13) and the digits pass the size and offset fields' key filter.
bool PassesSizeKey(char typed);

// The height that follows a width when the proportion is on: N(W K R) for a report with its data
// block, N(W R) for the diagram alone; raised to 1 when it comes out 0.
int ProportionalHeightMm(int widthMm, const ReportProportions& p, ReportPlacement placement);
// The width that follows a height: N(H / (R K)), or N(H / R) for the diagram alone; at least 1.
int ProportionalWidthMm(int heightMm, const ReportProportions& p, ReportPlacement placement);

// --- save window ---

// A height in millimetres split into diagram and data block. For Start and End the height is the
// whole report's: Graph = N(H / K), Data = H - Graph. For Separate it is the diagram's alone and the
// data block comes on top: Data = N((K - 1) H).
struct HeightSplit {
    int Graph = 0;
    int Data = 0;
    int Total = 0;
};
HeightSplit SplitReportHeight(int heightMm, double heightFactor, ReportPlacement placement);

struct Box {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const Box&) const = default;
};

// The two preview boxes of the save window: the report fitted into the panel less one pixel on each
// side, the data box above the diagram box (below it for End), touching.
struct SavePreviewLayout {
    Box Data;
    Box Graph;
    bool operator==(const SavePreviewLayout&) const = default;
};
SavePreviewLayout LayoutSavePreview(int heightMm, int widthMm, ReportPlacement placement, double heightFactor,
                                    int panelWidth, int panelHeight);
// The boxes put one under the other (the sizes kept): data first for Start and Separate, diagram first
// for End.
void StackBoxes(SavePreviewLayout& layout, ReportPlacement placement);

// The saved picture in pixels: the millimetres at the chosen resolution. The total height is that of H
// (of H plus the data block for Separate), the diagram takes the dots of its millimetres and the data
// block the rest. Separate pictures hold no data block (HasData false, Total = Graph).
struct SavedPictureSize {
    int Width = 0;
    int GraphHeight = 0;
    int DataHeight = 0;
    int Total = 0;
    bool HasData = true;
    bool DataFirst = true;
    bool operator==(const SavedPictureSize&) const = default;
};
SavedPictureSize SavedPicturePixels(int heightMm, int widthMm, ReportPlacement placement, double heightFactor,
                                    int dotsPerInch);

// --- print window ---

// What the print window reads of the printer: orientation, printable page and paper in dots and the
// resolution.
struct PrinterPage {
    bool Portrait = true;
    int PageW = 0;
    int PageH = 0;
    int PaperW = 0;
    int PaperH = 0;
    int DpiX = 0;
    int DpiY = 0;
    // Every size and resolution positive: anything else means that there is no usable printer.
    bool IsUsable() const {
        return PageW > 0 && PageH > 0 && PaperW > 0 && PaperH > 0 && DpiX > 0 && DpiY > 0;
    }
};

// The paper in whole millimetres and the labels of the window.
struct PaperInfo {
    double PaperH100 = 0; // whole millimetres times 100
    double PaperW100 = 0;
    std::string PaperLabel; // "Бумага 297x210"
    std::string OrientLabel; // "Ориентация книжная" / "Ориентация альбомная"
    std::string LeftLabel, RightLabel, TopLabel, BottomLabel;
};
PaperInfo ShowPaper(const PrinterPage& page);

// The sheet on the window (a 446 x 446 area at (180, 8)) with the printable page's proportion, and the
// scale factors between sheet pixels, printer dots and millimetres.
struct SheetLayout {
    Box Sheet;
    double DotToPixV = 0;
    double DotToPixH = 0;
    double PixPerMmV = 0;
    double PixPerMmH = 0;
    int MaxHPix = 0;
    int MaxWPix = 0;
    int MarginTPix = 0;
    int MarginLPix = 0;
};
SheetLayout LayoutSheet(const PrinterPage& page, const PaperInfo& paper);

// The size fields after "По размеру листа" and "Пропорциональная" are applied; never below 1 mm.
struct ReportSize {
    int H = 0;
    int W = 0;
    bool operator==(const ReportSize&) const = default;
};
ReportSize FitSizeFields(ReportSize size, int leftMm, int topMm, bool proportional, bool fitPaper,
                         bool portrait, const SheetLayout& sheet, const ReportProportions& p);

// The two preview boxes on the sheet: the report's millimetres in sheet pixels, offset by the margins
// and by L, T or centred in the usable area; data first for Start.
struct PrintPreviewLayout {
    Box Data;
    Box Graph;
    bool operator==(const PrintPreviewLayout&) const = default;
};
PrintPreviewLayout LayoutPrintPreview(ReportSize size, int leftMm, int topMm, bool centre,
                                      ReportPlacement placement, double heightFactor,
                                      const SheetLayout& sheet);
// The boxes swapped after the placement changed: the one now first takes the other's top.
void SwapPrintBoxes(PrintPreviewLayout& layout, ReportPlacement placement);

// True when the report is taller or wider than the paper less both margins ("Размер графика превышает
// размер бумаги. Продолжить?").
bool ExceedsPaper(ReportSize size, const PaperInfo& paper);

// The printed report in printer dots, measured from the paper's top-left corner.
struct PrintedReport {
    Box Data;
    Box Graph;
    bool operator==(const PrintedReport&) const = default;
};
PrintedReport PlacePrintedReport(ReportSize size, int leftMm, int topMm, bool centre,
                                 ReportPlacement placement, double heightFactor, const PrinterPage& page);

} // namespace kelvora
