/*
 * Checks the way from measured hardenability bands to a fitted calibration: reading the band
 * table, the published multiplying-factor method, and the choice of the candidate and hardness
 * offset that fit the bands best. The reader tests write small tables into a folder of their own.
 * The fit test builds grades and computed hardnesses in memory, so its right answer is known
 * beforehand.
 */
#include "netgen/hardenability/hardenability_fit.h"
#include "netgen/measured/jominy_bands.h"
#include "netgen/published/multiplying_factor.h"

#include "model/hardness_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kelvora::netgen {
namespace {

namespace fs = std::filesystem;

// A data folder holding one band file, removed afterwards.
struct BandFolder {
    // The name contains that of the running test, so the object can only be made inside a test:
    // outside one, current_test_info() returns null.
    fs::path Dir = fs::temp_directory_path() /
                   ("kelvora_bands_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    explicit BandFolder(const std::string& rows) {
        fs::create_directories(Dir);
        std::ofstream(Dir / JominyBandsFileName, std::ios::binary)
            << "grade,J16,distance_mm,HRC_max,HRC_min,C_min,C_max,Mn_min,Mn_max,Si_min,Si_max,Ni_min,Ni_max,"
               "Cr_min,Cr_max,Mo_min,Mo_max,V_min,V_max,B_min,B_max\n"
            << rows;
    }
    ~BandFolder() { fs::remove_all(Dir); }
};

TEST(JominyBands, ReadsMiddlesSeriesAndSkipsRowsWithoutLimits) {
    // invented grades and limits in the table's layout
    const BandFolder folder("4199H,1,1.59,57,50,0.30,0.40,0.60,1.00,0.10,0.30,,,0.70,1.10,0.10,0.30,,,,\n"
                            "4199H,2,3.17,56,,0.30,0.40,0.60,1.00,0.10,0.30,,,0.70,1.10,0.10,0.30,,,,\n"
                            "4199H,32,50.8,,,0.30,0.40,0.60,1.00,0.10,0.30,,,0.70,1.10,0.10,0.30,,,,\n"
                            "15B99H,1,1.59,55,48,0.25,0.35,0.6,1.0,0.10,0.30,,,,,,,,,,\n");
    JominyBandsSummary summary;
    const auto grades = ReadJominyBands(folder.Dir, summary);
    ASSERT_EQ(grades.size(), 2U);
    // Of the four rows, the one with neither maximum nor minimum is skipped. The row with a
    // maximum only still counts as a point, and its Min is NaN.
    EXPECT_EQ(summary.Points, 3);
    EXPECT_EQ(summary.Skipped, 1);
    EXPECT_EQ(summary.Series, 2);
    EXPECT_EQ(grades[0].Series, "41xx");
    EXPECT_EQ(grades[1].Series, "15B");
    EXPECT_TRUE(grades[1].Boron);
    EXPECT_FALSE(grades[0].Boron);
    // Middles are the means of the limits: carbon (0.30 + 0.40) / 2 = 0.35, molybdenum (0.10 +
    // 0.30) / 2 = 0.2. Nickel has empty limits and counts as 0.
    EXPECT_NEAR(grades[0].Middle[0], 0.35, 1e-12);
    EXPECT_NEAR(grades[0].Middle[5], 0.2, 1e-12);
    EXPECT_EQ(grades[0].Middle[4], 0);
    ASSERT_EQ(grades[0].Points.size(), 2U);
    EXPECT_TRUE(std::isnan(grades[0].Points[1].Min));
}

TEST(JominyBands, RefusesAMinimumAboveItsMaximumAndChangingRanges) {
    // One fault in each table: a minimum of 50 above a maximum of 45, a lower carbon limit that
    // moves from 0.30 to 0.31 within one grade, and a distance that is not a number.
    for (const std::string rows : {"4199H,1,1.59,45,50,0.30,0.40,,,,,,,,,,,,,,\n",
                                   "4199H,1,1.59,57,50,0.30,0.40,,,,,,,,,,,,,,\n"
                                   "4199H,2,3.17,56,49,0.31,0.40,,,,,,,,,,,,,,\n",
                                   "4199H,1,x,57,50,0.30,0.40,,,,,,,,,,,,,,\n"}) {
        // Lives for one pass of the loop, so the folder is removed before the next table is
        // written.
        const BandFolder folder(rows);
        JominyBandsSummary summary;
        EXPECT_THROW(ReadJominyBands(folder.Dir, summary), std::runtime_error) << rows;
    }
}

TEST(MultiplyingFactor, GivesTheStandardsWorkedDiameterAndAFallingCurve) {
    // the worked example of the method: 0.22 C 0.80 Mn 0.18 Si 0.10 Ni 0.43 Cr 0.25 Mo 0.10 Cu 0.05 V
    Composition c{};
    c[0] = 0.22;
    c[1] = 0.80;
    c[2] = 0.18;
    c[3] = 0.43;
    c[4] = 0.10;
    c[5] = 0.25;
    c[7] = 0.05;
    c[13] = 0.10;
    // the example multiplies factors rounded to three or four digits
    EXPECT_NEAR(MultiplyingFactorDi(c, false) / 25.4, 1.95, 0.02);
    EXPECT_GT(MultiplyingFactorDi(c, true), MultiplyingFactorDi(c, false));
    EXPECT_NEAR(MultiplyingFactorInitialHardness(0.40), 56.3, 0.1);
    for (const double di : {10.0, 40.0, 90.0, 200.0}) {
        // Starting at 1 also requires the first factor to be at least 1. The factor divides the
        // initial hardness, so a factor that never drops with distance means a hardness that never
        // rises.
        double previous = 1;
        // Steps of 0.5 are exact in binary, so the loop does reach 50 mm.
        for (double d = 1.5; d <= 50; d += 0.5) {
            const double f = DistanceDividingFactor(d, di);
            EXPECT_GE(f, previous) << di << " " << d;
            previous = f;
        }
    }
    EXPECT_EQ(DistanceDividingFactor(1.5, 30), 1);
}

TEST(HardenabilityFit, FindsTheCandidateAndOffsetThatReproduceTheBands) {
    // two series; the second candidate (jet 9000, scale 1) is the bands' middle less 1 HRC everywhere
    std::vector<JominyBandGrade> grades(2);
    // Hv is indexed by candidate and then by point, and its points must be in the order of the
    // grade's Points.
    std::vector<GradeCandidates> computed(2);
    for (std::size_t g = 0; g < 2; ++g) {
        grades[g].Grade = g == 0 ? "4140H" : "8620H";
        grades[g].Series = BandSeries(grades[g].Grade);
        grades[g].Middle[0] = 0.3;
        computed[g].Hv.resize(2);
        for (const double middle : {55.0, 45.0, 35.0}) {
            // The band reaches 3 HRC to either side of its middle. Candidate 0 lies 8 HRC below
            // the middle and candidate 1 lies 1 HRC below.
            grades[g].Points.push_back({1, 1.5, middle - 3, middle + 3});
            computed[g].Hv[0].push_back(RockwellCToVickers(middle - 8));
            computed[g].Hv[1].push_back(RockwellCToVickers(middle - 1));
        }
    }
    // One jet value and two scales make two candidates in the order of Hv: 0.8 is candidate 0 and
    // 1 is candidate 1.
    const HardenabilityFitResult r = FitHardenability(grades, computed, {9000}, {0.8, 1});
    EXPECT_EQ(r.Calibration.PathTimeScale, 1);
    EXPECT_NEAR(r.Calibration.HrcOffsetLow, 1, 1e-9);
    EXPECT_NEAR(r.Calibration.HrcOffsetHigh, 1, 1e-9);
    // One fold for each of the two series.
    ASSERT_EQ(r.FoldCalibrations.size(), 2U);
    EXPECT_NEAR(r.HeldOut.Overall.Mae, 0, 0.05);
    // The bias is computed less measured: -1 is the gap the data was built with, and the fitted
    // offset of +1 closes it.
    EXPECT_NEAR(r.Shipped.Overall.Bias, -1, 0.05);
    // Inside is a share, so 1 means that all points lie within their bands.
    EXPECT_EQ(r.HeldOut.Overall.Inside, 1);
    EXPECT_EQ(r.HeldOut.BySeries.size(), 2U);
    EXPECT_NE(HardenabilitySection(r).find("## Against measured hardenability"), std::string::npos);
}

} // namespace
} // namespace kelvora::netgen
