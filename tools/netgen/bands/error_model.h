// The error model behind the band file: how far the held-out measured diagrams and critical temperatures
// of the grouped cross-validation lay from the computed ones, as a function of where a point lies on its
// curve and of how far the steel is from the measured steels the model was calibrated on; the intervals
// chosen from it and how well they are calibrated.
#pragma once

#include "model/error_bands.h"
#include "netgen/isothermal/curve_validation.h"
#include "netgen/measured/critical_points.h"

#include <array>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvora::netgen {

// A held-out measured point of curve K: its place on the drawn curve, the steel's distance from the
// training steels of its fold, and the computed minus the measured log10 t.
struct HeldOutPoint {
    int K = 0;
    double Position = 0;
    double Distance = 0;
    double Error = 0; // decades
    int Fold = 0;
};

// A held-out measured temperature J (1 A1, 2 A3, 3 Ms): computed minus measured, the standard deviation of
// the five estimates and the distance.
struct HeldOutTemperature {
    int J = 0;
    double Distance = 0;
    double Spread = 0; // °C
    double Error = 0;  // °C
    int Fold = 0;
};

// Coverage of the bands on held-out data: bands fitted without a fold, checked on it.
struct Coverage {
    int Count = 0;
    std::array<double, BandLevelCount> Inside{}; // share inside the 68 % and 95 % bands
    double MedianHalfWidth = 0;                  // of the 68 % band at the points (decades or °C)
};

struct ErrorModelOptions {
    int Centres = 16;   // centres of the measured steels (k-means of their scaled contents)
    int MinMembers = 3; // a centre stands for at least this many steels; smaller clusters are dropped
    std::vector<double> Knots = {1.0, 0.5, 0.0, -0.5, -1.5};
    std::vector<double> Slopes = {0, 0.5, 1, 1.5, 2, 3, 4, 6};
    double FarShare = 0.9; // share of held-out steels nearer than the far distance
};

struct ErrorModel {
    ErrorBands Bands;
    std::vector<HeldOutPoint> Points;
    std::vector<HeldOutTemperature> Temperatures;
    std::array<Coverage, 6> CurveCoverage;                              // k = 1 .. 5, [0] all curves
    std::array<Coverage, 4> TemperatureCoverage;                        // j = 1 .. 3
    std::vector<std::pair<std::array<double, 2>, Coverage>> ByDistance; // distance range, all curves
    std::vector<std::pair<double, double>> SlopeLoss;                   // slope, calibration loss
    int Folds = 0;
    int Diagrams = 0;
};

// The centres of a set of steels: k-means of contents divided by the domain range, seeded by the farthest
// point rule from the steel nearest the mean; clusters of fewer than minMembers steels are dropped (when
// none is left, the mean of all stands for them). Mass %.
std::vector<std::array<double, UiElementCount>> SteelCentres(const std::vector<Composition>& steels,
                                                             int count, int minMembers);

// Fits the bands from the held-out errors of validation's fold models. ms gives the program's Ms, msSpread
// the standard deviation of its five Ms estimates.
ErrorModel FitErrorModel(const std::vector<MeasuredDiagram>& diagrams,
                         const std::vector<MeasuredCritical>& critical, const CurveValidation& validation,
                         const std::function<double(const Composition&)>& ms,
                         const std::function<double(const Composition&)>& msSpread,
                         const ErrorModelOptions& options, std::ostream& log);

} // namespace kelvora::netgen
