// The continuous-cooling part of the band file: how far the held-out measured hardness and first start
// temperature of the cooling model's cross-validation lay from the predicted ones, as a function of the
// path's t8/5, and how well the intervals chosen from it hold their share.
#pragma once

#include "model/error_bands.h"
#include "netgen/cooling/cct_calibration.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kelvora::netgen {

// How the bands of one quantity hold on held-out curves: bands fitted without a fold, checked on it.
struct CctCoverage {
    int Count = 0;
    std::array<double, BandLevelCount> Inside{}; // share inside the 68 % and 95 % bands
    double MedianHalfWidth = 0;                  // of the 68 % band at the points (HV or °C)
};

struct CctBandFit {
    std::vector<CctBandKnot> Hardness;         // the band file's "cct hardness" knots
    std::vector<CctBandKnot> StartTemperature; // "cct start-temperature"
    CctWidening Widening;                      // "cct distance-growth": how the bands widen with the distance
    CctCoverage HardnessCoverage, StartCoverage;
    // The same in each third of the held-out curves' distances (bounds between them).
    std::array<CctCoverage, 3> HardnessByThird, StartByThird;
    std::array<double, 2> ThirdBounds{};
    std::vector<std::pair<double, double>> GrowthLoss; // each growth tried and its calibration loss
};

// The spreads of the hardness and the first start from the held-out outcomes of the chosen variant: at
// each knot of log10 t8/5 (0 .. 4) the 68 % and 95 % quantiles of the absolute error of the curves near
// it divided by exp(g (d - d0)), d the steel's distance from the measured steels, d0 the median of the
// outcomes' (weights falling linearly to the next knot; all curves where a knot has fewer than 15), and
// their coverage checked by a second grouped cross-validation over the outcomes. The growth g is the one
// of a few whose bands hold their share best in each third of the distances; without a distance, 0.
CctBandFit FitCctBands(const std::vector<CurveOutcome>& heldOut,
                       const std::function<double(const Composition&)>& distance = {});

// One line for the generator's log: the knots' count and the held-out shares.
std::string CctBandSummary(const CctBandFit& fit);

// Puts the continuous-cooling bands fitted from heldOut into the band file beside the networks, the rest of
// it as it is, and gives the fit; says so in log, leaves things alone and gives nothing when there is no
// readable band file yet.
std::optional<CctBandFit> WriteCctBands(const std::filesystem::path& bandFile,
                                        const std::vector<CurveOutcome>& heldOut, std::ostream& log);
// The continuous-cooling bands of the band file already at bandFile put into bands (a fresh isothermal
// part about to replace that file); nothing when there is none.
void KeepCctBands(const std::filesystem::path& bandFile, ErrorBands& bands);

} // namespace kelvora::netgen
