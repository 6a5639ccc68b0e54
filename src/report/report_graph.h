// The report diagram: a scaled copy of the screen diagram drawn as a data block (composition and
// critical temperatures) and a diagram picture. Standard C++ only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "diagram/any_graph.h"
#include "report/report_picture.h"

namespace kelvora {

// Column heads of the data block, in element order.
extern const std::array<std::string, UiElementCount> ElementNames;

// The two proportions both report windows take from the screen diagram when they open.
struct ReportProportions {
    double AspectHW = 1;     // diagram height per unit of its width, Hs / Ws
    double HeightFactor = 1; // report height (data block and diagram) per unit of diagram height
};

// Hs / Ws and 1 + (5 THs + 2 N(Hs / 50) + 7) / Hs for a screen diagram of screenH x screenW pixels
// whose axis font measures textHeightA1 pixels for "A1". The numerator is the height of the data
// picture of a report of the screen's own size.
ReportProportions ComputeReportProportions(int screenH, int screenW, int textHeightA1);

// The proportions of a screen diagram, measuring "A1" in its NetFont on measureCanvas.
ReportProportions ComputeReportProportions(const TAnyGraph& screen, Canvas& measureCanvas);

// Height of the data picture that DrawReport gives for a diagram graphH high whose NetFont measures
// textHeightA1 pixels for "A1".
int DataPictureHeight(int graphH, int textHeightA1);

class TRepGraph : public TAnyGraph {
public:
    // A report diagram of the source's size with the source's data and style. Call ScaleFrom before
    // drawing: the scales are those of the default margins until then.
    explicit TRepGraph(const TAnyGraph& Source);

    // Copies data and style from Source (deep: the curve lists are the report's own). GraphH, GraphW
    // and both scales are left as they are.
    void CopyFrom(const TAnyGraph& Source);

    // Gives the report AHeight x AWidth pixels and scales margins, pen widths and font heights from
    // Source's values (never from the report's own, so repeated calls do not accumulate). A size
    // whose plot span would be zero or negative is refused: nothing changes and false is returned.
    bool ScaleFrom(const TAnyGraph& Source, int AHeight, int AWidth);

    // True when a report of AHeight x AWidth pixels scaled from Source has a positive plot span.
    static bool CanScaleTo(const TAnyGraph& Source, int AHeight, int AWidth);

    // Sizes both pictures and draws the whole report on them. With KeepDataFont false the data block
    // is drawn one point smaller than the font that measured its picture (the size is restored).
    void DrawReport(ReportPicture& DataPic, ReportPicture& GraphPic, bool KeepDataFont);
    // The caption of ReportCaption: the steel (catalogue grade, else the composition) with today's date,
    // then what the thin and thick lines (and the bands) are.
    std::vector<std::string> CaptionLines() const;
    // The caption right-aligned in the top margin of the diagram.
    void DrawCaption(Canvas& canvas) const;

    // The data block with its origin at (Left, Top) of the canvas.
    void DrawDataBlock(Canvas& canvas, int Top, int Left) const;

    // The composition shown in the data block: EditComp when the calculated set is shown, else SelComp.
    const Composition& ShownComposition() const;

    // Cell measures of the data block, taken on its canvas in the NetFont face.
    struct CellMeasures {
        int W = 0; // width of one cell's text, "0.6600"
        int Z = 0; // indent of a text in its cell: width of "0"
        int H = 0; // text height of "M0"
        int C = 0; // cell pitch, W + 1
    };
    static CellMeasures MeasureCells(const Canvas& canvas);

    // A table of two rows (pitch H + 1) and Columns cells (pitch C) with its top-left corner at
    // (Left, Top), drawn with the current pen.
    static void DrawCellGrid(Canvas& canvas, const CellMeasures& m, int Top, int Left, int Columns);
};

} // namespace kelvora
