// Speed of the continuous-cooling model: a CCT diagram of 12 cooling rates from the curves of one
// compute, beside the reference of that compute itself (temperatures and five curves from 27 networks).
#include "bench_networks.h"
#include "model/continuous_cooling.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvora;

// One compute: A1, A3, Ms and the five curves of a 0.4 % C chromium steel.
void ComputeOnce(SteelData& data, CurveParamTable& params, SilentHost& host) {
    data.ClearCalc();
    params = {};
    data.CalcComp = {};
    data.CalcComp[0] = 0.4;
    data.CalcComp[1] = 0.65;
    data.CalcComp[2] = 0.27;
    data.CalcComp[3] = 1.05;
    ComputeTemperatures(data, bench::BenchNetworksFolder(), host);
    for (int k = 1; k <= CurveCount; ++k) {
        ComputeCurve(k, data, params, bench::BenchNetworksFolder(), host);
    }
}

void BM_ReferenceIsothermalCompute(benchmark::State& state) {
    SilentHost host;
    SteelData data;
    CurveParamTable params{};
    for (auto _ : state) {
        ComputeOnce(data, params, host);
        benchmark::DoNotOptimize(params.data());
    }
}
BENCHMARK(BM_ReferenceIsothermalCompute)->Unit(benchmark::kMillisecond);

// A diagram of 12 constant rates from 0.1 to 500 °C/s with the given coefficients and boron.
void CctTwelveRates(benchmark::State& state, const CoolingCoefficients& coefficients, double boron) {
    SilentHost host;
    SteelData data;
    CurveParamTable params{};
    ComputeOnce(data, params, host);
    const CctInput input = MakeCctInput(data, params, coefficients);
    CctOptions options;
    options.Rates = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500};
    options.Boron = boron;
    for (auto _ : state) {
        const CctDiagram diagram = ComputeCct(input, options);
        if (!diagram.Valid) {
            state.SkipWithError(diagram.Message.c_str());
            break;
        }
        benchmark::DoNotOptimize(diagram.Paths.data());
    }
    state.counters["HV_at_500"] = ComputeCct(input, options).Paths.back().Hardness;
}

void BM_CctTwelveRates(benchmark::State& state) {
    CctTwelveRates(state, {}, 0);
}
BENCHMARK(BM_CctTwelveRates)->Unit(benchmark::kMillisecond);

// The same with every calibrated correction in force (lowered tops re-prepare the start laws, boron,
// grain size from the austenitizing temperature, bainite from its top, the ferrite top from Ar3, growth
// spreads, the silicon limit of the hardness), as the shipped coefficients do.
void BM_CctTwelveRatesCalibrated(benchmark::State& state) {
    CoolingCoefficients coefficients;
    coefficients.TopUndercooling = {60, 70, 10};
    coefficients.LogIncubation = {0.1, -0.3, -0.2};
    coefficients.LogBoron = {1.5, 1.5, 0.2};
    coefficients.GrainGrowthLogRate = 16.8;
    coefficients.GrainActivation = 20000;
    coefficients.BainiteFromTop = 1;
    coefficients.FerriteTopAr3 = 1;
    coefficients.Ar3Shift = 40;
    coefficients.LogGrowthSpread = {2.2, 0.4, -0.4};
    coefficients.HardnessSiliconLimit = 0.56;
    coefficients.HardnessOffset = {-25, -25, 30};
    CctTwelveRates(state, coefficients, 0.002);
}
BENCHMARK(BM_CctTwelveRatesCalibrated)->Unit(benchmark::kMillisecond);

} // namespace
