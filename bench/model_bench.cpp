// Speed of the model: loading and evaluating one network file, and the temperatures and five curves of
// one compute from a folder of 27 network files.
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/network_file.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kelvora;

std::string Real(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A network of the delivered kind: the nine elements, one hidden layer of 8 neurons, and output
// neurons whose values lie near `targets`.
std::string NetworkText(const std::vector<double>& targets, std::mt19937& random) {
    std::uniform_real_distribution<double> weight(-0.5, 0.5);
    const int hidden = 8;
    std::string text = "2\n9\n" + std::to_string(hidden) + "\n" + std::to_string(targets.size()) + "\n1\n0\n";
    for (int j = 0; j < hidden; ++j) {
        for (int k = 0; k <= 9; ++k) {
            text += Real(weight(random)) + "\n";
        }
    }
    for (const double y : targets) {
        for (int k = 0; k < hidden; ++k) {
            text += Real(0.01 * weight(random)) + "\n";
        }
        text += Real(std::log(y / (1 - y)) - 0.02) + "\n";
    }
    return text + "C100 Mn100 Si100 Cr100 Ni100 Mo100 W100 V100 Al100\nKTau = 5\nLog = 1\n";
}

class NetsFolder {
public:
    NetsFolder() {
        std::random_device seed;
        Path = std::filesystem::temp_directory_path() / ("kelvora-bench-" + std::to_string(seed()));
        std::filesystem::create_directories(Path);
        std::mt19937 random(27);
        const auto write = [&](const std::string& name, const std::vector<double>& targets) {
            std::ofstream(Path / name, std::ios::binary) << NetworkText(targets, random);
        };
        write("0-A1.nts", {0.72});
        write("0-A3.nts", {0.80});
        write("0-Ms.nts", {0.35});
        for (int r = 1; r <= 4; ++r) {
            write("0-ttt" + std::to_string(r) + ".nts", {0.72, 0.80, 0.35});
        }
        const double tops[] = {0, 0.78, 0.74, 0.73, 0.56, 0.55};
        const double noses[] = {0, 0.65, 0.60, 0.59, 0.45, 0.43};
        const double times[] = {0, 0.35, 0.40, 0.55, 0.30, 0.50};
        for (int k = 1; k <= CurveCount; ++k) {
            const std::string stem = std::to_string(k) + "-" + CurveNames[k] + "_";
            write(stem + "T03.nts", {tops[k]});
            write(stem + "TN3.nts", {noses[k]});
            write(stem + "TauN3.nts", {times[k]});
            write(stem + "TTauN3.nts", {noses[k], times[k]});
        }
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
