#include "model/steel_hardness.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

namespace {

constexpr double MinRatePerHour = 1; // °C/h; the logarithm of a slower rate is taken at 1 °C/h

} // namespace

// Maynier, Jungmann and Dollet (1978), Vickers hardness of each constituent; element symbols are
// mass percent, Vr the cooling rate at 700 °C in °C/h, log the decimal logarithm:
//   HV_M  = 127 + 949 C + 27 Si + 11 Mn + 8 Ni + 16 Cr + 21 log Vr
//   HV_B  = -323 + 185 C + 330 Si + 153 Mn + 65 Ni + 144 Cr + 191 Mo
//           + (89 + 53 C - 55 Si - 22 Mn - 10 Ni - 20 Cr - 33 Mo) log Vr
//   HV_FP = 42 + 223 C + 53 Si + 30 Mn + 12.6 Ni + 7 Cr + 19 Mo + (10 - 19 Si + 4 Ni + 8 Cr + 130 V) log Vr
// Outside the steels the equations were fitted on (high silicon, high alloy) the factor of log Vr of
// bainite or ferrite-pearlite can turn negative and bainite can come out softer than ferrite-pearlite;
// there the factor is taken as 0 and the harder constituent as at least the softer one, so that a
// faster cooling never gives a softer structure.
ConstituentHardness MaynierHardness(const Composition& composition, double coolingRate700PerHour) {
    const double C = composition[0];
    const double Mn = composition[1];
    const double Si = composition[2];
    const double Cr = composition[3];
    const double Ni = composition[4];
    const double Mo = composition[5];
    const double V = composition[7];
    const double logVr = std::log10(std::max(coolingRate700PerHour, MinRatePerHour));

    const double martensite = 127 + 949 * C + 27 * Si + 11 * Mn + 8 * Ni + 16 * Cr + 21 * logVr;
    const double bainiteSlope = 89 + 53 * C - 55 * Si - 22 * Mn - 10 * Ni - 20 * Cr - 33 * Mo;
    const double bainite = -323 + 185 * C + 330 * Si + 153 * Mn + 65 * Ni + 144 * Cr + 191 * Mo +
                           std::max(bainiteSlope, 0.0) * logVr;
    const double ferritePearliteSlope = 10 - 19 * Si + 4 * Ni + 8 * Cr + 130 * V;
    const double ferritePearlite = 42 + 223 * C + 53 * Si + 30 * Mn + 12.6 * Ni + 7 * Cr + 19 * Mo +
                                   std::max(ferritePearliteSlope, 0.0) * logVr;

    ConstituentHardness hardness;
    hardness.FerritePearlite = ferritePearlite;
    hardness.Bainite = std::max(bainite, hardness.FerritePearlite);
    hardness.Martensite = std::max(martensite, hardness.Bainite);
    return hardness;
}

double MartensiteAlloyAndRateHardness(const Composition& composition, double coolingRate700PerHour) {
    const double logVr = std::log10(std::max(coolingRate700PerHour, MinRatePerHour));
    return 27 * composition[2] + 11 * composition[1] + 8 * composition[4] + 16 * composition[3] + 21 * logVr;
}

ConstituentHardness LimitedMaynierHardness(const CoolingCoefficients& coefficients,
                                           const Composition& composition, double coolingRate700PerHour) {
    Composition limited = composition;
    limited[2] = std::min(limited[2], coefficients.HardnessSiliconLimit);
    ConstituentHardness hardness = MaynierHardness(limited, coolingRate700PerHour);
    if (coefficients.HasMartensiteCarbonLaw()) {
        const auto& law = coefficients.MartensiteCarbonLaw;
        hardness.Martensite = std::max(law[0] + law[1] * -std::expm1(-std::max(limited[0], 0.0) / law[2]) +
                                           MartensiteAlloyAndRateHardness(limited, coolingRate700PerHour),
                                       hardness.Bainite);
    }
    return hardness;
}

ConstituentHardness CalibratedHardness(const CoolingCoefficients& coefficients,
                                       const Composition& composition, double coolingRate700PerHour) {
    return SaturatedHardness(coefficients,
                             CorrectedHardness(coefficients, LimitedMaynierHardness(coefficients, composition,
                                                                                    coolingRate700PerHour)),
                             composition[0]);
}

ConstituentHardness SaturatedHardness(const CoolingCoefficients& coefficients,
                                      const ConstituentHardness& corrected, double carbon) {
    ConstituentHardness hardness = corrected;
    const double ceiling = SaturatedMartensiteHardness(coefficients, carbon);
    hardness.Martensite = std::min(hardness.Martensite, ceiling);
    hardness.Bainite = std::min(hardness.Bainite, ceiling);
    hardness.FerritePearlite = std::min(hardness.FerritePearlite, ceiling);
    if (coefficients.RetainedAusteniteHardness > 0) {
        hardness.Austenite = std::min(coefficients.RetainedAusteniteHardness, ceiling);
    }
    return hardness;
}

ConstituentHardness CorrectedHardness(const CoolingCoefficients& coefficients,
                                      const ConstituentHardness& plain) {
    const auto& scale = coefficients.HardnessScale;
    const auto& offset = coefficients.HardnessOffset;
    ConstituentHardness hardness;
    hardness.FerritePearlite = scale[2] * plain.FerritePearlite + offset[2];
    hardness.Bainite = std::max(scale[1] * plain.Bainite + offset[1], hardness.FerritePearlite);
    hardness.Martensite = std::max(scale[0] * plain.Martensite + offset[0], hardness.Bainite);
    return hardness;
}

double MixedHardness(const ConstituentHardness& hardness, const PhaseFractions& fractions) {
    return (hardness.FerritePearlite * (fractions.Ferrite + fractions.Pearlite) +
            hardness.Bainite * fractions.Bainite + hardness.Martensite * fractions.Martensite +
            hardness.Austenite.value_or(hardness.Martensite) * fractions.Austenite) /
           100;
}

} // namespace kelvora
