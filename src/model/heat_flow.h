// Transient heat conduction in quenched steel: a plate through its thickness, a round bar along its
// radius, and the standardised end-quench bar along its axis with the losses of its side. Finite volumes
// on nodes that include the centre and the surface, implicit (backward Euler) steps whose length follows
// how fast the temperature moves, properties taken at each node's temperature of the step before.
#pragma once

#include "model/continuous_cooling.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// One row of a property table.
struct ThermalRow {
    double T = 0;            // °C
    double Conductivity = 0; // W/(m K)
    double HeatCapacity = 0; // J/(kg K)
    double Density = 0;      // kg/m³
};

// Thermal properties against temperature: linear between the rows, constant beyond them.
struct ThermalProperties {
    std::vector<ThermalRow> Rows; // temperatures increasing

    ThermalRow At(double T) const;

    // Low-alloy steel on cooling from austenite, with the latent heat of the transformations left out
    // (see docs/hardenability.md): the conductivity of carbon steel of EN 1993-1-2 (Eurocode 3, fire
    // part, 3.4.1.3: 54 - 0.0333 T W/(m K) to 800 °C, 27.3 above); its heat capacity polynomial of
    // 3.4.1.2 up to 600 °C and above 650 °C its austenite value 650 J/(kg K), linear between (the
    // capacity peak of 3.4.1.2 near 735 °C is the ferrite-austenite transformation's heat on heating,
    // which a quenched bar does not take up there); the density 7850 kg/m³ at 20 °C divided by the cube
    // of the thermal elongation of 3.4.1.1 (1 + 1.2e-5 T + 0.4e-8 T² - 2.416e-4, to 750 °C; austenite's
    // 2e-5 T - 6.2e-3 from 860 °C; linear between).
    static ThermalProperties LowAlloySteel();
    // The same at every temperature.
    static ThermalProperties Constant(double conductivity, double heatCapacity, double density);
};

// Heat given off at a surface: Htc (T - Medium) plus radiation with this emissivity to the medium.
struct SurfaceCooling {
    double Htc = 0;        // W/(m² K), convection (or an effective boiling coefficient)
    double Medium = 20;    // °C
    double Emissivity = 0; // 0 .. 1
    bool Fixed = false;    // the surface is held at the medium's temperature (an ideal quench)

    // Effective coefficient (W/(m² K)) at surface temperature Ts (°C).
    double CoefficientAt(double Ts) const;
};

// A named quenching medium: Grossmann's severity H and the heat-transfer coefficient it stands for.
struct QuenchMedium {
    std::string Name;
    std::string Description;
    double Severity = 0; // H, 1/inch (Grossmann: H = h / (2 k))
    double Htc = 0;      // W/(m² K) = 2 k H with k = SeverityConductivity
};

// Conductivity (W/(m K)) at which a severity H is turned into a coefficient: the Eurocode value of
// steel near 700 °C, where the hardening decides.
constexpr double SeverityConductivity = 30;
constexpr double MetresPerInch = 0.0254;

// h = 2 k H (W/(m² K)) of a severity H (1/inch).
double HtcOfSeverity(double severity);
// H (1/inch) of a coefficient h.
double SeverityOfHtc(double htc);

// The named media, with the severities of the usual tables (Grossmann, Asimow and Urban 1939; ASM
// Handbook vol. 4, Quenching of Steel): still and agitated water, brine, oils, polymer, air.
const std::vector<QuenchMedium>& QuenchMedia();
// The medium of that name (as QuenchMedia lists it, any case), or none.
std::optional<QuenchMedium> FindQuenchMedium(const std::string& name);

enum class SectionShape { Plate, Bar };

// Heat a transformation gives off at one node, spread evenly over a temperature range as an apparent
// heat capacity: Energy / (Top - Bottom) J/(kg K) added between Bottom and Top.
struct HeatRelease {
    double Top = 0;    // °C
    double Bottom = 0; // °C
    double Energy = 0; // J/kg
};

// How a computation runs and when it stops.
struct HeatFlowOptions {
    double Initial = 850;              // °C, uniform at the start
    double StopTemperature = 100;      // °C: the run ends once every recorded point is below it
    double StepTemperature = 2;        // °C, the most a node moves in one step (the step's length follows)
    double FirstStep = 1e-4;           // s
    double MaxTime = 1e6;              // s, a run never goes beyond
    std::size_t MaxSteps = 200000;     // a run never takes more steps
    std::vector<HeatRelease> Releases; // per node of the line (empty: no heat of transformation)
};

// Temperatures of some points against time.
struct TemperatureHistory {
    std::vector<double> Positions;      // mm, of the recorded points
    std::vector<double> Times;          // s, from the start of cooling (the first is 0)
    std::vector<std::vector<double>> T; // °C, [point][time]
    bool Finished = false;              // every point fell below the stop temperature

    // The path of point i, its times scaled by timeScale.
    std::vector<PathPoint> Path(std::size_t i, double timeScale = 1) const;
};

// A plate of thickness sizeMm cooled on both faces, or a round bar of diameter sizeMm, with nodes from
// the centre (position 0) to the surface (position sizeMm / 2), every node recorded. nodes >= 2.
// Throws KelvoraError on a size, a node count or a coefficient out of range.
TemperatureHistory CoolSection(SectionShape shape, double sizeMm, const SurfaceCooling& surface,
                               const ThermalProperties& properties, int nodes,
                               const HeatFlowOptions& options);

// The end-quench bar as ISO 642 and ASTM A255 lay it out.
struct EndQuenchBar {
    double LengthMm = 100;
    double DiameterMm = 25;
    SurfaceCooling Jet{9000, 24, 0, false}; // the quenched end face in the free water jet (fitted, see docs)
    SurfaceCooling Air{10, 24, 0.2, false}; // the side and the far end in still air (emissivity fitted)
    double NodeSpacingMm = 0.5;
};

// The Russian template of a distance (mm) outside the end-quench bar of the given length (mm).
inline constexpr const char* DistanceOutsideBarMessage =
    "Расстояние от торца {} мм вне образца (от 0 до {} мм).";

// The end-quench bar along its axis, the side's losses spread over the section (the radial gradient
// left out: the bar is one temperature across); the temperature recorded at each distance from the
// quenched end (mm, within the bar).
TemperatureHistory CoolEndQuenchBar(const EndQuenchBar& bar, const ThermalProperties& properties,
                                    const std::vector<double>& distancesMm, const HeatFlowOptions& options);

// Cooling rate (°C/s) of a history's point i when it passes T (°C), on its first fall through T; 0 when
// it never does.
double RateThrough(const TemperatureHistory& history, std::size_t i, double T);

} // namespace kelvora
