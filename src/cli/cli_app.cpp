#include "cli/cli_app.h"

#include "cli/cct_command.h"
#include "cli/cli_error.h"
#include "cli/cli_host.h"
#include "cli/diagram_output.h"
#include "cli/grades_command.h"
#include "cli/interrupt.h"
#include "cli/jominy_command.h"
#include "cli/output_file.h"
#include "cli/temper_command.h"
#include "diagram/our_graph.h"
#include "diagram/settings_file.h"
#include "model/atomic_file.h"
#include "model/composition.h"
#include "model/errors.h"
#include "model/hardenability.h"
#include "model/messages.h"
#include "model/network_source.h"
#include "model/steel_catalogue.h"
#include "screening/batch.h"
#include "screening/compute_output.h"
#include "screening/table_error.h"

#if KELVORA_CLI_REPORTS
#include "report/report_export.h"
#endif

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace kelvora::cli {

namespace fs = std::filesystem;

namespace {

constexpr int MaxGraphSide = 10000; // pixels; a bigger picture is refused rather than allocated
constexpr std::size_t ProgressRows = 1000;

struct GraphSize {
    int W = 600;
    int H = 500;
};

GraphSize ParseGraphSize(const std::string& text) {
    const auto x = text.find_first_of("xX");
    GraphSize size;
    const auto number = [&](std::string_view part, int& value) {
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return !part.empty() && ec == std::errc() && end == part.data() + part.size() && value >= 1 &&
               value <= MaxGraphSide;
    };
    if (x == std::string::npos || !number(std::string_view(text).substr(0, x), size.W) ||
        !number(std::string_view(text).substr(x + 1), size.H)) {
        throw CliError(Say("--graph-size: «{}» не является ШxВ с Ш и В от 1 до {} (например, 600x500)", text,
                           MaxGraphSide));
    }
    return size;
}

// Options shared by the subcommands.
struct Common {
    std::string WorkDir = ".";
    std::string NetsDir;
    std::string GraphSizeText = "600x500";
    bool AllowMissingNetworks =
        false; // compute without missing or malformed network files, as the window does
};

// Which diagram the render, report and coords subcommands draw.
struct Selection {
    int Steel = 0; // catalogue row 1 .. 4; 0 = none
    bool Known = false;
    std::vector<std::string> Compute; // nine entry texts
    bool ComputeSteel = false;
    bool Bands = false; // draw the error bands of the computed diagram
    std::string Grade;  // compute this grade's middle composition
};

struct Options {
    Common Shared;
    bool ErrIsTerminal = false;
    bool BatchCooling = false;  // batch --cct: the cooling options are those of Cct
    bool BatchCritical = false; // batch --cct --critical
    bool Domain = false;
    bool Warnings = false;  // batch --warnings
    bool Intervals = false; // batch --intervals
    bool Json = false;
    std::vector<std::string> Composition;
    int Threads = 0;
    std::string Input = "-";
    std::string Output = "-";
    Selection Select;
    std::string Out;
    int WidthMm = 0;
    std::optional<int> HeightMm;
    int Dpi = 300;
    std::string Placement = "start";
    CctArguments Cct;
    std::string Grade; // compute and cct: the grade whose middle composition is computed
    GradesArguments Grades;
    HardenabilityArguments Hardening; // jominy, quench
    bool BatchJominy = false;         // batch --jominy
    std::string HBand;                // batch --jominy --hband FILE
    TemperArguments Temper;
    std::string CctTemper; // cct and batch --cct: --temper T:t; empty = none
};

fs::path CheckedWorkDir(const Common& common) {
    const fs::path dir(common.WorkDir);
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        throw CliError(Say("--workdir: {} не является папкой", dir.string()));
    }
    return dir;
}

// Refuses a network set with missing or malformed files: the window would compute with their
// estimates as 0 and give plainly wrong temperatures and curves.
void CheckNetworks(const fs::path& netsDir, const std::vector<NetworkProblem>& problems) {
    if (!problems.empty()) {
        throw CliError(Say("{} (--allow-missing-networks считает без них, как окно)",
                           DescribeNetworkProblems(netsDir, problems)));
    }
}

// The network folder of the options, checked to exist and, unless missing networks are allowed, to
// hold all 27 usable model networks (unless checkNetworks is false: the caller checks what it loads).
fs::path CheckedNetsDir(const Common& common, bool checkNetworks = true) {
    const fs::path dir =
        common.NetsDir.empty() ? fs::path(common.WorkDir) / "Nets" : fs::path(common.NetsDir);
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        throw CliError(Say("папки сетей {} нет (укажите --workdir или --nets)", dir.string()));
    }
    if (checkNetworks && !common.AllowMissingNetworks) {
        CheckNetworks(dir, CheckModelNetworks(dir));
    }
    return dir;
}

// The screen diagram of the working folder: its size, its style from kelvora-demo.ini when present.
std::unique_ptr<TOurGraph> MakeGraph(const Common& common, CliHost& host) {
    const GraphSize size = ParseGraphSize(common.GraphSizeText);
    const fs::path workDir = CheckedWorkDir(common);
    auto graph = std::make_unique<TOurGraph>(size.H, size.W, host);
    graph->SetWorkDir(workDir);
    if (!common.NetsDir.empty()) {
        graph->NetsDir = common.NetsDir;
    }
    const fs::path settings = workDir / SettingsFileName;
    std::error_code error;
    if (fs::exists(settings, error)) {
        WindowBounds bounds;
        try {
            ReadDiagramSettings(settings, bounds, *graph);
        } catch (const std::exception& e) {
            throw CliError(Say("файл настроек {}: {}", settings.string(), e.what()));
        }
    }
    graph->SetSize(size.H, size.W);
    return graph;
}

// Progress of a batch run on a terminal: one line, rewritten, with the rows done, the rate and, for a
// file, the time left by the share of it read.
class BatchProgress {
public:
    BatchProgress(std::ostream& err, std::istream* file, std::uintmax_t fileBytes)
        : Err_(err), File_(file), FileBytes_(fileBytes) {}

    void Show(std::size_t done) {
        if (done < ProgressRows || done == Last_) {
            return;
        }
        Last_ = done;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start_).count();
        std::string line = "\rbatch: " + std::to_string(done) + " rows";
        if (seconds > 0) {
            line += ", " + std::to_string(static_cast<long long>(static_cast<double>(done) / seconds)) +
                    " rows/s";
        }
        if (File_ != nullptr && FileBytes_ > 0) {
            const std::streamoff read = File_->tellg();
            const double share = read > 0 ? static_cast<double>(read) / static_cast<double>(FileBytes_) : 0;
            if (share > 0 && share < 1) {
                const auto left = static_cast<long long>(seconds * (1 - share) / share + 0.5);
                line += ", " + std::to_string(left / 60) + ":" + (left % 60 < 10 ? "0" : "") +
                        std::to_string(left % 60) + " left";
            }
        }
        line += "   "; // covers the end of a longer line before
        Err_ << line << std::flush;
        Shown_ = true;
    }

    // Ends the line once anything was shown.
    void Finish() {
        if (Shown_) {
            Err_ << '\n' << std::flush;
        }
    }

private:
    std::ostream& Err_;
    std::istream* File_;
    std::uintmax_t FileBytes_;
    std::chrono::steady_clock::time_point Start_ = std::chrono::steady_clock::now();
    std::size_t Last_ = 0;
    bool Shown_ = false;
};

// The nine entry texts given on the command line, or those of the middle composition of --grade NAME
// (its middle boron into `boron` when given).
std::vector<std::string> EntriesOrGrade(const std::vector<std::string>& entries, const std::string& grade,
                                        const Common& common, std::ostream& err, double* boron = nullptr) {
    if (grade.empty()) {
        if (entries.empty()) {
            throw CliError(Say("укажите состав C Mn Si Cr Ni Mo W V Al или --grade МАРКА"));
        }
        return entries;
    }
    const SteelGrade found = ResolveGrade(CheckedWorkDir(common), grade, err);
    if (boron != nullptr) {
        *boron = found.MiddleBoron();
    }
    return GradeEntryTexts(found);
}

void PassMessagesOn(CliHost& host, std::ostream& err) {
    host.OnMessage = [&err](const std::string& text) { err << "message: " << text << '\n'; };
}

// With --allow-missing-networks and files of the network folder missing or malformed: the message that
// every result is computed without them, or nullopt.
std::optional<std::string> MissingNetworksNote(const Common& common, const fs::path& netsDir) {
    if (!common.AllowMissingNetworks) {
        return std::nullopt;
    }
    const std::size_t count = CheckModelNetworks(netsDir).size();
    if (count == 0) {
        return std::nullopt;
    }
    return Say(screening::MissingNetworksMessage, count);
}

// Tells the host (and so the messages printed and the JSON "messages") that the results are computed
// without some networks.
void NoteMissingNetworks(const Common& common, const fs::path& netsDir, CliHost& host) {
    if (const std::optional<std::string> note = MissingNetworksNote(common, netsDir)) {
        host.ShowMessage(*note);
    }
}

// The compute command on the entry texts. A text that is not a number (one of blanks only included)
// and contents that cannot be a steel's (CheckContents) are wrong arguments named by their element; an
// empty text counts as 0, as in the window.
void RunComputeCommand(TOurGraph& graph, CliHost& host, const std::vector<std::string>& entries) {
    std::array<double, UiElementCount> contents{};
    for (std::size_t i = 0; i < host.Entries.size(); ++i) {
        host.Entries[i] = entries.at(i);
        if (entries[i].empty()) {
            continue;
        }
        try {
            contents[i] = ParseCompositionValue(entries[i], host.DecimalSeparator());
        } catch (const ConversionError& e) {
            throw CliError(Say("состав: {}: {}", screening::BatchElementNames[i], e.what()));
        }
    }
    if (const std::optional<ContentProblem> problem = CheckContents(contents)) {
        throw CliError(Say("состав: {}", Say(screening::NotASteelMessage, DescribeContentProblem(*problem))));
    }
    try {
        graph.Compute();
    } catch (const ConversionError& e) {
        throw CliError(Say("состав: {}", e.what()));
    }
}

int Compute(const Options& o, std::ostream& out, std::ostream& err) {
    CliHost host;
    auto graph = MakeGraph(o.Shared, host);
    const fs::path netsDir = CheckedNetsDir(o.Shared);
    if (!o.Json) {
        host.OnLine = [&out](const std::string& line) { out << line << '\n'; };
        PassMessagesOn(host, err);
    }
    NoteMissingNetworks(o.Shared, netsDir, host);
    RunComputeCommand(*graph, host, o.Composition);
    if (o.Json) {
        out << screening::ComputeJson(*graph, host.Lines, host.Messages, FolderNetworkSource(graph->NetsDir));
    }
    out.flush();
    return ExitOk;
}

int Cct(const Options& o, std::ostream& out, std::ostream& err) {
    MakeCctOptions(o.Cct); // options that no steel takes are refused before anything is computed
    CliHost host;
    if (!o.Cct.Json) {
        PassMessagesOn(host, err);
    }
    auto graph = MakeGraph(o.Shared, host);
    const fs::path netsDir = CheckedNetsDir(o.Shared);
    NoteMissingNetworks(o.Shared, netsDir, host);
    RunComputeCommand(*graph, host, o.Cct.Composition);
    const CctDiagram diagram = ComputeCctDiagram(*graph, o.Cct);
    if (!o.Cct.Render.empty()) {
        RenderCctPicture(diagram, *graph, graph->GraphW, graph->GraphH, o.Cct.Render, graph->CalcComp);
    }
    std::vector<TemperedHardness> tempered;
    if (!o.CctTemper.empty()) {
        tempered = TemperCctPaths(ReadTemperingForCli(graph->NetsDir, "cct --temper"), graph->CalcComp,
                                  diagram, ParseTemperingSchedule(o.CctTemper, "--temper"));
    }
    const auto withTempered = [&](const std::string& text, char format) {
        return o.CctTemper.empty() ? text : WithTemperedHardness(text, tempered, format);
    };
    if (o.Cct.Json) {
        const ErrorBandsOutcome bands = ReadErrorBands(graph->NetsDir / ErrorBandsFileName);
        out << withTempered(CctJson(diagram, host.Messages, &bands, graph->CalcComp), 'j');
    } else {
        for (const std::string& note : diagram.Notes) {
            err << "note: " << note << '\n';
        }
        out << (o.Cct.Csv ? withTempered(CctCsv(diagram), 'c') : withTempered(CctTable(diagram), 't'));
    }
    out.flush();
    return ExitOk;
}

int Temper(const Options& o, std::ostream& out, std::ostream& err) {
    CliHost host;
    if (!o.Temper.Json) {
        PassMessagesOn(host, err);
    }
    auto graph = MakeGraph(o.Shared, host);
    CheckedNetsDir(o.Shared);
    const TemperingCoefficients coefficients = ReadTemperingForCli(graph->NetsDir, "temper");
    RunComputeCommand(*graph, host, o.Temper.Composition);
    const double a1 = graph->CalcTemp[1];
    TemperReport report = ComputeTemperReport(coefficients, graph->CalcComp, a1, o.Temper);
    if (!o.Temper.Render.empty()) {
        RenderTemperChart(coefficients, graph->CalcComp, a1,
                          o.Temper.AsQuenchedHrc ? QuenchedMartensiteOfHardness(*o.Temper.AsQuenchedHrc)
                                                 : QuenchedMartensite(graph->CalcComp),
                          o.Temper.Render);
    }
    if (o.Temper.Json) {
        report.Messages.insert(report.Messages.begin(), host.Messages.begin(), host.Messages.end());
        out << screening::TemperJson(report);
    } else {
        for (const std::string& message : report.Messages) {
            err << "message: " << message << '\n';
        }
        out << (o.Temper.Csv ? TemperCsv(report) : TemperTable(report));
    }
    out.flush();
    return ExitOk;
}

// A batch stopped by SIGINT or SIGTERM (InterruptSignal).
struct BatchInterrupted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// jominy (quench = false) and quench: the composition computed as cct computes it, then the report.
int Hardenability(const Options& o, bool quench, std::ostream& out, std::ostream& err) {
    CliHost host;
    if (!o.Hardening.Json) {
        PassMessagesOn(host, err);
    }
    auto graph = MakeGraph(o.Shared, host);
    CheckedNetsDir(o.Shared);
    std::optional<TemperingCoefficients> tempering;
    if (!o.Hardening.Temper.empty()) {
        ParseTemperingSchedule(o.Hardening.Temper, "--temper"); // refused before anything is computed
        tempering =
            ReadTemperingForCli(graph->NetsDir, std::string(quench ? "quench" : "jominy") + " --temper");
    }
    RunComputeCommand(*graph, host, o.Hardening.Composition);
    CoolingCoefficients coefficients;
    HardenabilityCalibration calibration;
    try {
        coefficients = ReadCoolingCoefficients(graph->NetsDir);
        calibration = ReadHardenabilityCalibration(graph->NetsDir);
    } catch (const FileError& e) {
        throw CliError(Say("{}: {}", quench ? "quench" : "jominy", e.what()));
    }
    const CctInput input = MakeCctInput(*graph, graph->CurveParams, coefficients);
    const ErrorBandsOutcome bands = ReadErrorBands(graph->NetsDir / ErrorBandsFileName);
    const TemperingCoefficients* temper = tempering ? &*tempering : nullptr;
    out << (quench ? QuenchReport(input, o.Hardening, bands, host.Messages, temper, calibration)
                   : JominyReport(input, o.Hardening, bands, host.Messages, temper, calibration));
    out.flush();
    return ExitOk;
}

int Batch(const Options& o, std::ostream& out, std::ostream& err) {
    CliHost styleHost;
    const auto style = MakeGraph(o.Shared, styleHost);
    const fs::path netsDir = CheckedNetsDir(o.Shared, false);
    if (o.Threads < 0 || o.Threads > 1024) {
        throw CliError(Say("--threads: {} не от 1 до 1024", o.Threads));
    }
    const int threads =
        o.Threads > 0 ? o.Threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    // the networks, the cooling coefficients and the band file are read once, here; what would fail
    // every row is refused before the table is read
    const CachedNetworkSource nets(netsDir); // shared read-only by the threads
    if (!o.Shared.AllowMissingNetworks) {
        CheckNetworks(netsDir, nets.Problems());
    }
    screening::BatchSettings settings;
    settings.Domain = o.Domain;
    settings.Warnings = o.Warnings;
    if (!o.CctTemper.empty()) {
        if (!o.BatchCooling) {
            throw CliError(Say("{} требует {}", "--temper", "--cct"));
        }
        settings.Tempering = ParseTemperingSchedule(o.CctTemper, "--temper");
        settings.TemperingModel = ReadTemperingForCli(netsDir, "batch --temper");
    }
    if (o.BatchJominy) {
        screening::JominySettings jominy;
        jominy.Cooling = MakeCctOptions(o.Cct);
        jominy.Distances = o.Hardening.DistancesMm;
        jominy.LatentHeat = !o.Hardening.NoLatentHeat;
        if (!o.HBand.empty()) {
            try {
                jominy.HBand = screening::ParseHBand(ReadTextFile(o.HBand), o.HBand);
            } catch (const screening::TableError& e) {
                throw CliError(Say("{}: {}", "batch --hband", e.what()));
            }
        }
        if (jominy.Distances.empty() && jominy.HBand.empty()) {
            jominy.Distances = IsoEndQuenchDistances;
        }
        for (const double d : jominy.Distances) {
            if (!std::isfinite(d) || d < 0 || d > EndQuenchBar{}.LengthMm) {
                throw CliError(Say("batch --distances-mm: {} мм вне образца (от 0 до 100 мм от торца)", d));
            }
        }
        try {
            jominy.Calibration = ReadHardenabilityCalibration(netsDir);
        } catch (const FileError& e) {
            throw CliError(std::string("batch --jominy: ") + e.what());
        }
        settings.Jominy = std::move(jominy);
        try {
            settings.Coefficients = nets.Coefficients();
        } catch (const FileError& e) {
            throw CliError(Say("{}: {}", "batch --jominy", e.what()));
        }
    }
    if (o.BatchCooling) {
        settings.Cooling = MakeCctOptions(o.Cct);
        settings.Critical = o.BatchCritical;
        try {
            settings.Coefficients = nets.Coefficients();
        } catch (const FileError& e) {
            throw CliError(Say("{}: {}", "batch --cct", e.what()));
        }
    }
    if (o.Intervals) {
        const ErrorBandsOutcome& bands = nets.Bands();
        if (!bands.Bands) {
            throw CliError(Say("{}: {}", "batch --intervals", bands.Problem));
        }
        settings.Intervals = bands.Bands;
    }
    settings.Cancelled = [] { return InterruptSignal() != 0; };

    std::ifstream file;
    std::istream* in = &std::cin;
    if (o.Input != "-") {
        std::error_code error;
        if (!fs::is_regular_file(o.Input, error)) {
            throw CliError(Say("не удалось прочитать {}: такого файла нет", o.Input));
        }
        file.open(o.Input, std::ios::binary);
        if (!file.is_open()) {
            throw CliError(Say("не удалось прочитать {}", o.Input));
        }
        in = &file;
    }
    screening::BatchReader reader(*in); // the header is checked before anything is written
    settings.ConditionColumns = reader.ConditionColumns();
    screening::CheckConditionColumns(settings);
    if (screening::HasTemperingColumns(settings) && !settings.Tempering) {
        settings.TemperingModel = ReadTemperingForCli(netsDir, "batch");
    }
    if (o.Shared.AllowMissingNetworks && !nets.Problems().empty()) {
        err << "message: " << Say(screening::MissingNetworksMessage, nets.Problems().size()) << '\n';
    }

    // the table is read as it is computed, so its length is known only at the end; a file's share
    // read so far gives the time left
    std::uintmax_t inputBytes = 0;
    if (in == &file) {
        std::error_code error;
        inputBytes = fs::file_size(o.Input, error);
    }
    BatchProgress shown(err, in == &file ? &file : nullptr, inputBytes);
    std::function<void(std::size_t)> progress;
    if (o.ErrIsTerminal) {
        progress = [&shown](std::size_t done) { shown.Show(done); };
    }
    const auto finish = [&] {
        if (o.ErrIsTerminal) {
            shown.Finish();
        }
    };
    // a signal may also end the table early (a read waiting for input returns): nothing is kept then
    const auto stream = [&](std::ostream& table) {
        try {
            screening::StreamBatch(reader, table, nets, *style, threads, settings, progress);
        } catch (const screening::BatchCancelled&) {
            throw BatchInterrupted("stopped");
        } catch (const screening::TableError&) {
            if (InterruptSignal() != 0) {
                throw BatchInterrupted("stopped");
            }
            throw;
        }
        if (InterruptSignal() != 0) {
            throw BatchInterrupted("stopped");
        }
    };
    try {
        if (o.Output == "-") {
            stream(out);
            finish();
            return ExitOk;
        }
        const fs::path output(o.Output);
        WriteFileSafely(output, [&](const fs::path& temporary) {
            std::ofstream table(temporary, std::ios::binary | std::ios::trunc);
            if (!table.is_open()) {
                throw FileWriteError(output, FileWriteStep::Create,
                                     std::error_code(errno, std::generic_category()));
            }
            try {
                stream(table);
            } catch (const screening::TableError&) {
                if (!table) {
                    throw FileWriteError(output, FileWriteStep::Write, {});
                }
                throw;
            }
            table.close();
            if (!table) {
                throw FileWriteError(output, FileWriteStep::Write, {});
            }
        });
    } catch (const std::exception&) {
        const int signal = InterruptSignal();
        if (signal == 0) {
            throw;
        }
        // the temporary file is gone with the exception
        finish();
        const char* name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        err << "kelvora-cli: "
            << (o.Output == "-" ? Say("остановлено сигналом {}; выходная таблица неполна", name)
                                : Say("остановлено сигналом {}; {} не записан", name, o.Output))
            << '\n';
        return InterruptedStatus(signal);
    }
    finish();
    return ExitOk;
}

void CheckSelection(const Selection& s) {
    if (s.Steel != 0 && (s.Steel < 1 || s.Steel > CatalogueSize)) {
        throw CliError(Say("--steel: {} не является строкой каталога от 1 до {}", s.Steel, CatalogueSize));
    }
    if ((s.Known || s.ComputeSteel) && s.Steel == 0) {
        throw CliError(Say("{} требует {}", s.Known ? "--known" : "--compute-steel", "--steel N"));
    }
}

// The window's commands in the order a user gives them: "Выбрать", "Показать известный график",
// "Рассчитать".
void ApplySelection(TOurGraph& graph, CliHost& host, const Selection& s, const Common& common) {
    if (s.Steel != 0) {
        const TTableStr& entry = CatalogueEntry(s.Steel);
        graph.ResetAll();
        host.Lines.clear();
        graph.SetSelectedSteel(entry);
        graph.TakeComposition(0);
        host.AddResultLine(CatalogueResultsTitle);
        host.AddResultLine(CatalogueTemperatureLine(entry));
    }
    if (s.Known) {
        try {
            graph.ReadTable();
        } catch (const std::exception& e) {
            throw CliError(Say("таблица стали {}: {}", s.Steel, e.what()));
        }
        graph.ExpShown = 1;
    }
    if (s.Bands) {
        graph.ShowErrorBands = true;
    }
    if (!s.Compute.empty() || s.ComputeSteel) {
        NoteMissingNetworks(common, CheckedNetsDir(common), host);
        // --compute-steel keeps the entry texts the selection wrote
        RunComputeCommand(graph, host,
                          s.Compute.empty()
                              ? std::vector<std::string>(host.Entries.begin(), host.Entries.end())
                              : s.Compute);
    }
}

int Render(const Options& o, std::ostream& err) {
    CheckSelection(o.Select);
    CliHost host;
    PassMessagesOn(host, err);
    auto graph = MakeGraph(o.Shared, host);
    ApplySelection(*graph, host, o.Select, o.Shared);
    EnsureGuiApplication();
    SavePicture(RenderScreenDiagram(*graph), o.Out);
    return ExitOk;
}

#if KELVORA_CLI_REPORTS
int Report(const Options& o, std::ostream& err) {
    CheckSelection(o.Select);
    ReportOptions options;
    options.WidthMm = o.WidthMm;
    options.KeepProportion = !o.HeightMm.has_value();
    options.HeightMm = o.HeightMm.value_or(0);
    options.Dpi = o.Dpi;
    options.Placement = o.Placement == "end"        ? ReportPlacement::End
                        : o.Placement == "separate" ? ReportPlacement::Separate
                                                    : ReportPlacement::Start;
    const fs::path out(o.Out);
    std::string ext = out.extension().string();
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (ext != ".bmp" && ext != ".png" && ext != ".pdf") {
        throw CliError(Say("--out {}: имя должно оканчиваться на .bmp, .png или .pdf", o.Out));
    }
    CliHost host;
    PassMessagesOn(host, err);
    auto graph = MakeGraph(o.Shared, host);
    ApplySelection(*graph, host, o.Select, o.Shared);
    EnsureGuiApplication();
    try {
        SaveReportPicture(*graph, options, out);
    } catch (const ReportError& e) {
        throw CliError(e.what());
    }
    return ExitOk;
}

int Coords(const Options& o, std::ostream& err) {
    CheckSelection(o.Select);
    CliHost host;
    PassMessagesOn(host, err);
    auto graph = MakeGraph(o.Shared, host);
    ApplySelection(*graph, host, o.Select, o.Shared);
    try {
        SaveCoordinates(*graph, o.Out);
    } catch (const ReportError& e) {
        throw CliError(e.what());
    }
    return ExitOk;
}
#endif

void AddCommon(CLI::App& command, Common& common, bool nets) {
    command.add_option("--workdir", common.WorkDir, "working folder with Nets, Table and kelvora-demo.ini")
        ->capture_default_str();
    if (nets) {
        command.add_option("--nets", common.NetsDir, "folder of the network files (default WORKDIR/Nets)");
        command.add_flag("--allow-missing-networks", common.AllowMissingNetworks,
                         "compute without missing or malformed network files (their estimates count as 0, "
                         "as in the window) instead of stopping");
    }
    command.add_option("--graph-size", common.GraphSizeText, "size of the screen diagram in pixels, WxH")
        ->capture_default_str();
}

void AddSelection(CLI::App& command, Selection& s) {
    command.add_option("--steel", s.Steel, "select catalogue row N (1 .. 4)");
    command.add_flag("--known", s.Known, "show the selected steel's known diagram");
    auto* compute =
        command.add_option("--compute", s.Compute, "compute this composition: C Mn Si Cr Ni Mo W V Al")
            ->expected(UiElementCount)
            ->allow_extra_args(false);
    auto* computeSteel = command.add_flag("--compute-steel", s.ComputeSteel, "compute the selected steel");
    command.add_flag(
        "--bands", s.Bands,
        "draw the 68 % and 95 % error bands of the computed diagram (data/Nets/error-bands.txt)");
    compute->excludes(computeSteel);
    command
        .add_option(
            "--grade", s.Grade,
            "compute the middle composition of this steel grade of WORKDIR/grades.csv (kelvora-cli grades)")
        ->excludes(compute)
        ->excludes(computeSteel);
}

} // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    return RunCli(argc, argv, out, err, false);
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    // one language for every message of the run, from the locale (the caller's again at the end)
    struct RunLanguage {
        Language Before = CurrentLanguage();
        RunLanguage() { SetLanguage(LanguageFromEnvironment()); }
        ~RunLanguage() { SetLanguage(Before); }
        RunLanguage(const RunLanguage&) = delete;
        RunLanguage& operator=(const RunLanguage&) = delete;
    } language;
    Options o;

    o.ErrIsTerminal = errIsTerminal;
    CLI::App app{"Kelvora without a window: isothermal transformation diagrams from a steel's composition",
                 "kelvora-cli"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "help on every subcommand");
    app.set_version_flag("--version", std::string("kelvora-cli ") + KELVORA_VERSION);

    CLI::App* compute = app.add_subcommand("compute", "compute one composition as the window's button does");
    AddCommon(*compute, o.Shared, true);
    compute->add_flag("--json", o.Json, "print one JSON object instead of the results lines");
    auto* composition =
        compute
            ->add_option("composition", o.Composition, "C Mn Si Cr Ni Mo W V Al, mass percent (or --grade)")
            ->expected(UiElementCount);
    compute
        ->add_option(
            "--grade", o.Grade,
            "compute the middle composition of this steel grade of WORKDIR/grades.csv (kelvora-cli grades)")
        ->excludes(composition);

    CLI::App* batch = app.add_subcommand("batch", "compute a table of compositions (CSV in, CSV out)");
    AddCommon(*batch, o.Shared, true);
    batch->add_option("--threads", o.Threads, "worker threads (default: one per processor)");
    batch->add_option("--input", o.Input, "input table, - for standard input")->capture_default_str();
    batch->add_option("--output", o.Output, "output table, - for standard output")->capture_default_str();
    batch->add_flag("--domain", o.Domain,
                    "add the column domain: inside, or what lies outside the model (Cr<0, Al>100, sum>100, "
                    "carbon, alloys)");
    batch->add_flag("--warnings", o.Warnings,
                    "add the column warnings before error: what to read a row's numbers with (its domain "
                    "unless inside, missing-networks, and with --cct HV>martensite); empty for none");
    batch->add_flag("--intervals", o.Intervals,
                    "add the columns distance, far and the 68 % and 95 % nose-time bands of each curve "
                    "(with --cct: the ± of HV and of the start temperatures) from data/Nets/error-bands.txt");
    auto* batchCct = batch->add_flag(
        "--cct", o.BatchCooling,
        "continuous cooling: one row per composition and cooling path (--rates, --t85, --austenitize, "
        "--grain-size as for cct); the table's columns B, T_aust, hold, grain_size, temper_T, temper_time "
        "set the conditions per row");
    auto* batchJominy = batch->add_flag(
        "--jominy", o.BatchJominy,
        "end-quench curves: one row per composition with the hardness at --distances-mm (default the ISO "
        "distances), DI and the critical cooling (--austenitize, --grain-size, --hold, --boron as for "
        "jominy; the table's columns B, T_aust, hold, grain_size set them per row)");
    batchJominy->excludes(batchCct);
    batch
        ->add_option("--distances-mm", o.Hardening.DistancesMm,
                     "with --jominy: distances from the quenched end, mm")
        ->delimiter(',')
        ->needs(batchJominy);
    batch
        ->add_flag("--no-latent-heat", o.Hardening.NoLatentHeat,
                   "with --jominy: leave the heat of the transformations out of the bar's heat flow")
        ->needs(batchJominy);
    batch
        ->add_option(
            "--hband", o.HBand,
            "with --jominy: a hardenability band (CSV distance_mm or J16, HRC_min, HRC_max); adds its "
            "distances and the column hband, 1 when the curve lies inside it")
        ->needs(batchJominy);
    batch
        ->add_option("--rates", o.Cct.Rates,
                     "with --cct: constant cooling rates in °C/s (default 0.1 0.3 1 3 10 30 100 300)")
        ->delimiter(',')
        ->needs(batchCct);
    batch->add_option("--t85", o.Cct.T85, "with --cct: Newtonian cooling paths by their t8/5 time, s")
        ->delimiter(',')
        ->needs(batchCct);
    CLI::Option* batchAustenitize = batch->add_option(
        "--austenitize", o.Cct.Austenitize,
        "with --cct or --jominy: austenitizing temperature in °C (default: each row's A3 + 50)");
    CLI::Option* batchGrainSize = batch->add_option(
        "--grain-size", o.Cct.GrainSize,
        "with --cct or --jominy: ASTM austenite grain size number (0 .. 14); default: from the austenitizing "
        "temperature and hold");
    CLI::Option* batchHold =
        batch->add_option("--hold", o.Cct.Hold,
                          "with --cct or --jominy: hold at the austenitizing temperature in s (0 .. 86400)");
    CLI::Option* batchBoron = batch->add_option(
        "--boron", o.Cct.Boron, "with --cct or --jominy: free boron, mass percent (0 .. 0.005)");
    batch->add_option("--temper", o.CctTemper,
                      "with --cct: add HV_tempered, HRC_tempered after tempering T:t (°C, s)");
    batch
        ->add_flag("--critical", o.BatchCritical,
                   "with --cct: add each composition's critical cooling for 50 % and 90 % martensite "
                   "(rate50, rate90 in °C/s, t85_50, t85_90 in s), as batch --jominy gives it")
        ->needs(batchCct);

    CLI::App* cct = app.add_subcommand(
        "cct", "continuous cooling of one composition: transformations, phase shares, hardness");
    AddCommon(*cct, o.Shared, true);
    AddCctOptions(*cct, o.Cct);
    // The composition is required unless --grade gives it: a required positional also keeps list options
    // such as --t85 5,30 from taking its values.
    const bool gradeGiven = std::any_of(argv + std::min(argc, 1), argv + argc, [](const char* arg) {
        const std::string_view text(arg);
        return text == "--grade" || text.rfind("--grade=", 0) == 0;
    });
    composition->required(!gradeGiven);
    cct->get_option("composition")->required(!gradeGiven);
    cct->add_option(
           "--grade", o.Grade,
           "cool the middle composition of this steel grade of WORKDIR/grades.csv, with its middle boron "
           "unless --boron is given")
        ->excludes(cct->get_option("composition"));

    CLI::App* grades = AddGradesCommand(app, o.Grades);

    CLI::App* jominy = app.add_subcommand(
        "jominy", "end-quench (Jominy) curve, critical diameters and critical cooling of one composition");
    AddCommon(*jominy, o.Shared, true);
    AddHardenabilityOptions(*jominy, o.Hardening, false);
    CLI::App* quench = app.add_subcommand(
        "quench", "hardness and phases across a quenched round bar or plate of one composition");
    AddCommon(*quench, o.Shared, true);
    AddHardenabilityOptions(*quench, o.Hardening, true);

    cct->add_option("--temper", o.CctTemper, "add the hardness after tempering T:t (°C, s) to every path");

    CLI::App* temper =
        app.add_subcommand("temper", "hardness after quench and temper of one composition (and its chart)");
    AddCommon(*temper, o.Shared, true);
    AddTemperOptions(*temper, o.Temper);

    CLI::App* render = app.add_subcommand("render", "draw the screen diagram into a PNG or BMP file");
    AddCommon(*render, o.Shared, true);
    AddSelection(*render, o.Select);
    render->add_option("--out", o.Out, "picture file, .png or .bmp")->required();

#if KELVORA_CLI_REPORTS
    CLI::App* report = app.add_subcommand("report", "save the report picture as the save window does");
    AddCommon(*report, o.Shared, true);
    AddSelection(*report, o.Select);
    report->add_option("--out", o.Out, "report file, .bmp, .png or .pdf")->required();
    report->add_option("--width-mm", o.WidthMm, "report width in millimetres")->required();
    report->add_option("--height-mm", o.HeightMm, "report height in millimetres (default: proportional)");
    report->add_option("--dpi", o.Dpi, "resolution in dots per inch")->capture_default_str();
    report->add_option("--placement", o.Placement, "data block at the start, the end, or in a separate .txt")
        ->check(CLI::IsMember({"start", "end", "separate"}))
        ->capture_default_str();

    CLI::App* coords = app.add_subcommand("coords", "save the coordinates file of both curve sets");
    AddCommon(*coords, o.Shared, true);
    AddSelection(*coords, o.Select);
    coords->add_option("--out", o.Out, "coordinates file, .txt")->required();
#endif

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        app.exit(e, out, err);
        return ExitUsage;
    }

    o.Cct.RatesGiven = (cct->parsed() ? cct : batch)->count("--rates") > 0;
    // the conditions of batch cooling serve --cct and --jominy alike
    for (const CLI::Option* option : {batchAustenitize, batchGrainSize, batchHold, batchBoron}) {
        if (option->count() > 0 && !o.BatchCooling && !o.BatchJominy) {
            err << "kelvora-cli: " << Say("{} требует --cct или --jominy", option->get_name()) << '\n';

            return ExitUsage;
        }
    }
    try {
        if (grades->parsed()) {
            return RunGradesCommand(o.Grades, out, err);
        }
        if (!o.Select.Grade.empty()) {
            o.Select.Compute = EntriesOrGrade({}, o.Select.Grade, o.Shared, err);
        }
        if (compute->parsed()) {
            o.Composition = EntriesOrGrade(o.Composition, o.Grade, o.Shared, err);
            return Compute(o, out, err);
        }
        if (batch->parsed()) {
            return Batch(o, out, err);
        }
        if (render->parsed()) {
            return Render(o, err);
        }
        if (temper->parsed()) {
            return Temper(o, out, err);
        }
        if (cct->parsed()) {
            double boron = 0;
            o.Cct.Composition = EntriesOrGrade(o.Cct.Composition, o.Grade, o.Shared, err, &boron);
            if (!o.Grade.empty() && cct->count("--boron") == 0) {
                o.Cct.Boron = boron;
            }
            if (cct->count("--graph-size") == 0) {
                o.Shared.GraphSizeText =
                    std::to_string(CctRenderWidth) + "x" + std::to_string(CctRenderHeight);
            }
            return Cct(o, out, err);
        }
        if (jominy->parsed() || quench->parsed()) {
            return Hardenability(o, quench->parsed(), out, err);
        }
#if KELVORA_CLI_REPORTS
        if (report->parsed()) {
            return Report(o, err);
        }
        if (coords->parsed()) {
            return Coords(o, err);
        }
#endif
    } catch (const CliError& e) {
        err << "kelvora-cli: " << e.what() << '\n';
        return ExitUsage;
    } catch (const std::exception& e) {
        err << "kelvora-cli: " << e.what() << '\n';
        return ExitUsage;
    }
    return ExitUsage;
}

} // namespace kelvora::cli
