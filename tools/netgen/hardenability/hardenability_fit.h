// The end-quench calibration: what is specific to the bar (the jet's coefficient, a time scale between a
// bar point's path and a dilatometer specimen's, the HV→HRC offsets) fitted to measured hardenability
// bands by grouped cross-validation (one steel series in one fold), with the cooling model as it is; the
// multiplying-factor method of ASTM A255 beside it on the same folds.
#pragma once

#include "netgen/measured/jominy_bands.h"

#include "model/hardenability_calibration.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace kelvora::netgen {

// Figures of one group of band points against the band (HRC; a computed hardness below 20 HRC counts
// as 20).
struct BandFigures {
    std::string Name;
    int Points = 0;    // points with at least one limit
    int Middles = 0;   // points with both limits (those with a middle)
    double Mae = 0;    // mean |computed - middle|
    double Bias = 0;   // mean computed - middle
    double Inside = 0; // share of Points within the limits
};

struct MethodFigures {
    BandFigures Overall;
    std::vector<BandFigures> BySeries;
    std::vector<BandFigures> ByDistance;
};

// One alloying element's trend on the end-quench curve over a sample of compositions.
struct HardenabilityTrend {
    std::string Element; // "Mo", or "B" (0 against the free boron of the boron grades)
    double Step = 0;     // mass % added
    int Checks = 0;      // points compared (compositions x distances)
    int Lowered = 0;     // points where the richer steel is softer by more than TrendToleranceHv
    double WorstHv = 0;  // the largest fall, HV (0 when none)
    double WorstDistanceMm = 0;
    std::string WorstSteel; // the composition of the largest fall
};

// HV: a fall within this counts as rounding in the model.
constexpr double TrendToleranceHv = 1;

struct HardenabilityFitResult {
    HardenabilityCalibration Calibration;                                           // fitted on every series
    std::vector<std::pair<std::string, HardenabilityCalibration>> FoldCalibrations; // per held-out series
    MethodFigures Shipped;      // the bar's own constants, nothing fitted
    MethodFigures HeldOut;      // the calibration fitted without the series it is scored on
    MethodFigures Reference;    // the multiplying-factor method (nothing fitted)
    std::vector<double> Jets;   // W/(m² K), the candidates
    std::vector<double> Scales; // the candidate time scales
    double OffsetLimit = 0;     // HRC, the largest offset tried
    JominyBandsSummary Summary;
    std::vector<HardenabilityTrend> Trends; // with Calibration, on the sample around the grades' middles
    int TrendSteels = 0;
};

// One grade's computed hardness (HV) at its band points for every candidate jet and time scale.
struct GradeCandidates {
    std::vector<std::vector<double>> Hv; // [candidate][point]
};

// Fits and cross-validates on grades whose candidates' hardness is given (candidates in the order of
// jets x scales, the jet outermost).
HardenabilityFitResult FitHardenability(const std::vector<JominyBandGrade>& grades,
                                        const std::vector<GradeCandidates>& computed,
                                        const std::vector<double>& jets, const std::vector<double>& scales);

// The generated section "## Against measured hardenability" of docs/hardenability.md.
std::string HardenabilitySection(const HardenabilityFitResult& result);

// Reads dataDir / JominyBandsFileName, computes every grade with the networks and cooling coefficients of
// netsDir, fits, writes netsDir / HardenabilityModelFileName and, when docsFile is not empty, its section.
// small: two candidate bars and a few trend steels, for the generator's quick runs.
void RunHardenabilityFit(const std::filesystem::path& dataDir, const std::filesystem::path& netsDir,
                         const std::filesystem::path& docsFile, std::ostream& log, bool small = false);

} // namespace kelvora::netgen
