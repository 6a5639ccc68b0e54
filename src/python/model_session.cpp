/*
 * Computes steel transformation diagrams, cooling results, hardenability and tempering for a
 * caller that passes numbers, text or table files and gets back arrays, JSON, CSV or an encoded
 * picture. A ModelSession checks its folders once and then keeps the diagram style and the
 * networks, which its calls share. The calls for one steel copy the style into a fresh graph with
 * its own host, put the composition into that host's entries and compute; the table calls hand
 * style and networks to the batch workers instead. For a large file, SplitTable gives the header
 * and the block ends, CountFileRecords counts the records of a range, and BatchFile computes one
 * range under that header. Failures leave as a few exception types: invalid_argument for bad
 * input, others for folders, networks and files.
 */
#include "python/model_session.h"

#include "diagram/qt/screen_picture.h"
#include "diagram/settings_file.h"
#include "model/composition.h"
#include "model/error_bands.h"
#include "model/errors.h"
#include "model/hardenability.h"
#include "model/messages.h"
#include "model/steel_catalogue.h"
#include "screening/batch.h"
#include "screening/collecting_host.h"
#include "screening/compute_output.h"
#include "screening/hardenability_json.h"
#include "screening/table_error.h"
#include "screening/temper_json.h"

#if defined(__unix__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace kelvora::python {

namespace fs = std::filesystem;

namespace {

constexpr int MaxGraphSide = 10000; // pixels, as kelvora-cli allows

// Rows handed to the batch workers at a time: the results of a block are kept until copied out, and
// an interrupt is looked at between blocks. A cooling row takes about 20 times longer than an
// isothermal one, so its blocks are smaller: either block takes well under a second on one thread.
constexpr std::size_t SessionBlockRows = 65536;
// An array of 5000 rows goes as blocks of 2048, 2048 and 904.
constexpr std::size_t CoolingBlockRows = 2048;

// Rows begin .. begin + count - 1 of the caller's arrays as batch rows: the values, and the error text
// of a row that the caller refused or that holds a value the table reader would refuse.
void MakeBlock(const double* values, std::size_t begin, std::size_t count,
               const std::vector<std::string>& rowErrors, std::vector<screening::BatchRow>& block,
               const double* conditions = nullptr) {
    // The vector is reused from block to block; assigning fresh rows drops the errors and
    // conditions of the block before.
    block.assign(count, {});
    for (std::size_t r = 0; r < count; ++r) {
        screening::BatchRow& row = block[r];
        const double* source = values + (begin + r) * UiElementCount;
        std::copy(source, source + UiElementCount, row.Values.begin());
        // Without a conditions array the loop ends before its first step. A NaN cell means the
        // condition is not given, so the row's field stays as the fresh row has it.
        for (std::size_t k = 0; conditions != nullptr && k < ArrayConditionColumns; ++k) {
            const double value = conditions[(begin + r) * ArrayConditionColumns + k];
            if (!std::isnan(value)) {
                row.Conditions[k] = value;
            }
        }
        // The caller's own error wins: the values of such a row are not checked, so its text is
        // not replaced by a complaint about a cell.
        if (!rowErrors.empty() && !rowErrors[begin + r].empty()) {
            row.Error = rowErrors[begin + r];
            continue;
        }
        // the first value in entry order that the table reader would refuse
        for (int e = 0; e < UiElementCount && row.Error.empty(); ++e) {
            const double value = row.Values[static_cast<std::size_t>(e)];
            if (!std::isfinite(value)) {
                // The value goes through the same text form and cell check as a table cell, so an
                // array row gets the wording a table row would; the parsed number is not needed.
                // The loop stops at the first non-empty error.
                double ignored = 0;
                row.Error = ParseCell(e, FormatReal(value), ignored);
            }
        }
    }
}

// Throws rather than returning a flag, so that a stopped batch cannot be taken for a finished one.
// An empty function means that the caller cannot interrupt.
void CheckCancelled(const CancelCheck& cancelled) {
    if (cancelled && cancelled()) {
        throw screening::BatchCancelled(Say("расчёт таблицы прерван"));
    }
}

void CheckSize(GraphSize size) {
    if (size.W < 1 || size.W > MaxGraphSide || size.H < 1 || size.H > MaxGraphSide) {
        throw std::invalid_argument(Say("размер диаграммы {}x{}: ширина и высота должны быть от 1 до {}",
                                        size.W, size.H, MaxGraphSide));
    }
}

} // namespace

// Splits at the first x of either case and needs a whole number on both sides: "600x500" gives W
// 600 and H 500. "600x" fails on its empty second part, and "600x500x2" fails because "500x2" is
// not used up by the number. A negative or too large side that still fits an int parses here and
// is refused by CheckSize.
GraphSize ParseGraphSize(const std::string& text) {
    const auto x = text.find_first_of("xX");
    GraphSize size;
    const auto number = [](std::string_view part, int& value) {
        // from_chars stops quietly at the first foreign character, hence the comparison of end
        // with the end of the part. A number too large for int comes back as an error code.
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return !part.empty() && ec == std::errc() && end == part.data() + part.size();
    };
    if (x == std::string::npos || !number(std::string_view(text).substr(0, x), size.W) ||
        !number(std::string_view(text).substr(x + 1), size.H)) {
        throw std::invalid_argument(Say("размер диаграммы «{}» не является ШxВ (например, 600x500)", text));
    }
    CheckSize(size);
    return size;
}

// Checks go from cheap to costly: size, folders, settings file, networks. A throw at any of them
// leaves no session behind. An empty netsDir stands for the folder Nets inside the work folder.
ModelSession::ModelSession(const fs::path& workDir, const fs::path& netsDir, GraphSize size,
                           bool allowMissingNetworks)
    : WorkDir_(workDir), NetsDir_(netsDir.empty() ? workDir / "Nets" : netsDir), Size_(size) {
    CheckSize(size);
    std::error_code error;
    // With an error code the check does not throw: a path that cannot be examined is reported like
    // one that is not a folder.
    if (!fs::is_directory(WorkDir_, error)) {
        throw FolderMissing(Say("рабочая папка {} не является папкой", WorkDir_.string()));
    }
    if (!fs::is_directory(NetsDir_, error)) {
        throw FolderMissing(Say("папки сетей {} нет", NetsDir_.string()));
    }
    // The style graph is built on a reference to this host, so the host has to exist first and
    // stay for as long as Style_ is used.
    StyleHost_ = std::make_unique<screening::CollectingHost>();
    Style_ = std::make_unique<TOurGraph>(size.H, size.W, *StyleHost_);
    const fs::path settings = WorkDir_ / SettingsFileName;
    // The settings file is optional; without it the graph keeps the style it was constructed with.
    // One that exists but cannot be read is an error, not a reason to fall back.
    if (fs::exists(settings, error)) {
        // Required by the reader's signature; the window position has no use here and is dropped.
        WindowBounds bounds;
        try {
            ReadDiagramSettings(settings, bounds, *Style_);
        } catch (const std::exception& e) {
            throw std::invalid_argument(Say("файл настроек {}: {}", settings.string(), e.what()));
        }
    }
    // Set again after the settings are read, so that the requested size holds whatever the file
    // brought. TOurGraph takes height before width, the reverse of GraphSize's W and H as they are
    // written in "600x500".
    Style_->SetSize(size.H, size.W);
    Nets_ = std::make_unique<CachedNetworkSource>(NetsDir_);
    // With allowMissingNetworks the session opens in spite of the problems, which stay available
    // from Nets_->Problems().
    if (!allowMissingNetworks && !Nets_->Problems().empty()) {
        throw NetworksUnusable(Say("{} (allow_missing_networks=True считает без них, как окно)",
                                   DescribeNetworkProblems(NetsDir_, Nets_->Problems())));
    }
}

// Gives each call a graph of its own, so that computing never writes to the shared Style_. The
// graph refers to the host, so callers declare the host first: locals are destroyed in reverse
// order and the graph goes before it.
std::unique_ptr<TOurGraph> ModelSession::MakeGraph(ModelHost& host, GraphSize size) const {
    CheckSize(size);
    auto graph = std::make_unique<TOurGraph>(size.H, size.W, host);
    // The cast makes this an assignment of the TAnyGraph part alone. What it brings along besides
    // the style is then put right: the data is cleared, and the folders and the size are set for
    // this call.
    static_cast<TAnyGraph&>(*graph) = *Style_;
    graph->ClearData();
    graph->SetWorkDir(WorkDir_);
    graph->NetsDir = NetsDir_;
    graph->SetSize(size.H, size.W);
    return graph;
}

// The entries travel as text, just as typed: they are copied into the host and turned into numbers
// during the computation. A text that does not convert surfaces as ConversionError and leaves as
// invalid_argument with a prefix naming the composition.
std::string ModelSession::ComputeJson(const std::array<std::string, UiElementCount>& entries,
                                      GraphSize size) const {
    screening::CollectingHost host;
    const auto graph = MakeGraph(host, size);
    std::copy(entries.begin(), entries.end(), host.Entries.begin());
    try {
        screening::ComputeWithNetworks(*graph, *Nets_);
    } catch (const ConversionError& e) {
        throw std::invalid_argument(Say("состав: {}", e.what()));
    }
    return screening::ComputeJson(*graph, host.Lines, host.Messages, *Nets_);
}

// Works in two stages: the networks first compute the curves for the composition, then the curve
// parameters of that graph feed the hardenability model, which answers either for a quenched
// section or for an end-quench bar. The graph's own picture is not used.
std::string ModelSession::HardenabilityJson(const std::array<std::string, UiElementCount>& entries,
                                            const HardenabilityRequest& request, GraphSize size) const {
    screening::CollectingHost host;
    const auto graph = MakeGraph(host, size);
    std::copy(entries.begin(), entries.end(), host.Entries.begin());
    try {
        screening::ComputeWithNetworks(*graph, *Nets_);
    } catch (const ConversionError& e) {
        throw std::invalid_argument(Say("состав: {}", e.what()));
    }
    const CctInput input = MakeCctInput(*graph, graph->CurveParams, Coefficients());
    // Declared outside the try block because the model is given a pointer to it and must not
    // outlive it.
    const ErrorBandsOutcome bands = ReadErrorBands(NetsDir_ / ErrorBandsFileName);
    const char* command = request.Quench ? "quench" : "jominy";
    try {
        const HardenabilityModel model(input, request.Cooling, &bands, {}, request.LatentHeat, Calibration());
        if (request.Quench) {
            // At least one description of the surface is needed. This exception already carries
            // the "quench:" prefix, and being an invalid_argument it passes by the KelvoraError
            // handler below, which would add another.
            if (request.Medium.empty() && !request.Htc) {
                throw std::invalid_argument(Say("quench: укажите medium или htc"));
            }
            const SurfaceCooling surface = QuenchSurface(request.Medium, request.Htc);
            const auto points = model.Section(request.Shape, request.SizeMm, surface, request.Nodes);
            return screening::QuenchJson(model, points, request.Shape, request.SizeMm, surface,
                                         host.Messages);
        }
        const auto points = model.EndQuench(request.Distances);
        return screening::JominyJson(model, points, model.Diameters(), model.Critical(), host.Messages);
    } catch (const KelvoraError& e) {
        throw std::invalid_argument(Say("{}: {}", command, e.what()));
    }
}

// Tempers the steel from the composition and CalcTemp[1] of a graph computed here. The graph size
// does not matter for numbers, so the session's own is used.
std::string ModelSession::TemperJson(const std::array<std::string, UiElementCount>& entries,
                                     const std::vector<TemperingSchedule>& schedules,
                                     const std::optional<double>& asQuenchedHrc) const {
    // Read before anything is computed, so that an unreadable coefficient file fails at once.
    const TemperingCoefficients coefficients = TemperingModel();
    screening::CollectingHost host;
    const auto graph = MakeGraph(host, Size_);
    std::copy(entries.begin(), entries.end(), host.Entries.begin());
    try {
        screening::ComputeWithNetworks(*graph, *Nets_);
    } catch (const ConversionError& e) {
        throw std::invalid_argument(std::string("composition: ") + e.what());
    }
    try {
        screening::TemperReport report = screening::TemperSteel(coefficients, graph->CalcComp,
                                                                graph->CalcTemp[1], schedules, asQuenchedHrc);
        // Put at the front, so that the report lists the messages of the composition's computation
        // before those of tempering.
        report.Messages.insert(report.Messages.begin(), host.Messages.begin(), host.Messages.end());
        return screening::TemperJson(report);
    } catch (const screening::TemperingRefused& e) {
        throw std::invalid_argument(e.what());
    }
}

// Gives the error text of the cell, empty when it is accepted; MakeBlock relies on that to go on
// to the next element.
std::string ParseCell(int element, const std::string& text, double& value) {
    return screening::ReadBatchCell(static_cast<std::size_t>(element), text, value);
}

std::string FormatReal(double value) {
    return screening::RoundTripReal(value);
}

// Computes the rows block by block and writes the numbers straight into the caller's arrays, which
// must already have room for all rows. rowErrors is either empty or has one text per row, an empty
// text meaning no error. With zero rows nothing is computed and both text lists end up empty. A
// cancelled call throws and leaves the blocks already copied in place.
void ModelSession::Batch(const double* values, std::size_t rows, const std::vector<std::string>& rowErrors,
                         int threads, BatchOutput& out, const CancelCheck& cancelled) const {
    if (!rowErrors.empty() && rowErrors.size() != rows) {
        throw std::invalid_argument(Say("нужен один текст ошибки на строку"));
    }
    out.Errors.assign(rows, {});
    out.Domains.assign(rows, {});
    screening::BatchSettings settings;
    settings.Domain = true;
    settings.Cancelled = cancelled;
    settings.Lines = false; // the numbers only: no output line made for each row
    std::vector<screening::BatchRow> block;
    for (std::size_t begin = 0; begin < rows; begin += SessionBlockRows) {
        CheckCancelled(cancelled);
        // The last block takes what is left: 150000 rows go as 65536, 65536 and 18928.
        const std::size_t count = std::min(SessionBlockRows, rows - begin);
        MakeBlock(values, begin, count, rowErrors, block);
        const std::vector<screening::BatchResult> results =
            screening::RunBatch(block, *Nets_, *Style_, threads, settings);
        for (std::size_t r = 0; r < count; ++r) {
            const screening::BatchResult& result = results[r];
            const std::size_t row = begin + r;
            out.Errors[row] = result.Error;
            out.Domains[row] = result.Domain;
            for (std::size_t j = 0; j < BatchTempColumns; ++j) {
                // The number arrays are stored column after column, so the column index is
                // multiplied by rows. With 10 rows, column 2 of row 4 is at 2 * 10 + 4 = 24. The
                // results count temperatures and curves from 1, the arrays from 0.
                out.Temps[j * rows + row] = result.CalcTemp[j + 1];
            }
            for (std::size_t k = 0; k < CurveCount; ++k) {
                for (std::size_t p = 0; p < 3; ++p) {
                    // Three parameters per curve, each a column: with 10 rows, parameter 2 of
                    // curve 1 for row 4 is at (3 * 1 + 2) * 10 + 4 = 54.
                    out.Params[(3 * k + p) * rows + row] = result.CurveParams[k + 1][p];
                }
                out.Built[k * rows + row] = result.Built[k + 1] ? 1 : 0;
            }
        }
    }
}

// Like Batch, but gives one line per row and cooling path, and stores it row after row instead of
// column after column. Output arrays that are null are skipped, while out.Values is always written
// and must hold rows * paths * CoolingColumns numbers. Numbers that do not exist become NaN, so no
// cell keeps what the caller's memory held before.
void ModelSession::BatchCooling(const double* values, std::size_t rows,
                                const std::vector<std::string>& rowErrors, int threads,
                                const CctOptions& options, const ErrorBands* bands, CoolingOutput& out,
                                const CancelCheck& cancelled, const double* conditions, bool critical) const {
    if (!rowErrors.empty() && rowErrors.size() != rows) {
        throw std::invalid_argument(Say("нужен один текст ошибки на строку"));
    }
    const std::size_t paths = screening::CoolingPaths(options).size();
    out.Errors.assign(rows, {});
    out.Domains.assign(rows, {});
    screening::BatchSettings settings;
    settings.Domain = true;
    settings.Cooling = options;
    settings.Coefficients = Coefficients();
    settings.Cancelled = cancelled;
    settings.Lines = false;
    settings.Critical = critical;
    if (bands != nullptr) {
        settings.Intervals = *bands;
    }
    // The coefficient file is read only when tempered hardness is asked for, so a nets folder
    // without it still serves plain cooling.
    if (out.Tempered != nullptr) {
        settings.Tempering = out.Tempering;
        settings.TemperingModel = TemperingModel();
    }
    // Same call as the one that gave paths, so index p means the same path here, in result.Cooling
    // and in the output lines.
    const std::vector<CoolingPath> pathList = screening::CoolingPaths(options);
    const double none = std::nan("");
    std::vector<screening::BatchRow> block;
    for (std::size_t begin = 0; begin < rows; begin += CoolingBlockRows) {
        CheckCancelled(cancelled);
        const std::size_t count = std::min(CoolingBlockRows, rows - begin);
        MakeBlock(values, begin, count, rowErrors, block, conditions);
        const std::vector<screening::BatchResult> results =
            screening::RunBatch(block, *Nets_, *Style_, threads, settings);
        for (std::size_t r = 0; r < count; ++r) {
            const screening::BatchResult& result = results[r];
            const std::size_t row = begin + r;
            out.Errors[row] = result.Error;
            out.Domains[row] = result.Domain;
            // A refused row may carry fewer paths than asked for; checking the count as well as
            // the error keeps result.Cooling[p] below within range.
            const bool computed = result.Error.empty() && result.Cooling.size() == paths;
            if (out.GrainSizes != nullptr) {
                out.GrainSizes[row] = computed ? result.GrainSize : none;
            }
            if (out.Borons != nullptr) {
                out.Borons[row] = computed ? result.Boron : none;
            }
            if (out.Holds != nullptr) {
                out.Holds[row] = computed ? result.Hold : none;
            }
            if (critical && out.Critical != nullptr) {
                const CriticalCooling& c = result.Critical;
                double* cells = out.Critical + row * CriticalColumns;
                // Gives NaN both for a row that was not computed and for a rate that the result
                // leaves unset.
                const auto value = [&](const std::optional<double>& v) { return computed && v ? *v : none; };
                cells[0] = value(c.Rate50);
                cells[1] = value(c.Rate90);
                cells[2] = value(c.T85For50);
                cells[3] = value(c.T85For90);
            }
            const bool tempered = computed && result.Tempering;
            if (out.Schedules != nullptr) {
                out.Schedules[2 * row] = tempered ? result.Tempering->Temperature : none;
                out.Schedules[2 * row + 1] = tempered ? result.Tempering->Time : none;
            }
            for (std::size_t p = 0; p < paths; ++p) {
                double* line = out.Values + (row * paths + p) * CoolingColumns;
                std::fill(line, line + CoolingColumns, none);
                if (out.Tempered != nullptr) {
                    out.Tempered[row * paths + p] = tempered ? result.Cooling[p].TemperedHardness : none;
                }
                if (bands != nullptr && out.Intervals != nullptr) {
                    double* widths = out.Intervals + (row * paths + p) * CoolingIntervalColumns;
                    std::fill(widths, widths + CoolingIntervalColumns, none);
                    if (computed) {
                        // the numbers kelvora-cli batch --cct --intervals writes
                        const CctPathIntervals in = CctIntervalsOfPath(*bands, pathList[p], result.Distance);
                        widths[0] = result.Distance;
                        // A flag stored as a number: 1 when the composition lies farther than the
                        // bands' FarDistance.
                        widths[1] = result.Distance > bands->FarDistance ? 1 : 0;
                        for (int l = 0; l < BandLevelCount; ++l) {
                            const auto level = static_cast<std::size_t>(l);
                            // Cells 2 and up hold hardness, cells 4 and up the start temperature,
                            // which leaves room for two levels each; a third would overwrite its
                            // neighbour. An empty band table gives NaN instead of a width.
                            widths[2 + level] = bands->CctHardness.empty() ? none : in.Hardness[level];
                            widths[4 + level] = bands->CctStartTemperature.empty() ? none : in.Start[level];
                        }
                    }
                }
                if (!computed) {
                    continue;
                }
                const screening::CoolingNumbers& path = result.Cooling[p];
                // The columns follow one fixed order: TempCount temperatures, the austenitizing
                // temperature, Rate700, a time and temperature pair per curve, the Ms crossing
                // time, five fractions and the hardness. CoolingColumns has to cover that sum,
                // TempCount + 2 + 2 * CurveCount + 7; change both together.
                std::size_t c = 0;
                for (std::size_t j = 1; j <= TempCount; ++j) {
                    line[c++] = result.CalcTemp[j];
                }
                line[c++] = result.Austenitizing;
                line[c++] = path.Rate700;
                for (std::size_t k = 1; k <= CurveCount; ++k) {
                    if (path.Events[k].Reached) {
                        line[c] = path.Events[k].Time;
                        line[c + 1] = path.Events[k].T;
                    }
                    // Moves on whether or not the event was reached, otherwise each later number
                    // would slide into another column.
                    c += 2;
                }
                if (path.MsCrossing.Reached) {
                    line[c] = path.MsCrossing.Time;
                }
                ++c;
                const PhaseFractions& f = path.Fractions;
                for (const double value :
                     {f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite, path.Hardness}) {
                    line[c++] = value;
                }
            }
        }
    }
}

// Turns a file failure into NetworksUnusable, the type the constructor throws for bad networks, so
// that callers handle one kind of error for the whole nets folder. Calibration and TemperingModel
// do the same for their files.
CoolingCoefficients ModelSession::Coefficients() const {
    try {
        return Nets_->Coefficients();
    } catch (const FileError& e) {
        throw NetworksUnusable(e.what());
    }
}

HardenabilityCalibration ModelSession::Calibration() const {
    try {
        return ReadHardenabilityCalibration(NetsDir_);
    } catch (const FileError& e) {
        throw NetworksUnusable(e.what());
    }
}

TemperingCoefficients ModelSession::TemperingModel() const {
    try {
        return ReadTemperingCoefficients(NetsDir_);
    } catch (const FileError& e) {
        throw NetworksUnusable(e.what());
    }
}

// Completes a copy of the caller's settings with what the session and the table's header supply.
// Each coefficient file is read only for a table that needs it, so a plain isothermal table works
// without them.
screening::BatchSettings ModelSession::TableSettings(const screening::BatchSettings& given,
                                                     const screening::BatchReader& reader) const {
    screening::BatchSettings settings = given;
    if (settings.Cooling || settings.Jominy) {
        settings.Coefficients = Coefficients();
    }
    if (settings.Jominy) {
        settings.Jominy->Calibration = Calibration();
    }
    // Filled in before HasTemperingColumns is asked, because that question is put to these
    // settings and the table's own columns are part of them.
    settings.ConditionColumns = reader.ConditionColumns();
    if (settings.Cooling && !settings.Tempering && screening::HasTemperingColumns(settings)) {
        settings.TemperingModel = TemperingModel();
    }
    return settings;
}

// Computes a table held in memory and returns the result lines without their header, so that the
// outputs of several blocks can be joined. The header goes to the caller separately when a place
// for it is given. firstRow and firstLine let a block be numbered as part of the whole table.
std::string ModelSession::BatchTable(std::string_view text, std::size_t firstRow, long long firstLine,
                                     int threads, const screening::BatchSettings& given,
                                     std::string* header) const {
    std::ostringstream out;
    std::size_t headerSize = 0;
    try {
        screening::BatchReader reader(text, firstRow, firstLine);
        const screening::BatchSettings settings = TableSettings(given, reader);
        // The stream writes the header and the lines together; building the header from the same
        // settings gives the length at which to cut them apart.
        headerSize = screening::BatchHeader(settings).size();
        screening::StreamBatch(reader, out, *Nets_, *Style_, threads, settings);
    } catch (const screening::TableError& e) {
        throw std::invalid_argument(e.what());
    }
    std::string lines = std::move(out).str();
    if (header != nullptr) {
        *header = lines.substr(0, headerSize);
    }
    lines.erase(0, headerSize);
    return lines;
}

// Returns the prefix followed by the bytes start up to but not including end. Joining them in one
// buffer lets a block from the middle of a file be parsed as a table with its header: a 20-byte
// header and the range 100 to 150 give 70 bytes. When end is not above start, the prefix comes
// back alone. A file that ends early is an error, never a shorter text.
std::string ReadFileRange(const fs::path& path, std::string_view prefix, std::uint64_t start,
                          std::uint64_t end) {
    // Reads errno at the moment it is called, so it has to be called right after the failing
    // operation.
    const auto failure = [&path] {
        return FileFailure(Say("не удалось прочитать {}: {}", path.string(), std::strerror(errno)));
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw failure();
    }
    const std::uint64_t count = end > start ? end - start : 0;
    std::string text(prefix.size() + count, '\0');
    std::copy(prefix.begin(), prefix.end(), text.begin());
    in.seekg(static_cast<std::streamoff>(start));
    in.read(text.data() + prefix.size(), static_cast<std::streamsize>(count));
    if (!in || static_cast<std::uint64_t>(in.gcount()) != count) {
        throw FileFailure(
            Say("не удалось прочитать байты с {} по {} файла {}: файл короче", start, end, path.string()));
    }
    return text;
}

namespace {

// The bytes start .. end of a file: mapped with their pages filled in at once where the system can (no
// copy, and no fresh memory to fault in page by page, which costs more than reading them on a virtual
// machine), read into memory otherwise.
class FileBytes {
public:
    FileBytes(const fs::path& path, std::uint64_t start, std::uint64_t end) {
        // An empty range leaves the view empty and does not open the file, so a missing file goes
        // unnoticed here. mmap would refuse a length of zero anyway.
        if (end <= start) {
            return;
        }
#if defined(__unix__) && defined(MAP_POPULATE)
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            throw FileFailure(Say("не удалось прочитать {}: {}", path.string(), std::strerror(errno)));
        }
        struct stat info {};
        const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        // mmap takes offsets that are multiples of the page size. With 4096-byte pages, the range
        // 10000 to 12000 is mapped from 8192 with length 3808, and the view starts 1808 bytes in.
        const std::uint64_t base = start - start % page;
        // Touching a mapped page that lies wholly beyond the file's end kills the process with
        // SIGBUS. A range past the end is therefore not mapped and falls to ReadFileRange, which
        // reports it as an exception.
        if (::fstat(file, &info) == 0 && end <= static_cast<std::uint64_t>(info.st_size)) {
            void* mapped = ::mmap(nullptr, static_cast<std::size_t>(end - base), PROT_READ,
                                  MAP_PRIVATE | MAP_POPULATE, file, static_cast<off_t>(base));
            if (mapped != MAP_FAILED) {
                Mapped_ = mapped;
                MappedLength_ = static_cast<std::size_t>(end - base);
                View_ = std::string_view(static_cast<const char*>(mapped) + (start - base),
                                         static_cast<std::size_t>(end - start));
            }
        }
        ::close(file);
        // A mapping outlives the descriptor it was made from, so the file is closed on both paths.
        // If mapping failed, the bytes are read below instead.
        if (Mapped_ != nullptr) {
            return;
        }
#endif
        Copy_ = ReadFileRange(path, {}, start, end);
        View_ = Copy_;
    }
    // A copy would unmap the same pages a second time, and its view would point into the other
    // object's memory.
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() {
#if defined(__unix__) && defined(MAP_POPULATE)
        if (Mapped_ != nullptr) {
            ::munmap(Mapped_, MappedLength_);
        }
#endif
    }

    // Valid only while this object lives: the view points into the mapping or into Copy_.
    std::string_view View() const {
        return View_;
    }

private:
    // Null unless the range was mapped; the destructor goes by it. Start and length are those of
    // the page-aligned mapping, not of the view.
    void* Mapped_ = nullptr;
    std::size_t MappedLength_ = 0;
    std::string Copy_;
    std::string_view View_;
};

} // namespace

// Counts the records of one block without computing them. start and end are file offsets such as
// those SplitTable gives.
screening::CsvCount CountFileRecords(const fs::path& path, std::uint64_t start, std::uint64_t end) {
    if (end <= start) {
        return {};
    }
    const FileBytes bytes(path, start, end);
    return screening::CountCsvRecords(bytes.View());
}

// Cuts a table file into blocks of about blockBytes that end between records, so each can be
// computed on its own. Ends holds file offsets, and a block starts where the one before ended, the
// first at HeaderEnd. A table with a header and no rows still gets one empty block, while a file
// without any record is refused.
TableBlocks SplitTable(const fs::path& path, std::uint64_t blockBytes) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        throw FileFailure(Say("не удалось прочитать {}: {}", path.string(), error.message()));
    }
    const FileBytes bytes(path, 0, size);
    const std::string_view text = bytes.View();
    TableBlocks blocks;
    screening::CsvReader reader(text, screening::CsvLimits{0, 0});
    screening::CsvRecord record;
    if (!reader.Next(record)) {
        throw screening::TableError(
            Say("входная таблица пуста: нужен заголовок с C, Mn, Si, Cr, Ni, Mo, W, V, Al"));
    }
    // What the reader has not consumed after one record is the rows, so the rest is the header,
    // even when a quoted name in it spans several lines.
    blocks.HeaderEnd = text.size() - reader.Unread();
    blocks.Header = std::string(text.substr(0, blocks.HeaderEnd));
    blocks.HeaderLines = std::count(blocks.Header.begin(), blocks.Header.end(), '\n');
    // Header can thus be one byte longer than HeaderEnd, which still counts bytes of the file.
    // HeaderLines is counted before this and does not include the added line feed.
    if (!blocks.Header.ends_with('\n')) {
        blocks.Header += '\n'; // the header is the last line: the table has no rows
    }
    // A block size of zero is raised to one byte, which gives blocks about as small as the records
    // allow.
    const std::uint64_t step = std::max<std::uint64_t>(1, blockBytes);
    const std::string_view rows = text.substr(blocks.HeaderEnd);
    if (rows.find('"') == std::string_view::npos) {
        // without quotes every line feed ends a record: a block ends at the first after its size
        std::uint64_t start = 0;
        // With HeaderEnd 20, a step of 3 and the rows "a", "bb", "ccc", 9 bytes with their line
        // feeds: the first search starts at 3, finds the feed at 4 and ends the block at 5; the
        // second starts at 8 and ends at 9. Ends becomes 25 and 29. The body runs once even for no
        // rows, which gives the empty block.
        do {
            std::uint64_t end = start + step;
            if (end < rows.size()) {
                const std::size_t feed = rows.find('\n', static_cast<std::size_t>(end));
                end = feed == std::string_view::npos ? rows.size() : feed + 1;
            }
            end = std::min<std::uint64_t>(end, rows.size());
            blocks.Ends.push_back(blocks.HeaderEnd + end);
            start = end;
        } while (start < rows.size());
        return blocks;
    }
    // with quotes the records are read as the batch reader reads them, a block ending after the
    // record that reaches its size
    screening::CsvReader records(rows, screening::CsvLimits{0, 0}, blocks.HeaderLines + 1);
    std::uint64_t start = 0;
    while (records.Next(record)) {
        const std::uint64_t end = rows.size() - records.Unread();
        if (end - start >= step) {
            blocks.Ends.push_back(blocks.HeaderEnd + end);
            start = end;
        }
    }
    // The records after the last full block are fewer than step bytes and form a block of their
    // own.
    if (blocks.Ends.empty() || start < rows.size()) {
        blocks.Ends.push_back(blocks.HeaderEnd + rows.size());
    }
    return blocks;
}

// Computes one block of the input file into an output file of its own and returns the number of
// rows. The header text is placed before the block's bytes, because the reader finds its columns
// by it. An output file left by a failed call may be incomplete.
std::size_t ModelSession::BatchFile(const fs::path& input, std::string_view header, std::uint64_t start,
                                    std::uint64_t end, std::size_t firstRow, long long firstLine, int threads,
                                    const screening::BatchSettings& given, const fs::path& output) const {
    // Read before the output is opened: a failure here leaves an existing output file as it was,
    // whereas opening truncates it.
    const std::string text = ReadFileRange(input, header, start, end);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw FileFailure(Say("не удалось записать {}: {}", output.string(), std::strerror(errno)));
    }
    std::size_t rows = 0;
    try {
        screening::BatchReader reader(text, firstRow, firstLine);
        rows = screening::StreamBatch(reader, out, *Nets_, *Style_, threads, TableSettings(given, reader));
    } catch (const screening::TableError& e) {
        // If the output stream has failed as well, that is reported as a file failure rather than
        // blaming the table.
        if (!out) {
            throw FileFailure(Say("не удалось записать {}", output.string()));
        }
        throw std::invalid_argument(e.what());
    }
    // Closing flushes what is still buffered, so a full disk may show up only now; the state is
    // checked after it, not before.
    out.close();
    if (!out) {
        throw FileFailure(Say("не удалось записать {}", output.string()));
    }
    return rows;
}

// Checks the whole request before building a graph, then runs the asked steps on it and encodes
// the rendered image. Steel 0 means that no catalogue steel is chosen, and an empty Compute that
// no composition is given. The format name is matched exactly, so "png" is refused.
std::string ModelSession::Picture(const PictureRequest& request, GraphSize size,
                                  const std::string& format) const {
    if (format != "PNG" && format != "BMP") {
        throw std::invalid_argument(Say("формат рисунка {}: PNG или BMP", format));
    }
    if (request.Steel != 0 && (request.Steel < 1 || request.Steel > CatalogueSize)) {
        throw std::invalid_argument(
            Say("сталь {} не является строкой каталога от 1 до {}", request.Steel, CatalogueSize));
    }
    if ((request.Known || request.ComputeSteel) && request.Steel == 0) {
        throw std::invalid_argument(Say("{} требует {}", request.Known ? "known" : "compute_steel", "steel"));
    }
    if (!request.Compute.empty() && request.Compute.size() != UiElementCount) {
        throw std::invalid_argument(Say("compute требует девять значений: C Mn Si Cr Ni Mo W V Al"));
    }
    screening::CollectingHost host;
    const auto graph = MakeGraph(host, size);
    // the window's commands in the order a user gives them: "Выбрать", "Показать известный график",
    // "Рассчитать"
    if (request.Steel != 0) {
        const TTableStr& entry = CatalogueEntry(request.Steel);
        graph->ResetAll();
        graph->SetSelectedSteel(entry);
        graph->TakeComposition(0);
    }
    if (request.Known) {
        try {
            graph->ReadTable();
        } catch (const std::exception& e) {
            throw std::invalid_argument(Say("таблица стали {}: {}", request.Steel, e.what()));
        }
        graph->ExpShown = 1;
    }
    if (!request.Compute.empty() || request.ComputeSteel) {
        // A given composition takes precedence over the chosen steel. With ComputeSteel alone the
        // host's entries are used as the steel's selection left them.
        if (!request.Compute.empty()) {
            std::copy(request.Compute.begin(), request.Compute.end(), host.Entries.begin());
        }
        try {
            screening::ComputeWithNetworks(*graph, *Nets_);
        } catch (const ConversionError& e) {
            throw std::invalid_argument(Say("состав: {}", e.what()));
        }
        if (graph->ShowErrorBands) {
            graph->ComputeBands(); // as the compute command does with the settings file's error bands
        }
    }
    // Qt needs an application object before fonts can be used to draw text, so this comes before
    // rendering.
    EnsureGuiApplication();
    const QImage image = RenderScreenDiagram(*graph);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format.c_str())) {
        throw std::runtime_error(Say("рисунок не удалось закодировать как {}", format));
    }
    // The length is passed explicitly: image bytes contain zeros, at which a plain C string would
    // end.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace kelvora::python
