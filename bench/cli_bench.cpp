// Speed of the command line's work: the compute command as the button runs it (27 network files read
// from disk each time), batch throughput with the networks loaded once and shared by two threads, the
// batch end to end on a wide screening table beside the arithmetic limit of the networks measured in
// the same run, the continuous-cooling batch (paths per second) beside it, and a full redraw of a 1920 x 1080 screen diagram. Uses the shipped data/Nets when it is
// complete, else a generated folder of networks of the same kind (9 inputs, one hidden layer of 8).
#include "bench_networks.h"
#include "diagram/our_graph.h"
#include "diagram/qt/screen_picture.h"
#include "model/errors.h"
#include "model/hardenability.h"
#include "model/network_file.h"
#include "model/network_source.h"
#include "model/steel_catalogue.h"
#include "screening/batch.h"
#include "screening/collecting_host.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kelvora;
namespace fs = std::filesystem;

// The working folder of the benchmarks.
class WorkFolder {
public:
    WorkFolder() {
        const fs::path shipped = fs::path(KELVORA_SOURCE_DIR) / "data";
        std::size_t files = 0;
        std::error_code error;
        for (const std::string& name : ModelNetworkNames()) {
            files += fs::is_regular_file(shipped / "Nets" / name, error) ? 1 : 0;
        }
        if (files == 27) {
            Path = shipped;
            Label = "shipped data/Nets";
            return;
        }
        std::random_device seed;
        Path = fs::temp_directory_path() / ("kelvora-cli-bench-" + std::to_string(seed()));
        Generated = true;
        Label = "generated 9-8-n networks";
        bench::WriteBenchNetworks(Path / "Nets");
    }
    ~WorkFolder() {
        if (Generated) {
            std::error_code ignored;
            fs::remove_all(Path, ignored);
        }
    }
    fs::path Path;
    std::string Label;
    bool Generated = false;
};

const WorkFolder& Work() {
    static const WorkFolder folder;
    return folder;
}

const std::array<std::string, 9> SampleEntries = {"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"};

// The button: entry texts to the calculated set, 27 files read from disk, five curves, finishing.
void BM_ComputeAsTheButton(benchmark::State& state) {
    screening::CollectingHost host;
    TOurGraph graph(500, 600, host);
    graph.SetWorkDir(Work().Path);
    for (auto _ : state) {
        host.Entries = SampleEntries;
        host.Lines.clear();
        graph.Compute();
        benchmark::DoNotOptimize(graph.CalcCurve[1].data());
    }
    std::size_t points = 0;
    for (const Curve& curve : graph.CalcCurve) {
        points += curve.size();
    }
    state.counters["curve_points"] = static_cast<double>(points);
    state.SetLabel(Work().Label);
}
BENCHMARK(BM_ComputeAsTheButton)->Unit(benchmark::kMicrosecond);

// A batch input table of random compositions in the catalogue's range.
std::string RandomTable(std::size_t count) {
    std::mt19937 random(100);
    std::uniform_real_distribution<double> carbon(0.1, 0.7);
    std::uniform_real_distribution<double> alloy(0, 1.1);
    std::string text = "id,C,Mn,Si,Cr,Ni,Mo,W,V,Al\n";
    for (std::size_t r = 0; r < count; ++r) {
        text += std::to_string(r + 1) + "," + screening::RoundTripReal(carbon(random));
        for (std::size_t i = 1; i < UiElementCount; ++i) {
            text += "," + screening::RoundTripReal(alloy(random));
        }
        text += "\n";
    }
    return text;
}

// Batch throughput with the networks loaded once and shared by state.range(0) threads: the input table
// read, every row computed, the output table made (what `kelvora-cli batch` does between reading and
// writing its files). Time is wall-clock; the CPU column is the whole process's CPU time.
void BM_BatchCachedNetworks(benchmark::State& state) {
    const std::string input = RandomTable(100000);
    const CachedNetworkSource nets(Work().Path / "Nets");
    const TAnyGraph style(500, 600);
    std::size_t rowCount = 0;
    for (auto _ : state) {
        const auto rows = screening::ReadBatchTable(input);
        const auto results = screening::RunBatch(rows, nets, style, static_cast<int>(state.range(0)));
        const std::string output = screening::BatchTable(rows, results);
        benchmark::DoNotOptimize(output.data());
        rowCount = rows.size();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rowCount));
    state.SetLabel(Work().Label);
}
BENCHMARK(BM_BatchCachedNetworks)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

// The arithmetic of one composition: the 27 network evaluations alone, on one thread.
void BM_NetworksOnly(benchmark::State& state) {
    const CachedNetworkSource nets(Work().Path / "Nets");
    const auto names = ModelNetworkNames();
    std::vector<int> outputs;
    for (const std::string& name : names) {
        TOurNet net;
        net.LoadFromFile(Work().Path / "Nets" / name);
        outputs.push_back(net.OutputCount());
    }
    Composition composition{};
    composition[0] = 0.4;
    composition[1] = 0.65;
    std::array<double, 3> result{};
    NetworkOptions options;
    for (auto _ : state) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            nets.Evaluate(names[i], composition, std::span<double>(result).first(outputs[i]), options);
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NetworksOnly)->Unit(benchmark::kMicrosecond);

// Multiply-adds and exponentials of one composition's 27 networks, and the cost of one exp here.
void BM_ExpCall(benchmark::State& state) {
    double x = -0.3;
    double sum = 0;
    for (auto _ : state) {
        sum += std::exp(x);
        x = x * 0.999999 - 1e-9;
        benchmark::DoNotOptimize(sum);
    }
    std::size_t multiplyAdds = 0;
    std::size_t neurons = 0;
    for (const std::string& name : ModelNetworkNames()) {
        TOurNet net;
        net.LoadFromFile(Work().Path / "Nets" / name);
        for (int i = 1; i <= net.LayerCount; ++i) {
            multiplyAdds +=
                static_cast<std::size_t>(net.Sizes[i]) * static_cast<std::size_t>(net.Sizes[i - 1]);
            neurons += static_cast<std::size_t>(net.Sizes[i]);
        }
    }
    state.counters["multiply_adds"] = static_cast<double>(multiplyAdds);
    state.counters["neuron_exps"] = static_cast<double>(neurons);
}
BENCHMARK(BM_ExpCall);

// The wide screening table: n random compositions over C 0.1-0.7, Mn 0.2-2, Si 0.1-2, Cr 0-3.5,
// Ni 0-4.5, Mo 0-1, W 0-1, V 0-0.5, Al 0-1 (so that some rows exceed 10 % of alloying and warn), each
// value written shortest.
std::string WideTable(std::size_t count) {
    std::mt19937 random(15);
    const std::array<std::pair<double, double>, UiElementCount> ranges = {
        {{0.1, 0.7}, {0.2, 2}, {0.1, 2}, {0, 3.5}, {0, 4.5}, {0, 1}, {0, 1}, {0, 0.5}, {0, 1}}};
    std::string text = "id,C,Mn,Si,Cr,Ni,Mo,W,V,Al\n";
    for (std::size_t r = 0; r < count; ++r) {
        text += std::to_string(r + 1);
        for (const auto& [low, high] : ranges) {
            text += "," + screening::RoundTripReal(std::uniform_real_distribution<double>(low, high)(random));
        }
        text += "\n";
    }
    return text;
}

// The wide table of 100,000 rows in a file, written once.
class WideTableFile {
public:
    WideTableFile() {
        std::random_device seed;
        Folder = fs::temp_directory_path() / ("kelvora-wide-" + std::to_string(seed()));
        fs::create_directories(Folder);
        Input = Folder / "wide.csv";
        Output = Folder / "out.csv";
        std::ofstream(Input, std::ios::binary) << WideTable(Rows);
    }
    ~WideTableFile() {
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    }
    static constexpr std::size_t Rows = 100000;
    fs::path Folder;
    fs::path Input;
    fs::path Output;
};

const WideTableFile& Wide() {
    static const WideTableFile file;
    return file;
}

// CPU time of the whole process so far, in seconds.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// `kelvora-cli batch` end to end on the wide table with state.range(0) threads: the networks loaded,
// the input file read, every row computed and the output file written. Time is wall-clock; the CPU
// column is the whole process's CPU time, and cpu_rows_per_s is the rows per second that CPU time
// gives when spread over state.range(0) cores (the figure to set beside the arithmetic limit, which is
// measured in CPU time too, when other work shares the machine).
void BM_BatchWideTable(benchmark::State& state) {
    const WideTableFile& wide = Wide();
    const TAnyGraph style(500, 600);
    std::size_t rowCount = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const CachedNetworkSource nets(Work().Path / "Nets");
        std::ifstream in(wide.Input, std::ios::binary);
        std::ofstream out(wide.Output, std::ios::binary | std::ios::trunc);
        screening::BatchReader reader(in);
        rowCount = screening::StreamBatch(reader, out, nets, style, static_cast<int>(state.range(0)));
        out.close();
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
    }
    const auto rows = static_cast<double>(state.iterations()) * static_cast<double>(rowCount);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rowCount));
    state.counters["cpu_rows_per_s"] = static_cast<double>(state.range(0)) * rows / cpuSeconds;
    state.SetLabel(Work().Label);
}
BENCHMARK(BM_BatchWideTable)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);

// `kelvora-cli batch --cct` end to end with state.range(0) threads on the first 5,000 rows of the wide
// table and the eight default cooling rates: items are cooling paths (40,000 per run). Set it beside
// BM_BatchWideTable of the same run; cpu_paths_per_s as cpu_rows_per_s there.
void BM_BatchCoolingWideTable(benchmark::State& state) {
    static const std::string table = WideTable(5000);
    const TAnyGraph style(500, 600);
    screening::BatchSettings settings;
    settings.Cooling.emplace();
    const std::size_t paths = settings.Cooling->Rates.size();
    std::size_t rowCount = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const CachedNetworkSource nets(Work().Path / "Nets");
        std::istringstream in(table);
        std::ostringstream out;
        screening::BatchReader reader(in);
        rowCount = screening::StreamBatch(reader, out, nets, style, static_cast<int>(state.range(0)), settings);
        benchmark::DoNotOptimize(out.str().data());
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
    }
    const double done = static_cast<double>(state.iterations()) * static_cast<double>(rowCount * paths);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rowCount * paths));
    state.counters["cpu_paths_per_s"] = static_cast<double>(state.range(0)) * done / cpuSeconds;
    state.SetLabel(Work().Label);
}
BENCHMARK(BM_BatchCoolingWideTable)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);

// `kelvora-cli batch --jominy` end to end with state.range(0) threads on the first 500 rows of the wide
// table (ISO distances, DI, critical cooling; the heat of transformation coupled): items are
// compositions. Set it beside BM_BatchCoolingWideTable of the same run.
void BM_BatchJominyWideTable(benchmark::State& state) {
    static const std::string table = WideTable(500);
    const TAnyGraph style(500, 600);
    screening::BatchSettings settings;
    settings.Jominy.emplace();
    settings.Jominy->Distances = IsoEndQuenchDistances;
    std::size_t rowCount = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const CachedNetworkSource nets(Work().Path / "Nets");
        try {
            settings.Coefficients = ReadCoolingCoefficients(Work().Path / "Nets");
        } catch (const FileError&) {
            settings.Coefficients = {}; // a folder without its coefficients: the plain model
        }
        std::istringstream in(table);
        std::ostringstream out;
        screening::BatchReader reader(in);
        rowCount =
            screening::StreamBatch(reader, out, nets, style, static_cast<int>(state.range(0)), settings);
        benchmark::DoNotOptimize(out.str().data());
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
    }
    const double done = static_cast<double>(state.iterations()) * static_cast<double>(rowCount);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rowCount));
    state.counters["cpu_rows_per_s"] = static_cast<double>(state.range(0)) * done / cpuSeconds;
    state.SetLabel(Work().Label);
}
BENCHMARK(BM_BatchJominyWideTable)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// Multiply-adds and logistic neurons (one exp each) of one composition's 27 networks, as loaded.
struct NetworkCounts {
    std::size_t MultiplyAdds = 0;
    std::size_t Exps = 0;
};

NetworkCounts CountNetworkArithmetic() {
    NetworkCounts counts;
    for (const std::string& name : ModelNetworkNames()) {
        TOurNet net;
        try {
            net.LoadFromFile(Work().Path / "Nets" / name);
        } catch (const std::exception&) {
            continue; // a missing network costs nothing
        }
        for (int i = 1; i <= net.LayerCount; ++i) {
            const auto inputs = static_cast<std::size_t>(net.Sizes[i - 1]);
            const auto neurons = static_cast<std::size_t>(net.Sizes[i]);
            counts.MultiplyAdds += inputs * neurons;
            counts.Exps += neurons;
        }
    }
    return counts;
}

// The arithmetic of one composition in tight loops: its multiply-adds, each s = x w + s in input order
// (the chain every neuron's sum is; with IndependentSums in four sums taken side by side instead), then
// its exponentials, each std::exp of a neuron-like argument.
template <bool IndependentSums> class Arithmetic {
public:
    Arithmetic() : Counts(CountNetworkArithmetic()) {
        std::mt19937 random(1);
        std::uniform_real_distribution<double> value(-1, 1);
        const std::size_t quads = (Counts.MultiplyAdds + 3) / 4;
        X.resize(IndependentSums ? 4 * quads : Counts.MultiplyAdds);
        W.resize(X.size());
        Arguments.resize(Counts.Exps);
        for (std::size_t i = 0; i < X.size(); ++i) {
            X[i] = value(random);
            W[i] = value(random);
        }
        for (double& a : Arguments) {
            a = 8 * value(random);
        }
    }

    // One composition's arithmetic.
    void Once() const {
        std::array<double, 4> s{};
        if constexpr (IndependentSums) {
            for (std::size_t k = 0; k < X.size(); k += 4) {
                s[0] = X[k] * W[k] + s[0];
                s[1] = X[k + 1] * W[k + 1] + s[1];
                s[2] = X[k + 2] * W[k + 2] + s[2];
                s[3] = X[k + 3] * W[k + 3] + s[3];
            }
        } else {
            for (std::size_t k = 0; k < X.size(); ++k) {
                s[0] = X[k] * W[k] + s[0];
            }
        }
        double y = 0;
        for (const double a : Arguments) {
            y += std::exp(a);
        }
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
    }

    void SetCounters(benchmark::State& state) const {
        state.counters["multiply_adds"] = static_cast<double>(Counts.MultiplyAdds);
        state.counters["exps"] = static_cast<double>(Counts.Exps);
    }

private:
    NetworkCounts Counts;
    std::vector<double> X;
    std::vector<double> W;
    std::vector<double> Arguments;
};

// The arithmetic limit of the batch on two cores, from CPU time: one thread does one composition's
// arithmetic per iteration, and two cores do twice as much, so items per second is the limit in
// compositions per second (to set beside BM_BatchWideTable's cpu_rows_per_s).
void BM_ArithmeticLimit(benchmark::State& state) {
    const Arithmetic<false> arithmetic;
    for (auto _ : state) {
        arithmetic.Once();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    arithmetic.SetCounters(state);
}
BENCHMARK(BM_ArithmeticLimit)->Unit(benchmark::kMicrosecond);

// The same done by two threads in wall-clock time (to set beside BM_BatchWideTable's items per second,
// with whatever share of the machine the process gets): per iteration two threads are started and
// each does the arithmetic of 1000 compositions.
void BM_ArithmeticLimitTwoThreads(benchmark::State& state) {
    const Arithmetic<false> arithmetic;
    constexpr int PerThread = 1000;
    for (auto _ : state) {
        std::array<std::thread, 2> threads;
        for (std::thread& thread : threads) {
            thread = std::thread([&arithmetic] {
                for (int i = 0; i < PerThread; ++i) {
                    arithmetic.Once();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * PerThread);
    arithmetic.SetCounters(state);
}
BENCHMARK(BM_ArithmeticLimitTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit if the sums did not have to run in input order (four independent sums: bound by the
// throughput of multiplications and additions, not by the latency of one addition), from CPU time.
void BM_ArithmeticLimitIndependentSums(benchmark::State& state) {
    const Arithmetic<true> arithmetic;
    for (auto _ : state) {
        arithmetic.Once();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    arithmetic.SetCounters(state);
}
BENCHMARK(BM_ArithmeticLimitIndependentSums)->Unit(benchmark::kMicrosecond);

// A full redraw of a 1920 x 1080 screen diagram with both sets shown, as render draws it; with bands, the
// 68 % and 95 % error bands of the shipped band file under them (goal: less than 20 % more).
void FullRedraw(benchmark::State& state, bool bands) {
    EnsureGuiApplication();
    screening::CollectingHost host;
    TOurGraph graph(1080, 1920, host);
    graph.SetWorkDir(Work().Path);
    graph.SetSelectedSteel(CatalogueEntry(1));
    try {
        graph.ReadTable();
        graph.ExpShown = 1;
    } catch (const std::exception&) {
        // no table in a generated folder: the calculated set alone
    }
    host.Entries = SampleEntries;
    graph.ShowErrorBands = bands;
    graph.Compute();
    if (bands && !graph.Intervals) {
        state.SkipWithError("no band file beside the networks");
        return;
    }
    for (auto _ : state) {
        const QImage image = RenderScreenDiagram(graph);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FullRedraw1920x1080(benchmark::State& state) {
    FullRedraw(state, false);
}
BENCHMARK(BM_FullRedraw1920x1080)->Unit(benchmark::kMillisecond);

void BM_FullRedrawWithBands1920x1080(benchmark::State& state) {
    FullRedraw(state, true);
}
BENCHMARK(BM_FullRedrawWithBands1920x1080)->Unit(benchmark::kMillisecond);

} // namespace
