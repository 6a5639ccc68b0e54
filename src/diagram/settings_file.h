// The settings file "kelvora-demo.ini": the main window's bounds and the whole diagram style, as 37
// positional "Key = value" lines.
#pragma once

#include "diagram/any_graph.h"
#include "model/continuous_cooling.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

inline const std::string SettingsFileName = "kelvora-demo.ini";
constexpr int SettingsLineCount = 37;

// Size and position of the main window in pixels; a missing left or top edge means "centred on the
// screen".
struct WindowBounds {
    int Height = 534;
    int Width = 783;
    std::optional<int> Left;
    std::optional<int> Top;
    bool operator==(const WindowBounds&) const = default;
};

// The ranges of the options window; values read from a file are clamped to them so that the diagram
// keeps a drawing area of positive width and height.
constexpr int MinLineWidth = 1;
constexpr int MaxLineWidth = 4;
constexpr int MaxMargin = 100;       // DeltaL, DeltaR, DeltaT, DeltaNum
constexpr int MaxBottomMargin = 150; // DeltaB
constexpr int MinFontSize = 1;       // points; a font needs a positive size
constexpr int MaxFontSize = 512;     // points; the largest size the font dialog takes

// Reads the file into bounds and graph's style. A missing file changes nothing and returns false.
// Otherwise the 37 lines are taken by position: a fixed number of leading characters (the key as
// written) is skipped and the rest converted. Pen widths, margins and DeltaNum are clamped to the
// options window's ranges, font sizes to MinFontSize .. MaxFontSize, colours to their 24 bits. A value that
// does not convert (also a missing line) throws ConversionError naming the line; the lines before it
// keep their new values. Something that is not a regular file throws FileError. The file is closed on
// every path. Returns true when the file was read.
bool ReadSettings(const std::filesystem::path& fileName, WindowBounds& bounds, TAnyGraph& graph);

// The 37 lines of the file, each ended by CR LF. A missing left or top edge is written as 0.
std::string SettingsText(const WindowBounds& bounds, const TAnyGraph& graph);

// Writes SettingsText safely: to a new temporary file in the same folder, flushed, then renamed over
// fileName. On any failure the temporary file is removed, an existing file is left as it was and
// FileError is thrown.
void WriteSettings(const std::filesystem::path& fileName, const WindowBounds& bounds, const TAnyGraph& graph);

// What the continuous-cooling window remembers. Kept as "Key = value" lines after the 37th, which the
// reader of the 37 lines never reaches; they are written only when something differs from the defaults,
// so a file with the default choices is the 37-line file byte for byte.
// Where the continuous-cooling window stands: its client area on the screen (pixels; when maximised, the
// area it returns to) and whether it is maximised.
struct CctWindowPlacement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
    bool operator==(const CctWindowPlacement&) const = default;
};
constexpr int MinCctWindowSide = 200;    // pixels; a remembered window is never smaller
constexpr int MaxCctWindowSide = 100000; // pixels, also the largest distance of a corner from 0

struct CoolingSettings {
    std::optional<double> AustenitizeTemp; // °C; none = the computed A3 + 50 °C
    double GrainSize = DefaultGrainSize;   // ASTM grain-size number G when given explicitly
    std::vector<double> Rates = {DefaultCoolingRates.begin(), DefaultCoolingRates.end()}; // °C/s
    std::optional<CctWindowPlacement> Window; // none until the window has been opened
    bool GrainFromAustenitize = true; // the grain size from the austenitizing temperature, not GrainSize
    double Boron = 0;                 // mass %, free boron
    std::vector<double> T85{};        // s, the t8/5 times of Newtonian paths after the rates
    bool operator==(const CoolingSettings&) const = default;
};

// The ranges the window accepts and the reader checks (the cooling model checks the austenitizing
// temperature against the computed A3 as well).
constexpr double MinAustenitizeTemp = 600; // °C
constexpr double MaxAustenitizeTemp = MaxAustenitizingTemperature;
constexpr int BoronDecimals = 4;                // the window's boron box shows 0.0001 %
constexpr double MinGrainNumber = 0;            // ASTM number
constexpr double MaxGrainNumber = 14;           // ASTM number
constexpr double MinCoolingRate = 0.001;        // °C/s
constexpr double MaxCoolingRate = 10000;        // °C/s
constexpr std::size_t MaxCoolingRateCount = 24; // also the most t8/5 times
constexpr double MinT85Time = 0.01;             // s
constexpr double MaxT85Time = 1e5;              // s
// Decimals the window's boxes show and the reader keeps: tenths of a degree, hundredths of a grain
// number; a finer value in the file is rounded to them, so what is shown is what is saved.
constexpr int AustenitizeDecimals = 1;
constexpr int GrainSizeDecimals = 2;

// The lines after the 37th, each ended by CR LF: "CoolAustenitize = ", "CoolGrainSize = ", "CoolRates = "
// when a choice differs from the defaults, then "CoolWindow = left top width height maximised(0/1)"
// when the window's place is known; empty when every value is the default. Numbers are written with a
// point. The t8/5 times get "CoolT85 = " when there are any; the rates line may then be empty. No rates
// and no t8/5 times (measured curves alone) are written as the default rates.
std::string CoolingSettingsText(const CoolingSettings& cooling);

// Reads the lines after the 37th by their keys, each line on its own; lines with other keys are passed
// over. A missing file, a file of 37 lines or a missing key gives the default; the temperature and the
// grain size are rounded to AustenitizeDecimals and GrainSizeDecimals. A value that does not convert or
// lies outside the ranges above is passed over too (its key keeps the value of an earlier line or the
// default, the other keys keep theirs) and named in `problems`: one sentence per bad line with its
// number, separated by line breaks; empty when every line is good. A file that cannot be opened throws
// FileError.
CoolingSettings ReadCoolingSettings(const std::filesystem::path& fileName, std::string& problems);

// Parses a list of t8/5 times (s) as ParseCoolingRates parses rates, in MinT85Time .. MaxT85Time; an empty
// list is no error.
std::vector<double> ParseT85Times(const std::string& text, char separator = '.');
// Parses a list of cooling rates (°C/s) separated by blanks or semicolons; a comma or a point is the
// decimal separator, an exponent is allowed ("1e3"). Throws ConversionError for an empty list, a value
// that is not a number, one outside MinCoolingRate .. MaxCoolingRate (the range written with
// `separator`) or more than MaxCoolingRateCount values.
std::vector<double> ParseCoolingRates(const std::string& text, char separator = '.');
// The rates as the settings file and the window show them: shortest decimal form, blank-separated,
// with `separator` as the decimal separator.
std::string CoolingRatesText(const std::vector<double>& rates, char separator = '.');

// WriteSettings followed by the cooling lines, the error-band line and `moreLines` (lines of other
// windows, each ended by CR LF).
void WriteSettings(const std::filesystem::path& fileName, const WindowBounds& bounds, const TAnyGraph& graph,
                   const CoolingSettings& cooling, const std::string& moreLines = {});

// "ShowErrorBands = 1" with CR LF when the diagram shows its error bands; empty by default.
std::string ErrorBandSettingText(const TAnyGraph& graph);
// Reads the "ShowErrorBands" line after the 37th (0 or 1); a missing file or line gives false. A bad value
// is passed over and named in `problems` (empty when the line is good). A file that cannot be opened
// throws FileError.
bool ReadErrorBandSetting(const std::filesystem::path& fileName, std::string& problems);
// "ReportCaption = 1" with CR LF when the report's diagram carries its caption; empty by default.
std::string ReportCaptionSettingText(const TAnyGraph& graph);
// Reads the "ReportCaption" line after the 37th (0 or 1) as ReadErrorBandSetting reads its own.
bool ReadReportCaptionSetting(const std::filesystem::path& fileName, std::string& problems);

// Where the hardenability window stands: "HardenWindow = left top width height maximised(0/1)" with CR LF
// after the 37th line once the window has been opened; empty before.
std::string HardenabilityWindowText(const std::optional<CctWindowPlacement>& placement);
// Reads the "HardenWindow" line after the 37th; a missing file or line gives none. A bad value is passed
// over and named in `problems` (empty when the line is good). A file that cannot be opened throws
// FileError.
std::optional<CctWindowPlacement> ReadHardenabilityWindow(const std::filesystem::path& fileName,
                                                          std::string& problems);

// The settings file of a diagram drawn without the window (kelvora-cli, the Python module): ReadSettings
// and then ReadErrorBandSetting into graph.ShowErrorBands; a bad error-band line throws ConversionError
// with ReadErrorBandSetting's problems.
void ReadDiagramSettings(const std::filesystem::path& fileName, WindowBounds& bounds, TAnyGraph& graph);

// Style digits of a font: "1" bold, "2" italic, "3" underlined, "4" struck out, in this order.
std::string FontStyleDigits(const FontStyle& style);
// Parses style digits: every digit 1 .. 4 sets its flag, other digits nothing; a character that is not
// a digit throws ConversionError.
FontStyle ParseFontStyleDigits(const std::string& digits);

} // namespace kelvora
