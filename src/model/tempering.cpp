/*
 * Computes the hardness a quenched or cooled steel keeps after tempering below A1. Temper checks
 * the schedule, softens the martensite through TemperedMartensite, holds bainite and
 * ferrite-pearlite at or below that value, mixes the constituents by their shares and adds
 * Rockwell C hardness and two bands. Softening follows a parameter that joins temperature and
 * time, so a long cool tempering can equal a short hot one. The coefficients come from a text
 * file, and one key table serves both reading and writing it. Nothing is kept between calls.
 */
#include "model/tempering.h"
#include "model/number_text.h"

#include "model/coefficient_file.h"
#include "model/errors.h"
#include "model/hardness_conversion.h"
#include "model/messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace kelvora {

namespace {

constexpr double KelvinOffset = 273.15;     // K at 0 °C
constexpr double LowRockwellCVickers = 238; // HV at 20 HRC, the start of the conversion table
constexpr double LowRockwellCSlope = 4.5;   // HV per HRC below 20 HRC (low Rockwell B/C correlations)
constexpr double MaxQuenchedVickers = 940;  // HV at 68 HRC, the table's end
constexpr double MaynierCarbonSlope = 949;  // HV per mass % C of Maynier's martensite
constexpr double Pi = 3.14159265358979323846;

// One key of the file: where its values go and the range each value must lie in.
std::vector<CoefficientKey> Keys(TemperingCoefficients& c) {
    std::vector<double*> alloy;
    for (double& v : c.LogSofteningAlloy) {
        alloy.push_back(&v);
    }
    return {
        {"HollomonJaffe", {&c.HollomonJaffe}, 5, 40},
        {"HollomonJaffeCarbon", {&c.HollomonJaffeCarbon}, -20, 20},
        {"LogSoftening", {&c.LogSoftening}, -10, 10},
        {"LogSofteningAlloy", alloy, -10, 10},
        {"SofteningExponent", {&c.SofteningExponent}, 0.05, 10},
        {"EarlyShare", {&c.EarlyShare}, 0, 1},
        {"LogEarly", {&c.LogEarly}, -10, 10},
        {"Secondary", {&c.Secondary[0], &c.Secondary[1], &c.Secondary[2]}, 0, 1000},
        {"SecondaryFrom", {&c.SecondaryFrom}, 300, 700},
        {"SecondaryTo", {&c.SecondaryTo}, 300, 700},
        {"Band68", {&c.Band68}, 0, 30},
        {"Band95", {&c.Band95}, 0, 30},
    };
}

// Bell of the secondary hardening over the tempering temperature (°C): 1 in the middle of its window,
// falling to 0 with a flat tangent at both ends, 0 outside.
double SecondaryBell(const TemperingCoefficients& c, double temperature) {
    // The strict bounds also keep the division below away from zero, since a temperature can lie
    // between them only if the window has a width. A quarter of the way in, the bell gives
    // sin²(45°) = 0.5.
    if (!(temperature > c.SecondaryFrom && temperature < c.SecondaryTo)) {
        return 0;
    }
    const double s = std::sin(Pi * (temperature - c.SecondaryFrom) / (c.SecondaryTo - c.SecondaryFrom));
    return s * s;
}

// Carbon as the softening sees it: no more than the carbon at which the computed martensite reaches the
// table's 68 HRC (mass %); carbon beyond it stays in carbides or retained austenite and would otherwise
// make a steel of more carbon temper softer.
double SofteningCarbon(const Composition& composition) {
    Composition noCarbon = composition;
    noCarbon[0] = 0;
    const double base = MaynierHardness(noCarbon, TemperingQuenchRatePerHour).Martensite;
    // With a carbon-free hardness of 200 HV the limit is (940 - 200) / 949 = 0.78 % C. The inner
    // max keeps the upper bound from going below 0 when alloying alone exceeds 940 HV, because
    // std::clamp needs ordered bounds.
    return std::clamp(composition[0], 0.0, std::max((MaxQuenchedVickers - base) / MaynierCarbonSlope, 0.0));
}

} // namespace

TemperingStart QuenchedMartensite(const Composition& composition) {
    TemperingStart start;
    start.Fractions.Martensite = 100;
    const double hv = MaynierHardness(composition, TemperingQuenchRatePerHour).Martensite;
    // Capped at the end of the conversion table, the same limit SofteningCarbon uses. The other
    // constituents stay at 0 HV, which does not matter because their shares are 0.
    start.Constituents.Martensite = std::min(hv, MaxQuenchedVickers);
    return start;
}

// The range is not tested here; CheckAsQuenchedHardness does that separately.
TemperingStart QuenchedMartensiteOfHardness(double asQuenchedHrc) {
    TemperingStart start;
    start.Fractions.Martensite = 100;
    start.Constituents.Martensite = RockwellCToVickers(asQuenchedHrc);
    return start;
}

TemperingStart CooledStructure(const CoolingResult& cooled) {
    return {cooled.Fractions, cooled.Constituents};
}

// Value is the rejected input; High is A1 or the top of the Rockwell scale, depending on the code.
std::string TemperingProblemText(const TemperingProblem& p, bool russian) {
    // the windows' sentences and the run's short forms
    const Language language = russian ? Language::Russian : CurrentLanguage();
    switch (p.Code) {
    case TemperingProblemCode::NegativeTemperature:
        return russian ? SayIn(language, "Температура отпуска {} °C ниже 0 °C.", {p.Value})
                       : SayIn(language, "температура отпуска {} °C ниже 0 °C", {p.Value});
    case TemperingProblemCode::NonPositiveTime:
        return russian ? SayIn(language, "Время отпуска {} с должно быть больше нуля.", {p.Value})
                       : SayIn(language, "время отпуска {} с не больше 0 с", {p.Value});
    case TemperingProblemCode::AboveA1:
        return russian
                   ? SayIn(
                         language,
                         "Температура отпуска {} °C не ниже A1 стали ({} °C): сталь снова станет аустенитом.",
                         {p.Value, p.High})
                   : SayIn(
                         language,
                         "температура отпуска {} °C не ниже A1 стали ({} °C): сталь снова станет аустенитом",
                         {p.Value, p.High});
    case TemperingProblemCode::HardnessOutOfRange:
        return russian
                   ? SayIn(language, "Твёрдость после закалки {} HRC вне шкалы от {} до {} HRC.",
                           {p.Value, p.Low, p.High})
                   : SayIn(language, "твёрдость после закалки {} HRC вне шкалы Роквелла C (от {} до {} HRC)",
                           {p.Value, p.Low, p.High});
    }
    // Reached only with a code the switch does not list; the text is then empty.
    return {};
}

std::optional<TemperingProblem> CheckAsQuenchedHardness(double hrc) {
    // Both ends of the scale are accepted. The negated form also rejects NaN, which fails every
    // comparison.
    if (!(hrc >= MinRockwellC && hrc <= MaxRockwellC)) {
        return TemperingProblem{TemperingProblemCode::HardnessOutOfRange, hrc, MinRockwellC, MaxRockwellC};
    }
    return std::nullopt;
}

// Time is in seconds and must be above 0 for the logarithm. With a constant of 20, one hour at 600
// °C gives 873.15 * (20 + 3.556) / 1000 = 20.57.
double TemperingParameter(const TemperingCoefficients& c, double carbon, double temperature, double time) {
    const double constant = c.HollomonJaffe + c.HollomonJaffeCarbon * carbon;
    return (temperature + KelvinOffset) * (constant + std::log10(time)) / 1000;
}

double TemperingFloor(const Composition& composition) {
    return MaynierHardness(composition, TemperingFloorRatePerHour).FerritePearlite;
}

double TemperedMartensite(const TemperingCoefficients& c, const Composition& composition, double asQuenched,
                          double temperature, double time) {
    // Steel that starts softer than the floor has its own hardness as the floor, so tempering
    // never hardens it and the clamp at the end gets ordered bounds.
    const double floor = std::min(TemperingFloor(composition), asQuenched);
    const double carbon = SofteningCarbon(composition);
    const double p = TemperingParameter(c, carbon, temperature, time);
    const double start = TemperingParameter(c, carbon, TemperingSofteningStart, TemperingReferenceTime);
    // Only the excess over the reference tempering at TemperingSofteningStart counts. At or below
    // that point x is 0, both exponentials are 1 and the full hardness is kept.
    const double x = std::max(p - start, 0.0);
    double logScale = c.LogSoftening + c.LogSofteningAlloy[0] * carbon;
    // Starts at 1 because carbon was already added with its limited value. The sum is a logarithm,
    // so each element multiplies the softening scale: a term of 0.1 stretches it by about 10.5 %.
    for (std::size_t i = 1; i < c.LogSofteningAlloy.size(); ++i) {
        logScale += c.LogSofteningAlloy[i] * composition[i];
    }
    // Share of the hardness above the floor that survives, as a sum of an early and a main decay.
    // When x equals the main scale, the main part has dropped to 1/e, about 37 %, whatever its
    // exponent.
    const double kept = c.EarlyShare * std::exp(-x / std::exp(c.LogEarly)) +
                        (1 - c.EarlyShare) * std::exp(-std::pow(x / std::exp(logScale), c.SofteningExponent));
    const double secondary = (c.Secondary[0] * composition[5] + c.Secondary[1] * composition[7] +
                              c.Secondary[2] * composition[3]) *
                             SecondaryBell(c, temperature);
    // Secondary hardening can offset softening but not exceed the starting hardness: floor 200,
    // start 600 and kept 0.5 give 400 HV, and a secondary part of 250 would make 650, which is cut
    // to 600.
    return std::clamp(floor + (asQuenched - floor) * kept + secondary, floor, asQuenched);
}

TemperingOutcome Temper(const TemperingCoefficients& c, const Composition& composition, double a1,
                        const TemperingStart& start, double temperature, double time) {
    // The checks run in this order and the first failure is returned. Each is written negated so
    // that NaN is refused too; a temperature equal to A1 is also refused.
    if (!(temperature >= 0)) {
        return {std::nullopt,
                TemperingProblem{TemperingProblemCode::NegativeTemperature, temperature, 0, a1}};
    }
    if (!(time > 0)) {
        return {std::nullopt, TemperingProblem{TemperingProblemCode::NonPositiveTime, time, 0, 0}};
    }
    if (!(temperature < a1)) {
        return {std::nullopt, TemperingProblem{TemperingProblemCode::AboveA1, temperature, 0, a1}};
    }
    const ConstituentHardness& before = start.Constituents;
    const double martensite = TemperedMartensite(c, composition, before.Martensite, temperature, time);
    // bainite and ferrite-pearlite formed hot and are softer: they lose hardness only once the tempered
    // martensite of the same steel has fallen below them, and then no lower than it
    ConstituentHardness after;
    // The Austenite hardness of the result stays empty even if the start had one, so MixedHardness
    // counts retained austenite at the tempered martensite's hardness.
    after.Martensite = martensite;
    // Bainite of 300 HV stays at 300 beside martensite of 450 HV, but drops to 280 once the
    // martensite is at 280.
    after.Bainite = std::min(before.Bainite, martensite);
    after.FerritePearlite = std::min(before.FerritePearlite, martensite);
    TemperedHardness result;
    result.Temperature = temperature;
    result.Time = time;
    result.HV = MixedHardness(after, start.Fractions);
    result.HRC = VickersToRockwellC(result.HV);
    // HRC above may have no value for a soft structure, while the bands need a number, so they
    // start from the extended scale.
    const double hrc = ExtendedRockwellC(result.HV);
    // The half-widths are in HRC and each end is converted by itself, so the band in HV need not
    // be symmetric about the result.
    result.Band68 = {ExtendedVickers(hrc - c.Band68), ExtendedVickers(hrc + c.Band68)};
    result.Band95 = {ExtendedVickers(hrc - c.Band95), ExtendedVickers(hrc + c.Band95)};
    return {result, std::nullopt};
}

double ExtendedRockwellC(double hv) {
    // The straight line meets the table at 238 HV, where it gives exactly MinRockwellC; 229 HV
    // lies 9 / 4.5 = 2 HRC lower.
    if (hv < LowRockwellCVickers) {
        return MinRockwellC - (LowRockwellCVickers - hv) / LowRockwellCSlope;
    }
    return VickersToRockwellC(hv).value_or(MinRockwellC);
}

double ExtendedVickers(double hrc) {
    // Inverse of the line in ExtendedRockwellC: 2 HRC below the scale's start gives 238 - 9 = 229
    // HV.
    if (hrc < MinRockwellC) {
        return LowRockwellCVickers - (MinRockwellC - hrc) * LowRockwellCSlope;
    }
    return RockwellCToVickers(hrc);
}

std::string TemperingCoefficientsText(const TemperingCoefficients& coefficients) {
    // Keys needs a modifiable object for its pointers, so a copy stands in for the const argument.
    TemperingCoefficients copy = coefficients;
    std::string text =
        "# Kelvora tempering coefficients, written by kelvora-netgen; see docs/tempering.md.\n"
        "# LogSofteningAlloy per mass % of C Mn Si Cr Ni Mo W V Al; Secondary HV per mass % of "
        "Mo V Cr; bands in HRC.\n";
    return text + CoefficientLines(Keys(copy));
}

TemperingCoefficients ParseTemperingCoefficients(const std::string& text, const std::string& source) {
    TemperingCoefficients c;
    auto keys = Keys(c);
    ParseCoefficientLines(text, keys, Say("Файл коэффициентов отпуска «{}»", source));
    // The range of each key cannot catch this, as both ends may lie anywhere from 300 to 700.
    // Equal ends are refused too, since the window would be empty.
    if (!(c.SecondaryFrom < c.SecondaryTo)) {
        throw FileError(Say("Файл коэффициентов отпуска «{}»: SecondaryFrom не ниже SecondaryTo.", source));
    }
    // Equal widths pass; a narrower 95 % band would contradict the 68 % band inside it.
    if (c.Band95 < c.Band68) {
        throw FileError(Say("Файл коэффициентов отпуска «{}»: полоса 95 % уже полосы 68 %.", source));
    }
    return c;
}

TemperingCoefficients ReadTemperingCoefficients(const std::filesystem::path& netsDir) {
    const std::filesystem::path file = netsDir / TemperingModelFileName;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw FileError(Say("Файл коэффициентов отпуска «{}» не найден или не читается.", file.string()));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw FileError(Say("Файл коэффициентов отпуска «{}» не читается.", file.string()));
    }
    // The path is passed as the source name so that messages about the content name the file.
    return ParseTemperingCoefficients(text.str(), file.string());
}

} // namespace kelvora
