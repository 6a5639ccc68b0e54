/*
 * Turns a screen diagram into a report of another size: the diagram goes into one picture, the
 * table of composition and temperatures into a second. The constructor copies the source's data
 * and look, ScaleFrom converts margins, line widths, fonts and size to the target, and DrawReport
 * paints with whatever those fields then hold. ScaleFrom therefore comes before DrawReport, and
 * its result matters, since on false the report keeps its former scale. The height formula and the
 * table drawing share one set of row offsets and have to change together.
 */
#include "report/report_graph.h"

#include "diagram/cct_graph.h"
#include "model/composition.h"
#include "model/steel_catalogue.h"

#include <algorithm>
#include <ctime>

namespace kelvora {

// In the index order of Composition: DrawDataBlock prints ElementNames[i] above the value
// shown[i].
const std::array<std::string, UiElementCount> ElementNames = {"C",  "Mn", "Si", "Cr", "Ni",
                                                              "Mo", "W",  "V",  "Al"};

// Room for what DrawDataBlock draws: five text rows, a gap of a fiftieth of the diagram's height
// above and below, and the grid lines. With graphH 500 and text height 16 this is 80 + 20 + 7 =
// 107; the lowest grid line lies at 10 + 5 * 16 + 5 = 95.
int DataPictureHeight(int graphH, int textHeightA1) {
    return 5 * textHeightA1 + 2 * NearestInt(graphH / 50.0L) + 7;
}

ReportProportions ComputeReportProportions(int screenH, int screenW, int textHeightA1) {
    ReportProportions p;
    if (screenH <= 0 || screenW <= 0) {
        return p; // no screen diagram to measure: a square diagram without a data block
    }
    p.AspectHW = static_cast<double>(screenH) / screenW;
    // Height of diagram and data block together over the diagram's alone: 500 and 107 pixels give
    // 1.214.
    p.HeightFactor = 1.0 + static_cast<double>(DataPictureHeight(screenH, textHeightA1)) / screenH;
    return p;
}

ReportProportions ComputeReportProportions(const TAnyGraph& screen, Canvas& measureCanvas) {
    measureCanvas.SetFont(screen.NetFont.CanvasSpec());
    return ComputeReportProportions(screen.GraphH, screen.GraphW, measureCanvas.TextHeight("A1"));
}

TRepGraph::TRepGraph(const TAnyGraph& Source)
    : TAnyGraph(Source.GraphH, Source.GraphW, Source.NetFont.PixelsPerInch()) {
    CopyFrom(Source);
}

// Leaves GraphH and GraphW alone: the constructor passes them to the base and ScaleFrom replaces
// them. Curves are numbered from 1. A field added to the diagram that affects drawing has to be
// copied here too, or the report draws with its default.
void TRepGraph::CopyFrom(const TAnyGraph& Source) {
    for (int k = 1; k <= CurveCount; ++k) {
        ExpCount[k] = Source.ExpCount[k];
        ExpCurve[k] = Source.ExpCurve[k];
        CrossPt[k] = Source.CrossPt[k];
        // The vector copy gives the report a list of its own with every point's three values.
        CalcCurve[k].clear();
        CalcCurve[k] = Source.CalcCurve[k];
    }
    ExpTemp = Source.ExpTemp;
    CalcTemp = Source.CalcTemp;
    ExpComp = Source.ExpComp;
    SelComp = Source.SelComp;
    CalcComp = Source.CalcComp;
    EditComp = Source.EditComp;
    DeltaL = Source.DeltaL;
    DeltaR = Source.DeltaR;
    DeltaT = Source.DeltaT;
    DeltaB = Source.DeltaB;
    DeltaNum = Source.DeltaNum;
    OldFont = Source.OldFont;
    NewFont = Source.NewFont;
    NetFont = Source.NetFont;
    Color = Source.Color;
    LineW = Source.LineW;
    NewLineW = Source.NewLineW;
    NetLineW = Source.NetLineW;
    AddNet = Source.AddNet;
    ExpShown = Source.ExpShown;
    CalcShown = Source.CalcShown;
    DecimalSeparator = Source.DecimalSeparator;
    ShowErrorBands = Source.ShowErrorBands;
    Intervals = Source.Intervals;
    ReportCaption = Source.ReportCaption;
}

namespace {

struct ScaledMargins {
    int L, R, T, B, Num;
};

// Left, right and Num margins follow the width ratio, top and bottom the height ratio, so a change
// of aspect stretches them differently.
ScaledMargins ScaleMargins(const TAnyGraph& Source, double ry, double rx) {
    return {NearestInt(Source.DeltaL * static_cast<long double>(rx)),
            NearestInt(Source.DeltaR * static_cast<long double>(rx)),
            NearestInt(Source.DeltaT * static_cast<long double>(ry)),
            NearestInt(Source.DeltaB * static_cast<long double>(ry)),
            NearestInt(Source.DeltaNum * static_cast<long double>(rx))};
}

// The ratios of a target size to the source's; a source without a size has none.
bool Ratios(const TAnyGraph& Source, int AHeight, int AWidth, double& ry, double& rx) {
    if (Source.GraphH <= 0 || Source.GraphW <= 0 || AHeight <= 0 || AWidth <= 0) {
        return false;
    }
    ry = static_cast<double>(AHeight) / Source.GraphH;
    rx = static_cast<double>(AWidth) / Source.GraphW;
    return true;
}

} // namespace

bool TRepGraph::CanScaleTo(const TAnyGraph& Source, int AHeight, int AWidth) {
    double ry = 0;
    double rx = 0;
    if (!Ratios(Source, AHeight, AWidth, ry, rx)) {
        return false;
    }
    const ScaledMargins m = ScaleMargins(Source, ry, rx);
    // At least one pixel has to remain between the rounded margins: at width 100, margins of 60
    // and 39 leave 0 and are refused, 60 and 38 leave 1 and pass.
    return AWidth - 1 - m.R - m.L > 0 && AHeight - 1 - m.T - m.B > 0;
}

bool TRepGraph::ScaleFrom(const TAnyGraph& Source, int AHeight, int AWidth) {
    // Tested before anything is assigned, so a refused size leaves the report as it was.
    if (!CanScaleTo(Source, AHeight, AWidth)) {
        return false;
    }
    double ry = 0;
    double rx = 0;
    Ratios(Source, AHeight, AWidth, ry, rx);
    const ScaledMargins m = ScaleMargins(Source, ry, rx);
    // Margins, widths and fonts are computed from Source, not from the report's own values, so a
    // second call replaces the first scale instead of multiplying it.
    DeltaL = m.L;
    DeltaR = m.R;
    DeltaT = m.T;
    DeltaB = m.B;
    DeltaNum = m.Num;

    // Widths change only in whole multiples of the screen's.
    const int f = NearestInt((static_cast<long double>(rx) + ry) * 0.5L);
    // The factor is the rounded mean of both ratios: 3 and 2.2 give 2.6, so 3, and a width of 2
    // becomes 6. A mean that rounds to 0, such as 0.35, would make lines vanish, hence the width
    // of 1.
    if (f > 0) {
        LineW = f * Source.LineW;
        NewLineW = f * Source.NewLineW;
        NetLineW = f * Source.NetLineW;
    } else {
        LineW = 1;
        NewLineW = 1;
        NetLineW = 1;
    }

    // Negative pixel heights scaled by the height ratio only; the point size follows from the height.
    OldFont = Source.OldFont;
    NewFont = Source.NewFont;
    NetFont = Source.NetFont;
    OldFont.SetHeight(NearestInt(Source.OldFont.Height() * static_cast<long double>(ry)));
    NewFont.SetHeight(NearestInt(Source.NewFont.Height() * static_cast<long double>(ry)));
    NetFont.SetHeight(NearestInt(Source.NetFont.Height() * static_cast<long double>(ry)));

    GraphH = AHeight;
    GraphW = AWidth;
    RecalcScales();
    return true;
}

// Not const, because NetFont is changed for the data block and set back at the end.
void TRepGraph::DrawReport(ReportPicture& DataPic, ReportPicture& GraphPic, bool KeepDataFont) {
    // The data picture gets a height of one pixel until its font has measured it.
    DataPic.SetSize(GraphW, 1);
    GraphPic.SetSize(GraphW, GraphH);
    Canvas& data = DataPic.GetCanvas();
    Canvas& graph = GraphPic.GetCanvas();
    data.SetFont(NetFont.CanvasSpec());
    data.SetFontColor(NetFont.Color);
    graph.SetFont(NetFont.CanvasSpec());
    graph.SetFontColor(NetFont.Color);
    // The data reference taken above is used again after this resize, so a ReportPicture has to
    // keep the same canvas object across SetSize.
    DataPic.SetSize(GraphW, DataPictureHeight(GraphH, data.TextHeight("A1")));

    DrawAxesAndBands(graph, 0, 0);
    if (ExpShown == 1) {
        DrawExp(graph, 0, 0);
    }
    if (CalcShown == 1) {
        DrawCalc(graph, 0, 0);
    }
    if (ReportCaption) {
        DrawCaption(graph);
    }

    // Changing the size recomputes the pixel height from it, so the size goes back the same way.
    if (!KeepDataFont) {
        // DrawDataBlock takes its font from NetFont, so the size is lowered before the call; the
        // picture's height was already measured with the larger font.
        NetFont.SetSize(NetFont.Size() - 1);
    }
    FillBackground(data, 0, 0);
    DrawDataBlock(data, 0, 0);
    if (!KeepDataFont) {
        NetFont.SetSize(NetFont.Size() + 1);
    }
}

// Names the steel by CalcComp when the calculated set is shown, while the table prints EditComp
// then. The date is the local day of drawing.
std::vector<std::string> TRepGraph::CaptionLines() const {
    CctSteel steel;
    steel.Comp = CalcShown == 1 ? CalcComp : SelComp;
    const std::string grade = CatalogueGrade(steel.Comp);
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    localtime_r(&now, &day);
    char date[16];
    std::strftime(date, sizeof date, "%d.%m.%Y", &day);
    std::string legend = "тонкие линии — известный график, толстые — расчёт";
    if (ShowErrorBands && Intervals && CalcShown == 1) {
        legend += "; полосы — 68 % и 95 %";
    }
    return {(grade.empty() ? CctSteelText(steel, DecimalSeparator) : grade) + ", " + date, legend};
}

void TRepGraph::DrawCaption(Canvas& canvas) const {
    canvas.SetFont(NetFont.CanvasSpec());
    canvas.SetFontColor(NetFont.Color);
    const int height = canvas.TextHeight("M");
    // Centres two lines in the top margin: a margin of 60 and text of 20 start at 10. In a margin
    // too low for both, the text starts at 0 and runs on below it.
    int y = std::max(0, (DeltaT - 2 * height) / 2);
    for (const std::string& line : CaptionLines()) {
        // Right-aligned to the plot's edge; a line too long for that starts at DeltaL and overruns
        // on the right.
        canvas.TextOut(std::max(DeltaL, GraphW - DeltaR - canvas.TextWidth(line)), y, line);
        y += height;
    }
}

const Composition& TRepGraph::ShownComposition() const {
    // Both sets, or the calculated set alone: the entered composition; otherwise the catalogue's.
    return CalcShown == 1 && (ExpShown == 0 || ExpShown == 1) ? EditComp : SelComp;
}

// Measures with the canvas's current font, so the font has to be set first. The extra pixel in C
// is the vertical grid line.
TRepGraph::CellMeasures TRepGraph::MeasureCells(const Canvas& canvas) {
    CellMeasures m;
    m.W = canvas.TextWidth("0.6600");
    m.Z = canvas.TextWidth("0");
    m.H = canvas.TextHeight("M0");
    m.C = m.W + 1;
    return m;
}

// Two rows of text height plus one line: with H 16 the horizontal lines lie at y, y + 17 and y +
// 34. The outline leaves the left side open, and the loop closes it at i = 0.
void TRepGraph::DrawCellGrid(Canvas& canvas, const CellMeasures& m, int Top, int Left, int Columns) {
    const int x = Left;
    const int y = Top;
    const int right = x + Columns * m.C;
    const int bottom = y + 2 * m.H + 2;
    canvas.MoveTo(x, y);
    canvas.LineTo(right, y);
    canvas.LineTo(right, bottom);
    canvas.LineTo(x, bottom);
    canvas.MoveTo(x, y + m.H + 1);
    canvas.LineTo(right, y + m.H + 1);
    for (int i = 0; i < Columns; ++i) {
        canvas.MoveTo(x + i * m.C, y);
        canvas.LineTo(x + i * m.C, bottom);
    }
}

void TRepGraph::DrawDataBlock(Canvas& canvas, int Top0, int Left0) const {
    canvas.SetFont(NetFont.CanvasSpec());
    const CellMeasures m = MeasureCells(canvas);
    const int w = m.W;
    const int z = m.Z;
    const int h = m.H;
    const int c = m.C;
    const int top = Top0 + NearestInt(GraphH / 50.0L);
    // Centres nine cells of w + 1 pixels plus the closing line, 9w + 10 in all: GraphW 800 and w
    // 40 give 215. A table wider than the picture gets a negative offset and is cut on both sides.
    const int left = Left0 + NearestInt((GraphW - 9.0L * w - 10) * 0.5L);
    canvas.SetPenColor(ColorBlack);
    canvas.SetFontColor(ColorBlack);
    canvas.SetPenWidth(1);

    DrawCellGrid(canvas, m, top, left, UiElementCount);
    for (int i = 0; i < UiElementCount; ++i) {
        canvas.TextOut(left + i * c + z, top + 1, ElementNames[i]);
    }

    const bool bothShown = ExpShown == 1 && CalcShown == 1;
    const bool calcOnly = ExpShown == 0 && CalcShown == 1;
    const Composition& shown = ShownComposition();
    for (int i = 0; i < UiElementCount; ++i) {
        canvas.TextOut(left + i * c + z, top + h + 2, FormatCompositionValue(shown[i], DecimalSeparator));
    }

    // One group of temperatures: title, a three-cell table, A3, A1 and Ms with their values.
    auto group = [&](int g, int titleX, const char* title, const std::array<int, TempCount + 1>& temps) {
        canvas.TextOut(titleX, top + 2 * h + 3, title);
        DrawCellGrid(canvas, m, top + 3 * h + 3, left + g * c, 3);
        // Temperatures count from 1, and their names start at CurveNames[6]: the first cell takes
        // temps[2] and CurveNames[7].
        const std::array<int, 3> order = {2, 1, 3}; // A3, A1, Ms
        for (int j = 0; j < 3; ++j) {
            const int x = left + (g + j) * c + z;
            canvas.TextOut(x, top + 3 * h + 4, CurveNames[5 + order[j]]);
            canvas.TextOut(x, top + 4 * h + 5, std::to_string(temps[order[j]]));
        }
    };
    if (bothShown) {
        // Counting columns from 0, the tables take 1 to 3 and 5 to 7 under the element grid,
        // leaving column 4 as the gap; a single table takes the middle three, 3 to 5.
        group(1, left + w - z, "экспериментальные", ExpTemp);
        group(5, left + 5 * c, "рассчитанные", CalcTemp);
    } else if (calcOnly) {
        group(3, left + 3 * c, "рассчитанные", CalcTemp);
    } else {
        // Also reached when neither set is shown, so the block still prints ExpTemp.
        group(3, left + 3 * c, "экспериментальные", ExpTemp);
    }
}

} // namespace kelvora
