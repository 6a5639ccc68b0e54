// Speed of the model: loading and evaluating one network file, and the temperatures and five curves of
// one compute from a folder of 27 network files.
#include "bench_networks.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/network_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kelvora;

class NetsFolder {
public:
    NetsFolder() {
        std::random_device seed;
        Path = std::filesystem::temp_directory_path() / ("kelvora-bench-" + std::to_string(seed()));
        bench::WriteBenchNetworks(Path);
    }
    ~NetsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    std::filesystem::path Path;
};

const NetsFolder& Nets() {
    static const NetsFolder folder;
    return folder;
}

class SilentHost : public ModelHost {
public:
    void ShowMessage(const std::string&) override {}
    void AddResultLine(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
    char DecimalSeparator() const override { return '.'; }
    std::string EntryText(int) const override { return "0"; }
    void SetEntryText(int, const std::string&) override {}
};

Composition SampleComposition() {
    Composition composition{};
    composition[0] = 0.4;
    composition[1] = 0.65;
    composition[2] = 0.27;
    composition[3] = 1.05;
    return composition;
}

void BM_LoadAndEvaluateNetwork(benchmark::State& state) {
    const auto file = Nets().Path / "0-ttt1.nts";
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
    const auto& folder = Nets().Path;
    SilentHost host;
    SteelData data;
    CurveParamTable params{};
    std::size_t points = 0;
    for (auto _ : state) {
        data.ClearCalc();
        params = {};
        data.CalcComp = SampleComposition();
        ComputeTemperatures(data, folder, host);
        for (int k = 1; k <= CurveCount; ++k) {
            ComputeCurve(k, data, params, folder, host);
        }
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
