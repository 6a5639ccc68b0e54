// Continuous cooling from the computed isothermal diagram: the start and finish of each
// transformation along a cooling path by Scheil's additivity rule, the phase shares by additive
// Avrami kinetics and Koistinen–Marburger martensite, the hardness of the result, and the whole
// continuous-cooling (CCT) diagram over a set of cooling paths.
#pragma once

#include "model/cooling_model.h"
#include "model/curve_synthesis.h"
#include "model/steel_data.h"
#include "model/steel_hardness.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

constexpr double DefaultGrainSize = 7;           // ASTM grain size number at which times are as computed
constexpr double AustenitizingAboveA3 = 50;      // °C, default austenitizing above the higher of A3, A1
constexpr double RoomTemperature = 20;           // °C, end of every path (Newtonian paths cool towards it)
constexpr double KoistinenMarburgerRate = 0.011; // 1/K, martensite: 1 - exp(-0.011 (Ms - T))
constexpr double EutectoidCarbon = 0.77;         // mass %, carbon of austenite at A1
constexpr double FerriteCarbon = 0.02;           // mass %, carbon of ferrite
constexpr double MaxAustenitizingTemperature = 1400; // °C
// °C above A3 that an austenitizing temperature between A1 and A3 is raised to: the model knows only fully
// austenitic starts, and the calibration raises the measured diagrams the same way.
constexpr double IntercriticalRaiseAboveA3 = 0;

// Cooling rates (°C/s) of the default diagram.
constexpr std::array<double, 8> DefaultCoolingRates = {0.1, 0.3, 1, 3, 10, 30, 100, 300};

// A point of a cooling path or of a diagram line.
struct PathPoint {
    double Time = 0; // s from the start of cooling
    double T = 0;    // °C
    bool operator==(const PathPoint&) const = default;
};

// One curve of the isothermal diagram as the cooling model reads it: the curve law of the computed
// Tmax, Tnose, TauNose, valid from Top (the temperature BuildCurve starts at: A3 for Fs, A1 for Ps and
// Pf, 520 °C for Bs and Bf, or Tmax when lower) down to Ms.
struct CctCurve {
    bool Built = false;
    double Tmax = 0;    // °C
    double Tnose = 0;   // °C
    double TauNose = 0; // s
    double Top = 0;     // °C
    CurveLaw Law;

    // Isothermal time (s) at T from Top down to Ms, as the curve law gives it (grain size 7).
    double Time(double T) const { return Law.CurveTime(T); }
};

// What the cooling model takes from one compute.
struct CctInput {
    Composition Comp{};                          // mass percent
    double A1 = 0;                               // °C
    double A3 = 0;                               // °C
    double Ms = 0;                               // °C
    std::array<CctCurve, CurveCount + 1> Curves; // [k]: 1 Fs, 2 Ps, 3 Pf, 4 Bs, 5 Bf; [0] unused
    CoolingCoefficients Coefficients;            // the calibrated corrections (default: none)
};

// The cooling model's input from a computed set: CalcComp, CalcTemp, and per curve the parameters of
// params[k] with Built = whether CalcCurve[k] got points; the coefficients as given (default: none).
CctInput MakeCctInput(const SteelData& data, const CurveParamTable& params,
                      const CoolingCoefficients& coefficients = {});

// How a path cools from the austenitizing temperature to room temperature.
enum class CoolingKind {
    ConstantRate, // T = Taust - Rate t
    Newtonian,    // T = 20 + (Taust - 20) exp(-t / tau), tau from the time t8/5 between 800 and 500 °C
    Tabulated     // T(t) given point by point (a computed section or a thermocouple), linear between
};

struct CoolingPath {
    CoolingPath() = default;
    CoolingPath(CoolingKind kind, double value) : Kind(kind), Value(value) {}

    CoolingKind Kind = CoolingKind::ConstantRate;
    double Value = 1; // °C/s for a constant rate, s (t8/5) for Newtonian cooling; unused when tabulated
    // Tabulated: the points, times not decreasing. The path is read as its running minimum (the first
    // time each temperature is reached): a reheating such as a recalescence holds the temperature
    // reached until the path falls below it again. It must end at or below the end of the diffusional
    // range (Ms, or 21 °C when Ms lies lower); a start above the austenitizing temperature is cut there.
    std::vector<PathPoint> Points;
    std::string Name; // a tabulated path's name (its file's stem), its label in pictures; "" unnamed

    bool operator==(const CoolingPath&) const = default;
};

// A tabulated path of points, named (or not).
CoolingPath TabulatedPath(std::vector<PathPoint> points, std::string name = {});

// The time (s) a path takes from 800 to 500 °C. A tabulated path that starts below 800 °C counts the
// average rate over the part of 800 .. 500 °C it covers (300 °C over it), one that starts below 500 °C
// its first segment's rate; a constant rate r counts 300 / r.
double PathT85(const CoolingPath& path);

struct CctOptions {
    std::optional<double> Austenitizing; // °C; default A3 + 50 (A1 + 50 when A1 lies above A3)
    // ASTM number; empty = the grain size that the hold at the austenitizing temperature gives by the
    // coefficients' grain-growth law (7 without one).
    std::optional<double> GrainSize;
    double Hold = DefaultAustenitizingHold; // s at the austenitizing temperature
    double Boron = 0;                       // mass %, free boron (0 .. 0.005)
    std::vector<double> Rates = {DefaultCoolingRates.begin(), DefaultCoolingRates.end()}; // °C/s
    std::vector<double> T85;                    // s, Newtonian paths after the constant rates
    std::vector<std::vector<PathPoint>> Curves; // tabulated paths after the t8/5 paths
    std::vector<std::string> CurveNames{};      // the names of Curves by index; a missing one: unnamed
};

// Where a path meets a transformation line.
struct CctEvent {
    bool Reached = false;
    double Time = 0; // s
    double T = 0;    // °C
};

// One cooling path through the diagram.
struct CoolingResult {
    CoolingPath Path;
    double Rate700 = 0;                          // °C/s, cooling rate at 700 °C
    std::array<CctEvent, CurveCount + 1> Events; // [k]: ferrite start 1, pearlite start 2 and finish 3,
                                                 // bainite start 4 and finish 5 (the curve index)
    CctEvent MsCrossing;                         // where the path passes Ms
    PhaseFractions Fractions;                    // percent, sum 100
    ConstituentHardness Constituents;            // HV of each constituent at Rate700
    double Hardness = 0;                         // HV of the structure
    std::vector<PathPoint> Samples;              // T(t) for drawing, from the austenitizing temperature
};

// The continuous-cooling diagram.
struct CctDiagram {
    bool Valid = false;
    std::string Message;                     // why the diagram is not valid ("" when it is)
    std::vector<std::string> Notes;          // what the diagram leaves out (a curve not built ...)
    double A1 = 0;                           // °C
    double A3 = 0;                           // °C
    double Ms = 0;                           // °C
    double Austenitizing = 0;                // °C, the paths' start (raised to A3 from between A1 and A3)
    double RequestedAustenitizing = 0;       // °C, as asked (the default's value when none was asked)
    double GrainSize = DefaultGrainSize;     // the ASTM number in force
    bool GrainSizeFromAustenitizing = false; // found from the austenitizing temperature and hold
    double Boron = 0;                        // mass %
    std::vector<CoolingResult> Paths; // in the order of the options: rates, t8/5 paths, tabulated paths
    // [k]: the line of curve k across the constant-rate paths (the t8/5 paths where there are no
    // constant rates, the tabulated ones where there are neither): their Events[k] reached, from the
    // fastest path to the slowest by the cooling rate at 700 °C.
    std::array<std::vector<PathPoint>, CurveCount + 1> Lines;
};

// The note of a diagram whose start curves lie beyond the isothermal diagram's time axis (its Russian
// template, see messages.h).
inline const std::string CctNoDiffusionNote =
    "Кривые начала превращения Fs, Ps и Bs лежат за пределами оси времени (позже 1E6 с): ферритное, "
    "перлитное и бейнитное превращения за время диаграммы не начинаются, при всех скоростях образуются "
    "мартенсит и остаточный аустенит.";

// Time factor of the grain size for curve k: 2^(s a (7 - G)) with a = 0.41 for ferrite, 0.32 for
// pearlite and 0.29 for bainite (Li et al. 1998) and s the fitted sensitivity; exactly 1 at G = 7.
double GrainSizeFactor(int k, double grainSize, double sensitivity = 1);

// The point where Scheil's sum over a path reaches 1 for curve k of input (times scaled for the grain
// size): path is a list of (time, temperature) points with growing times, linear between them; only
// the parts in the curve's range count (Top down to Ms; for Ps and Pf only above the bainite range,
// the Top of a built Bs). A part at constant temperature T adds its duration
// over the curve's time at T, so a path held at T starts exactly at the isothermal time.
CctEvent AdditivityStart(const CctInput& input, int k, const std::vector<PathPoint>& path,
                         double grainSize = DefaultGrainSize);

// One path from the austenitizing temperature (options.Austenitizing or its default) to room temperature.
// Throws KelvoraError with the text ComputeCct would give as its Message when the input, the options or
// the path value is wrong.
CoolingResult CoolPath(const CctInput& input, const CoolingPath& path, const CctOptions& options);

// The paths of the options in the order of a diagram: the constant rates, the t8/5 paths, then the
// tabulated ones.
std::vector<CoolingPath> CoolingPathsOf(const CctOptions& options);

// The model's note that the austenitizing temperature asked for (°C) lies below A3 and the one it is
// computed from (its Russian template; arguments: asked, A3, computed from).
inline constexpr const char* AustenitizingRaisedNote =
    "Температура аустенитизации {} °C ниже рассчитанной A3 = {} °C: сталь не вполне аустенитна, расчёт "
    "ведётся от {} °C.";

// Whether a diagram's note is AustenitizingRaisedNote, in the run's language.
bool IsAustenitizingRaisedNote(const std::string& note);

// The model's message when options give no cooling path (its Russian template, see messages.h).

inline constexpr const char* NoCoolingPathMessage = "Не задано ни одной скорости охлаждения.";

// The kinetics of one input under one set of options made once, for many paths: Cool gives what
// CoolPath gives for each path, bit for bit, at a fraction of the cost (a section's nodes, a search for a
// critical rate).
class CoolingRunner {
public:
    // Throws KelvoraError with ComputeCct's message when the input or the options are wrong.
    CoolingRunner(const CctInput& input, const CctOptions& options);
    ~CoolingRunner();
    CoolingRunner(const CoolingRunner&) = delete;
    CoolingRunner& operator=(const CoolingRunner&) = delete;

    // Throws KelvoraError when the path is wrong. Samples: left empty unless withSamples.
    CoolingResult Cool(const CoolingPath& path, bool withSamples = true) const;
    double Austenitizing() const; // °C, in force
    double GrainSize() const;     // ASTM number in force
    const CctInput& Input() const;

private:
    struct State;
    std::unique_ptr<const State> State_;
};

// The whole diagram. An input whose temperatures or curves are missing, a wrong austenitizing
// temperature, grain size or path value gives Valid = false and a Message, never a NaN.
CctDiagram ComputeCct(const CctInput& input, const CctOptions& options);

// The Message ComputeCct gives any composition for these options (a hold, boron, grain size or path
// value out of range, no path or too many, an austenitizing temperature above the highest), or empty;
// the lower end of the austenitizing temperature, the steel's A3, is left to each composition.
std::string CheckCctOptions(const CctOptions& options);

// The diagram of a steel as the window, kelvora-cli and the Python module give it: ComputeCct, or, for a
// steel whose start curves Fs, Ps and Bs were not built at all (their noses lie beyond the time axis, as
// for highly alloyed steels), the cooling of a steel whose bainite cannot start before 1e10 s: martensite
// and retained austenite at every rate, with CctNoDiffusionNote and no lines.
CctDiagram ComputeSteelCct(const CctInput& input, const CctOptions& options);

} // namespace kelvora
