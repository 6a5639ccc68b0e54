// How much of the first-start error on cooling a better place of each steel's ferrite and pearlite curves
// could remove, and whether the composition tells that place. For each measured diagram (and each family)
// the ferrite and pearlite times on cooling are moved by the amount that fits it best; that amount is then
// predicted, held out, from the contents, the free boron and the austenitizing temperature. Whatever refit
// of the networks' ferrite and pearlite curves can only move them as a function of the same inputs, so the
// held-out figures tell what such a refit could give on cooling.
#pragma once

#include "netgen/cooling/cct_calibration.h"

#include <string>
#include <vector>

namespace kelvora::netgen {

enum class ShiftRegressor {
    Linear, // ridge regression on the features, with an intercept that is not pulled
    Kernel, // kernel ridge regression about the training mean, squared-exponential kernel
};

// Held-out predictions of targets from features (one row each): the rows of fold f are predicted from
// the rows of the other folds. A fold with no other rows to learn from gets 0.
std::vector<double> PredictHeldOut(const std::vector<std::vector<double>>& features,
                                   const std::vector<double>& targets, const std::vector<int>& fold,
                                   ShiftRegressor kind, double ridge, double length = 0.5);

// The share of the targets' variance about their mean that the predictions explain (negative where they
// do worse than the mean).
double ExplainedShare(const std::vector<double>& targets, const std::vector<double>& predicted);

struct FerriteShiftStudy {
    int Diagrams = 0, Families = 0;
    CctErrors Shipped;       // the shipped coefficients on the diagrams they were fitted on
    CctErrors PerDiagram;    // each diagram with its best shift
    CctErrors PerFamily;     // each family with its best shift
    double ShiftSpread = 0;  // decades, standard deviation of the best shifts of the diagrams
    double WithinFamily = 0; // decades, the same about each family's mean (families of two or more)
    int RepeatedFamilies = 0;
    // The shift predicted held out from the composition, the best of the ridge strengths tried.
    CctErrors Linear, Kernel;
    double LinearExplained = 0, KernelExplained = 0;
};

// The study over the valid cases, with the families in the given number of grouped folds (the folds of
// the calibration).
FerriteShiftStudy StudyFerriteShift(const std::vector<CctCase>& cases, const CoolingCoefficients& shipped,
                                    int folds, const CoolingFitOptions& options);

// Its paragraph in the "Against measured diagrams" section.
std::string FerriteShiftParagraph(const FerriteShiftStudy& s);

} // namespace kelvora::netgen
