// batch --cct on one table twice: its conditions (boron, austenitizing temperature, hold, grain size)
// given as the run's options, and the same values given per row in columns. The per-row columns should
// cost next to nothing beside the cooling itself: run both in one process and set them side by side.
#include "diagram/any_graph.h"
#include "model/network_source.h"
#include "screening/batch.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <sstream>

namespace {

using namespace kelvora;

const std::filesystem::path Nets = std::filesystem::path(KELVORA_SOURCE_DIR) / "data" / "Nets";

// The conditions of every row.
constexpr double Boron = 0.002;       // mass %
constexpr double Austenitizing = 880; // °C
constexpr double Hold = 1200;         // s
constexpr double GrainSize = 8;       // ASTM number

// 500 random low-alloy compositions (C 0.1-0.7, Mn 0.2-2, Si 0.1-1, Cr 0-2, Ni 0-3, Mo 0-0.5), with or
// without the condition columns.
std::string Table(bool perRow) {
    std::mt19937 random(21);
    const std::array<std::pair<double, double>, 6> ranges = {
        {{0.1, 0.7}, {0.2, 2}, {0.1, 1}, {0, 2}, {0, 3}, {0, 0.5}}};
    std::string t = perRow ? "id,C,Mn,Si,Cr,Ni,Mo,B,T_aust,hold,grain_size\n" : "id,C,Mn,Si,Cr,Ni,Mo\n";
    for (int r = 1; r <= 500; ++r) {
        t += std::to_string(r);
        for (const auto& [low, high] : ranges) {
            t += "," + screening::RoundTripReal(std::uniform_real_distribution<double>(low, high)(random));
        }
        if (perRow) {
            for (const double value : {Boron, Austenitizing, Hold, GrainSize}) {
                t += "," + screening::RoundTripReal(value);
            }
        }
        t += "\n";
    }
    return t;
}

void BatchCooling(benchmark::State& state, bool perRow) {
    const TAnyGraph style(500, 600);
    const CachedNetworkSource nets(Nets);
    screening::BatchSettings settings;
    settings.Cooling.emplace();
    settings.Coefficients = ReadCoolingCoefficients(Nets);
    if (!perRow) {
        settings.Cooling->Boron = Boron;
        settings.Cooling->Austenitizing = Austenitizing;
        settings.Cooling->Hold = Hold;
        settings.Cooling->GrainSize = GrainSize;
    }
    const std::string table = Table(perRow);
    std::size_t rows = 0;
    for (auto _ : state) {
        std::istringstream in(table);
        std::ostringstream out;
        screening::BatchReader reader(in);
        rows = screening::StreamBatch(reader, out, nets, style, 1, settings);
        benchmark::DoNotOptimize(out.str().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}

void BM_BatchCctRunOptions(benchmark::State& state) {
    BatchCooling(state, false);
}
BENCHMARK(BM_BatchCctRunOptions)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2.0);

void BM_BatchCctPerRowColumns(benchmark::State& state) {
    BatchCooling(state, true);
}
BENCHMARK(BM_BatchCctPerRowColumns)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace
