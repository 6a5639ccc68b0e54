#include "netgen/cooling/cct_repeats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora::netgen {
namespace {

MeasuredCoolingCurve Curve(double t85, double hardness, double start) {
    MeasuredCoolingCurve c;
    c.T85 = t85;
    c.Hardness = hardness;
    c.FirstStart = start;
    return c;
}

MeasuredCctDiagram Steel(const char* name, double carbon, double austenitizing) {
    MeasuredCctDiagram d;
    d.Designation = name;
    d.Comp[0] = carbon;
    d.Comp[1] = 1.2;
    d.Austenitizing = austenitizing;
    return d;
}

TEST(CctRepeats, ValuesAreComparedAtTheSameT85InsideTheOthersRange) {
    MeasuredCctDiagram a = Steel("A", 0.20, 900);
    a.Curves = {Curve(1, 400, 500), Curve(10, 300, 600), Curve(100, 200, 700)};
    MeasuredCctDiagram b = Steel("B", 0.21, 920);
    // t8/5 = sqrt(10) lies halfway between A's first two curves in log t8/5: A gives 550 °C there.
    b.Curves = {Curve(10, 310, NotMeasured), Curve(std::sqrt(10.0), NotMeasured, 580)};
    MeasuredCctDiagram other = Steel("more carbon", 0.25, 900);
    other.Curves = a.Curves;
    MeasuredCctDiagram hotter = Steel("hotter", 0.20, 1000);
    hotter.Curves = a.Curves;

    const RepeatSpread s = MeasuredRepeatSpread({&a, &b, &other, &hotter});
    ASSERT_EQ(s.Pairs.size(), 1U);
    EXPECT_EQ(s.Pairs[0].first, "A");
    EXPECT_EQ(s.Pairs[0].second, "B");
    // Hardness: A at 10 s against B's 310, B at 10 s against A's 300; A's 1 and 100 s lie outside B's range.
    EXPECT_EQ(s.Hardness, 2);
    EXPECT_DOUBLE_EQ(s.HardnessMae, 10);
    // Start: only B's curve lies inside the other's range.
    EXPECT_EQ(s.Starts, 1);
    EXPECT_NEAR(s.StartMae, 30, 1e-9);
}

TEST(CctRepeats, AMeasuredValueIsReadLinearInLogT85AndNotOutsideTheCurves) {
    const std::vector<MeasuredCoolingCurve> curves = {Curve(100, 200, NotMeasured), Curve(1, 400, 500),
                                                      Curve(10, NotMeasured, 600)};
    const auto hardness = [](const MeasuredCoolingCurve& c) { return c.Hardness; };
    EXPECT_NEAR(MeasuredAt(curves, 10, hardness), 300, 1e-9); // the curve at 10 s has no hardness
    EXPECT_DOUBLE_EQ(MeasuredAt(curves, 1, hardness), 400);
    EXPECT_TRUE(std::isnan(MeasuredAt(curves, 0.5, hardness)));
    EXPECT_TRUE(std::isnan(MeasuredAt(curves, 200, hardness)));
}

} // namespace
} // namespace kelvora::netgen
