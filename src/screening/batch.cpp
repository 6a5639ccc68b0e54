#include "screening/batch.h"

#include "diagram/our_graph.h"
#include "model/batch_model.h"
#include "model/composition.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/errors.h"
#include "model/hardenability.h"
#include "model/hardness_conversion.h"
#include "model/martensite_hardness.h"
#include "screening/collecting_host.h"
#include "screening/table_error.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <istream>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <system_error>
#include <thread>
#include <utility>

namespace kelvora::screening {

const std::array<std::string, UiElementCount> BatchElementNames = {"C",  "Mn", "Si", "Cr", "Ni",
                                                                   "Mo", "W",  "V",  "Al"};

const std::array<std::string, RowConditionCount> RowConditionNames = {
    "B", "T_aust", "hold", "grain_size", "temper_T", "temper_time"};

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Names in the warnings column.
constexpr std::string_view MissingNetworksWarning = "missing-networks";
constexpr std::string_view HardnessWarning = "HV>martensite";

// The error of a row as the batch gives it (into error, reusing its storage): the reader's, else why
// its contents are not a steel's (CheckContents), else none.
void RowError(const BatchRow& row, std::string& error) {
    error = row.Error;
    if (error.empty()) {
        if (const std::optional<ContentProblem> problem = CheckContents(row.Values)) {
            error = DescribeContentProblem(*problem) + "; that is not a steel";
        }
    }
}

// The id and error text of a row live on from block to block; a long one is not kept for the next.
constexpr std::size_t KeptCapacity = 256;

void Reuse(std::string& text) {
    if (text.capacity() > KeptCapacity) {
        std::string().swap(text);
    } else {
        text.clear();
    }
}

// A header with more fields than id, the nine elements and the conditions names a column twice or an
// unknown one within its first fields past those; the rest of it need not be kept.
constexpr std::size_t MaxHeaderFields = UiElementCount + RowConditionCount + 2;

// Rows handed to a thread at a time: a multiple of the compositions evaluated side by side, large
// enough to keep the shared counter cold, small enough that the threads finish a block together.
constexpr std::size_t ChunkRows = 32;
static_assert(ChunkRows % BatchModel::Lanes == 0);

// Columns of BatchSettings::Intervals: distance, far, and four per curve (isothermal) or four per path
// (cooling).
constexpr std::size_t IntervalColumns = 2 + 4 * CurveCount;
constexpr std::size_t CoolingIntervalColumns = 2 + 4;

// A real as RoundTripReal writes it; an empty cell for one that is not finite (a band of contents far
// outside the measured steels).
std::string FiniteReal(double value) {
    return std::isfinite(value) ? RoundTripReal(value) : std::string();
}

// The interval columns of a computed isothermal row.
void AppendIntervals(std::string& text, const ErrorBands& bands, double distance,
                     const CurveParamTable& curveParams, const std::array<bool, CurveCount + 1>& built) {
    text += ',' + FiniteReal(distance) + (distance > bands.FarDistance ? ",1" : ",0");
    for (int k = 1; k <= CurveCount; ++k) {
        const double tau = curveParams[static_cast<std::size_t>(k)][2];
        if (!built[static_cast<std::size_t>(k)] || !(tau > 0)) {
            text += ",,,,";
            continue;
        }
        for (int l = 0; l < BandLevelCount; ++l) {
            const double factor = std::pow(10.0, bands.CurveHalfWidthAt(k, 0.0, distance, l));
            text += ',' + FiniteReal(tau / factor) + ',' + FiniteReal(tau * factor);
        }
    }
}

// The output line of a row from its parts (see BatchLine), appended to text; the interval columns, when
// asked for, and then domain and warnings, when given, go into their columns before the error.
void AppendBatchLine(std::string& text, std::string_view id, std::string_view error,
                     const std::array<int, TempCount + 1>& calcTemp, const CurveParamTable& curveParams,
                     const std::array<bool, CurveCount + 1>& built, const std::string* domain = nullptr,
                     const ErrorBands* intervals = nullptr, double distance = 0,
                     const std::string* warnings = nullptr) {
    AppendCsvField(text, id);
    if (!error.empty()) {
        text.append(3 + 4 * CurveCount, ',');
        if (intervals != nullptr) {
            text.append(IntervalColumns, ',');
        }
        if (domain != nullptr) {
            text += ',';
            AppendCsvField(text, *domain);
        }
        if (warnings != nullptr) {
            text += ',';
            AppendCsvField(text, *warnings);
        }
        text += ',';
        AppendCsvField(text, error);
        text += '\n';
        return;
    }
    char buffer[64];
    const auto append = [&](auto value) {
        buffer[0] = ',';
        const auto end = std::to_chars(buffer + 1, buffer + sizeof buffer, value).ptr;
        text.append(buffer, end);
    };
    for (int j = 1; j <= TempCount; ++j) {
        append(calcTemp[static_cast<std::size_t>(j)]);
    }
    for (int k = 1; k <= CurveCount; ++k) {
        for (const double value : curveParams[static_cast<std::size_t>(k)]) {
            append(value);
        }
        text += built[static_cast<std::size_t>(k)] ? ",1" : ",0";
    }
    if (intervals != nullptr) {
        AppendIntervals(text, *intervals, distance, curveParams, built);
    }
    if (domain != nullptr) {
        text += ',';
        AppendCsvField(text, *domain);
    }
    if (warnings != nullptr) {
        text += ',';
        AppendCsvField(text, *warnings);
    }
    text += ",\n";
}

// Numbers of a cooling line after id, path and value: A1, A3, Ms, austenitizing, rate700, time and
// temperature of the five curves, Ms_time, five shares, HV.
constexpr std::size_t CoolingNumberColumns = 3 + 1 + 1 + 2 * CurveCount + 1 + 5 + 1;
// Columns of the conditions echoed (grain_size, boron, hold) and of the critical cooling.
constexpr std::size_t EchoColumns = 3;
constexpr std::size_t CriticalColumns = 4;

// The cooling lines of a row (see BatchLine), one per path, appended to text.
void AppendCoolingLines(std::string& text, const BatchRow& row, const BatchResult& result,
                        const std::vector<CoolingPath>& paths, const BatchSettings& settings) {
    const ErrorBands* intervals = settings.Intervals ? &*settings.Intervals : nullptr;
    char buffer[64];
    const auto append = [&](auto value) {
        buffer[0] = ',';
        const auto end = std::to_chars(buffer + 1, buffer + sizeof buffer, value).ptr;
        text.append(buffer, end);
    };
    const bool computed = result.Error.empty() && result.Cooling.size() == paths.size();
    const bool echo = HasConditionColumns(settings);
    const bool tempering = HasTemperingColumns(settings);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        AppendCsvField(text, row.Id);
        text += paths[i].Kind == CoolingKind::ConstantRate ? ",rate" : ",t85";
        append(paths[i].Value);
        if (!computed) {
            text.append(CoolingNumberColumns + (echo ? EchoColumns : 0), ',');
        } else {
            const CoolingNumbers& path = result.Cooling[i];
            for (int j = 1; j <= TempCount; ++j) {
                append(result.CalcTemp[static_cast<std::size_t>(j)]);
            }
            append(result.Austenitizing);
            if (echo) {
                append(result.GrainSize);
                append(result.Boron);
                append(result.Hold);
            }
            append(path.Rate700);
            for (int k = 1; k <= CurveCount; ++k) {
                const CctEvent& event = path.Events[static_cast<std::size_t>(k)];
                if (event.Reached) {
                    append(event.Time);
                    append(event.T);
                } else {
                    text += ",,";
                }
            }
            if (path.MsCrossing.Reached) {
                append(path.MsCrossing.Time);
            } else {
                text += ',';
            }
            const PhaseFractions& f = path.Fractions;
            for (const double value :
                 {f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite, path.Hardness}) {
                append(value);
            }
        }
        if (intervals != nullptr && !computed) {
            text.append(CoolingIntervalColumns, ',');
        } else if (intervals != nullptr) {
            text +=
                ',' + FiniteReal(result.Distance) + (result.Distance > intervals->FarDistance ? ",1" : ",0");
            const CctPathIntervals p = CctIntervalsOfPath(*intervals, paths[i], result.Distance);
            for (const auto& [knots, widths] : {std::pair{&intervals->CctHardness, &p.Hardness},
                                                std::pair{&intervals->CctStartTemperature, &p.Start}}) {
                for (const double width : *widths) {
                    text += ',';
                    if (!knots->empty()) {
                        text += FiniteReal(width);
                    }
                }
            }
        }
        if (settings.Critical) {
            if (computed) {
                text += CriticalCells(result.Critical);
            } else {
                text.append(CriticalColumns, ',');
            }
        }
        if (settings.Domain) {
            text += ',';
            AppendCsvField(text, result.Domain);
        }
        const bool tempered = computed && result.Tempering;
        if (tempering && echo) {
            if (tempered) {
                append(result.Tempering->Temperature);
                append(result.Tempering->Time);
            } else {
                text += ",,";
            }
        }
        if (tempered) {
            const double hv = result.Cooling[i].TemperedHardness;
            const auto hrc = VickersToRockwellC(hv);
            text += ',' + RoundTripReal(hv) + ',' + (hrc ? RoundTripReal(*hrc) : std::string());
        } else if (tempering) {
            text += ",,";
        }
        if (settings.Warnings) {
            text += ',';
            if (computed && AboveMartensiteHardness(result.Cooling[i].Hardness, row.Values[0])) {
                AppendCsvField(text, (result.Warnings.empty() ? "" : result.Warnings + "+") +
                                         std::string(HardnessWarning));
            } else {
                AppendCsvField(text, result.Warnings);
            }
        }
        text += ',';
        AppendCsvField(text, result.Error);
        text += '\n';
    }
}

// The output line(s) of a row under settings, appended to text.
void AppendLines(std::string& text, const BatchRow& row, const BatchResult& result,
                 const BatchSettings& settings, const std::vector<CoolingPath>& paths) {
    const ErrorBands* intervals = settings.Intervals ? &*settings.Intervals : nullptr;
    if (settings.Jominy) {
        AppendCsvField(text, row.Id);
        text += result.Error.empty() && !result.Jominy.empty() ? result.Jominy
                                                               : JominyEmptyCells(*settings.Jominy);
        if (intervals != nullptr) {
            text += result.Error.empty() ? ',' + RoundTripReal(result.Distance) +
                                               (result.Distance > intervals->FarDistance ? ",1" : ",0")
                                         : std::string(",,");
        }
        if (settings.Domain) {
            text += ',';
            AppendCsvField(text, result.Domain);
        }
        if (settings.Warnings) {
            text += ',';
            AppendCsvField(text, result.Warnings);
        }
        text += ',';
        AppendCsvField(text, result.Error);
        text += '\n';
        return;
    }
    if (settings.Cooling) {
        AppendCoolingLines(text, row, result, paths, settings);
        return;
    }
    AppendBatchLine(text, row.Id, result.Error, result.CalcTemp, result.CurveParams, result.Built,
                    settings.Domain ? &result.Domain : nullptr,
                    settings.Intervals ? &*settings.Intervals : nullptr, result.Distance,
                    settings.Warnings ? &result.Warnings : nullptr);
}

// Adds what settings ask for to the result of a row whose isothermal numbers are in result (or whose
// error says why it was not computed); scratch carries the computed set to the cooling model.
void AddSettings(const BatchRow& row, BatchResult& result, const BatchSettings& settings, SteelData& scratch,
                 CctOptions& optionsScratch, bool missingNetworks) {
    result.Domain.clear();
    result.Warnings.clear();
    result.Cooling.clear();
    result.Jominy.clear();
    result.Critical = {};
    result.Austenitizing = 0;
    result.GrainSize = 0;
    result.Boron = 0;
    result.Hold = 0;
    result.Tempering.reset();
    if (!row.Error.empty()) {
        return;
    }
    if (settings.Domain) {
        result.Domain = DomainOf(row.Values);
    }
    if (settings.Warnings) {
        result.Warnings = WarningsOf(row.Values, missingNetworks);
    }
    if (!result.Error.empty()) {
        return; // contents that are not a steel's
    }
    if (settings.Intervals) {
        Composition c{};
        std::copy(row.Values.begin(), row.Values.end(), c.begin());
        result.Distance = settings.Intervals->Distance(c);
    }
    if ((!settings.Cooling && !settings.Jominy) || !result.Error.empty()) {
        return;
    }
    // the computed set as the compute command leaves it, as far as the cooling model reads it: a
    // built curve has points, the others none
    scratch.CalcComp.fill(0.0);
    std::copy(row.Values.begin(), row.Values.end(), scratch.CalcComp.begin());
    scratch.CalcTemp = result.CalcTemp;
    for (std::size_t k = 1; k <= CurveCount; ++k) {
        scratch.CalcCurve[k].clear();
        if (result.Built[k]) {
            scratch.CalcCurve[k].emplace_back();
        }
    }
    if (settings.Jominy) {
        try {
            const CctOptions& options =
                RowCoolingOptions(settings.Jominy->Cooling, row.Conditions, optionsScratch);
            result.Jominy = JominyCells(MakeCctInput(scratch, result.CurveParams, settings.Coefficients),
                                        *settings.Jominy, options);
        } catch (const std::exception& e) {
            result.Jominy.clear();
            result.Error = e.what();
        }
        return;
    }
    try {
        const std::optional<TemperingSchedule> schedule = RowTempering(settings.Tempering, row.Conditions);
        const CctOptions& options = RowCoolingOptions(*settings.Cooling, row.Conditions, optionsScratch);
        const CctInput input = MakeCctInput(scratch, result.CurveParams, settings.Coefficients);
        const CctDiagram diagram = ComputeSteelCct(input, options);
        if (!diagram.Valid) {
            result.Error = diagram.Message;
            return;
        }
        result.Austenitizing = diagram.Austenitizing;
        result.GrainSize = diagram.GrainSize;
        result.Boron = options.Boron;
        result.Hold = options.Hold;
        result.Tempering = schedule;
        result.Cooling.reserve(diagram.Paths.size());
        for (const CoolingResult& path : diagram.Paths) {
            result.Cooling.push_back(
                {path.Path, path.Rate700, path.Events, path.MsCrossing, path.Fractions, path.Hardness});
            if (schedule) {
                const TemperingOutcome tempered =
                    Temper(settings.TemperingModel, scratch.CalcComp, diagram.A1, CooledStructure(path),
                           schedule->Temperature, schedule->Time);
                if (tempered.Problem) {
                    throw std::runtime_error(TemperingProblemText(*tempered.Problem));
                }
                result.Cooling.back().TemperedHardness = tempered.Result->HV;
            }
        }
        if (settings.Critical) {
            result.Critical = HardenabilityModel(input, options).Critical();
        }
    } catch (const std::exception& e) {
        result.Cooling.clear();
        result.Critical = {};
        result.Tempering.reset();
        result.Error = e.what();
    }
}

// settings with the end-quench columns echoing the conditions when the table has condition columns.
BatchSettings WithConditionEcho(BatchSettings settings) {
    if (settings.Jominy) {
        settings.Jominy->EchoConditions = HasConditionColumns(settings);
    }
    return settings;
}

// Threads that compute the rows of one block after another, with the networks shared read-only. From
// a cached source the networks are evaluated on groups of rows side by side (BatchModel); any other
// source is evaluated row by row on the thread's own diagram and host. Start hands out a block and
// returns at once; Wait returns once it is done. A block's results go either to one BatchResult per
// row (with its line) or, as text only, to one string per chunk of rows.
class BatchWorkers {
public:
    BatchWorkers(const NetworkSource& nets, const TAnyGraph& style, int threads,
                 const BatchSettings& settings)
        : Nets_(nets), Settings_(WithConditionEcho(settings)) {
        if (Settings_.Cooling) {
            Paths_ = CoolingPaths(*Settings_.Cooling);
        }
        if (const auto* cached = dynamic_cast<const CachedNetworkSource*>(&nets)) {
            Model_.emplace(*cached);
            MissingNetworks_ = !cached->Problems().empty();
        }
        const int count = std::max(1, threads);
        for (int t = 0; t < count; ++t) {
            Slots_.push_back(std::make_unique<Slot>(style));
        }
        for (auto& slot : Slots_) {
            try {
                Threads_.emplace_back([this, s = slot.get()] { Run(*s); });
            } catch (const std::system_error&) {
                break; // fewer threads than asked
            }
        }
    }
    BatchWorkers(const BatchWorkers&) = delete;
    BatchWorkers& operator=(const BatchWorkers&) = delete;

    ~BatchWorkers() {
        {
            const std::lock_guard lock(Mutex_);
            Stop_ = true;
        }
        Wake_.notify_all();
        for (std::thread& thread : Threads_) {
            thread.join();
        }
    }

    // rows and results must live until Wait returns; results gets one entry per row.
    void Start(const std::vector<BatchRow>& rows, std::vector<BatchResult>& results) {
        results.resize(rows.size());
        Results_ = &results;
        Texts_ = nullptr;
        Begin(rows);
    }

    // The same with only the lines made: texts[i] gets the lines of rows i * ChunkRows onwards, at most
    // ChunkRows of them (texts gets one entry per chunk). Texts are reused from block to block.
    void StartText(const std::vector<BatchRow>& rows, std::vector<std::string>& texts) {
        texts.resize((rows.size() + ChunkRows - 1) / ChunkRows);
        Texts_ = &texts;
        Results_ = nullptr;
        Begin(rows);
    }

    // Waits for the block; tick(rows done) is called first and then every half second meanwhile.
    // cancelled, when given, is asked every tenth of a second; once it says so, the threads take no
    // further chunk and Wait throws BatchCancelled when they have finished the ones they hold.
    void Wait(const std::function<void(std::size_t)>& tick, const std::function<bool()>& cancelled = {}) {
        std::unique_lock lock(Mutex_);
        bool stopped = false;
        auto lastTick = std::chrono::steady_clock::time_point{};
        while (Busy_ > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (tick && now - lastTick >= std::chrono::milliseconds(500)) {
                lastTick = now;
                lock.unlock();
                tick(Done_.load());
                lock.lock();
            }
            if (cancelled && !stopped) {
                lock.unlock();
                stopped = cancelled();
                lock.lock();
                if (stopped) {
                    Next_.store(Rows_->size()); // no thread takes another chunk
                }
            }
            Finished_.wait_for(lock, std::chrono::milliseconds(cancelled ? 100 : 500),
                               [&] { return Busy_ == 0; });
        }
        if (Failure_) {
            std::rethrow_exception(std::exchange(Failure_, nullptr));
        }
        if (stopped) {
            throw BatchCancelled("the batch was stopped");
        }
    }

private:
    struct Slot {
        explicit Slot(const TAnyGraph& style) : Graph(style.GraphH, style.GraphW, Host) {
            static_cast<TAnyGraph&>(Graph) = style;
            Graph.ClearData();
        }
        CollectingHost Host;
        TOurGraph Graph;
        std::vector<Composition> Compositions; // the chunk's rows to compute
        std::vector<std::string> Errors;       // the chunk's row errors (RowError), from its first row
        std::vector<ModelNumbers> Numbers;
        BatchResult Result; // a row's result when only its text is kept
        std::unique_ptr<SteelData> CoolingInput = std::make_unique<SteelData>();
        CctOptions RowOptions; // a row's options when its cells set any
    };

    bool Plain() const {
        return !Settings_.Domain && !Settings_.Cooling && !Settings_.Intervals && !Settings_.Warnings &&
               !Settings_.Jominy;
    }

    void Begin(const std::vector<BatchRow>& rows) {
        Rows_ = &rows;
        Next_.store(0);
        Done_.store(0);
        if (Threads_.empty()) {
            Work(*Slots_.front()); // no thread could be started: the calling thread computes
            return;
        }
        {
            const std::lock_guard lock(Mutex_);
            Busy_ = Threads_.size();
            ++Generation_;
        }
        Wake_.notify_all();
    }

    void Run(Slot& slot) {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(Mutex_);
                Wake_.wait(lock, [&] { return Stop_ || Generation_ != seen; });
                if (Generation_ == seen) {
                    return; // stopped
                }
                seen = Generation_;
            }
            Work(slot);
            const std::lock_guard lock(Mutex_);
            if (--Busy_ == 0) {
                Finished_.notify_all();
            }
        }
    }

    void Work(Slot& slot) {
        const std::vector<BatchRow>& rows = *Rows_;
        try {
            for (;;) {
                const std::size_t first = Next_.fetch_add(ChunkRows);
                if (first >= rows.size()) {
                    break;
                }
                const std::size_t last = std::min(rows.size(), first + ChunkRows);
                if (Model_) {
                    ComputeChunk(slot, first, last);
                } else {
                    ComputeChunkRowByRow(slot, first, last);
                }
                Done_.fetch_add(last - first);
            }
        } catch (...) {
            const std::lock_guard lock(Mutex_);
            if (!Failure_) {
                Failure_ = std::current_exception();
            }
            Next_.store(rows.size()); // the others stop too
        }
    }

    // Rows first .. last - 1 through BatchModel, the readable ones side by side.
    void ComputeChunk(Slot& slot, std::size_t first, std::size_t last) {
        const std::vector<BatchRow>& rows = *Rows_;
        slot.Compositions.clear();
        slot.Errors.resize(last - first);
        for (std::size_t i = first; i < last; ++i) {
            std::string& error = slot.Errors[i - first];
            RowError(rows[i], error);
            if (error.empty()) {
                Composition& composition = slot.Compositions.emplace_back();
                composition.fill(0.0);
                std::copy(rows[i].Values.begin(), rows[i].Values.end(), composition.begin());
            }
        }
        slot.Numbers.resize(slot.Compositions.size());
        Model_->Compute(slot.Compositions, slot.Numbers);
        std::size_t computed = 0;
        std::string* text = Texts_ != nullptr ? &(*Texts_)[first / ChunkRows] : nullptr;
        if (text != nullptr) {
            text->clear();
        }
        for (std::size_t i = first; i < last; ++i) {
            const BatchRow& row = rows[i];
            const std::string& error = slot.Errors[i - first];
            static const ModelNumbers none{};
            const ModelNumbers& numbers = error.empty() ? slot.Numbers[computed++] : none;
            if (!Plain()) {
                BatchResult& result = text != nullptr ? slot.Result : (*Results_)[i];
                result.CalcTemp = numbers.CalcTemp;
                result.CurveParams = numbers.CurveParams;
                result.Built = numbers.Built;
                result.Error = error;
                AddSettings(row, result, Settings_, *slot.CoolingInput, slot.RowOptions, MissingNetworks_);
                std::string& target = text != nullptr ? *text : result.Line;
                if (text == nullptr) {
                    target.clear();
                }
                if (text != nullptr || Settings_.Lines) {
                    AppendLines(target, row, result, Settings_, Paths_);
                }
                continue;
            }
            if (text != nullptr) {
                AppendBatchLine(*text, row.Id, error, numbers.CalcTemp, numbers.CurveParams, numbers.Built);
                continue;
            }
            BatchResult& result = (*Results_)[i];
            result.CalcTemp = numbers.CalcTemp;
            result.CurveParams = numbers.CurveParams;
            result.Built = numbers.Built;
            result.Error = error;
            result.Line.clear();
            if (Settings_.Lines) {
                AppendBatchLine(result.Line, row.Id, result.Error, result.CalcTemp, result.CurveParams,
                                result.Built);
            }
        }
    }

    // Rows first .. last - 1 one by one, as the compute command runs on the slot's diagram.
    void ComputeChunkRowByRow(Slot& slot, std::size_t first, std::size_t last) {
        const std::vector<BatchRow>& rows = *Rows_;
        std::string* text = Texts_ != nullptr ? &(*Texts_)[first / ChunkRows] : nullptr;
        if (text != nullptr) {
            text->clear();
        }
        for (std::size_t i = first; i < last; ++i) {
            BatchResult result = ComputeBatchRow(rows[i], slot.Graph, Nets_);
            slot.Host.Lines.clear();
            slot.Host.Messages.clear();
            if (!Plain()) {
                AddSettings(rows[i], result, Settings_, *slot.CoolingInput, slot.RowOptions,
                            MissingNetworks_);
                if (text != nullptr) {
                    AppendLines(*text, rows[i], result, Settings_, Paths_);
                    continue;
                }
                if (Settings_.Lines) {
                    AppendLines(result.Line, rows[i], result, Settings_, Paths_);
                }
                (*Results_)[i] = std::move(result);
                continue;
            }
            if (text != nullptr) {
                AppendBatchLine(*text, rows[i].Id, result.Error, result.CalcTemp, result.CurveParams,
                                result.Built);
                continue;
            }
            if (Settings_.Lines) {
                result.Line = BatchLine(rows[i], result);
            }
            (*Results_)[i] = std::move(result);
        }
    }

    const NetworkSource& Nets_;
    BatchSettings Settings_;
    std::vector<CoolingPath> Paths_;  // of Settings_.Cooling
    std::optional<BatchModel> Model_; // for a cached source
    bool MissingNetworks_ = false;    // the cached source was loaded with files missing or malformed
    std::vector<std::unique_ptr<Slot>> Slots_;
    std::vector<std::thread> Threads_;
    std::mutex Mutex_;
    std::condition_variable Wake_;
    std::condition_variable Finished_;
    std::uint64_t Generation_ = 0;
    std::size_t Busy_ = 0;
    bool Stop_ = false;
    std::exception_ptr Failure_;
    const std::vector<BatchRow>* Rows_ = nullptr;
    std::vector<BatchResult>* Results_ = nullptr;
    std::vector<std::string>* Texts_ = nullptr;
    std::atomic<std::size_t> Next_{0};
    std::atomic<std::size_t> Done_{0};
};

} // namespace

BatchReader::BatchReader(std::string_view text)
    : Csv_(text, CsvLimits{MaxHeaderFields, BatchMaxFieldBytes + 1}) {
    ReadHeader();
}

BatchReader::BatchReader(std::string_view text, std::size_t firstRow, long long firstLine)
    : Csv_(text, CsvLimits{MaxHeaderFields, BatchMaxFieldBytes + 1}, firstLine - 1),
      RowsBefore_(firstRow > 0 ? firstRow - 1 : 0) {
    ReadHeader();
}

BatchReader::BatchReader(std::istream& in) : Csv_(in, CsvLimits{MaxHeaderFields, BatchMaxFieldBytes + 1}) {
    ReadHeader();
}

void BatchReader::ReadHeader() {
    if (!Csv_.Next(Record_)) {
        throw TableError(
            "the input table is empty: a header naming C, Mn, Si, Cr, Ni, Mo, W, V, Al is needed");
    }
    HeaderSize_ = Record_.FieldCount;
    bool anyElement = false;
    // element index, -1 for id, UiElementCount + condition for a condition
    constexpr int firstCondition = UiElementCount;
    std::vector<int> seen;
    for (std::size_t c = 0; c < Record_.Fields.size(); ++c) {
        const std::string_view name = Trimmed(Record_.Fields[c]);
        int index = -2;
        if (SameName(name, "id")) {
            index = -1;
        }
        for (int e = 0; e < UiElementCount; ++e) {
            if (SameName(name, BatchElementNames[static_cast<std::size_t>(e)])) {
                index = e;
            }
        }
        for (std::size_t k = 0; k < RowConditionCount; ++k) {
            if (SameName(name, RowConditionNames[k])) {
                index = firstCondition + static_cast<int>(k);
            }
        }
        if (index == -2) {
            throw TableError("header, column " + std::to_string(c + 1) + ": unknown column '" +
                             std::string(name) +
                             "' (expected id, C, Mn, Si, Cr, Ni, Mo, W, V, Al and the conditions B, T_aust, "
                             "hold, grain_size, temper_T, temper_time)");
        }
        if (std::find(seen.begin(), seen.end(), index) != seen.end()) {
            throw TableError("header: column '" + std::string(name) + "' appears twice");
        }
        seen.push_back(index);
        if (index == -1) {
            IdColumn_ = c;
        } else if (index >= firstCondition) {
            ConditionColumns_[static_cast<std::size_t>(index - firstCondition)] = c;
        } else {
            ElementColumns_[static_cast<std::size_t>(index)] = c;
            anyElement = true;
        }
    }
    if (Record_.FieldCount > Record_.Fields.size()) {
        // more fields than known names cannot all differ, so the loop above has thrown already
        throw TableError("header: " + std::to_string(Record_.FieldCount) + " columns");
    }
    if (!anyElement) {
        throw TableError("header: no element column (C, Mn, Si, Cr, Ni, Mo, W, V, Al)");
    }
}

void BatchReader::ReadRow(BatchRow& row) {
    ++RowsRead_;
    Reuse(row.Id);
    Reuse(row.Error);
    row.Values.fill(0.0);
    row.Conditions.fill(std::nullopt);
    const std::vector<std::string>& fields = Record_.Fields;
    if (!IdColumn_) {
        row.Id = std::to_string(RowsBefore_ + RowsRead_);
    } else if (fields.size() > *IdColumn_ && fields[*IdColumn_].size() <= BatchMaxFieldBytes) {
        row.Id = fields[*IdColumn_];
    }
    const auto line = [this] { return "line " + std::to_string(Record_.Line); };
    if (Record_.FieldCount != HeaderSize_) {
        row.Error = line() + ": " + std::to_string(Record_.FieldCount) + " fields, the header has " +
                    std::to_string(HeaderSize_);
        return;
    }
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (fields[c].size() > BatchMaxFieldBytes) {
            row.Error = line() + ", column " + std::to_string(c + 1) + ": a field longer than " +
                        std::to_string(BatchMaxFieldBytes) + " characters";
            return;
        }
    }
    // the entry texts in entry order, as the compute command reads them: a blank one is 0
    for (std::size_t e = 0; e < UiElementCount; ++e) {
        if (!ElementColumns_[e]) {
            continue;
        }
        row.Error = ReadBatchCell(e, fields[*ElementColumns_[e]], row.Values[e]);
        if (!row.Error.empty()) {
            return;
        }
    }
    for (std::size_t k = 0; k < RowConditionCount; ++k) {
        if (!ConditionColumns_[k]) {
            continue;
        }
        row.Error = ReadConditionCell(k, fields[*ConditionColumns_[k]], row.Conditions[k]);
        if (!row.Error.empty()) {
            return;
        }
    }
}

std::array<bool, RowConditionCount> BatchReader::ConditionColumns() const {
    std::array<bool, RowConditionCount> given{};
    for (std::size_t k = 0; k < RowConditionCount; ++k) {
        given[k] = ConditionColumns_[k].has_value();
    }
    return given;
}

std::string ReadConditionCell(std::size_t condition, std::string_view field, std::optional<double>& value) {
    value.reset();
    const std::string_view text = Trimmed(field);
    if (text.empty()) {
        return {};
    }
    if (const std::optional<double> read = TryParseCompositionValue(text, CollectingHost::Separator)) {
        value = *read;
        return {};
    }
    try {
        ParseCompositionValue(std::string(text), CollectingHost::Separator); // throws with the message
        return RowConditionNames.at(condition) + ": not a number";
    } catch (const std::exception& error) {
        return RowConditionNames.at(condition) + ": " + error.what();
    }
}

std::string ReadBatchCell(std::size_t element, std::string_view field, double& value) {
    value = 0;
    if (field.empty()) {
        return {};
    }
    const std::string_view text = Trimmed(field);
    if (text.empty()) {
        return BatchElementNames.at(element) + ": a value of blanks only is not a number";
    }
    if (const std::optional<double> read = TryParseCompositionValue(text, CollectingHost::Separator)) {
        value = *read;
        return {};
    }
    try {
        ParseCompositionValue(std::string(text), CollectingHost::Separator); // throws with the message
        return BatchElementNames.at(element) + ": not a number";
    } catch (const std::exception& error) {
        return BatchElementNames.at(element) + ": " + error.what();
    }
}

bool BatchReader::ReadBlock(std::vector<BatchRow>& rows, std::size_t maxRows, std::size_t maxBytes) {
    std::size_t count = 0;
    std::size_t bytes = 0;
    while (count < std::max<std::size_t>(1, maxRows) && bytes < maxBytes && Csv_.Next(Record_)) {
        if (count == rows.size()) {
            rows.emplace_back();
        }
        BatchRow& row = rows[count];
        ReadRow(row);
        bytes += row.Id.size() + row.Error.size();
        ++count;
    }
    rows.resize(count);
    return count > 0;
}

std::vector<BatchRow> ReadBatchTable(std::string_view text) {
    BatchReader reader(text);
    std::vector<BatchRow> rows;
    constexpr std::size_t all = std::numeric_limits<std::size_t>::max();
    reader.ReadBlock(rows, all, all);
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
    if (const std::optional<ContentProblem> problem = CheckContents(graph.CalcComp)) {
        throw ConversionError(DescribeContentProblem(*problem) + "; that is not a steel");
    }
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
    RowError(row, result.Error);
    if (!result.Error.empty()) {
        return result;
    }
    ModelHost& host = graph.Host();
    try {
        // ComputeWithNetworks with the entry texts already read (TakeComposition's source 1)
        graph.ClearComputed();
        for (std::size_t i = 0; i < UiElementCount; ++i) {
            graph.EditComp[i] = row.Values[i];
        }
        for (std::size_t i = 0; i < UiElementCount; ++i) {
            graph.CalcComp[i] = graph.EditComp[i];
        }
        TestComposition(graph.CalcComp, host);
        ComputeTemperatures(graph, nets, host);
        for (int k = 1; k <= CurveCount; ++k) {
            ComputeCurve(k, graph, graph.CurveParams, nets, host);
        }
        graph.CalcShown = 1;
    } catch (const std::exception& e) {
        result.Error = e.what();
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
    return RunBatch(rows, nets, style, threads, BatchSettings{}, progress);
}

std::vector<BatchResult> RunBatch(const std::vector<BatchRow>& rows, const NetworkSource& nets,
                                  const TAnyGraph& style, int threads, const BatchSettings& settings,
                                  const std::function<void(std::size_t, std::size_t)>& progress) {
    CheckConditionColumns(settings);
    CheckBatchSettings(settings);
    std::vector<BatchResult> results;
    BatchWorkers workers(nets, style, threads, settings);
    workers.Start(rows, results);
    std::function<void(std::size_t)> tick;
    if (progress) {
        tick = [&](std::size_t done) { progress(done, rows.size()); };
    }
    workers.Wait(tick, settings.Cancelled);
    if (progress) {
        progress(rows.size(), rows.size());
    }
    return results;
}

std::size_t StreamBatch(BatchReader& reader, std::ostream& out, const NetworkSource& nets,
                        const TAnyGraph& style, int threads, const std::function<void(std::size_t)>& progress,
                        std::size_t blockRows) {
    return StreamBatch(reader, out, nets, style, threads, BatchSettings{}, progress, blockRows);
}

std::size_t StreamBatch(BatchReader& reader, std::ostream& out, const NetworkSource& nets,
                        const TAnyGraph& style, int threads, const BatchSettings& given,
                        const std::function<void(std::size_t)>& progress, std::size_t blockRows) {
    BatchSettings settings = given;
    settings.ConditionColumns = reader.ConditionColumns();
    CheckConditionColumns(settings);
    CheckBatchSettings(settings);
    const auto check = [&out] {
        if (!out) {
            throw TableError("the output table cannot be written");
        }
    };
    out << BatchHeader(settings);
    check();
    // Two blocks: the workers compute one while the calling thread reads the next, and start on that
    // one before the calling thread writes the lines of the first. Declared before the workers, which
    // may still be computing when an exception leaves.
    std::array<std::vector<BatchRow>, 2> blocks;
    std::array<std::vector<std::string>, 2> texts; // per block, the lines of each chunk of rows
    std::string blockText;                         // the lines of the block being written
    BatchWorkers workers(nets, style, threads, settings);
    std::size_t done = 0;
    auto reported = std::chrono::steady_clock::now();
    std::size_t current = 0;
    bool more = reader.ReadBlock(blocks[current], blockRows);
    if (more) {
        workers.StartText(blocks[current], texts[current]);
    }
    while (more) {
        if (settings.Cancelled && settings.Cancelled()) {
            workers.Wait({});
            throw BatchCancelled("the batch was stopped");
        }
        more = reader.ReadBlock(blocks[1 - current], blockRows);
        workers.Wait({}, settings.Cancelled);
        if (more) {
            workers.StartText(blocks[1 - current], texts[1 - current]);
        }
        // one write per block: a stream writes a chunk's lines straight through, one call each
        blockText.clear();
        for (const std::string& text : texts[current]) {
            blockText += text;
        }
        out.write(blockText.data(), static_cast<std::streamsize>(blockText.size()));
        check();
        done += blocks[current].size();
        const auto now = std::chrono::steady_clock::now();
        if (progress && now - reported >= std::chrono::milliseconds(500)) {
            progress(done);
            reported = now;
        }
        current = 1 - current;
    }
    out.flush();
    check();
    if (progress) {
        progress(done);
    }
    return done;
}

std::string RoundTripReal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string BatchLine(const BatchRow& row, const BatchResult& result) {
    std::string line;
    AppendBatchLine(line, row.Id, result.Error, result.CalcTemp, result.CurveParams, result.Built);
    return line;
}

std::string BatchLine(const BatchRow& row, const BatchResult& result, const BatchSettings& given) {
    const BatchSettings settings = WithConditionEcho(given);
    std::string line;
    AppendLines(line, row, result, settings,
                settings.Cooling ? CoolingPaths(*settings.Cooling) : std::vector<CoolingPath>{});
    return line;
}

std::string BatchHeader() {
    return BatchHeader(BatchSettings{});
}

std::string BatchHeader(const BatchSettings& given) {
    const BatchSettings settings = WithConditionEcho(given);
    std::string text = "id";
    if (settings.Jominy) {
        text += "," + JominyHeaderCells(*settings.Jominy);
        text += settings.Intervals ? ",distance,far" : "";
        text += settings.Domain ? ",domain" : "";
        text += settings.Warnings ? ",warnings" : "";
        return text + ",error\n";
    }
    if (settings.Cooling) {
        text += ",path,value,A1,A3,Ms,austenitizing";
        text += HasConditionColumns(settings) ? ",grain_size,boron,hold,rate700" : ",rate700";
        for (int k = 1; k <= CurveCount; ++k) {
            const std::string& name = CurveNames[static_cast<std::size_t>(k)];
            text += "," + name + "_time," + name + "_T";
        }
        text += ",Ms_time,ferrite,pearlite,bainite,martensite,austenite,HV";
        if (settings.Intervals) {
            text += ",distance,far,HV_pm68,HV_pm95,start_pm68,start_pm95";
        }
        if (settings.Critical) {
            text += ",";
            text += CriticalHeaderCells;
        }

    } else {
        text += ",A1,A3,Ms";
        for (int k = 1; k <= CurveCount; ++k) {
            const std::string& name = CurveNames[static_cast<std::size_t>(k)];
            text += "," + name + "_Tmax," + name + "_Tnose," + name + "_TauNose," + name + "_built";
        }
        if (settings.Intervals) {
            text += ",distance,far";
            for (int k = 1; k <= CurveCount; ++k) {
                const std::string& name = CurveNames[static_cast<std::size_t>(k)];
                for (const char* level : {"68", "95"}) {
                    text += "," + name + "_TauNose_lo" + level + "," + name + "_TauNose_hi" + level;
                }
            }
        }
    }
    text += settings.Domain ? ",domain" : "";
    if (settings.Cooling && HasTemperingColumns(settings)) {
        text += HasConditionColumns(settings) ? ",temper_T,temper_time" : "";
        text += ",HV_tempered,HRC_tempered";
    }
    text += settings.Warnings ? ",warnings,error\n" : ",error\n";
    return text;
}

std::vector<CoolingPath> CoolingPaths(const CctOptions& options) {
    return CoolingPathsOf(options);
}

namespace {

// The warnings compute gives on a composition, each recognised by its text.
struct DomainWarning {
    std::string_view TextStart;
    std::string_view Name;
};
constexpr std::array<DomainWarning, 2> DomainWarnings = {
    {{"При углероде", "carbon"}, {"Сумма легирующих", "alloys"}}};

} // namespace

std::string DomainOf(const std::array<double, UiElementCount>& values) {
    std::string domain;
    const auto add = [&domain](std::string_view name) {
        domain.append(domain.empty() ? "" : "+").append(name);
    };
    // what CheckContents refuses, every content named
    for (std::size_t e = 0; e < UiElementCount; ++e) {
        if (values[e] < 0) {
            add(BatchElementNames[e] + "<0");
        } else if (values[e] > MaxContent) {
            add(BatchElementNames[e] + ">100");
        }
    }
    if (domain.empty()) {
        if (const std::optional<ContentProblem> problem = CheckContents(values)) {
            add(problem->Element < 0 ? "sum>100" : BatchElementNames[problem->Element] + "=nan");
        }
    }
    Composition composition{};
    std::copy(values.begin(), values.end(), composition.begin());
    CollectingHost host;
    TestComposition(composition, host); // the warnings compute shows before it computes
    for (const std::string& message : host.Messages) {
        std::string_view name = message;
        for (const DomainWarning& warning : DomainWarnings) {
            if (message.rfind(warning.TextStart, 0) == 0) {
                name = warning.Name;
            }
        }
        add(name);
    }
    return domain.empty() ? "inside" : domain;
}

std::string WarningsOf(const std::array<double, UiElementCount>& values, bool missingNetworks,
                       std::optional<double> hardness) {
    std::string warnings = DomainOf(values);
    if (warnings == "inside") {
        warnings.clear();
    }
    const auto add = [&warnings](std::string_view name) {
        warnings.append(warnings.empty() ? "" : "+").append(name);
    };
    if (missingNetworks) {
        add(MissingNetworksWarning);
    }
    if (hardness && AboveMartensiteHardness(*hardness, values[0])) {
        add(HardnessWarning);
    }
    return warnings;
}

bool HasConditionColumns(const BatchSettings& settings) {
    return std::find(settings.ConditionColumns.begin(), settings.ConditionColumns.end(), true) !=
           settings.ConditionColumns.end();
}

bool HasTemperingColumns(const BatchSettings& settings) {
    return settings.Tempering.has_value() ||
           (settings.Cooling &&
            (settings.ConditionColumns[ConditionTemperT] || settings.ConditionColumns[ConditionTemperTime]));
}

const CctOptions& RowCoolingOptions(const CctOptions& base, const RowConditions& conditions,
                                    CctOptions& scratch) {
    const auto& c = conditions;
    if (!c[ConditionBoron] && !c[ConditionAustenitizing] && !c[ConditionHold] && !c[ConditionGrainSize]) {
        return base;
    }
    scratch = base;
    scratch.Boron = c[ConditionBoron].value_or(base.Boron);
    scratch.Austenitizing = c[ConditionAustenitizing] ? c[ConditionAustenitizing] : base.Austenitizing;
    scratch.Hold = c[ConditionHold].value_or(base.Hold);
    scratch.GrainSize = c[ConditionGrainSize] ? c[ConditionGrainSize] : base.GrainSize;
    return scratch;
}

std::optional<TemperingSchedule> RowTempering(const std::optional<TemperingSchedule>& run,
                                              const RowConditions& conditions) {
    const std::optional<double>& temperature = conditions[ConditionTemperT];
    const std::optional<double>& time = conditions[ConditionTemperTime];
    if (!temperature && !time) {
        return run;
    }
    if (!run && !(temperature && time)) {
        throw std::invalid_argument(
            std::string(temperature ? "temper_T without temper_time" : "temper_time without temper_T") +
            ": a row's tempering needs both, unless the batch has a tempering of its own");
    }
    return TemperingSchedule{temperature ? *temperature : run->Temperature, time ? *time : run->Time};
}

void CheckConditionColumns(const BatchSettings& settings) {
    for (std::size_t k = 0; k < RowConditionCount; ++k) {
        if (!settings.ConditionColumns[k]) {
            continue;
        }
        const bool tempering = k == ConditionTemperT || k == ConditionTemperTime;
        if (tempering && !settings.Cooling) {
            throw TableError("header: column '" + RowConditionNames[k] +
                             "' sets a tempering, which only continuous cooling (--cct) computes");
        }
        if (!settings.Cooling && !settings.Jominy) {
            throw TableError("header: column '" + RowConditionNames[k] +
                             "' sets a cooling condition, read only with continuous cooling (--cct) or "
                             "end-quench curves (--jominy)");
        }
    }
}

void CheckBatchSettings(const BatchSettings& settings) {
    if (!settings.Cooling) {
        return;
    }
    if (CoolingPaths(*settings.Cooling).empty()) {
        throw BatchSettingsError(NoCoolingPathText);
    }
    if (const std::string problem = CheckCctOptions(*settings.Cooling); !problem.empty()) {
        throw BatchSettingsError("cooling options: " + problem);
    }
}

std::string BatchTable(const std::vector<BatchRow>& rows, const std::vector<BatchResult>& results) {
    std::string text = BatchHeader();
    for (std::size_t i = 0; i < rows.size() && i < results.size(); ++i) {
        text += results[i].Line.empty() ? BatchLine(rows[i], results[i]) : results[i].Line;
    }
    return text;
}

} // namespace kelvora::screening
