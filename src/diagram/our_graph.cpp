/*
 * Ties the diagram's data to the model's calculations: most methods hand this object, CurveParams
 * and a folder path to free functions that work on its data in place. Compute is the main path and
 * fixes the order: clear, take the composition, temperatures, curves, finish curves, then the
 * optional error bands, which draw on the results before them. TableDir and NetsDir, which
 * SetWorkDir fills, have to be set before a table is read or a computation starts.
 */
#include "diagram/our_graph.h"

#include "diagram/graph_mapping.h"
#include "model/composition.h"
#include "model/critical_temperatures.h"
#include "model/curve_finishing.h"
#include "model/curve_synthesis.h"
#include "model/diagram_mismatch.h"
#include "model/error_bands.h"
#include "model/errors.h"
#include "model/messages.h"
#include "model/table_file.h"

#include <cmath>
#include <system_error>

namespace kelvora {

TOurGraph::TOurGraph(int AHeight, int AWidth, ModelHost& host, int pixelsPerInch)
    : TAnyGraph(AHeight, AWidth, pixelsPerInch), CurveParams{}, Host_(&host) {
    RecalcScales();
    // OnResetSelection is still unset during construction, so this first reset clears data without
    // calling out.
    ResetAll();
}

void TOurGraph::SetWorkDir(const std::filesystem::path& workDir) {
    TableDir = workDir / "Table";
    NetsDir = workDir / "Nets";
}

void TOurGraph::ClearComputed() {
    // The qualifier is needed: inside the class the plain name finds the member, which hides the
    // free function. The same holds for the wrappers below.
    kelvora::ClearComputed(*this, CurveParams);
    Intervals.reset();
}

void TOurGraph::TakeComposition(int source) {
    kelvora::TakeComposition(source, *this, *Host_);
}

void TOurGraph::ComputeTemperatures() {
    kelvora::ComputeTemperatures(*this, NetsDir, *Host_);
}

void TOurGraph::ComputeCurve(int k) {
    kelvora::ComputeCurve(k, *this, CurveParams, NetsDir, *Host_);
}

void TOurGraph::FinishCurves() {
    kelvora::FinishCurves(*this, CurveParams, GraphMapping(*this));
}

void TOurGraph::Compute() {
    // Single missing network files are skipped silently, but without the folder every number would be 0.
    std::error_code error;
    // With an error code the test returns false instead of throwing, so a folder that cannot be
    // examined also ends in the FileError below.
    if (!std::filesystem::is_directory(NetsDir, error)) {
        throw FileError(Say("Папка нейросетей \"{}\" не найдена.", NetsDir.string()));
    }
    for (int i = 0; i < UiElementCount; ++i) {
        if (Host_->EntryText(i).empty()) {
            Host_->SetEntryText(i, "0");
        }
    }
    ClearComputed();
    TakeComposition(1);
    ComputeTemperatures();
    // The axis keeps its range; what lies above it is cut away, and the results say so.
    for (const int j : {2, 1}) {
        // Index 2 is A3 and 1 is A1; their names sit at 7 and 6 in CurveNames. A value equal to
        // the top temperature gets no line.
        if (CalcTemp[static_cast<std::size_t>(j)] > DiagramTopTemperature) {
            Host_->AddResultLine(CurveNames[static_cast<std::size_t>(5 + j)] + " = " +
                                 std::to_string(CalcTemp[static_cast<std::size_t>(j)]) +
                                 " °C выше диапазона диаграммы (до " + std::to_string(DiagramTopTemperature) +
                                 " °C): выше " + std::to_string(DiagramTopTemperature) + " °C не нарисовано");
        }
    }
    for (int k = 1; k <= CurveCount; ++k) {
        ComputeCurve(k);
    }
    FinishCurves();
    if (ShowErrorBands) {
        ComputeBands();
    }
    // Reached only if nothing above threw; an unreadable band file does not prevent it, as
    // ComputeBands reports that and returns normally.
    CalcShown = 1;
}

void TOurGraph::ComputeBands() {
    Intervals.reset();
    const ErrorBandsOutcome file = ReadErrorBands(NetsDir / ErrorBandsFileName);
    if (!file.Bands) {
        Host_->ShowMessage(Say("Погрешность не показана: файл погрешностей не прочитан ({}).", file.Problem));
        return;
    }
    Intervals = ComputeIntervals(*file.Bands, *this, CurveParams, FolderNetworkSource(NetsDir));
    // Takes the 68 % half-width and rounds it to whole degrees, so 12.6 gives "13". It
    // dereferences Intervals, so it may be called only after the assignment above.
    const auto whole = [this](int j) {
        return std::to_string(std::lrint(Intervals->Temperatures[static_cast<std::size_t>(j)][0]));
    };
    Host_->AddResultLine("A3,A1,Ms ± (68 %): " + whole(2) + "  " + whole(1) + "  " + whole(3));
    if (Intervals->Far) {
        Host_->AddResultLine("состав далеко от измеренных сталей: погрешность больше");
    }
    if (ExpShown == 1) {
        // Curve distances mean something only for one steel, so differing compositions get a
        // single line instead.
        if (!SameSteel(ExpComp, CalcComp)) {
            Host_->AddResultLine(OtherSteelMismatchLine);
            return;
        }
        for (const CurveMismatch& m : KnownMismatch(*this)) {
            Host_->AddResultLine(MismatchResultLine(m, Host_->DecimalSeparator()));
        }
    }
}

void TOurGraph::ResetAll() {
    ClearData();
    TableFile.clear();
    if (OnResetSelection) {
        OnResetSelection();
    }
}

void TOurGraph::SetSelectedSteel(const TTableStr& entry) {
    TableFile = entry.TableFile;
    TakeCatalogueEntry(entry, *this);
}

void TOurGraph::SetSize(int AHeight, int AWidth) {
    GraphH = AHeight;
    GraphW = AWidth;
    RecalcScales();
}

void TOurGraph::ReadTable() {
    if (TableFile.empty() || TableFile == ReservedTableFile) {
        return;
    }
    ReadTableFile(TableDir / TableFile, *this);
}

void TOurGraph::DrawColors(Canvas& canvas) const {
    canvas.SetPenWidth(4);
    for (int r = 1; r <= 8; ++r) {
        const int y = (r - 1) * 15 + 8;
        canvas.MoveTo(0, y);
        // The first LineTo leaves the pen at x 9, where the calculated colour carries on. Row 3,
        // for example, has its line at y 38 and its name at y 32.
        canvas.SetPenColor(Color[r][0]);
        canvas.LineTo(9, y);
        canvas.SetPenColor(Color[r][1]);
        canvas.LineTo(16, y);
        canvas.TextOut(20, (r - 1) * 15 + 2, CurveNames[r]);
    }
}

} // namespace kelvora
