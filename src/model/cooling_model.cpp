#include "model/cooling_model.h"

#include "model/coefficient_file.h"
#include "model/errors.h"
#include "model/messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

namespace kelvora {

namespace {

constexpr double KelvinOffset = 273.15; // K at 0 °C

// One key of the file: where its values go and the range each value must lie in.
std::vector<CoefficientKey> Keys(CoolingCoefficients& c) {
    const auto three = [](auto& a) { return std::vector<double*>{&a[0], &a[1], &a[2]}; };
    return {
        {"TopUndercooling", three(c.TopUndercooling), 0, 300},
        {"LogIncubation", three(c.LogIncubation), -3, 3},
        {"LogBoron", three(c.LogBoron), 0, 3},
        {"BoronSaturation", {&c.BoronSaturation}, 1e-6, 0.05},
        {"BoronCarbonLimit", {&c.BoronCarbonLimit}, 0.01, 2},
        {"FerriteTopAr3", {&c.FerriteTopAr3}, 0, 1},
        {"Ar3Shift", {&c.Ar3Shift}, -300, 300},
        {"BainiteFromTop", {&c.BainiteFromTop}, 0, 1},
        {"GrainInitial", {&c.GrainInitial}, 0.1, 1000},
        {"GrainGrowthLogRate", {&c.GrainGrowthLogRate}, -100, 100},
        {"GrainActivation", {&c.GrainActivation}, 0, 200000},
        {"GrainSensitivity", three(c.GrainSensitivity), 0, 5, true},
        {"LogHardenability", three(c.LogHardenability), 0, 5, true},
        {"LogGrowthSpread", three(c.LogGrowthSpread), -3, 3, true},
        {"HardnessSiliconLimit", {&c.HardnessSiliconLimit}, 0.1, 100, true},
        {"HardnessScale", three(c.HardnessScale), 0.01, 5},
        {"HardnessOffset", three(c.HardnessOffset), -500, 500},
        {"MartensiteSaturation", three(c.MartensiteSaturation), 0, 2000, true, true},
        {"MartensiteCarbonLaw", three(c.MartensiteCarbonLaw), 0, 2000, true, true},
        {"RetainedAusteniteHardness", {&c.RetainedAusteniteHardness}, 0, 2000, true, true},
        {"FerritePearliteCarbonDelay", {&c.FerritePearliteCarbonDelay}, 0, 5, true, true},
        {"BainiteIncubationSteel",
         {&c.BainiteIncubationSteel[0], &c.BainiteIncubationSteel[1]},
         -5,
         5,
         true,
         true},
    };
}

} // namespace

double OuchiAr3(const Composition& c) {
    return 910 - 310 * c[0] - 80 * c[1] - 15 * c[3] - 55 * c[4] - 80 * c[5];
}

double HardenabilityAlloyFactor(const Composition& c) {
    return (1 + 3.3333 * c[1]) * (1 + 0.7 * c[2]) * (1 + 2.16 * c[3]) * (1 + 0.363 * c[4]) * (1 + 3 * c[5]);
}

double SaturatedMartensiteHardness(const CoolingCoefficients& c, double carbon) {
    if (!c.HasMartensiteCeiling()) {
        return std::numeric_limits<double>::infinity();
    }
    const auto& s = c.MartensiteSaturation;
    return s[0] + s[1] * -std::expm1(-std::max(carbon, 0.0) / s[2]);
}

double GrainSizeNumber(double interceptMicrometre) {
    return -6.6439 * std::log10(interceptMicrometre / 1000) - 3.2877;
}

double GrainSizeAfterHold(const CoolingCoefficients& c, double austenitizing, double hold) {
    const double TK = austenitizing + KelvinOffset;
    const double growth = std::exp(c.GrainGrowthLogRate - c.GrainActivation / TK) * std::max(hold, 0.0);
    return GrainSizeNumber(std::sqrt(c.GrainInitial * c.GrainInitial + growth));
}

double BoronLogFactor(const CoolingCoefficients& c, CoolingPhase phase, double boron, double carbon) {
    if (!(boron > 0)) {
        return 0;
    }
    const double saturation = -std::expm1(-boron / c.BoronSaturation);
    const double carbonShare = std::clamp(1 - carbon / c.BoronCarbonLimit, 0.0, 1.0);
    return c.LogBoron[static_cast<std::size_t>(phase)] * saturation * carbonShare;
}

std::string CoolingCoefficientsText(const CoolingCoefficients& coefficients) {
    CoolingCoefficients copy = coefficients;
    std::string text = "# Kelvora continuous-cooling coefficients, written by kelvora-netgen; see "
                       "docs/continuous-cooling.md.\n"
                       "# Per transformation: ferrite, pearlite, bainite. Hardness: martensite, bainite, "
                       "ferrite-pearlite.\n";
    return text + CoefficientLines(Keys(copy));
}

CoolingCoefficients ParseCoolingCoefficients(const std::string& text, const std::string& source) {
    CoolingCoefficients c;
    auto keys = Keys(c);
    ParseCoefficientLines(text, keys, Say("Файл коэффициентов охлаждения «{}»", source));
    return c;
}

CoolingCoefficients ReadCoolingCoefficients(const std::filesystem::path& netsDir) {
    const std::filesystem::path file = netsDir / CoolingModelFileName;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw FileError(Say("Файл коэффициентов охлаждения «{}» не найден или не читается.", file.string()));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw FileError(Say("Файл коэффициентов охлаждения «{}» не читается.", file.string()));
    }
    return ParseCoolingCoefficients(text.str(), file.string());
}

} // namespace kelvora
