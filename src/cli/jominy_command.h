// kelvora-cli jominy and quench: the end-quench curve, the critical diameters and rates, and the
// hardness and phase profile across a quenched plate or round bar of one composition.
#pragma once

#include "model/continuous_cooling.h"
#include "model/error_bands.h"
#include "model/hardenability.h"
#include "model/tempering.h"

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kelvora::cli {

struct HardenabilityArguments {
    std::vector<std::string> Composition;   // nine entry texts
    std::optional<double> Austenitize;      // °C
    std::optional<double> GrainSize;        // ASTM
    double Hold = DefaultAustenitizingHold; // s
    double Boron = 0;                       // mass %
    bool Json = false;
    bool Csv = false;
    std::string Render; // .svg picture; empty = none
    // jominy
    std::vector<double> DistancesMm; // empty (and no sixteenths) = the ISO distances
    std::vector<double> Sixteenths;  // SAE distances, sixteenths of an inch
    // quench
    std::string Shape = "bar";
    double SizeMm = 0;
    std::string Medium;
    std::optional<double> Htc; // W/(m² K)
    int Nodes = 21;
    bool NoLatentHeat = false; // leave the heat of the transformations out of the heat flow
    std::string Temper; // T:t (°C, s): the hardness after this tempering beside each point; empty = none
};

// Adds the composition and the options of jominy (quench = false) or quench to command.
void AddHardenabilityOptions(CLI::App& command, HardenabilityArguments& arguments, bool quench);

// The cooling options of the arguments.
CctOptions MakeHardenabilityOptions(const HardenabilityArguments& arguments);

// The distances (mm) the arguments ask for: the ISO distances unless given, the sixteenths after the
// millimetres; throws CliError on a distance outside the bar.
std::vector<double> EndQuenchDistances(const HardenabilityArguments& arguments);

// The end-quench report of a computed composition: text (default), CSV or JSON, and the picture when
// asked. With --temper (tempering: the coefficient file, given then) each point gets its tempered HV and
// HRC: two columns at the end of the table and of the CSV, "tempered" in each JSON point (named as cct
// names them). Throws CliError on wrong arguments (nothing is written then).
std::string JominyReport(const CctInput& input, const HardenabilityArguments& arguments,
                         const ErrorBandsOutcome& bands, const std::vector<std::string>& messages,
                         const TemperingCoefficients* tempering = nullptr,
                         const HardenabilityCalibration& calibration = {});
// The section profile, likewise.
std::string QuenchReport(const CctInput& input, const HardenabilityArguments& arguments,
                         const ErrorBandsOutcome& bands, const std::vector<std::string>& messages,
                         const TemperingCoefficients* tempering = nullptr,
                         const HardenabilityCalibration& calibration = {});

// The hardness chart (diagram/hardness_chart.h) of the points, with the tempered hardness of each point
// when given, as SVG text: the picture the window draws, at DefaultHardnessChartWidth x Height.
std::string HardnessSvg(const std::vector<HardnessPoint>& points,
                        const std::vector<TemperedHardness>& tempered, const std::string& title,
                        const std::string& positionLabel, const std::string& temperedLabel = {});

} // namespace kelvora::cli
