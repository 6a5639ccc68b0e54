// A 300-dpi A4 report: the report diagram scaled and drawn, and the picture written as BMP.
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "report/report_export.h"

namespace kelvora {
namespace {

// Both benchmarks call this before drawing, and the instance check makes repeated calls harmless.
// QGuiApplication keeps references to argc and argv, so they are static and last as long as the
// application. The platform variable is set without overwriting, so a value already in the
// environment wins.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "report_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication app(argc, argv);
    }
}

TAnyGraph ScreenDiagram() {
    TAnyGraph graph(696, 806);
    graph.ExpTemp = {0, 727, 850, 300};
    graph.CalcTemp = {0, 715, 842, 310};
    for (int k = 1; k <= CurveCount; ++k) {
        graph.ExpCount[k] = MaxExpPoints;
        for (int i = 1; i <= MaxExpPoints; ++i) {
            graph.ExpCurve[k][0][i] = 1.0 + i * i * 10.0 * k;
            graph.ExpCurve[k][1][i] = 800.0 - i * 20.0;
        }
        // Gives 51 points per curve, 800 down to 300 in steps of 10. For k = 1 the second value
        // runs from 2 at T = 800 to 1502 at T = 300; the third turns from 1 to -1 at T = 500.
        for (int T = 800; T >= 300; T -= 10) {
            graph.CalcCurve[k].push_back(
                {static_cast<double>(T), 2.0 + (800 - T) * k * 3.0, T > 500 ? 1.0 : -1.0});
        }
    }
    graph.EditComp = {0.36, 0.7, 0.3, 1, 0.05, 0.25, 0, 0.1, 0};
    graph.ExpShown = 1;
    graph.CalcShown = 1;
    return graph;
}

// The whole usable width of an A4 sheet (200 mm) with the proportional height, at 300 dpi.
void BM_RenderA4Report300Dpi(benchmark::State& state) {
    EnsureApplication();
    const TAnyGraph screen = ScreenDiagram();
    const ReportProportions proportions = MeasureReportProportions(screen);
    const ReportSize size{ProportionalHeightMm(200, proportions, ReportPlacement::Start), 200};
    for (auto _ : state) {
        // The image is created and released in each pass, so its allocation is part of the
        // measured time.
        QImage image = RenderReportImage(screen, proportions, size, ReportPlacement::Start, 300);
        benchmark::DoNotOptimize(image.bits());
    }
    // Worked out after the loop, so it adds nothing to the timing. 200 mm at 300 dpi is about 2362
    // dots across.
    state.counters["pixels"] =
        static_cast<double>(MmToDots(200, 300)) *
        SavedPicturePixels(size.H, size.W, ReportPlacement::Start, proportions.HeightFactor, 300).Total;
}
BENCHMARK(BM_RenderA4Report300Dpi)->Unit(benchmark::kMillisecond);

void BM_SaveA4Report300DpiBmp(benchmark::State& state) {
    EnsureApplication();
    const TAnyGraph screen = ScreenDiagram();
    // The process id keeps simultaneous runs from writing to the same file. Each pass reuses this
    // path, and the file is removed once timing ends.
    const auto out =
        std::filesystem::temp_directory_path() / ("kelvora-bench-" + std::to_string(::getpid()) + ".bmp");
    ReportOptions options;
    options.WidthMm = 200;
    options.Dpi = 300;
    for (auto _ : state) {
        SaveReportPicture(screen, options, out);
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_SaveA4Report300DpiBmp)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kelvora
