/*
 * Feeds short texts to ParseHardnessBand and checks either the points it returns or the code and
 * line of the problem it reports, then looks for that line number in the Russian text made from
 * the problem.
 */
#include "model/hardness_band.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvora {
namespace {

TEST(HardnessBand, ReadsBothLayoutsAndNamesTheLineOfAProblem) {
    // The second row has a decimal comma and no maximum; it must still come first, at 25.4 / 16 =
    // 1.5875 mm.
    const HardnessBandOutcome read = ParseHardnessBand("J16;HRC_min;HRC_max\n2;50;57\n1;52,5;\n");
    ASSERT_FALSE(read.Problem.has_value());
    ASSERT_EQ(read.Points.size(), 2U);
    EXPECT_NEAR(read.Points[0].DistanceMm, 1.5875, 1e-9); // sorted, sixteenths of an inch in mm
    EXPECT_EQ(read.Points[0].Min, 52.5);
    EXPECT_FALSE(read.Points[0].Max.has_value());

    struct Case {
        std::string Text;
        HardnessBandProblemCode Code;
        long long Line;
    };
    std::string many;
    // The inclusive bound writes MaxBandPoints + 1 distinct rows, so the first row too many is the
    // last line.
    for (std::size_t i = 0; i <= MaxBandPoints; ++i) {
        many += std::to_string(0.1 * static_cast<double>(i)) + ",40,50\n";
    }
    for (const Case& c :
         {Case{"1.5,60,50\n", HardnessBandProblemCode::MinAboveMax, 1},
          Case{"1.5,50,60\n3,x,60\n", HardnessBandProblemCode::BadLimit, 2},
          Case{"1.5,50,60\n1.5,50,60\n", HardnessBandProblemCode::Repeated, 2},
          Case{many, HardnessBandProblemCode::TooMany, static_cast<long long>(MaxBandPoints) + 1}}) {
        const HardnessBandOutcome outcome = ParseHardnessBand(c.Text);
        ASSERT_TRUE(outcome.Problem.has_value()) << c.Text.substr(0, 40);
        EXPECT_EQ(outcome.Problem->Code, c.Code) << c.Text.substr(0, 40);
        EXPECT_EQ(outcome.Problem->Line, c.Line) << c.Text.substr(0, 40);
        EXPECT_NE(HardnessBandProblemText(*outcome.Problem).find("строка " + std::to_string(c.Line)),
                  std::string::npos);
    }
}

} // namespace
} // namespace kelvora
