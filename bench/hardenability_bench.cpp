// Speed of the hardenability computations of one composition: an end-quench curve at the 15 ISO
// distances and the profile of a 40-node round bar (with the heat of transformation coupled, as shipped,
// and without it), beside the reference of a 12-rate continuous-cooling diagram of the same input.
#include "bench_networks.h"
#include "model/continuous_cooling.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/hardenability.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvora;

// A 0.4 % C chromium steel computed from the bench networks.
CctInput SteelInput() {
    SilentHost host;
    SteelData data;
    CurveParamTable params{};
    data.CalcComp[0] = 0.4;
    data.CalcComp[1] = 0.65;
    data.CalcComp[2] = 0.27;
    data.CalcComp[3] = 1.05;
    ComputeTemperatures(data, bench::BenchNetworksFolder(), host);
    for (int k = 1; k <= CurveCount; ++k) {
        ComputeCurve(k, data, params, bench::BenchNetworksFolder(), host);
    }
    return MakeCctInput(data, params);
}

void BM_ReferenceCctTwelveRates(benchmark::State& state) {
    const CctInput input = SteelInput();
    CctOptions options;
    options.Rates = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeCct(input, options).Paths.data());
    }
}
BENCHMARK(BM_ReferenceCctTwelveRates)->Unit(benchmark::kMillisecond);

// The curve from nothing: the model made, the bar's heat flow (twice with the heat coupled), 15 paths.
void BM_EndQuenchCurve(benchmark::State& state) {
    const CctInput input = SteelInput();
    const bool latentHeat = state.range(0) != 0;
    for (auto _ : state) {
        const HardenabilityModel model(input, CctOptions{}, nullptr, {}, latentHeat);
        benchmark::DoNotOptimize(model.EndQuench(IsoEndQuenchDistances).data());
    }
    state.SetLabel(latentHeat ? "heat of transformation coupled" : "without the heat of transformation");
}
BENCHMARK(BM_EndQuenchCurve)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A 50 mm round bar in still water, 40 nodes from the centre to the surface.
void BM_BarProfile40(benchmark::State& state) {
    const CctInput input = SteelInput();
    const bool latentHeat = state.range(0) != 0;
    const HardenabilityModel model(input, CctOptions{}, nullptr, {}, latentHeat);
    const SurfaceCooling water = QuenchSurface("water", std::nullopt);
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.Section(SectionShape::Bar, 50, water, 40).data());
    }
    state.SetLabel(latentHeat ? "heat of transformation coupled" : "without the heat of transformation");
}
BENCHMARK(BM_BarProfile40)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The critical figures batch --jominy adds per composition: DI and the four critical searches.
void BM_IdealDiameterAndCriticalCooling(benchmark::State& state) {
    const CctInput input = SteelInput();
    const HardenabilityModel model(input, CctOptions{});
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.IdealDiameter().Diameter);
        benchmark::DoNotOptimize(model.Critical().Rate50);
    }
}
BENCHMARK(BM_IdealDiameterAndCriticalCooling)->Unit(benchmark::kMillisecond);

} // namespace
