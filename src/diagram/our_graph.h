// The screen diagram: a diagram with the members the compute command and the selected steel need,
// and the one compute sequence that the window and the command-line tool share.
#pragma once

#include "diagram/any_graph.h"
#include "model/model_host.h"
#include "model/steel_catalogue.h"

#include <filesystem>
#include <functional>
#include <string>

namespace kelvora {

class TOurGraph : public TAnyGraph {
public:
    // A diagram of AHeight x AWidth pixels with the default style and both sets empty, talking to the
    // window (or the command-line tool) through host, which must outlive the diagram.
    TOurGraph(int AHeight, int AWidth, ModelHost& host, int pixelsPerInch = 96);

    std::string TableFile;          // file name of the selected steel's table; empty = none selected
    CurveParamTable CurveParams;    // [k]: Tmax °C, Tnose °C, TauNose s of computed curve k
    std::filesystem::path TableDir; // folder of the experimental tables
    std::filesystem::path NetsDir;  // folder of the network files

    // Called by ResetAll after the data are cleared: the window empties its selected-steel box.
    std::function<void()> OnResetSelection;

    // TableDir := workDir / "Table", NetsDir := workDir / "Nets".
    void SetWorkDir(const std::filesystem::path& workDir);

    // ClearCalc, then every CurveParams value 0.
    void ClearComputed();
    // Source 0: selected steel to the entry fields; 1: entry fields to the calculated set (throws
    // ConversionError for a field that is not a number); any other source does nothing.
    void TakeComposition(int source);
    // A1, A3, Ms from the networks in NetsDir, with their results line.
    void ComputeTemperatures();
    // Curve k (1 .. 5) from its networks in NetsDir, with its results line.
    void ComputeCurve(int k);
    // Finish curves behind start curves and crossings, in this diagram's pixels.
    void FinishCurves();
    // Intervals of the calculated set from the band file in NetsDir, with their results lines: the ± of
    // A3, A1, Ms, a warning when the composition lies far from the measured steels, and, when the known
    // diagram is shown, how far each computed curve lies from it. A missing or malformed band file is
    // shown as a message and leaves Intervals empty.
    void ComputeBands();

    // The compute command without its redraw: empty entry fields become "0", ClearComputed,
    // TakeComposition(1), the temperatures, the five curves, FinishCurves, ComputeBands when
    // ShowErrorBands, CalcShown := 1. A field that
    // is not a number ends it inside TakeComposition (ConversionError) with the calculated set empty.
    void Compute();

    // ClearData, TableFile := empty, then OnResetSelection.
    void ResetAll();
    // Makes `entry` the selected steel: TableFile, ExpTemp and SelComp (no reset, no composition test).
    void SetSelectedSteel(const TTableStr& entry);

    // GraphH := AHeight, GraphW := AWidth, RecalcScales.
    void SetSize(int AHeight, int AWidth);

    // Reads TableDir / TableFile into the experimental set; nothing for an empty TableFile or
    // "ex.txt". ExpShown is not changed. Throws FileError or ConversionError (see ReadTableFile).
    void ReadTable();

    // The colour legend in the canvas's own font and brush: for rows r = 1 .. 8 a 4-pixel line in the
    // experimental colour from x 0 to 9 and one in the calculated colour to 16 at y = (r - 1) * 15 + 8,
    // and the row's name at (20, (r - 1) * 15 + 2).
    void DrawColors(Canvas& canvas) const;

    ModelHost& Host() const { return *Host_; }

private:
    ModelHost* Host_;
};

} // namespace kelvora
