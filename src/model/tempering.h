// Hardness of a quenched steel after tempering: the martensite softens with the Hollomon-Jaffe parameter
// of the tempering temperature and time, by a stretched-exponential law fitted to measured tempering
// series, from its as-quenched hardness down to the ferrite-pearlite hardness of the same steel;
// bainite and ferrite-pearlite in a mixed structure soften only where the tempered martensite falls
// below them. The generator fits the coefficients and writes them beside the network files.
#pragma once

#include "model/continuous_cooling.h"
#include "model/steel_data.h"
#include "model/steel_hardness.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvora {

// File name of the tempering coefficients in the network folder.
inline constexpr const char* TemperingModelFileName = "tempering-model.txt";

constexpr double TemperingSofteningStart = 150;  // °C: held for 1 h below this, martensite does not soften
constexpr double TemperingReferenceTime = 3600;  // s, the hour the softening start refers to
constexpr double TemperingFloorRatePerHour = 60; // °C/h, the slow cooling whose ferrite-pearlite is the floor
constexpr double TemperingQuenchRatePerHour = 360000; // °C/h (100 °C/s), the quench of a computed martensite

struct TemperingCoefficients {
    // Hollomon-Jaffe constant of P = T (C + log10 t) / 1000 with T in K and t in s: C = HollomonJaffe +
    // HollomonJaffeCarbon × mass % C (Grange and Baughman found it falling with carbon).
    double HollomonJaffe = 16;
    double HollomonJaffeCarbon = 0;
    // Martensite keeps the share exp(-(x / x0)^n) of its hardness above the floor, x = P - P(150 °C, 1 h)
    // (0 below); ln x0 = LogSoftening + Σ LogSofteningAlloy[i] × mass % of element i (C Mn Si Cr Ni Mo W V
    // Al): alloying elements slow the softening.
    double LogSoftening = 0.7;
    std::array<double, UiElementCount> LogSofteningAlloy{};
    double SofteningExponent = 1.5; // n
    // The early stage (carbon leaving the martensite as transition carbides): the share EarlyShare of the
    // hardness above the floor is lost as 1 - exp(-x / exp(LogEarly)) instead of by the law above.
    double EarlyShare = 0;
    double LogEarly = 0;
    // Secondary hardening of martensite (alloy carbides): (Mo, V, Cr) HV per mass %, times a bell
    // sin²(π (T - SecondaryFrom) / (SecondaryTo - SecondaryFrom)) of the tempering temperature, 0 outside
    // SecondaryFrom .. SecondaryTo (°C): only there may a longer or hotter tempering leave a steel harder.
    std::array<double, 3> Secondary{};
    double SecondaryFrom = 450;
    double SecondaryTo = 600;
    // Half-widths of the 68 % and 95 % bands of the tempered hardness, HRC (held-out residuals).
    double Band68 = 1.5;
    double Band95 = 3.5;

    bool operator==(const TemperingCoefficients&) const = default;
};

// One tempering: its temperature (°C) and time (s).
struct TemperingSchedule {
    double Temperature = 0;
    double Time = 0;
    bool operator==(const TemperingSchedule&) const = default;
};

// The structure a tempering starts from: shares in percent and the hardness (HV) of each constituent.
struct TemperingStart {
    PhaseFractions Fractions;
    ConstituentHardness Constituents;
};

// Full martensite of the steel, as hard as Maynier's martensite after a quench of 100 °C/s (at most
// 940 HV, 68 HRC).
TemperingStart QuenchedMartensite(const Composition& composition);
// Full martensite of a given as-quenched hardness (HRC).
TemperingStart QuenchedMartensiteOfHardness(double asQuenchedHrc);
// The structure one cooling path left.
TemperingStart CooledStructure(const CoolingResult& cooled);

// Why a tempering cannot be computed, with the offending value and its allowed range.
enum class TemperingProblemCode {
    NegativeTemperature, // below 0 °C
    NonPositiveTime,     // 0 s or less
    AboveA1,             // at or above the steel's A1: it would form austenite again
    HardnessOutOfRange,  // an as-quenched hardness outside the Rockwell C scale
};

struct TemperingProblem {
    TemperingProblemCode Code;
    double Value = 0;
    double Low = 0;
    double High = 0;
};

// The problem as a sentence in Russian (the windows), or as a short form in the run's language.
std::string TemperingProblemText(const TemperingProblem& problem, bool russian = false);

struct TemperedHardness {
    double Temperature = 0;         // °C
    double Time = 0;                // s
    double HV = 0;                  // of the tempered structure
    std::optional<double> HRC;      // empty below 20 HRC, where the C scale is not used
    std::array<double, 2> Band68{}; // HV, low and high end
    std::array<double, 2> Band95{}; // HV
};

// The result or the problem of one tempering.
struct TemperingOutcome {
    std::optional<TemperedHardness> Result;
    std::optional<TemperingProblem> Problem;
};

// Checks an as-quenched hardness given by the user (20 .. 68 HRC); empty when it is usable.
std::optional<TemperingProblem> CheckAsQuenchedHardness(double hrc);

// Hollomon-Jaffe parameter of the coefficients for a steel of carbon (mass %), T (°C) and t (s).
double TemperingParameter(const TemperingCoefficients& coefficients, double carbon, double temperature,
                          double time);

// The hardness below which tempering never takes the steel, HV: Maynier's ferrite-pearlite after a slow
// cooling of 60 °C/h.
double TemperingFloor(const Composition& composition);

// HV of the start's martensite after tempering at temperature (°C) for time (s); no checks.
double TemperedMartensite(const TemperingCoefficients& coefficients, const Composition& composition,
                          double asQuenched, double temperature, double time);

// The tempered structure: each constituent's hardness after tempering mixed by its share. a1 is the
// steel's A1 (°C); refused at or above it, below 0 °C or for no time.
TemperingOutcome Temper(const TemperingCoefficients& coefficients, const Composition& composition, double a1,
                        const TemperingStart& start, double temperature, double time);

// HRC of a hardness on the table's range, extended below 20 HRC by a straight line of 4.5 HV per HRC: for
// comparing with tempering series that print values below the C scale's range.
double ExtendedRockwellC(double hv);
// The inverse of ExtendedRockwellC.
double ExtendedVickers(double hrc);

// The coefficient file as text ("Key = v1 v2 ..." lines, # comments); reals read back exactly.
std::string TemperingCoefficientsText(const TemperingCoefficients& coefficients);
// Reads the coefficient text; throws FileError naming the line when a key is unknown, missing or
// doubled, or a value is not a finite number in its range. source names the file in the message.
TemperingCoefficients ParseTemperingCoefficients(const std::string& text, const std::string& source);
// Reads netsDir / TemperingModelFileName; throws FileError (in Russian) when it is missing, unreadable or
// malformed.
TemperingCoefficients ReadTemperingCoefficients(const std::filesystem::path& netsDir);

} // namespace kelvora
