// Speed of the model: loading and evaluating one network file, and the temperatures and five curves of
// one compute from a folder of 27 network files.
#include "bench_networks.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/network_file.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvora;

Composition SampleComposition() {
    Composition composition{};
    composition[0] = 0.4;
    composition[1] = 0.65;
    composition[2] = 0.27;
    composition[3] = 1.05;
    return composition;
}

// The network object is built inside the loop, so each timed pass covers reading the file as well
// as one evaluation, with nothing carried over from the previous pass.
void BM_LoadAndEvaluateNetwork(benchmark::State& state) {
    const auto file = bench::BenchNetworksFolder() / "0-ttt1.nts";
    const Composition composition = SampleComposition();
    std::array<double, 3> result{};
    for (auto _ : state) {
        TOurNet net;
        net.LoadFromFile(file);
        net.Calc(composition, result);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_LoadAndEvaluateNetwork);

void BM_TemperaturesAndFiveCurves(benchmark::State& state) {
    const auto& folder = bench::BenchNetworksFolder();
    SilentHost host;
    SteelData data;
    CurveParamTable params{};
    std::size_t points = 0;
    for (auto _ : state) {
        // data and params outlive a pass, so both are reset first; otherwise a pass would begin
        // with the previous pass's results.
        data.ClearCalc();
        params = {};
        data.CalcComp = SampleComposition();
        ComputeTemperatures(data, folder, host);
        // Curve numbers start at 1, so the loop runs through CurveCount inclusive.
        for (int k = 1; k <= CurveCount; ++k) {
            ComputeCurve(k, data, params, folder, host);
        }
        // Restarting the sum keeps the reported counter at the points of one compute, the last
        // one, rather than a total that grows with the iteration count.
        points = 0;
        for (const Curve& curve : data.CalcCurve) {
            points += curve.size();
        }
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_TemperaturesAndFiveCurves)->Unit(benchmark::kMicrosecond);

} // namespace
