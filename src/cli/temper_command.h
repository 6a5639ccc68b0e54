// kelvora-cli temper: the hardness of one composition after quench and temper, as a table, CSV or JSON,
// and the tempering chart; the --temper option of cct and batch --cct.
#pragma once

#include "model/continuous_cooling.h"
#include "model/tempering.h"
#include "screening/temper_json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kelvora::cli {

struct TemperArguments {
    std::vector<std::string> Composition; // nine entry texts
    std::vector<std::string> Schedule;    // "T:t" texts, °C and s
    std::optional<double> AsQuenchedHrc;  // empty = full martensite computed
    bool Json = false;
    bool Csv = false;
    std::string Render; // chart file, .png or .pdf; empty = none
};

using screening::TemperReport;

// Adds the composition and the options of the temper subcommand to `command`.
void AddTemperOptions(CLI::App& command, TemperArguments& arguments);

// Reads "T:t" (°C, s); throws CliError naming option when it is not two numbers, the temperature is
// below 0 °C or the time not above 0 s, in the run's language.
TemperingSchedule ParseTemperingSchedule(const std::string& text, const std::string& option);

// The coefficient file of the network folder; throws CliError naming command when it cannot be read.
TemperingCoefficients ReadTemperingForCli(const std::filesystem::path& netsDir, const std::string& command);

// Tempers the composition (A1 in °C) along every schedule of the arguments; throws CliError with the
// model's message for the first schedule it refuses (nothing is printed then).
TemperReport ComputeTemperReport(const TemperingCoefficients& coefficients, const Composition& composition,
                                 double a1, const TemperArguments& arguments);

// The tempered hardness of one cooled structure; throws CliError with the model's message when refused.
TemperedHardness TemperCooled(const TemperingCoefficients& coefficients, const Composition& composition,
                              double a1, const TemperingStart& start, const TemperingSchedule& schedule);

std::string TemperTable(const TemperReport& report);
std::string TemperCsv(const TemperReport& report);

// HRC of a tempered hardness for the tables: "" below the C scale.
std::string RockwellText(const std::optional<double>& hrc);

// Draws hardness against tempering temperature for 1 h and 10 h into a .png or .pdf, written safely;
// throws CliError when it cannot be drawn or written.
void RenderTemperChart(const TemperingCoefficients& coefficients, const Composition& composition, double a1,
                       const TemperingStart& start, const std::string& file);

} // namespace kelvora::cli

namespace kelvora::cli {

// The tempered hardness of each path of a diagram (in its order); throws CliError when refused.
std::vector<TemperedHardness> TemperCctPaths(const TemperingCoefficients& coefficients,
                                             const Composition& composition, const CctDiagram& diagram,
                                             const TemperingSchedule& schedule);

// The cct output (table, CSV or JSON as format says) with the tempered hardness of each path added: the
// columns HV_tempered, HRC_tempered at the end of each row, or "tempered" in each path's object.
std::string WithTemperedHardness(const std::string& output, const std::vector<TemperedHardness>& tempered,
                                 char format);

} // namespace kelvora::cli
