// Grouped cross-validation of the curve models and of A1/A3 against the measured diagrams and critical
// temperatures: the calibrated model (refitted in every fold), Li's law as the curve files learnt it
// before the calibration, Kirkaldy–Venugopalan, and the curve law fitted to each measured curve alone.
#pragma once

#include "netgen/isothermal/calibrated_model.h"
#include "netgen/isothermal/curve_scores.h"

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvora::netgen {

struct CurveMethodScores {
    std::string Method;
    CurveScores Scores;
};

struct CriticalMethodError {
    std::string Method;
    std::vector<double> A1; // estimate − measured Ac1, °C
    std::vector<double> A3;
};

// The local correction of A3 chosen by grouped cross-validation: mean absolute error of A1 and of A3 per
// candidate (Ridge 0: the linear correction alone). A1 is reported but keeps its linear correction.
struct CriticalKernelChoice {
    std::vector<std::pair<CriticalKernel, std::array<double, 2>>> Loss;
    CriticalKernel A1;
    CriticalKernel A3;
};

// One kernel correction on the folds: its held-out scores, and how often, on the trend sample, more C,
// Mn, Cr, Ni or Mo shortens the nose time of Fs or Ps by more than 0.01 decade (first fold's model).
struct KernelRun {
    CurveScores Scores{};
    int Checks = 0;
    int Shortened = 0;
    double Worst = 0; // largest shortening, decades
};

struct CurveValidation {
    int Folds = 0;
    CriticalKernelChoice CriticalChoice;
    std::vector<std::pair<double, double>> LambdaLoss;        // strength, cross-validated robust loss
    double Lambda = 0;                                        // the chosen strength
    std::vector<std::pair<KernelOptions, double>> KernelLoss; // kernel correction, cross-validated loss
    KernelOptions Kernel;                                     // the chosen kernel correction (Ridge 0: none)
    std::vector<CalibratedModel> FoldModels; // per fold: the chosen model fitted without the fold
    // With the kernel correction (when chosen), calibrated, Li, Kirkaldy–Venugopalan, floor.
    std::vector<CurveMethodScores> Curves;
    std::vector<CriticalMethodError> Critical; // calibrated ensemble first, then single formulas
    CurveScores InSample;                      // the calibrated model fitted to and scored on all
    // Per curve: measured points that no curve drawn by the program's rules can reach, because they lie
    // above the 520 °C bainite top or below the diagram's own measured Ms.
    std::array<int, 6> AboveBainiteTop{};
    std::array<int, 6> BelowMeasuredMs{};
    KernelRun TrendFree; // the chosen kernel correction applied to the Fs and Ps nose times too (not shipped)
    NeighbourSpread Neighbours; // measured diagrams of steels within NeighbourDistance
};

constexpr double NeighbourDistance = 0.1;

struct CurveValidationOptions {
    int Folds = 5;
    std::vector<double> Lambdas = {0.001, 0.003, 0.01};
    std::vector<double> KernelLengths = {0.1, 0.15, 0.2};
    std::vector<double> KernelRidges = {0.03, 0.1, 0.3};
    int Iterations = 300;
    bool Floor = true;
    std::vector<Composition> TrendSample; // see CurveFitOptions
    std::vector<CriticalKernel> CriticalKernels = {{0.1, 0.0}, {0.07, 0.1}, {0.1, 0.03},
                                                   {0.1, 0.1}, {0.1, 0.3},  {0.15, 0.1}};
};

// The group folds shared by the curve and the A1/A3 validation (steel group → fold).
std::vector<int> ValidationFolds(const std::vector<MeasuredDiagram>& diagrams,
                                 const std::vector<MeasuredCritical>& critical, int folds);

CriticalKernelChoice ChooseCriticalKernel(const std::vector<MeasuredDiagram>& diagrams,
                                          const std::vector<MeasuredCritical>& critical,
                                          const CurveValidationOptions& options);

// ms gives the program's Ms (the Ms networks), bs the bainite top of the calibrated and Li models.
CurveValidation ValidateCurves(const std::vector<MeasuredDiagram>& diagrams,
                               const std::vector<MeasuredCritical>& critical,
                               const std::function<double(const Composition&)>& ms,
                               const std::function<double(const Composition&)>& bs,
                               const CurveValidationOptions& options, std::ostream& log);

// The diagrams prepared for a fit with the given critical model (A1, A3 rounded as the program shows
// them) and the program's Ms.
std::vector<FitDiagram> PrepareFit(const std::vector<const MeasuredDiagram*>& diagrams,
                                   const CriticalModel& critical,
                                   const std::function<double(const Composition&)>& ms);

// The cross-validated figures of the curve models, as progress lines.
void PrintCurveValidation(const CurveValidation& v, std::ostream& log);

// Kirkaldy–Venugopalan's curve k as the program would draw it: top, numerically found nose and nose time.
std::array<double, 3> KirkaldyCurveParams(int k, const Composition& c, double top);

} // namespace kelvora::netgen
