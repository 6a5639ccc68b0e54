/*
 * Checks the conversion between Vickers and Rockwell C at table rows, between rows, past both ends
 * of the scale and as a round trip along a rising curve.
 */
#include "model/hardness_conversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora {
namespace {

TEST(HardnessConversion, TableRowsAndInterpolation) {
    struct Case {
        double Hv;
        double Hrc;
    };
    // The last case lies between rows: 518 is 5 HV above 513, in a step of 15 HV per HRC.
    const Case cases[] = {{238, 20}, {302, 30}, {392, 40},           {513, 50},
                          {697, 60}, {940, 68}, {518, 50 + 5.0 / 15}};
    for (const Case& c : cases) {
        ASSERT_TRUE(VickersToRockwellC(c.Hv).has_value()) << c.Hv;
        EXPECT_NEAR(*VickersToRockwellC(c.Hv), c.Hrc, 1e-9) << c.Hv;
        EXPECT_NEAR(RockwellCToVickers(c.Hrc), c.Hv, 1e-9) << c.Hrc;
    }
}

TEST(HardnessConversion, OutsideTheScale) {
    EXPECT_FALSE(VickersToRockwellC(237.9).has_value()); // below 20 HRC the C scale is not used
    EXPECT_FALSE(VickersToRockwellC(std::nan("")).has_value());
    // Past the top the result is held at 68, whereas below the bottom there is none.
    EXPECT_DOUBLE_EQ(*VickersToRockwellC(1200), 68);
    EXPECT_DOUBLE_EQ(RockwellCToVickers(10), 238);
    EXPECT_DOUBLE_EQ(RockwellCToVickers(75), 940);
}

TEST(HardnessConversion, MonotoneBothWays) {
    double last = 0;
    for (double hv = 240; hv < 940; hv += 0.5) {
        const double hrc = *VickersToRockwellC(hv);
        EXPECT_GT(hrc, last);
        EXPECT_NEAR(RockwellCToVickers(hrc), hv, 1e-9);
        last = hrc;
    }
}

} // namespace
} // namespace kelvora
