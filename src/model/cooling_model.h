// The calibrated corrections of the continuous-cooling model: how the isothermal start curves are read
// on cooling (a top undercooling and an incubation factor per transformation), the delay that free boron
// gives, the austenite grain size that an austenitizing temperature and hold give, and the hardness of
// each constituent. The generator fits them to measured continuous-cooling diagrams and writes them to
// the coefficient file beside the network files; the default values are the plain model (additivity of
// the isothermal curves as drawn, Maynier's hardness).
#pragma once

#include "model/steel_data.h"

#include <array>
#include <filesystem>
#include <string>

namespace kelvora {

// File name of the coefficients in the network folder.
inline constexpr const char* CoolingModelFileName = "cooling-model.txt";

// The diffusional transformations in the order of their coefficients.
enum class CoolingPhase { Ferrite = 0, Pearlite = 1, Bainite = 2 };
constexpr int CoolingPhaseCount = 3;

constexpr double MaxBoron = 0.005;               // mass %, upper end of the boron input
constexpr double MinAustenitizingHold = 0;       // s
constexpr double MaxAustenitizingHold = 86400;   // s, one day
constexpr double DefaultAustenitizingHold = 600; // s, the usual 10 min of a dilatometer specimen

struct CoolingCoefficients {
    // °C: a start curve is read on cooling from its top lowered by this much (the undercooling a
    // transformation needs before it can nucleate at a useful rate), its law running from there to the
    // same nose; the A1/A3 lines of the diagram are not moved.
    std::array<double, CoolingPhaseCount> TopUndercooling{};
    // log10 of the factor on every start time on cooling: the incubation is not fully additive, and a
    // dilatometer sees a transformation later than at its first percent.
    std::array<double, CoolingPhaseCount> LogIncubation{};
    // log10 of the time factor of saturated free boron in a steel of no carbon; it falls linearly to 0 at
    // BoronCarbonLimit % C and saturates as 1 - exp(-B / BoronSaturation).
    std::array<double, CoolingPhaseCount> LogBoron{};
    double BoronSaturation = 0.001; // mass % (10 ppm)
    double BoronCarbonLimit = 0.9;  // mass % C where boron stops acting
    // 1: ferrite starts on cooling no higher than Ouchi's Ar3 (910 - 310 C - 80 Mn - 15 Cr - 55 Ni - 80 Mo,
    // the start of ferrite on slow cooling) plus Ar3Shift, nor than its curve's top lowered as above.
    double FerriteTopAr3 = 0;
    double Ar3Shift = 0; // °C
    // 1: bainite is read on cooling from the top of its curves (Tmax of Bs and Bf) instead of the 520 °C
    // at which the drawn isothermal curves stop; 0: as drawn.
    double BainiteFromTop = 0;
    // Austenite grain growth during the hold: d² = d0² + exp(GrainGrowthLogRate) t exp(-Q/(R T)),
    // d the mean linear intercept in µm, t in s, T in K; GrainActivation is Q/R in K.
    double GrainInitial = 10;       // µm, d0
    double GrainGrowthLogRate = 0;  // ln(µm²/s); 0 = no grain growth law: grain size given as it is
    double GrainActivation = 30000; // K
    // How strongly the grain size acts on each transformation: the exponents of the grain-size factor
    // 2^(a (7 - G)) on the times (Li's, 0.41 for ferrite, 0.32 pearlite, 0.29 bainite) times this.
    std::array<double, CoolingPhaseCount> GrainSensitivity{1, 1, 1};
    // How much more the start times on cooling grow with the steel's hardenability than the isothermal
    // curves say: log10 of the factor per decade of Grossmann's alloy factor (HardenabilityAlloyFactor).
    std::array<double, CoolingPhaseCount> LogHardenability{};
    // log10 of the factor on the time from a transformation's start to its finish on cooling (the
    // finish-to-start ratio of its curves, which sets its Avrami exponent): a transformation may start
    // early and still grow slowly, as lean ferrite does in a manganese steel cooled fast.
    std::array<double, CoolingPhaseCount> LogGrowthSpread{};
    // Silicon (mass %) beyond which Maynier's equations are not taken further: they were fitted on steels
    // of at most about 1 % and, beyond, make bainite harder than martensite. Far above any steel: no limit.
    double HardnessSiliconLimit = 100;
    // Hardness of each constituent: scale × Maynier's HV + offset; [0] martensite, [1] bainite,
    // [2] ferrite-pearlite.
    std::array<double, 3> HardnessScale{1, 1, 1};
    std::array<double, 3> HardnessOffset{};
    // The as-quenched hardness of martensite saturates with carbon (Krauss): no constituent is harder than
    // [0] + [1] (1 - exp(-C / [2])) HV, C in mass %; [2] = 0: no ceiling.
    std::array<double, 3> MartensiteSaturation{};
    // The martensite's hardness saturating with carbon in place of Maynier's linear carbon term (fully
    // martensitic steels, Krauss's compilations): [0] + [1] (1 - exp(-C / [2])) HV, C in mass %, plus
    // Maynier's terms of the alloying elements and of the cooling rate; [2] = 0: Maynier's own law. The
    // retained austenite of a quenched steel is in the measured hardness it saturates towards.
    std::array<double, 3> MartensiteCarbonLaw{};
    // HV of retained austenite; 0: it counts with the martensite.
    double RetainedAusteniteHardness = 0;
    // log10 of the factor on the bainite times on cooling per mass % carbon and per decade of Grossmann's
    // alloy factor (HardenabilityAlloyFactor): the bainite incubation on cooling follows the steel.
    std::array<double, 2> BainiteIncubationSteel{};
    // log10 of the factor on the ferrite and pearlite times on cooling per mass % carbon (at least 0): carbon
    // delays ferrite and pearlite on cooling more than the isothermal curves say, as it raises the
    // hardenability of lean medium-carbon steels.
    double FerritePearliteCarbonDelay = 0;

    bool HasGrainGrowth() const { return GrainGrowthLogRate != 0; }
    bool HasMartensiteCeiling() const { return MartensiteSaturation[2] > 0; }
    bool HasMartensiteCarbonLaw() const { return MartensiteCarbonLaw[2] > 0; }
    bool operator==(const CoolingCoefficients&) const = default;
};

// Ouchi's Ar3 (1982) without the copper and plate-thickness terms, °C.
double OuchiAr3(const Composition& composition);

// Grossmann's multiplying factors of the ideal critical diameter for manganese, silicon, chromium, nickel
// and molybdenum, multiplied: 1 for a steel of none of them.
double HardenabilityAlloyFactor(const Composition& composition);

// The hardness (HV) no constituent of a steel of carbon (mass %) exceeds with these coefficients: infinite
// without a ceiling.
double SaturatedMartensiteHardness(const CoolingCoefficients& coefficients, double carbon);

// ASTM grain size number G of a mean linear intercept l (µm): G = -6.6439 log10(l / 1 mm) - 3.2877 (E112).
double GrainSizeNumber(double interceptMicrometre);

// The ASTM grain size number after holding at austenitizing (°C) for hold (s), by the grain-growth law of
// the coefficients; the hold starts from the grain size d0.
double GrainSizeAfterHold(const CoolingCoefficients& coefficients, double austenitizing, double hold);

// log10 of the factor free boron (mass %) puts on the start times of phase in a steel of carbon (mass %).
double BoronLogFactor(const CoolingCoefficients& coefficients, CoolingPhase phase, double boron,
                      double carbon);

// The coefficient file as text ("Key = v1 v2 v3" lines, # comments), reals written so that they read back
// exactly.
std::string CoolingCoefficientsText(const CoolingCoefficients& coefficients);

// Reads the coefficient text; throws FileError naming the line when a key is unknown, missing or doubled,
// or a value is not a finite number in its range. source names the file in the message.
CoolingCoefficients ParseCoolingCoefficients(const std::string& text, const std::string& source);

// Reads netsDir / CoolingModelFileName; throws FileError (in Russian) when it is missing, unreadable or
// malformed.
CoolingCoefficients ReadCoolingCoefficients(const std::filesystem::path& netsDir);

} // namespace kelvora
