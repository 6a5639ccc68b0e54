/*
 * Computes and prints the hardness after tempering, both for the temper command and as an addition
 * to the output of other commands. ParseTemperingSchedule reads T:t; ComputeTemperReport applies
 * the schedules to one steel, and TemperTable or TemperCsv turns the report into text. For cooling
 * diagrams, TemperCctPaths tempers the structure of each path, and WithTemperedHardness then adds
 * those results to output that was already formatted, matching them by position. Model problems
 * and file errors are turned into CliError on the way.
 */
#include "cli/temper_command.h"

#include "cli/cli_error.h"
#include "cli/diagram_output.h"
#include "cli/number_text.h"
#include "cli/output_file.h"
#include "diagram/cct_graph.h"
#include "diagram/temper_chart.h"
#include "model/errors.h"
#include "model/hardness_conversion.h"
#include "model/messages.h"
#include "report/coordinates_file.h"
#include "report/file_output.h"
#include "report/temper_export.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvora::cli {

namespace {

// The Russian template of an option value that is not T:t (arguments: the option, the value).
constexpr const char* NotTemperingScheduleMessage =
    "{}: «{}» не является T:t (температура отпуска в °C, время в с)";

// Accepts text only when from_chars consumes all of it and the value is finite: 600 and 6e2 pass,
// while an empty part, a leading space or plus, 600x, inf and 1e400 are refused. The message
// quotes the whole option value, not just the half that failed.
double ReadNumber(std::string_view text, const std::string& option, const std::string& whole) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw CliError(Say(NotTemperingScheduleMessage, option, whole));
    }
    return value;
}

} // namespace

void AddTemperOptions(CLI::App& command, TemperArguments& arguments) {
    command.add_option("composition", arguments.Composition, "C Mn Si Cr Ni Mo W V Al, mass percent")
        ->required()
        ->expected(UiElementCount);
    command
        .add_option("--schedule", arguments.Schedule,
                    "tempering temperature and time as T:t (°C, s), one or more, e.g. 600:3600 550:36000")
        ->required();
    command.add_option("--as-quenched-hrc", arguments.AsQuenchedHrc,
                       "hardness after quenching, HRC (20 .. 68); default: full martensite computed");
    auto* json = command.add_flag("--json", arguments.Json, "print one JSON object instead of the table");
    auto* csv = command.add_flag("--csv", arguments.Csv, "print one CSV row per tempering");
    json->excludes(csv);
    command.add_option(
        "--render", arguments.Render,
        "also draw hardness against tempering temperature for 1 h and 10 h into a .png or .pdf, or write its "
        "table into a .csv");
}

// Splits at the first colon: 600:3600 gives 600 °C and 3600 s, while 600:3600:1 leaves 3600:1 as
// the time and is refused. A temperature of 0 passes, a time of 0 does not.
TemperingSchedule ParseTemperingSchedule(const std::string& text, const std::string& option) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        throw CliError(Say(NotTemperingScheduleMessage, option, text));
    }
    const std::string_view view(text);
    const TemperingSchedule schedule{ReadNumber(view.substr(0, colon), option, text),
                                     ReadNumber(view.substr(colon + 1), option, text)};
    // checked here as well as by the model, so that a batch refuses the option before any row
    if (schedule.Temperature < 0) {
        throw CliError(
            Say("{}: {}", option,
                TemperingProblemText({TemperingProblemCode::NegativeTemperature, schedule.Temperature})));
    }
    if (schedule.Time <= 0) {
        throw CliError(Say("{}: {}", option,
                           TemperingProblemText({TemperingProblemCode::NonPositiveTime, schedule.Time})));
    }
    return schedule;
}

TemperingCoefficients ReadTemperingForCli(const std::filesystem::path& netsDir, const std::string& command) {
    try {
        return ReadTemperingCoefficients(netsDir);
    } catch (const FileError& e) {
        throw CliError(Say("{}: {}", command, e.what()));
    }
}

TemperedHardness TemperCooled(const TemperingCoefficients& coefficients, const Composition& composition,
                              double a1, const TemperingStart& start, const TemperingSchedule& schedule) {
    const TemperingOutcome outcome =
        Temper(coefficients, composition, a1, start, schedule.Temperature, schedule.Time);
    // Result may be read only once Problem is known to be empty.
    if (outcome.Problem) {
        throw CliError(TemperingProblemText(*outcome.Problem));
    }
    return *outcome.Result;
}

// Checks the given hardness and parses every schedule before the first tempering is computed, so
// one bad entry refuses the whole report.
TemperReport ComputeTemperReport(const TemperingCoefficients& coefficients, const Composition& composition,
                                 double a1, const TemperArguments& arguments) {
    if (arguments.AsQuenchedHrc) {
        if (const auto problem = CheckAsQuenchedHardness(*arguments.AsQuenchedHrc)) {
            throw CliError(Say("{}: {}", "--as-quenched-hrc", TemperingProblemText(*problem)));
        }
    }
    std::vector<TemperingSchedule> schedules;
    for (const std::string& text : arguments.Schedule) {
        schedules.push_back(ParseTemperingSchedule(text, "--schedule"));
    }
    try {
        return screening::TemperSteel(coefficients, composition, a1, schedules, arguments.AsQuenchedHrc);
    } catch (const screening::TemperingRefused& e) {
        throw CliError(e.what());
    }
}

std::string RockwellText(const std::optional<double>& hrc) {
    return hrc ? Fixed(*hrc, 1) : std::string();
}

std::string TemperTable(const TemperReport& report) {
    std::string text = "T °C      t s     HRC     HV   68 % band HV   95 % band HV\n";
    const auto pad = [](std::string s, std::size_t width) {
        // Pads on the left and never cuts, so a value wider than its column shifts the rest of the
        // row instead of losing digits.
        return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
    };
    for (const TemperedHardness& r : report.Results) {
        text += pad(Shortest(r.Temperature), 4) + pad(Shortest(r.Time), 9) + pad(RockwellText(r.HRC), 8) +
                pad(Fixed(r.HV, 0), 7) + pad(Fixed(r.Band68[0], 0) + "-" + Fixed(r.Band68[1], 0), 15) +
                pad(Fixed(r.Band95[0], 0) + "-" + Fixed(r.Band95[1], 0), 15) + "\n";
    }
    return text;
}

// Unlike the table, this keeps full precision. A missing HRC leaves an empty field, so each row
// has the eight columns of the heading.
std::string TemperCsv(const TemperReport& report) {
    std::string text = "temperature,time,HRC,HV,HV_lo68,HV_hi68,HV_lo95,HV_hi95\n";
    for (const TemperedHardness& r : report.Results) {
        text += Shortest(r.Temperature) + "," + Shortest(r.Time) + "," + (r.HRC ? Shortest(*r.HRC) : "") +
                "," + Shortest(r.HV) + "," + Shortest(r.Band68[0]) + "," + Shortest(r.Band68[1]) + "," +
                Shortest(r.Band95[0]) + "," + Shortest(r.Band95[1]) + "\n";
    }
    return text;
}

// The file's ending is checked before the chart is computed. The heading says martensite only when
// the start is 100 % martensite, and a general word for structure otherwise; 99.9 % already gets
// the general word.
void RenderTemperChart(const TemperingCoefficients& coefficients, const Composition& composition, double a1,
                       const TemperingStart& start, const std::string& file) {
    const std::string ext = LowerExtension(file);
    if (ext != ".png" && ext != ".pdf" && ext != ".csv") {
        throw CliError(Say("--render {}: имя должно оканчиваться на .png, .pdf или .csv", file));
    }
    const std::string heading =
        TemperChartHeading(CctSteelText({"", composition}, '.'),
                           start.Fractions.Martensite >= 100 ? Say("мартенсит") : Say("структура"), start);
    const TemperChart chart = ComputeTemperChart(coefficients, composition, a1, start, heading);
    EnsureGuiApplication();
    try {
        SaveTemperChart(chart, file);
    } catch (const ReportError& e) {
        throw CliError(Say("--render {}: {}", file, e.what()));
    }
}

} // namespace kelvora::cli

namespace kelvora::cli {

// The results keep the order of diagram.Paths, which WithTemperedHardness needs to match them by
// index. One path that cannot be tempered throws, and the results so far are dropped.
std::vector<TemperedHardness> TemperCctPaths(const TemperingCoefficients& coefficients,
                                             const Composition& composition, const CctDiagram& diagram,
                                             const TemperingSchedule& schedule) {
    std::vector<TemperedHardness> tempered;
    for (const CoolingResult& path : diagram.Paths) {
        tempered.push_back(
            TemperCooled(coefficients, composition, diagram.A1, CooledStructure(path), schedule));
    }
    return tempered;
}

// format is j for JSON and c for CSV; any other value is taken as the table. Text output is
// extended line by line, so the rows must stand in the order of tempered. A row beyond its end
// makes at() throw std::out_of_range.
std::string WithTemperedHardness(const std::string& output, const std::vector<TemperedHardness>& tempered,
                                 char format) {
    if (format == 'j') {
        auto object = nlohmann::ordered_json::parse(output);
        auto& paths = object["paths"];
        for (std::size_t i = 0; i < tempered.size() && i < paths.size(); ++i) {
            const TemperedHardness& t = tempered[i];
            paths[i]["tempered"] = {{"temperature", t.Temperature},
                                    {"time", t.Time},
                                    {"HV", t.HV},
                                    {"HRC", t.HRC ? nlohmann::ordered_json(*t.HRC) : nullptr}};
        }
        return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
    // table: two lines of heading; CSV: one
    const std::size_t headingLines = format == 'c' ? 1 : 2;
    std::string text;
    std::size_t line = 0;
    std::size_t begin = 0;
    while (begin < output.size()) {
        const std::size_t end = output.find('\n', begin);
        std::string row = output.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (format == 'c') {
            row += line == 0 ? ",HV_tempered,HRC_tempered"
                             : "," + Shortest(tempered.at(line - 1).HV) + "," +
                                   (tempered.at(line - 1).HRC ? Shortest(*tempered.at(line - 1).HRC) : "");
        } else if (line == 1) {
            row += "  HV temp  HRC temp";
        } else if (line >= headingLines) {
            const TemperedHardness& t = tempered.at(line - headingLines);
            const std::string hv = Fixed(t.HV, 0);
            const std::string hrc = RockwellText(t.HRC);
            // Right-aligns HV in 9 characters and HRC in 10, under the heading added above: 250
            // gets six spaces, and a missing HRC becomes ten. Capping the sizes at 8 and 9 leaves
            // at least one space and keeps the unsigned subtraction from wrapping on longer text.
            row += std::string(9 - std::min<std::size_t>(hv.size(), 8), ' ') + hv +
                   std::string(10 - std::min<std::size_t>(hrc.size(), 9), ' ') + hrc;
        }
        // A last line that came without a newline gets one here.
        text += row + "\n";
        ++line;
        if (end == std::string::npos) {
            break;
        }
        begin = end + 1;
    }
    return text;
}

} // namespace kelvora::cli
