// Diagram speed: one full redraw of a large diagram into a QImage, and the curve finishing.
#include <benchmark/benchmark.h>
#include <cmath>

#include "diagram/any_graph.h"
#include "diagram/graph_mapping.h"
#include "model/curve_finishing.h"

#if __has_include(<QImage>)
#include <QGuiApplication>

#include "diagram/qt/qimage_canvas.h"
#define KELVORA_BENCH_QT 1
#endif

namespace {

using namespace kelvora;

// Five C-shaped curves of 60 points on the 10-degree grid, from 780 °C down; Bs and Bf cross Ps and
// Pf near their noses.
void FillCurves(SteelData& data) {
    const double noseT[] = {0, 620, 600, 640, 420, 400};
    const double noseTau[] = {0, 3, 8, 60, 20, 200};
    for (int k = 1; k <= CurveCount; ++k) {
        Curve& curve = data.CalcCurve[k];
        curve.clear();
        for (int i = 0; i < 60; ++i) {
            const double T = 780 - 10 * i;
            const double d = (T - noseT[k]) / 150;
            curve.push_back({T, noseTau[k] * std::pow(10.0, d * d), 1});
        }
    }
}

void FillExperimental(SteelData& data) {
    for (int k = 1; k <= CurveCount; ++k) {
        data.ExpCount[k] = MaxExpPoints;
        for (int i = 1; i <= MaxExpPoints; ++i) {
            data.ExpCurve[k][0][i] = std::pow(10.0, 0.2 * i + 0.1 * k);
            data.ExpCurve[k][1][i] = 800 - 20 * i - 5 * k;
        }
    }
    data.ExpTemp = {0, 727, 800, 300};
    data.ExpShown = 1;
}

void BM_FinishCurvesFiveCurvesOf60(benchmark::State& state) {
    TAnyGraph graph(1080, 1920);
    SteelData fresh;
    FillCurves(fresh);
    CurveParamTable params{};
    params[2][2] = 8;
    params[4][2] = 20;
    const GraphMapping mapping(graph);
    for (auto _ : state) {
        SteelData data = fresh; // the finishing changes the curves; each round starts afresh
        FinishCurves(data, params, mapping);
        benchmark::DoNotOptimize(data.CrossPt);
    }
}
BENCHMARK(BM_FinishCurvesFiveCurvesOf60);

#ifdef KELVORA_BENCH_QT
void StartQt() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "diagram_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// The large diagram of both redraw benchmarks, its calculated set shown.
void FillRedrawGraph(TAnyGraph& graph) {
    FillExperimental(graph);
    FillCurves(graph);
    CurveParamTable params{};
    params[2][2] = 8;
    params[4][2] = 20;
    FinishCurves(graph, params, GraphMapping(graph));
    graph.CalcTemp = {0, 730, 810, 320};
    graph.CalcShown = 1;
}

void BM_FullRedraw1920x1080(benchmark::State& state) {
    StartQt();
    TAnyGraph graph(1080, 1920);
    FillRedrawGraph(graph);
    QImageCanvas canvas(1920, 1080);
    for (auto _ : state) {
        graph.DrawAxesAndBands(canvas, 0, 0);
        graph.DrawExp(canvas, 0, 0);
        graph.DrawCalc(canvas, 0, 0);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
}
BENCHMARK(BM_FullRedraw1920x1080)->Unit(benchmark::kMillisecond);

// The same redraw with the error bands shown: wide bands (up to ±1.7 decades, as the shipped file has
// them) around all five curves and A1, A3, Ms; the difference to BM_FullRedraw1920x1080 is what the bands
// cost.
void FullRedrawWithBands(benchmark::State& state, bool moved) {
    StartQt();
    TAnyGraph graph(1080, 1920);
    FillRedrawGraph(graph);
    ErrorBands bands;
    for (int k = 1; k <= CurveCount; ++k) {
        bands.Curves[static_cast<std::size_t>(k)] = {{1.0, {0.85, 1.74}},
                                                     {0.5, {0.64, 1.58}},
                                                     {0.0, {0.51, 0.92}},
                                                     {-0.5, {0.56, 1.24}},
                                                     {-1.5, {0.53, 1.21}}};
    }
    const double noseT[] = {0, 620, 600, 640, 420, 400};
    DiagramIntervals intervals;
    for (int k = 1; k <= CurveCount; ++k) {
        for (int l = 0; l < BandLevelCount; ++l) {
            intervals.Curves[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)] =
                CurveIntervals(bands, k, graph.CalcCurve[static_cast<std::size_t>(k)], noseT[k], 0, l);
        }
    }
    for (std::size_t j = 1; j <= TempCount; ++j) {
        intervals.Temperatures[j] = {12, 30};
    }
    graph.ShowErrorBands = true;
    graph.Intervals = intervals;
    QImageCanvas canvas(1921, 1080);
    int left = 0;
    for (auto _ : state) {
        left = moved ? 1 - left : 0;
        graph.DrawAxesAndBands(canvas, 0, left);
        graph.DrawExp(canvas, 0, left);
        graph.DrawCalc(canvas, 0, left);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
}

void BM_FullRedrawWithBands1920x1080(benchmark::State& state) {
    FullRedrawWithBands(state, false);
}
BENCHMARK(BM_FullRedrawWithBands1920x1080)->Unit(benchmark::kMillisecond);

// The same with the diagram one pixel aside on every redraw, so that the bands are laid out anew each
// time, as on the first redraw after a compute or a change of size.
void BM_FullRedrawWithNewBands1920x1080(benchmark::State& state) {
    FullRedrawWithBands(state, true);
}
BENCHMARK(BM_FullRedrawWithNewBands1920x1080)->Unit(benchmark::kMillisecond);
#endif

} // namespace
