// kelvora-cli cct: the continuous-cooling diagram of one composition, as a table, CSV or JSON.
#pragma once

#include "model/continuous_cooling.h"
#include "model/error_bands.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kelvora {
class TAnyGraph;
class TOurGraph;
} // namespace kelvora

namespace kelvora::cli {

struct CctArguments {
    std::vector<std::string> Composition;   // nine entry texts
    std::vector<std::string> Rates;         // °C/s as given; none given = the default set (or none
                                            // with --t85); empty texts are left out
    bool RatesGiven = false;                // --rates was given (perhaps with no rate at all)
    std::vector<std::string> T85;           // s as given
    std::vector<std::string> Curves;        // files of tabulated paths (t_s,T_C)
    std::optional<double> Austenitize;      // °C
    std::optional<double> GrainSize;        // ASTM; empty = from the austenitizing temperature and hold
    double Hold = DefaultAustenitizingHold; // s
    double Boron = 0;                       // mass %
    bool Json = false;
    bool Csv = false;
    std::string Render; // picture file, .png or .pdf; empty = none
};

constexpr int CctRenderWidth = 1000; // pixels of a --render picture unless --graph-size is given
constexpr int CctRenderHeight = 700;

// Adds the composition and the cooling options of the cct subcommand to `command`.
void AddCctOptions(CLI::App& command, CctArguments& arguments);

// The cooling options the arguments give; throws CliError for a rate or t8/5 text that is not a number,
// for no cooling path at all, for options that no steel takes (screening::CheckBatchSettings) and when a
// --curve file cannot be read.
CctOptions MakeCctOptions(const CctArguments& arguments);

// The diagram of the graph's last compute with the cooling coefficients of its network folder; throws
// CliError with the model's message when it cannot be computed or the coefficient file cannot be read.
CctDiagram ComputeCctDiagram(const TOurGraph& graph, const CctArguments& arguments);

// The diagram as the default table, one line per path.
std::string CctTable(const CctDiagram& diagram);
// Draws the diagram in the style of `style` into a PNG or PDF picture of width x height pixels, written
// safely, with the cooling window's caption above it (the steel of `composition` and the conditions) and,
// in a PDF, the title and subject naming them; throws CliError when the picture cannot be drawn or
// written (no file is left then).
void RenderCctPicture(const CctDiagram& diagram, const TAnyGraph& style, int width, int height,
                      const std::string& file, const Composition& composition);

// One CSV row per path: the path, the cooling rate at 700 °C, time and temperature of each line's
// point, the Ms crossing, the five shares and the hardness; empty cells where a path has no point.
std::string CctCsv(const CctDiagram& diagram);
// One JSON object with every number of the diagram (reals read back exactly). With bands (the band file
// as read), an "intervals" object after the others: the levels (68, 95), the composition's distance from
// the measured steels and whether it is far, and per path (in the order of "paths") its t8/5 and the ±
// of its hardness (HV) and of its start temperatures (°C) at each level (null where the file has no such
// band or the band is not a finite number, as the batch leaves the cell empty); the paths are empty, with a
// "problem", when the file has no continuous-cooling bands; only the problem when it cannot be read.
std::string CctJson(const CctDiagram& diagram, const std::vector<std::string>& messages,
                    const ErrorBandsOutcome* bands = nullptr, const Composition& composition = {});

} // namespace kelvora::cli
