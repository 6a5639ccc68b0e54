// How sure a computed answer is: the band file beside the network files ("error-bands.txt", written by
// the generator from its cross-validation against measured diagrams) and the intervals it gives around
// the computed curves and critical temperatures.
#pragma once

#include "model/continuous_cooling.h"
#include "model/network_source.h"
#include "model/steel_data.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

constexpr const char* ErrorBandsFileName = "error-bands.txt";
constexpr int BandLevelCount = 2; // level 0: the 68 % interval, level 1: the 95 % interval
constexpr std::array<int, BandLevelCount> BandLevelPercent = {68, 95};

// One knot of a curve's band: where it lies on the curve and the half-widths of log10 t there.
// Position: (T - Tnose) / (Top - Tnose) above the nose (1 at the top, 0 at the nose), and
// (T - Tnose) / 100 °C below it.
struct CurveBandKnot {
    double Position = 0;
    std::array<double, BandLevelCount> HalfWidth{}; // decades, at distance 0
    bool operator==(const CurveBandKnot&) const = default;
};

// The band of a critical temperature: half-width = factor(distance) * sqrt(Base² + (Spread * s)²),
// s the standard deviation of its five estimates.
struct TemperatureBand {
    std::array<double, BandLevelCount> Base{};   // °C
    std::array<double, BandLevelCount> Spread{}; // multiplier of the estimates' standard deviation
    bool operator==(const TemperatureBand&) const = default;
};

// One knot of a continuous-cooling band: the half-widths at a path's log10 t8/5 (s; a constant rate r
// °C/s counts as t8/5 = 300 / r).
struct CctBandKnot {
    double LogT85 = 0;
    std::array<double, BandLevelCount> HalfWidth{}; // HV or °C
    bool operator==(const CctBandKnot&) const = default;
};

// The t8/5 (s) a path counts as for the continuous-cooling bands.
double BandT85(const CoolingPath& path);

// How the continuous-cooling bands widen with the distance d of a composition from the measured steels:
// the knots' half-widths times exp(Growth (min(d, Limit) - Reference)). The knots hold at the reference
// distance, and beyond the limit (the farthest measured diagram) they widen no more. A growth of 0
// (earlier files) is the same width everywhere.
struct CctWidening {
    double Growth = 0;
    double Reference = 0;
    double Limit = 0;
    bool operator==(const CctWidening&) const = default;

    // How much wider the bands are at that distance than the knots say.
    double Factor(double distance) const;
};

// The contents of the band file.
struct ErrorBands {
    std::array<double, UiElementCount> Scale{};              // mass %, divides each content difference
    std::vector<std::array<double, UiElementCount>> Centres; // mass %, centres of the measured steels
    double DistanceSlope = 0;                                // the factor is 1 + DistanceSlope * distance
    double FarDistance = 0;                                  // beyond it the composition is far
    std::array<std::vector<CurveBandKnot>, CurveCount + 1> Curves; // k = 1 .. 5, positions decreasing
    std::array<TemperatureBand, TempCount + 1> Temperatures{};     // j = 1 A1, 2 A3, 3 Ms
    // Continuous cooling, log10 t8/5 increasing, linear between the knots and constant beyond them (one
    // knot: the same everywhere; none: the file has no continuous-cooling bands).
    std::vector<CctBandKnot> CctHardness;         // HV of the final structure
    std::vector<CctBandKnot> CctStartTemperature; // °C of a start line
    CctWidening CctDistance; // how the continuous-cooling knots widen with the distance
    bool operator==(const ErrorBands&) const = default;

    // Distance of a composition from the nearest centre, in contents divided by Scale (0 without centres).
    double Distance(const Composition& c) const;
    // How much wider the bands are at that distance than at a measured steel.
    double DistanceFactor(double distance) const;
    // Where temperature T (°C) lies on a curve drawn from top down through its nose Tnose (see
    // CurveBandKnot).
    static double CurvePosition(double T, double top, double Tnose);
    // Half-width of log10 t (decades) of curve k at a position, linear between the knots.
    double CurveHalfWidthAt(int k, double position, double distance, int level) const;
    // The same at temperature T (°C) of a curve from top through its nose Tnose.
    double CurveHalfWidth(int k, double T, double top, double Tnose, double distance, int level) const;
    // Half-width (°C) of temperature j whose five estimates have standard deviation spread (°C).
    double TemperatureHalfWidth(int j, double spread, double distance, int level) const;
    // Half-width of a continuous-cooling band (CctHardness or CctStartTemperature) at t8/5 (s); 0 without
    // knots.
    static double CctHalfWidth(const std::vector<CctBandKnot>& knots, double t85, int level);
    // These bands with the continuous-cooling knots widened for a composition at that distance (and no
    // growth left): what a diagram of that composition reads its ± from.
    ErrorBands ForCoolingAt(double distance) const;
};

// The band file's text; ReadErrorBands reads it back to the same numbers.
std::string ErrorBandsText(const ErrorBands& bands);

// A band file read, or why it could not be: Problem names the file and the line.
struct ErrorBandsOutcome {
    std::optional<ErrorBands> Bands;
    std::string Problem;
};
ErrorBandsOutcome ParseErrorBands(const std::string& text, const std::string& fileName);
ErrorBandsOutcome ReadErrorBands(const std::filesystem::path& file);

// Standard deviation (°C) of the five estimates of A1, A3 and Ms ([1] .. [3]) on a composition; 0 where a
// network is missing.
std::array<double, TempCount + 1> TemperatureSpread(const Composition& c, const NetworkSource& nets);

// The interval around one computed curve point at one level: the times (s) of its edges.
struct TimeInterval {
    double Lower = 0;
    double Upper = 0;
    bool operator==(const TimeInterval&) const = default;
};

// The intervals of every point of a computed curve k (points from the highest temperature down; its first
// point is the top) with nose temperature Tnose (°C), at one level.
std::vector<TimeInterval> CurveIntervals(const ErrorBands& bands, int k, const Curve& curve, double Tnose,
                                         double distance, int level);

// The intervals of one computed diagram: per curve point, the lower and upper times at each level, and
// the ± of A1, A3, Ms.
struct DiagramIntervals {
    std::array<std::array<std::vector<TimeInterval>, BandLevelCount>, CurveCount + 1> Curves;
    std::array<std::array<double, BandLevelCount>, TempCount + 1> Temperatures{}; // °C, j = 1 .. 3
    std::array<double, TempCount + 1> Spread{}; // °C, standard deviation of the five estimates
    double Distance = 0;                        // from the nearest centre of the measured steels
    bool Far = false;                           // beyond the band file's far distance
    bool operator==(const DiagramIntervals&) const = default;
};

// The intervals of the calculated set of data (its CalcComp, CalcTemp and CalcCurve; Tnose from params),
// the spreads of the temperatures evaluated from nets.
DiagramIntervals ComputeIntervals(const ErrorBands& bands, const SteelData& data,
                                  const CurveParamTable& params, const NetworkSource& nets);

// The continuous-cooling intervals of one path at each level: ± of the hardness (HV) and of its start
// temperatures (°C).
struct CctPathIntervals {
    double T85 = 0; // s, the path's t8/5 (BandT85)
    std::array<double, BandLevelCount> Hardness{};
    std::array<double, BandLevelCount> Start{};
    bool operator==(const CctPathIntervals&) const = default;
};

// The continuous-cooling intervals of a diagram of composition c, one per path, and the composition's
// distance from the measured steels. Empty paths when the band file has no continuous-cooling bands.
struct CctIntervals {
    std::vector<CctPathIntervals> Paths;
    double Distance = 0;
    bool Far = false;
    bool operator==(const CctIntervals&) const = default;
};
CctIntervals ComputeCctIntervals(const ErrorBands& bands, const CctDiagram& diagram, const Composition& c);

// The intervals of one path of a composition at distance from the measured steels (0 where the band file
// has no knots of a quantity).
CctPathIntervals CctIntervalsOfPath(const ErrorBands& bands, const CoolingPath& path, double distance);

// The ± of the start temperature at each point of the diagram's line k (diagram.Lines[k]) at one level:
// the band of the path whose event the point is, as the knots stand (bands.ForCoolingAt gives them for
// the diagram's composition).
std::vector<double> CctLineHalfWidths(const ErrorBands& bands, const CctDiagram& diagram, int k, int level);

} // namespace kelvora
