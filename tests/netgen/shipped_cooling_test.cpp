#include "netgen/cooling/cooling_trends.h"

#include "model/continuous_cooling.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/model_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelvora::netgen {
namespace {

const std::filesystem::path NetsDir = std::filesystem::path(KELVORA_SOURCE_DIR) / "data" / "Nets";

// The shipped networks and cooling coefficients over steels of the domain: slower cooling is never harder
// or more martensitic, more alloy or boron never softer, a hotter austenitizing (coarser grain) never
// softer, and the shares add up to 100.
TEST(ShippedCooling, PhysicalTrendsHoldOverTheDomain) {
    const TrendCheck check = CheckCoolingTrends(NetsDir, ReadCoolingCoefficients(NetsDir));
    EXPECT_GE(check.Diagrams, 20);
    for (const std::string& v : check.Violations)
        ADD_FAILURE() << v;
}

// The check finds a broken trend: a grain effect run backwards (a coarser grain speeding the
// transformations up) makes a hotter austenitizing softer.
TEST(ShippedCooling, TrendCheckFindsABackwardGrainEffect) {
    CoolingCoefficients backwards = ReadCoolingCoefficients(NetsDir);
    backwards.GrainSensitivity = {-3, -3, -3};
    const TrendCheck check = CheckCoolingTrends(NetsDir, backwards, 6);
    ASSERT_FALSE(check.Violations.empty());
    EXPECT_NE(check.Violations.front().find("austenitizing 1150"), std::string::npos)
        << check.Violations.front();
}

} // namespace
} // namespace kelvora::netgen
