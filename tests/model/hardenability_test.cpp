/*
 * Checks the cooling model along tabulated temperature paths and the hardenability results built
 * on it. A steel with its computed curves becomes a CctInput, and CoolPath, CoolingRunner and
 * ComputeCct take it along a path to phase fractions, hardness and transformation starts.
 * HardenabilityModel derives the paths inside an end-quenched bar or a round or flat section and
 * passes them through the same cooling model, so its points must equal a direct run. Cooling
 * curves and calibration also travel through text files, which are read back and refused when
 * malformed.
 */
#include "model/continuous_cooling.h"
#include "model/cooling_curve_file.h"
#include "model/curve_synthesis.h"
#include "model/errors.h"
#include "model/hardenability.h"
#include "model/hardenability_calibration.h"
#include "model/hardness_conversion.h"
#include "model_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>

namespace kelvora {
namespace {

// A 0.4 % C chromium steel as a compute leaves it (as in the continuous-cooling tests).
struct ComputedSteel {
    SteelData Data;
    CurveParamTable Params{};
    test::FakeHost Host;

    ComputedSteel() {
        Data.CalcComp[0] = 0.4;
        Data.CalcComp[1] = 0.65;
        Data.CalcComp[2] = 0.27;
        Data.CalcComp[3] = 1.05;
        // The temperatures must be set before the first Build, because BuildCurve caps the tops
        // with them and ends the curves at Ms. The top of 805.5 for curve 1 is cut at A3, 790 °C.
        Data.CalcTemp = {0, 730, 790, 340};
        Build(1, 805.5, 620, 4);
        Build(2, 745, 600, 9);
        Build(3, 744, 590, 70);
        Build(4, 565, 450, 2.5);
        Build(5, 564, 430, 30);
    }
    // The parameters are kept as given, uncapped, beside the sampled curve; MakeCctInput receives
    // both.
    void Build(int k, double Tmax, double Tnose, double TauNose) {
        Params[static_cast<std::size_t>(k)] = {Tmax, Tnose, TauNose};
        BuildCurve(k, Tmax, Tnose, TauNose, Data, Host);
    }
    CctInput Input() const { return MakeCctInput(Data, Params); }
};

// Equality is exact on purpose: this is for runs that must go through the same arithmetic, where a
// tolerance would hide a second way of computing. Of the events only the times are compared.
void ExpectSame(const CoolingResult& a, const CoolingResult& b) {
    EXPECT_EQ(a.Fractions.Ferrite, b.Fractions.Ferrite);
    EXPECT_EQ(a.Fractions.Pearlite, b.Fractions.Pearlite);
    EXPECT_EQ(a.Fractions.Bainite, b.Fractions.Bainite);
    EXPECT_EQ(a.Fractions.Martensite, b.Fractions.Martensite);
    EXPECT_EQ(a.Hardness, b.Hardness);
    EXPECT_EQ(a.Rate700, b.Rate700);
    for (int k = 1; k <= CurveCount; ++k) {
        EXPECT_EQ(a.Events[static_cast<std::size_t>(k)].Time, b.Events[static_cast<std::size_t>(k)].Time)
            << k;
    }
}

// Two points make a straight line from the austenitizing temperature to 20 °C, the same cooling as
// the constant rate. At 3 °C/s the table must give a Rate700 of 3 and a t8/5 of 300 / 3 = 100 s.
// Fractions and hardness have a tolerance, since the two kinds of path need not be stepped alike.
TEST(TabulatedPath, ConstantRateAsATableGivesTheConstantRatesResult) {
    const CctInput input = ComputedSteel().Input();
    const CctOptions options;
    const double top = 790 + AustenitizingAboveA3;
    for (const double rate : {0.3, 3.0, 30.0}) {
        const CoolingResult plain = CoolPath(input, {CoolingKind::ConstantRate, rate}, options);
        const CoolingResult table =
            CoolPath(input, TabulatedPath({{0, top}, {(top - 20) / rate, 20}}), options);
        EXPECT_NEAR(table.Fractions.Ferrite, plain.Fractions.Ferrite, 0.5) << rate;
        EXPECT_NEAR(table.Fractions.Bainite, plain.Fractions.Bainite, 0.5) << rate;
        EXPECT_NEAR(table.Fractions.Martensite, plain.Fractions.Martensite, 0.5) << rate;
        EXPECT_NEAR(table.Hardness, plain.Hardness, 2) << rate;
        EXPECT_NEAR(table.Rate700, rate, 1e-9 * rate) << rate;
        EXPECT_NEAR(PathT85(table.Path), 300 / rate, 1e-9 / rate) << rate;
    }
}

TEST(TabulatedPath, NewtonianPathLoggedAsACurveGivesTheT85Result) {
    // given: Newtonian paths logged as a thermocouple logs them, 10 readings per t8/5, written into a
    // curve file and read back
    const CctInput input = ComputedSteel().Input();
    const double top = 790 + AustenitizingAboveA3;
    for (const double t85 : {2.0, 8.0, 30.0, 120.0, 600.0}) {
        // Newtonian cooling from 800 to 500 °C takes tau · ln((800 - room) / (500 - room)).
        // Solving for tau gives a path with exactly the wanted t8/5.
        const double tau = t85 / std::log((800 - RoomTemperature) / (500 - RoomTemperature));
        std::vector<PathPoint> logged;
        for (double t = 0;; t += t85 / 10) {
            logged.push_back({t, RoomTemperature + (top - RoomTemperature) * std::exp(-t / tau)});
            // The exponential only approaches room temperature, so the log ends with the first
            // reading less than 1 °C above it.
            if (logged.back().T < RoomTemperature + 1) {
                break;
            }
        }
        CctOptions newtonian;
        // Emptying the default rates leaves one path in each diagram, so that Paths.at(0) is the
        // path under test in both.
        newtonian.Rates.clear();
        newtonian.T85 = {t85};
        CctOptions measured;
        measured.Rates.clear();
        measured.Curves = {ParseCoolingCurve(CoolingCurveText(logged), "logged.csv")};

        // do
        const CctDiagram a = ComputeCct(input, newtonian);
        const CctDiagram b = ComputeCct(input, measured);

        // check: the same structure, hardness and transformation starts within the logging's resolution
        ASSERT_TRUE(a.Valid && b.Valid) << a.Message << b.Message;
        const CoolingResult& x = a.Paths.at(0);
        const CoolingResult& y = b.Paths.at(0);
        const PhaseFractions& f = x.Fractions;
        const PhaseFractions& g = y.Fractions;
        for (const auto& [one, other] : {std::pair{f.Ferrite, g.Ferrite},
                                         {f.Pearlite, g.Pearlite},
                                         {f.Bainite, g.Bainite},
                                         {f.Martensite, g.Martensite}}) {
            EXPECT_NEAR(one, other, 0.1) << t85;
        }
        EXPECT_NEAR(x.Hardness, y.Hardness, 1) << t85;
        EXPECT_NEAR(PathT85(y.Path), t85, 0.01 * t85) << t85;
        for (int k = 1; k <= CurveCount; ++k) {
            const CctEvent& e = x.Events[static_cast<std::size_t>(k)];
            const CctEvent& h = y.Events[static_cast<std::size_t>(k)];
            // Both runs must agree on whether a start was reached before its temperature is
            // compared; without a start there is nothing to compare.
            ASSERT_EQ(e.Reached, h.Reached) << t85 << " " << k;
            if (e.Reached) {
                EXPECT_NEAR(h.T, e.T, 1) << t85 << " " << k;
            }
        }
    }
}

// A runner, a single call and a whole diagram must not differ in any bit, for each of the three
// kinds of path.
TEST(TabulatedPath, RunnerDiagramAndCoolPathAgreeBitForBit) {
    const CctInput input = ComputedSteel().Input();
    CctOptions options;
    const std::vector<PathPoint> curve = {{0, 840}, {5, 700}, {20, 500}, {60, 300}, {400, 25}};
    options.Rates = {10};
    options.T85 = {12};
    options.Curves = {curve};
    const CctDiagram diagram = ComputeCct(input, options);
    ASSERT_TRUE(diagram.Valid) << diagram.Message;
    const CoolingRunner runner(input, options);
    for (const CoolingResult& path : diagram.Paths) {
        ExpectSame(runner.Cool(path.Path), path);
        ExpectSame(CoolPath(input, path.Path, options), path);
    }
    // The diagram lists the rates first, then the t8/5 paths, then the curves, which puts the
    // table at index 2.
    EXPECT_EQ(diagram.Paths[2].Path.Kind, CoolingKind::Tabulated);
}

// The model lets the temperature only fall or stay. After 600 °C at 10 s the reading of 630 at 12
// s counts as 600, so the bump equals a hold from 10 to 14 s.
TEST(TabulatedPath, AReheatingIsReadAsTheRunningMinimum) {
    const CctInput input = ComputedSteel().Input();
    const std::vector<PathPoint> bump = {{0, 840}, {10, 600}, {12, 630}, {14, 600}, {30, 400}, {200, 25}};
    const std::vector<PathPoint> flat = {{0, 840}, {10, 600}, {14, 600}, {30, 400}, {200, 25}};
    ExpectSame(CoolPath(input, TabulatedPath(bump), {}), CoolPath(input, TabulatedPath(flat), {}));
}

// The same fault surfaces in two ways: CoolPath throws, while ComputeCct returns a diagram that is
// not Valid. A path must reach Ms, here 340 °C, so one that stops at 400 °C is refused.
TEST(TabulatedPath, RefusesPathsItCannotRead) {
    const CctInput input = ComputedSteel().Input();
    const std::vector<std::vector<PathPoint>> wrong = {
        {{0, 800}},                                // one point
        {{0, 800}, {10, 500}, {5, 20}},            // time going back
        {{0, 800}, {10, 500}, {20, 400}},          // stops above Ms
        {{0, 800}, {std::nan(""), 500}, {20, 20}}, // not a number
    };
    for (const auto& points : wrong) {
        EXPECT_THROW(CoolPath(input, TabulatedPath(points), {}), KelvoraError);
        CctOptions options;
        options.Rates.clear();
        options.Curves = {points};
        EXPECT_FALSE(ComputeCct(input, options).Valid);
    }
}

TEST(CoolingCurveFile, ReadsWhatItWritesAndNamesTheBadLine) {
    const std::vector<PathPoint> points = {{0, 850.5}, {0.1, 849.25}, {100, 25}};
    // The points must come back exactly equal, so the writer has to give enough digits for each
    // double.
    EXPECT_EQ(ParseCoolingCurve(CoolingCurveText(points), "a.csv"), points);
    // Blanks and letter case in the header, CRLF line ends, an empty line and exponents are all
    // accepted.
    EXPECT_EQ(ParseCoolingCurve(" T_S , t_c \r\n\n0,800\n1e3,20\n", "a.csv").size(), 2U);
    // Refused are an empty text, another header, a wrong separator, a single point, a word for a
    // number, time running back or below zero, and a third column. The last two texts are well
    // formed apart from their temperatures.
    for (const std::string text :
         {"", "time,T\n0,800\n1,20\n", "t_s,T_C\n0,800\n1;20\n", "t_s,T_C\n0,800\n", "t_s,T_C\n0,800\n2,x\n",
          "t_s,T_C\n5,800\n2,20\n", "t_s,T_C\n-1,800\n2,20\n", "t_s,T_C\n0,800,1\n2,20\n",
          "t_s,T_C\n0,1113\n60,1601\n", "t_s,T_C\n0,800\n60,-273\n"}) {
        EXPECT_THROW(ParseCoolingCurve(text, "a.csv"), FileError) << text;
    }
}

class HardenabilityTest : public ::testing::Test {
protected:
    // Input must stay declared before Model: members are initialised in the order of declaration,
    // and Model is built from Input.
    CctInput Input = ComputedSteel().Input();
    HardenabilityModel Model{Input, CctOptions{}};
};

// Farther from the quenched end the bar cools more slowly, so the rate at 700 °C must strictly
// fall. The hardness may stay level, which the 1e-9 allows for.
TEST_F(HardenabilityTest, EndQuenchHardnessNeverRisesWithDistance) {
    const std::vector<HardnessPoint> points = Model.EndQuench(IsoEndQuenchDistances);
    ASSERT_EQ(points.size(), IsoEndQuenchDistances.size());
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_LE(points[i].Hardness.HV, points[i - 1].Hardness.HV + 1e-9) << points[i].Position;
        EXPECT_LT(points[i].Rate700, points[i - 1].Rate700) << points[i].Position;
    }
    EXPECT_GT(points.front().Fractions.Martensite, points.back().Fractions.Martensite);
    for (const HardnessPoint& p : points) {
        // A Rockwell value is present exactly from 238 HV upwards; softer points carry only the
        // Vickers value.
        EXPECT_EQ(p.Hardness.HRC.has_value(), p.Hardness.HV >= 238) << p.Position;
    }
    // A position outside the bar's range throws instead of being moved to the nearest valid one.
    EXPECT_THROW(Model.EndQuench({100.5}), KelvoraError);
}

// EndQuench must be nothing more than EndQuenchPath followed by the cooling model. Comparing
// without a tolerance shows that the model adds no step of its own between the two.
TEST_F(HardenabilityTest, EndQuenchPathThroughTheCoolingModelGivesTheCurvesPoint) {
    const CoolingRunner runner(Input, CctOptions{});
    for (const double d : {1.5, 9.0, 25.0}) {
        const CoolingResult direct = runner.Cool(TabulatedPath(Model.EndQuenchPath(d)));
        const HardnessPoint point = Model.EndQuench({d}).front();
        EXPECT_EQ(point.Hardness.HV, direct.Hardness) << d;
        EXPECT_EQ(point.Fractions.Martensite, direct.Fractions.Martensite) << d;
        // and through the curve file as cct --curve reads it
        const auto read = ParseCoolingCurve(CoolingCurveText(Model.EndQuenchPath(d)), "x");
        EXPECT_EQ(CoolPath(Input, TabulatedPath(read), {}).Hardness, direct.Hardness) << d;
    }
}

// The first point of a section is its centre. For each shape the centre must not get harder with
// size, nor harder in oil than in water of the same size.
TEST_F(HardenabilityTest, LargerSectionsAndMilderMediaNeverHardenTheCoreMore) {
    const SurfaceCooling water = QuenchSurface("water", std::nullopt);
    const SurfaceCooling oil = QuenchSurface("oil", std::nullopt);
    for (const SectionShape shape : {SectionShape::Bar, SectionShape::Plate}) {
        // Set anew for each shape, since a plate is not to be compared with the last bar; the
        // large value lets the first size pass.
        double previous = 1e9;
        for (const double size : {10.0, 30.0, 80.0}) {
            const std::vector<HardnessPoint> inWater = Model.Section(shape, size, water, 11);
            const std::vector<HardnessPoint> inOil = Model.Section(shape, size, oil, 11);
            EXPECT_LE(inWater.front().Hardness.HV, previous + 1e-9) << size;
            EXPECT_LE(inOil.front().Hardness.HV, inWater.front().Hardness.HV + 1e-9) << size;
            previous = inWater.front().Hardness.HV;
        }
    }
}

// The ideal quench hardens the thickest bar through, then water, then oil. Each critical value is
// tested from both sides: a bar 3 % thinner than the water diameter must reach HalfMartensite at
// its centre, one 3 % thicker must miss it.
TEST_F(HardenabilityTest, CriticalDiametersAndRatesBracketHalfMartensite) {
    const CriticalDiameters d = Model.Diameters();
    ASSERT_TRUE(d.Ideal.Diameter && d.Water.Diameter && d.Oil.Diameter);
    EXPECT_GT(*d.Ideal.Diameter, *d.Water.Diameter);
    EXPECT_GT(*d.Water.Diameter, *d.Oil.Diameter);
    const SurfaceCooling water = QuenchSurface("water", std::nullopt);
    const auto centre = [&](double size) {
        const HardnessPoint p = Model.Section(SectionShape::Bar, size, water, 21).front();
        // Austenite left at the end counts with the martensite, because it too escaped the
        // transformation to ferrite, pearlite or bainite.
        return p.Fractions.Martensite + p.Fractions.Austenite;
    };
    EXPECT_GE(centre(*d.Water.Diameter * 0.97), HalfMartensite);
    EXPECT_LT(centre(*d.Water.Diameter * 1.03), HalfMartensite);
    const CriticalCooling c = Model.Critical();
    ASSERT_TRUE(c.Rate50 && c.Rate90 && c.T85For50 && c.T85For90);
    // More martensite needs faster cooling, so the rate for 90 % is the higher one and the t8/5
    // for 90 % the shorter one.
    EXPECT_LT(*c.Rate50, *c.Rate90);
    EXPECT_GT(*c.T85For50, *c.T85For90);
    const CoolingRunner runner(Input, CctOptions{});
    const auto martensite = [&](double rate) {
        const PhaseFractions f = runner.Cool({CoolingKind::ConstantRate, rate}, false).Fractions;
        return f.Martensite + f.Austenite;
    };
    // One per cent faster than the critical rate must still give half martensite, one per cent
    // slower must not.
    EXPECT_GE(martensite(*c.Rate50 * 1.01), HalfMartensite);
    EXPECT_LT(martensite(*c.Rate50 * 0.99), HalfMartensite);
}

// Without the heat of transformation (which the scaled paths would change) the calibrated bar is the
// bar with that jet, its paths' times scaled.
TEST_F(HardenabilityTest, CalibrationSetsTheJetTheTimeScaleAndTheRockwellOffset) {
    HardenabilityCalibration calibration;
    calibration.JetHtc = 20000;
    calibration.PathTimeScale = 0.8;
    calibration.HrcOffsetLow = 1;
    calibration.HrcOffsetHigh = 3;
    const HardenabilityModel calibrated(Input, CctOptions{}, nullptr, {}, false, calibration);
    // The comparison bar gets the same jet by hand and no calibration, so the only difference left
    // between the two paths is the time scale.
    EndQuenchBar strongJet;
    strongJet.Jet.Htc = 20000;
    const HardenabilityModel jetOnly(Input, CctOptions{}, nullptr, strongJet, false);
    const std::vector<PathPoint> path = calibrated.EndQuenchPath(9);
    const std::vector<PathPoint> unscaled = jetOnly.EndQuenchPath(9);
    ASSERT_EQ(path.size(), unscaled.size());
    // The temperatures stay as they are and only the times shrink: a reading at 10 s moves to 8 s.
    // The last point of the path is left out of the comparison.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        EXPECT_EQ(path[i].T, unscaled[i].T);
        EXPECT_NEAR(path[i].Time, 0.8 * unscaled[i].Time, 1e-12 * (1 + unscaled[i].Time));
    }
    const HardnessPoint point = calibrated.Harden(TabulatedPath(path));
    const std::optional<double> table = VickersToRockwellC(point.Hardness.HV);
    ASSERT_TRUE(table && point.Hardness.HRC);
    // The offset grows linearly from 1 at 20 HRC to 3 at 60 HRC and is added to the table's value:
    // 40 HRC in the table becomes 42. The Vickers hardness itself is the table's input.
    EXPECT_NEAR(*point.Hardness.HRC, *table + 1 + 2 * (*table - 20) / 40, 1e-9);
}

TEST(HardenabilityCalibrationFile, ReadsWhatItWritesDefaultsWithoutAFileAndRefusesBadText) {
    HardenabilityCalibration c;
    c.JetHtc = 12000;
    c.PathTimeScale = 0.75;
    c.HrcOffsetLow = -1.5;
    c.HrcOffsetHigh = 2;
    EXPECT_EQ(ParseHardenabilityCalibration(HardenabilityCalibrationText(c), "a.txt"), c);
    EXPECT_EQ(ParseHardenabilityCalibration(HardenabilityCalibrationText({}), "a.txt"),
              HardenabilityCalibration{});
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kelvora_no_calibration";
    std::filesystem::create_directories(dir);
    // A directory without the file means the defaults, not an error. A file that is present but
    // has a value out of range throws.
    EXPECT_EQ(ReadHardenabilityCalibration(dir), HardenabilityCalibration{});
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the next line reads it.
    std::ofstream(dir / HardenabilityModelFileName, std::ios::binary) << "PathTimeScale = 9\n";
    EXPECT_THROW(ReadHardenabilityCalibration(dir), FileError);
    std::filesystem::remove_all(dir);
    // A line needs an equals sign, a known key and numbers that fit it; anything else is refused
    // rather than skipped, so a misspelt key cannot silently leave a default in force.
    for (const std::string text : {"JetHtc 9000\n", "Unknown = 1\n", "HrcOffset = 1\n", "JetHtc = x\n"}) {
        EXPECT_THROW(ParseHardenabilityCalibration(text, "a.txt"), FileError) << text;
    }
}

// An explicit heat transfer coefficient needs no medium's name. Zero, negative and very large
// values are refused.
TEST(QuenchSurface, NamesTheKnownMediaOnAnUnknownOne) {
    EXPECT_DOUBLE_EQ(QuenchSurface("", 5000.0).Htc, 5000);
    try {
        QuenchSurface("lava", std::nullopt);
        // Reached only if the unknown medium was accepted; without it the test would pass when
        // nothing is thrown.
        FAIL();
    } catch (const KelvoraError& e) {
        // The message has to list the known media, so that the caller sees what can be given;
        // brine stands for the list here.
        EXPECT_NE(std::string(e.what()).find("brine"), std::string::npos);
    }
    for (const double htc : {0.0, -1.0, 1e9}) {
        EXPECT_THROW(QuenchSurface("", htc), KelvoraError) << htc;
    }
}

} // namespace
} // namespace kelvora
