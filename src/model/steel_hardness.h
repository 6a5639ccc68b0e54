// Vickers hardness of a cooled steel from its composition, its cooling rate at 700 °C and the shares
// of its constituents (Maynier, Jungmann and Dollet 1978).
#pragma once

#include "model/cooling_model.h"
#include "model/steel_data.h"

#include <optional>

namespace kelvora {

// Shares of the final structure in percent; they add up to 100.
struct PhaseFractions {
    double Ferrite = 0;
    double Pearlite = 0;
    double Bainite = 0;
    double Martensite = 0;
    double Austenite = 0; // retained austenite

    double Sum() const { return Ferrite + Pearlite + Bainite + Martensite + Austenite; }
};

// Hardness HV of each constituent at one cooling rate.
struct ConstituentHardness {
    double Martensite = 0;
    double Bainite = 0;
    double FerritePearlite = 0;
    std::optional<double> Austenite; // retained austenite; empty: it counts with the martensite
};

// The three hardness equations of Maynier, Jungmann and Dollet on composition (mass percent) and the
// cooling rate at 700 °C in °C per hour (the paper's unit). A harder constituent is never given less
// than a softer one, and a faster cooling never softens a constituent (see the source for the reasons).
ConstituentHardness MaynierHardness(const Composition& composition, double coolingRate700PerHour);

// Maynier's martensite hardness without its carbon terms (127 + 949 C): what the alloying elements and
// the cooling rate at 700 °C (°C/h) add, HV.
double MartensiteAlloyAndRateHardness(const Composition& composition, double coolingRate700PerHour);

// Maynier's hardness of each constituent with the composition the coefficients take it at (silicon no
// higher than their limit), the martensite by the coefficients' carbon law where they give one, before
// the scale and offset.
ConstituentHardness LimitedMaynierHardness(const CoolingCoefficients& coefficients,
                                           const Composition& composition, double coolingRate700PerHour);

// The constituents' hardness with the calibrated scale and offset of the coefficients, the harder
// constituent again at least as hard as the softer one.
ConstituentHardness CorrectedHardness(const CoolingCoefficients& coefficients,
                                      const ConstituentHardness& plain);

// The constituents no harder than the saturated martensite of the steel's carbon (mass %), and retained
// austenite with its own hardness, where the coefficients give them.
ConstituentHardness SaturatedHardness(const CoolingCoefficients& coefficients,
                                      const ConstituentHardness& corrected, double carbon);

// Maynier's hardness of each constituent, corrected and saturated as above.
ConstituentHardness CalibratedHardness(const CoolingCoefficients& coefficients,
                                       const Composition& composition, double coolingRate700PerHour);

// Hardness HV of the structure: the constituents' hardness mixed by their shares; retained austenite
// counts with the martensite unless it has a hardness of its own.
double MixedHardness(const ConstituentHardness& hardness, const PhaseFractions& fractions);

} // namespace kelvora
