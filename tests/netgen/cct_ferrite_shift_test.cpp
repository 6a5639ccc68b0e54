#include "netgen/cooling/cct_ferrite_shift.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora::netgen {
namespace {

// Rows on a grid of two features, in four folds taken in turn.
struct Rows {
    std::vector<std::vector<double>> Features;
    std::vector<int> Fold;
};

Rows Grid() {
    Rows r;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 5; ++j) {
            r.Features.push_back({i / 7.0, j / 4.0});
            r.Fold.push_back(static_cast<int>(r.Fold.size()) % 4);
        }
    return r;
}

TEST(CctFerriteShift, WhatTheFeaturesTellIsFoundHeldOutAndNoiseIsNot) {
    const Rows rows = Grid();
    std::vector<double> linear, smooth, noise;
    for (std::size_t i = 0; i < rows.Features.size(); ++i) {
        const auto& x = rows.Features[i];
        linear.push_back(1 + 2 * x[0] - x[1]);
        smooth.push_back(std::sin(3 * x[0]) + x[1] * x[1]);
        // Independent of the features: a sign that flips from row to row in no order they know.
        noise.push_back((i * 7919 % 13) % 2 == 0 ? 1.0 : -1.0);
    }
    const struct {
        const char* Name;
        ShiftRegressor Kind;
        double Ridge;
        const std::vector<double>& Target;
        double AtLeast, AtMost;
    } cases[] = {
        {"linear target, ridge", ShiftRegressor::Linear, 1e-6, linear, 0.999, 1.0},
        {"smooth target, kernel", ShiftRegressor::Kernel, 1e-3, smooth, 0.95, 1.0},
        {"noise, ridge", ShiftRegressor::Linear, 1.0, noise, -1.0, 0.1},
        {"noise, kernel", ShiftRegressor::Kernel, 0.1, noise, -1.0, 0.1},
    };
    for (const auto& c : cases) {
        const auto predicted = PredictHeldOut(rows.Features, c.Target, rows.Fold, c.Kind, c.Ridge);
        const double explained = ExplainedShare(c.Target, predicted);
        EXPECT_GE(explained, c.AtLeast) << c.Name;
        EXPECT_LE(explained, c.AtMost) << c.Name;
    }
}

TEST(CctFerriteShift, ARowIsNeverPredictedFromItsOwnFold) {
    Rows rows = Grid();
    std::vector<double> target(rows.Features.size(), 0.0);
    // Fold 0 alone holds a large value: the other folds' rows predict it near 0, and it stays out of
    // its own prediction.
    for (std::size_t i = 0; i < target.size(); ++i)
        if (rows.Fold[i] == 0)
            target[i] = 100;
    for (const auto kind : {ShiftRegressor::Linear, ShiftRegressor::Kernel}) {
        const auto predicted = PredictHeldOut(rows.Features, target, rows.Fold, kind, 0.1);
        for (std::size_t i = 0; i < target.size(); ++i) {
            if (rows.Fold[i] == 0) {
                EXPECT_LT(std::fabs(predicted[i]), 50) << i;
            }
        }
    }
    // One fold only: nothing to learn from, every prediction 0.
    std::vector<int> one(rows.Features.size(), 3);
    for (const double p : PredictHeldOut(rows.Features, target, one, ShiftRegressor::Kernel, 0.1)) {
        EXPECT_EQ(p, 0);
    }
}

TEST(CctFerriteShift, ExplainedShareIsOneForExactAndZeroForTheMean) {
    const std::vector<double> y{1, 2, 3, 6};
    EXPECT_DOUBLE_EQ(ExplainedShare(y, y), 1);
    EXPECT_DOUBLE_EQ(ExplainedShare(y, {3, 3, 3, 3}), 0);
    EXPECT_LT(ExplainedShare(y, {6, 3, 2, 1}), 0);
    EXPECT_EQ(ExplainedShare({}, {}), 0);
}

} // namespace
} // namespace kelvora::netgen
