#include "cli/batch.h"

#include "cli/cli_error.h"
#include "cli/cli_host.h"
#include "cli/csv_table.h"
#include "diagram/our_graph.h"
#include "model/composition.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace kelvora::cli {

const std::array<std::string, UiElementCount> BatchElementNames = {"C",  "Mn", "Si", "Cr", "Ni",
                                                                   "Mo", "W",  "V",  "Al"};

namespace {

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Rows handed to a thread at a time: large enough to keep the shared counter cold.
constexpr std::size_t ChunkRows = 64;

} // namespace

std::vector<BatchRow> ReadBatchTable(std::string_view text) {
    const std::vector<CsvRecord> records = ParseCsv(text);
    if (records.empty()) {
        throw CliError("the input table is empty: a header naming C, Mn, Si, Cr, Ni, Mo, W, V, Al is needed");
    }
    // column -> element index, -1 for id
    const std::vector<std::string>& header = records.front().Fields;
    std::vector<int> columns;
    std::optional<std::size_t> idColumn;
    bool anyElement = false;
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string name = Trimmed(header[c]);
        int index = -2;
        if (Lower(name) == "id") {
            index = -1;
        }
        for (int e = 0; e < UiElementCount; ++e) {
            if (Lower(name) == Lower(BatchElementNames[static_cast<std::size_t>(e)])) {
                index = e;
            }
        }
        if (index == -2) {
            throw CliError("header, column " + std::to_string(c + 1) + ": unknown column '" + name +
                           "' (expected id, C, Mn, Si, Cr, Ni, Mo, W, V, Al)");
        }
        if (std::find(columns.begin(), columns.end(), index) != columns.end()) {
            throw CliError("header: column '" + name + "' appears twice");
        }
        columns.push_back(index);
        if (index == -1) {
            idColumn = c;
        } else {
            anyElement = true;
        }
    }
    if (!anyElement) {
        throw CliError("header: no element column (C, Mn, Si, Cr, Ni, Mo, W, V, Al)");
    }

    std::vector<BatchRow> rows;
    rows.reserve(records.size() - 1);
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        BatchRow row;
        row.Id = idColumn ? (record.Fields.size() > *idColumn ? record.Fields[*idColumn] : std::string())
                          : std::to_string(r);
        if (record.Fields.size() != header.size()) {
            row.Error = "line " + std::to_string(record.Line) + ": " + std::to_string(record.Fields.size()) +
                        " fields, the header has " + std::to_string(header.size());
        } else {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (columns[c] >= 0) {
                    row.Entries[static_cast<std::size_t>(columns[c])] = Trimmed(record.Fields[c]);
                }
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void ComputeWithNetworks(TOurGraph& graph, const NetworkSource& nets, bool finishCurves) {
    ModelHost& host = graph.Host();
    for (int i = 0; i < UiElementCount; ++i) {
        if (host.EntryText(i).empty()) {
            host.SetEntryText(i, "0");
        }
    }
    graph.ClearComputed();
    graph.TakeComposition(1);
    ComputeTemperatures(graph, nets, host);
    for (int k = 1; k <= CurveCount; ++k) {
        ComputeCurve(k, graph, graph.CurveParams, nets, host);
    }
    if (finishCurves) {
        graph.FinishCurves();
    }
    graph.CalcShown = 1;
}

BatchResult ComputeBatchRow(const BatchRow& row, TOurGraph& graph, const NetworkSource& nets) {
    BatchResult result;
    if (!row.Error.empty()) {
        result.Error = row.Error;
        return result;
    }
    for (int i = 0; i < UiElementCount; ++i) {
        graph.Host().SetEntryText(i, row.Entries[static_cast<std::size_t>(i)]);
    }
    try {
        ComputeWithNetworks(graph, nets, false);
    } catch (const std::exception& e) {
        result.Error = e.what();
        // name the column whose text is not a number
        for (int i = 0; i < UiElementCount; ++i) {
            try {
                const std::string& text = row.Entries[static_cast<std::size_t>(i)];
                ParseCompositionValue(text.empty() ? "0" : text, CliHost::Separator);
            } catch (const std::exception&) {
                result.Error = BatchElementNames[static_cast<std::size_t>(i)] + ": " + result.Error;
                break;
            }
        }
        return result;
    }
    result.CalcTemp = graph.CalcTemp;
    result.CurveParams = graph.CurveParams;
    for (int k = 1; k <= CurveCount; ++k) {
        result.Built[static_cast<std::size_t>(k)] = !graph.CalcCurve[static_cast<std::size_t>(k)].empty();
    }
    return result;
}

std::vector<BatchResult> RunBatch(const std::vector<BatchRow>& rows, const NetworkSource& nets,
                                  const TAnyGraph& style, int threads,
                                  const std::function<void(std::size_t, std::size_t)>& progress) {
    std::vector<BatchResult> results(rows.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable allDone;
    int running = 0;
    const auto work = [&] {
        CliHost host;
        TOurGraph graph(style.GraphH, style.GraphW, host);
        static_cast<TAnyGraph&>(graph) = style;
        graph.ClearData();
        for (;;) {
            const std::size_t first = next.fetch_add(ChunkRows);
            if (first >= rows.size()) {
                break;
            }
            const std::size_t last = std::min(rows.size(), first + ChunkRows);
            for (std::size_t i = first; i < last; ++i) {
                results[i] = ComputeBatchRow(rows[i], graph, nets);
                results[i].Line = BatchLine(rows[i], results[i]);
                host.Lines.clear();
                host.Messages.clear();
            }
            done.fetch_add(last - first);
        }
        const std::lock_guard lock(mutex);
        --running;
        allDone.notify_all();
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < std::max(1, threads); ++t) {
        try {
            const std::lock_guard lock(mutex);
            workers.emplace_back(work);
            ++running;
        } catch (const std::system_error&) {
            break; // fewer threads than asked
        }
    }
    if (workers.empty()) {
        ++running;
        work();
    }
    {
        // the calling thread only reports progress until the workers are through
        std::unique_lock lock(mutex);
        while (running > 0) {
            if (progress) {
                lock.unlock();
                progress(done.load(), rows.size());
                lock.lock();
            }
            allDone.wait_for(lock, std::chrono::milliseconds(500), [&] { return running == 0; });
        }
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (progress) {
        progress(rows.size(), rows.size());
    }
    return results;
}

std::string RoundTripReal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string BatchLine(const BatchRow& row, const BatchResult& result) {
    std::string line = CsvField(row.Id);
    if (!result.Error.empty()) {
        line.append(3 + 4 * CurveCount + 1, ',');
        line += CsvField(result.Error);
        line += '\n';
        return line;
    }
    for (int j = 1; j <= TempCount; ++j) {
        line += ',';
        line += std::to_string(result.CalcTemp[static_cast<std::size_t>(j)]);
    }
    for (int k = 1; k <= CurveCount; ++k) {
        for (const double value : result.CurveParams[static_cast<std::size_t>(k)]) {
            line += ',';
            line += RoundTripReal(value);
        }
        line += result.Built[static_cast<std::size_t>(k)] ? ",1" : ",0";
    }
    line += ",\n";
    return line;
}

std::string BatchTable(const std::vector<BatchRow>& rows, const std::vector<BatchResult>& results) {
    std::string text = "id,A1,A3,Ms";
    for (int k = 1; k <= CurveCount; ++k) {
        const std::string& name = CurveNames[static_cast<std::size_t>(k)];
        text += "," + name + "_Tmax," + name + "_Tnose," + name + "_TauNose," + name + "_built";
    }
    text += ",error\n";
    for (std::size_t i = 0; i < rows.size() && i < results.size(); ++i) {
        text += results[i].Line.empty() ? BatchLine(rows[i], results[i]) : results[i].Line;
    }
    return text;
}

} // namespace kelvora::cli
