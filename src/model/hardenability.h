// Hardenability from the continuous-cooling model: every point of an end-quench bar or of a quenched
// plate or round bar cools along the path the heat flow gives it (heat_flow.h), and that path runs
// through the same cooling model as a diagram's paths (CoolingRunner: additivity, boron, grain size,
// shares, hardness). Gives the end-quench (Jominy) curve, the hardness and phase profile across a
// section, the ideal and the real critical diameters, and the critical cooling rates, each hardness
// with its 68 % and 95 % bands from the band file's continuous-cooling bands and the composition's
// distance from the measured steels.
#pragma once

#include "model/continuous_cooling.h"
#include "model/error_bands.h"
#include "model/hardenability_calibration.h"
#include "model/heat_flow.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// Distances from the quenched end (mm) at which ISO 642 reads the hardness.
extern const std::vector<double> IsoEndQuenchDistances;
constexpr double MillimetresPerSixteenth = 25.4 / 16;

// Share (percent) of martensite, retained austenite counted with it as the hardness counts it, that
// makes a point "hardened" in the critical diameters and rates.
constexpr double HalfMartensite = 50;
constexpr double MostlyMartensite = 90;

// Ideal quench of the ideal critical diameter, and the media of the real critical diameters.
constexpr const char* CriticalWaterMedium = "water"; // still water, H = 1.0
constexpr const char* CriticalOilMedium = "oil";     // still oil, H = 0.3

// A hardness and its bands.
struct HardnessValue {
    double HV = 0;
    std::optional<double> HRC; // from 20 HRC up; empty below
    // [level][0 lower, 1 upper] edges of the 68 % and 95 % bands, HV; all 0 without bands
    std::array<std::array<double, 2>, BandLevelCount> HVBand{};
    // The same in HRC: an edge below 20 HRC empty.
    std::array<std::array<std::optional<double>, 2>, BandLevelCount> HRCBand{};
};

// One point of an end-quench curve or of a section's profile.
struct HardnessPoint {
    double Position = 0; // mm: from the quenched end, or from the centre of a section
    double Rate700 = 0;  // °C/s, the path's cooling rate at 700 °C
    double T85 = 0;      // s, the path's time from 800 to 500 °C (PathT85)
    PhaseFractions Fractions;
    ConstituentHardness Constituents; // HV of each constituent, what a tempering starts from
    HardnessValue Hardness;
};

// How near the composition lies to the measured steels of the band file.
struct BandCloseness {
    bool HasBands = false; // the band file gave continuous-cooling bands
    std::string Problem;   // why not ("" when it did, or when no file was given)
    double Distance = 0;   // from the nearest measured steel (the band file's scaled contents)
    bool Far = false;      // beyond the band file's far distance: the figures are extrapolated
};

// Heat given off by the transformations, J/kg of the share transformed (quench-simulation literature
// takes about 80 kJ/kg for ferrite, pearlite, bainite and martensite alike).
constexpr double LatentHeat = 80000;
// Below Ms, martensite's heat is given off over this range (°C; 80 % of it forms there by
// Koistinen–Marburger).
constexpr double MartensiteReleaseRange = 150;

// The heat each point of a history gives off (its points are the nodes of its line), from the paths the
// cooling model reads there: the diffusional shares' heat between the highest start and the lowest finish
// reached (Ms without a finish), or martensite's below Ms where martensite is the larger share (one range
// per node).
// timeScale multiplies the history's times as the cooling model reads them (PathTimeScale).
std::vector<HeatRelease> TransformationHeat(const CoolingRunner& runner, const TemperatureHistory& history,
                                            double diffusionEnd, double timeScale = 1);

// Critical diameters (mm) of round bars: 50 % martensite at the centre. Empty when outside 1 .. 1000 mm;
// BelowRange then says the diameter is under 1 mm (the steel hardly hardens), else it is over 1000 mm.
struct CriticalDiameter {
    std::optional<double> Diameter; // mm
    bool BelowRange = false;
};
struct CriticalDiameters {
    CriticalDiameter Ideal; // DI: the surface held at the bath's temperature from the first instant
    CriticalDiameter Water; // still water, H = 1.0
    CriticalDiameter Oil;   // still oil, H = 0.3
};

// Critical cooling: the slowest constant rate (°C/s) and the longest Newtonian t8/5 (s) that give 50 %
// and 90 % martensite; empty when no rate up to 10⁴ °C/s (t8/5 down to 0.01 s) gives it, or when even
// 0.01 °C/s (t8/5 10⁵ s) does (then AlwaysHardens).
struct CriticalCooling {
    std::optional<double> Rate50;
    std::optional<double> Rate90;
    std::optional<double> T85For50;
    std::optional<double> T85For90;
    bool AlwaysHardens = false;
};

// Everything fixed for one composition: the cooling model's kinetics, the austenitizing temperature
// every section starts from, the bands. Computations are const and may run on several threads.
class HardenabilityModel {
public:
    // bands: the band file as read (null: no bands). Throws KelvoraError with the cooling model's message
    // when the input or the options are wrong.
    // latentHeat: the heat of the transformations is coupled into the heat flow of the end-quench bar
    // and of sections (TransformationHeat); false leaves it out.
    // calibration: the jet (in place of bar's), the time scale of every heat-flow path and the HRC
    // offsets (ReadHardenabilityCalibration); the defaults change nothing.
    HardenabilityModel(const CctInput& input, const CctOptions& options,
                       const ErrorBandsOutcome* bands = nullptr, const EndQuenchBar& bar = {},
                       bool latentHeat = true, const HardenabilityCalibration& calibration = {});
    ~HardenabilityModel();
    HardenabilityModel(const HardenabilityModel&) = delete;
    HardenabilityModel& operator=(const HardenabilityModel&) = delete;

    double Austenitizing() const; // °C
    double GrainSize() const;     // ASTM number in force
    const BandCloseness& Closeness() const;

    // The end-quench curve at these distances (mm from the quenched end, 0 .. 100). Throws KelvoraError
    // on a distance outside the bar.
    std::vector<HardnessPoint> EndQuench(const std::vector<double>& distancesMm) const;
    // The path of the end-quench bar at one distance, as EndQuench runs it through the cooling model.
    std::vector<PathPoint> EndQuenchPath(double distanceMm) const;

    // The profile of a plate (thickness) or round bar (diameter) of sizeMm cooled by surface, at nodes
    // points from the centre to the surface. Throws KelvoraError on a wrong size, node count or medium.
    std::vector<HardnessPoint> Section(SectionShape shape, double sizeMm, const SurfaceCooling& surface,
                                       int nodes) const;

    // The hardness of one path with its bands.
    HardnessPoint Harden(const CoolingPath& path) const;

    // DI alone (the cheap one: one reference bar scaled).
    CriticalDiameter IdealDiameter() const;
    CriticalDiameters Diameters() const;
    CriticalCooling Critical() const;

private:
    struct State;
    std::unique_ptr<const State> State_;
};

// The surface cooling of a named medium (QuenchMedia) or of a coefficient (W/(m² K)), in a bath at
// 20 °C. Throws KelvoraError naming the known media on an unknown name, or on a coefficient out of range.
SurfaceCooling QuenchSurface(const std::string& medium, std::optional<double> htc);

} // namespace kelvora
