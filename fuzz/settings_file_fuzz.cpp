// Fuzzes ReadSettings and ReadCoolingSettings: any bytes give either settings within the options
// window's ranges or a KelvoraError (the cooling lines: their good values and the bad lines named), settings
// that were read are written and read back unchanged, and a diagram in that style can be drawn.
#include "diagram/recording_canvas.h"
#include "diagram/settings_file.h"
#include "fuzz_support.h"
#include "model/errors.h"

#include <cstdlib>
#include <string>

namespace {

void CheckRanges(const kelvora::TAnyGraph& graph) {
    const bool ok =
        graph.LineW >= kelvora::MinLineWidth && graph.LineW <= kelvora::MaxLineWidth &&
        graph.NewLineW >= kelvora::MinLineWidth && graph.NewLineW <= kelvora::MaxLineWidth &&
        graph.DeltaL >= 0 && graph.DeltaL <= kelvora::MaxMargin && graph.DeltaR >= 0 &&
        graph.DeltaR <= kelvora::MaxMargin && graph.DeltaT >= 0 && graph.DeltaT <= kelvora::MaxMargin &&
        graph.DeltaB >= 0 && graph.DeltaB <= kelvora::MaxBottomMargin && graph.DeltaNum >= 0 &&
        graph.DeltaNum <= kelvora::MaxMargin && graph.OldFont.Size() >= kelvora::MinFontSize &&
        graph.OldFont.Size() <= kelvora::MaxFontSize && graph.NewFont.Size() >= kelvora::MinFontSize &&
        graph.NewFont.Size() <= kelvora::MaxFontSize && graph.NetFont.Size() >= kelvora::MinFontSize &&
        graph.NetFont.Size() <= kelvora::MaxFontSize;
    if (!ok) {
        std::abort();
    }
}

// The cooling lines after the 37th: within the window's ranges (bad lines passed over and named; the rates
// may be empty when t8/5 times are given), and
// written and read back unchanged with nothing named.
void CheckCooling(const std::filesystem::path& path, std::size_t size) {
    kelvora::CoolingSettings cooling;
    std::string problems;
    try {
        kelvora::fuzz::AllocationBudget budget(size, 16, 256 * 1024);
        cooling = kelvora::ReadCoolingSettings(path, problems);
    } catch (const kelvora::KelvoraError&) {
        return;
    }
    const auto inRange = [](double v, double low, double high) { return v >= low && v <= high; };
    bool ok = inRange(cooling.GrainSize, kelvora::MinGrainNumber, kelvora::MaxGrainNumber) &&
              inRange(cooling.Boron, 0, kelvora::MaxBoron) &&
              (!cooling.AustenitizeTemp ||
               inRange(*cooling.AustenitizeTemp, kelvora::MinAustenitizeTemp, kelvora::MaxAustenitizeTemp)) &&
              (!cooling.Rates.empty() || !cooling.T85.empty()) &&
              cooling.Rates.size() <= kelvora::MaxCoolingRateCount;
    for (const double rate : cooling.Rates) {
        ok = ok && inRange(rate, kelvora::MinCoolingRate, kelvora::MaxCoolingRate);
    }
    for (const double t85 : cooling.T85) {
        ok = ok && inRange(t85, kelvora::MinT85Time, kelvora::MaxT85Time);
    }
    if (const auto& w = cooling.Window) {
        const auto within = [](int v, int low, int high) { return v >= low && v <= high; };
        ok = ok && within(w->Width, kelvora::MinCctWindowSide, kelvora::MaxCctWindowSide) &&
             within(w->Height, kelvora::MinCctWindowSide, kelvora::MaxCctWindowSide) &&
             within(w->Left, -kelvora::MaxCctWindowSide, kelvora::MaxCctWindowSide) &&
             within(w->Top, -kelvora::MaxCctWindowSide, kelvora::MaxCctWindowSide);
    }
    if (!ok) {
        std::abort();
    }
    const std::string text =
        std::string(kelvora::SettingsLineCount, '\n') + kelvora::CoolingSettingsText(cooling);
    const auto& again = kelvora::fuzz::ScratchFile::Get().Write(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!(kelvora::ReadCoolingSettings(again, problems) == cooling) || !problems.empty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckCooling(kelvora::fuzz::ScratchFile::Get().Write(data, size), size);
    const auto& path = kelvora::fuzz::ScratchFile::Get().Write(data, size); // CheckCooling wrote its own
    kelvora::WindowBounds bounds;
    kelvora::TAnyGraph graph{500, 600};
    try {
        kelvora::fuzz::AllocationBudget budget(size, 16, 256 * 1024);
        if (!kelvora::ReadSettings(path, bounds, graph)) {
            std::abort(); // the file is there
        }
    } catch (const kelvora::KelvoraError&) {
        return 0;
    }
    CheckRanges(graph);
    // The style read draws a diagram.
    graph.RecalcScales();
    kelvora::RecordingCanvas canvas;
    graph.DrawAxes(canvas, 0, 0);
    const std::string text = kelvora::SettingsText(bounds, graph);
    const auto& again = kelvora::fuzz::ScratchFile::Get().Write(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    kelvora::WindowBounds bounds2;
    kelvora::TAnyGraph graph2{500, 600};
    kelvora::ReadSettings(again, bounds2, graph2);
    if (kelvora::SettingsText(bounds2, graph2) != text) {
        std::abort();
    }
    return 0;
}
