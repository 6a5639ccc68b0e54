// batch --cct with and without --temper on the same table: the tempered hardness of every path should
// cost little beside the cooling itself. Run both in one process and set them side by side.
#include "diagram/any_graph.h"
#include "model/network_source.h"
#include "model/tempering.h"
#include "screening/batch.h"
#include "screening/csv_table.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <sstream>

namespace {

using namespace kelvora;

const std::filesystem::path Nets = std::filesystem::path(KELVORA_SOURCE_DIR) / "data" / "Nets";

// 1,000 random low-alloy compositions (C 0.1-0.7, Mn 0.2-2, Si 0.1-1, Cr 0-2, Ni 0-3, Mo 0-0.5).
const std::string& Table() {
    static const std::string text = [] {
        std::mt19937 random(21);
        const std::array<std::pair<double, double>, 6> ranges = {
            {{0.1, 0.7}, {0.2, 2}, {0.1, 1}, {0, 2}, {0, 3}, {0, 0.5}}};
        std::string t = "id,C,Mn,Si,Cr,Ni,Mo\n";
        for (int r = 1; r <= 1000; ++r) {
            t += std::to_string(r);
            for (const auto& [low, high] : ranges) {
                t +=
                    "," + screening::RoundTripReal(std::uniform_real_distribution<double>(low, high)(random));
            }
            t += "\n";
        }
        return t;
    }();
    return text;
}

void BatchCooling(benchmark::State& state, bool temper) {
    const TAnyGraph style(500, 600);
    const CachedNetworkSource nets(Nets);
    screening::BatchSettings settings;
    settings.Cooling.emplace();
    settings.Coefficients = ReadCoolingCoefficients(Nets);
    if (temper) {
        settings.Tempering = TemperingSchedule{600, 3600};
        settings.TemperingModel = ReadTemperingCoefficients(Nets);
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        std::istringstream in(Table());
        std::ostringstream out;
        screening::BatchReader reader(in);
        rows = screening::StreamBatch(reader, out, nets, style, 1, settings);
        benchmark::DoNotOptimize(out.str().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}

void BM_BatchCctWithoutTemper(benchmark::State& state) {
    BatchCooling(state, false);
}
BENCHMARK(BM_BatchCctWithoutTemper)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(3.0);

void BM_BatchCctWithTemper(benchmark::State& state) {
    BatchCooling(state, true);
}
BENCHMARK(BM_BatchCctWithTemper)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(3.0);

// One path's tempering alone (a mixed structure at 600 °C for 1 h), the work --temper adds per path.
void BM_TemperOnePath(benchmark::State& state) {
    const TemperingCoefficients coefficients = ReadTemperingCoefficients(Nets);
    const Composition steel = {0.42, 0.78, 0.24, 0.8, 1.79, 0.33, 0, 0, 0};
    TemperingStart start;
    start.Fractions.Martensite = 60;
    start.Fractions.Bainite = 40;
    start.Constituents = MaynierHardness(steel, 36000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Temper(coefficients, steel, 715, start, 600, 3600));
    }
}
BENCHMARK(BM_TemperOnePath)->Unit(benchmark::kMicrosecond);

} // namespace
