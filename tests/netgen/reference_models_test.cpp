#include "netgen/isothermal/table_file.h"
#include "netgen/published/reference_models.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora::netgen {
namespace {

TEST(FractionIntegrals, MatchPublishedValues) {
    struct Case {
        double X, S, I;
    };
    // S from Li et al.; I from Kirkaldy and Venugopalan (NaN where no value is published).
    const Case cases[] = {{0.001, 0.026385, 0.299405},
                          {0.01, 0.104340, 0.640162},
                          {0.5, 1.025880, NAN},
                          {0.99, 1.947422, 3.716598},
                          {0.999, 2.025377, 4.057600}};
    for (const auto& c : cases) {
        EXPECT_NEAR(LiS(c.X), c.S, 3e-6) << "X = " << c.X;
        // The quoted I values come from a slightly coarser quadrature: they lie up to 0.07 % below the
        // integral, which is computed here to about 1e-9.
        if (!std::isnan(c.I)) {
            EXPECT_NEAR(KirkaldyI(c.X) / c.I, 1.0, 1e-3) << "X = " << c.X;
        }
    }
    EXPECT_EQ(LiS(0.0), 0.0);
    // Near 0 the integrands are x^(-0.4) and x^(-2/3) with small corrections.
    EXPECT_NEAR(KirkaldyI(0.001),
                0.3 + 2.0 / 3.0 * std::pow(0.001, 4.0 / 3.0) * (0.75 * std::log(0.001) - 0.5625), 2e-6);
}

TEST(FractionIntegrals, BainiteFactorOnlyScalesTheIntegrand) {
    // With 1.9C + 2.5Mn + 0.9Ni + 1.7Cr + 4Mo = 2.6 the extra factor is 1.
    Composition neutral{};
    neutral[Mn] = 2.6 / 2.5;
    EXPECT_NEAR(KirkaldyIBainite(0.99, neutral), KirkaldyI(0.99), 1e-9);
    Composition alloyed = neutral;
    alloyed[Mo] = 0.5; // a positive exponent slows the late stage
    EXPECT_GT(KirkaldyIBainite(0.99, alloyed), KirkaldyI(0.99));
    EXPECT_NEAR(KirkaldyIBainite(0.001, alloyed), KirkaldyI(0.001), 1e-6);
}

TEST(NoseRelation, GivesTheShortestTime) {
    // Top 800 °C with n = 3: the nose lies near 625 °C.
    EXPECT_NEAR(NoseTemperature(800, 3, LiQOverR), 625.0, 0.5);
    Composition c{};
    c[C] = 0.4;
    c[Mn] = 0.8;
    c[Si] = 0.3;
    c[Cr] = 1.0;
    for (Phase phase : {Phase::Ferrite, Phase::Pearlite, Phase::Bainite}) {
        const double top = phase == Phase::Bainite ? 560.0 : 760.0;
        const double tn = NoseTemperature(top, LiExponent(phase), LiQOverR);
        const double at = LiTime(phase, c, top, tn, 0.01, 7);
        EXPECT_LT(at, LiTime(phase, c, top, tn + 1.0, 0.01, 7));
        EXPECT_LT(at, LiTime(phase, c, top, tn - 1.0, 0.01, 7));
        EXPECT_TRUE(std::isinf(LiTime(phase, c, top, top, 0.01, 7)));
    }
}

TEST(LiKinetics, GrainSizeFractionAndUndercooling) {
    Composition c{};
    c[C] = 0.2;
    c[Mn] = 0.7;
    // Each ASTM number more divides the time by 2^a.
    EXPECT_NEAR(LiTime(Phase::Ferrite, c, 800, 650, 0.01, 7) / LiTime(Phase::Ferrite, c, 800, 650, 0.01, 8),
                std::pow(2.0, 0.41), 1e-9);
    EXPECT_NEAR(LiTime(Phase::Bainite, c, 550, 450, 0.01, 7) / LiTime(Phase::Bainite, c, 550, 450, 0.01, 8),
                std::pow(2.0, 0.29), 1e-9);
    // Finish over start is S(0.99) / S(0.01).
    EXPECT_NEAR(LiTime(Phase::Pearlite, c, 720, 600, 0.99, 7) / LiTime(Phase::Pearlite, c, 720, 600, 0.01, 7),
                1.947422 / 0.104340, 1e-4);
    // A hand-computed value: pearlite, plain 0.2 C 0.7 Mn steel, 120 °C below a top of 720 °C.
    const double F = std::exp(-4.25 + 4.12 * 0.2 + 4.36 * 0.7);
    const double expected =
        F / (std::pow(2.0, 0.32 * 7) * std::pow(120.0, 3) * std::exp(-27500.0 / 1.987 / (600 + 273.15))) *
        0.104340;
    EXPECT_NEAR(LiTime(Phase::Pearlite, c, 720, 600, 0.01, 7) / expected, 1.0, 1e-5);
}

TEST(KirkaldyKinetics, HandComputedFerriteTime) {
    Composition c{};
    c[C] = 0.36;
    c[Mn] = 0.66;
    c[Cr] = 0.21;
    const double expected = (59.6 * 0.66 + 67.7 * 0.21) /
                            (8.0 * std::pow(160.0, 3) * std::exp(-23500.0 / (1.987 * (650 + 273.15)))) *
                            KirkaldyI(0.01);
    EXPECT_NEAR(KirkaldyTime(Phase::Ferrite, c, 810, 650, 0.01, 7) / expected, 1.0, 1e-5);
    // Finish after start for every phase.
    for (Phase phase : {Phase::Ferrite, Phase::Pearlite, Phase::Bainite})
        EXPECT_GT(KirkaldyTime(phase, c, 700, 500, 0.99, 7), KirkaldyTime(phase, c, 700, 500, 0.01, 7));
}

// The ranges the formulas are known to keep on the four catalogue steels.
TEST(CriticalTemperatureFormulas, AgreeWithTheHandbookAsPublished) {
    for (const auto& s : CatalogueSteels) {
        const double ac1Below = s.A1 - AndrewsAc1(s.Comp);
        EXPECT_GE(ac1Below, 7 - 0.5) << s.Grade;
        EXPECT_LE(ac1Below, 14 + 0.5) << s.Grade;
        const double ac3Off = std::fabs(AndrewsAc3(s.Comp) - s.A3);
        EXPECT_GE(ac3Off, 10 - 0.5) << s.Grade;
        EXPECT_LE(ac3Off, 26 + 0.5) << s.Grade;
        const double extBelow = s.A3 - AndrewsAc3Extended(s.Comp);
        EXPECT_GE(extBelow, 16 - 0.5) << s.Grade;
        EXPECT_LE(extBelow, 34 + 0.5) << s.Grade;
        EXPECT_LE(std::fabs(MsAndrewsLinear(s.Comp) - s.Ms), 28 + 0.5) << s.Grade;
    }
}

TEST(CriticalTemperatureFormulas, HandComputedValues) {
    Composition c{};
    c[C] = 0.25;
    c[Mn] = 1.0;
    c[Si] = 0.5;
    c[Cr] = 1.0;
    c[Ni] = 1.0;
    c[Mo] = 0.2;
    struct Case {
        const char* Name;
        double (*F)(const Composition&);
        double Expected;
    };
    const Case cases[] = {
        {"Andrews Ac1", AndrewsAc1, 723 - 10.7 - 16.9 + 14.55 + 16.9},
        {"Andrews Ac3", AndrewsAc3, 910 - 101.5 - 15.2 + 22.35 + 6.3},
        {"Andrews Ac3 extended", AndrewsAc3Extended, 910 - 101.5 - 15.2 + 22.35 + 6.3 - 30 - 11},
        {"Eldis Ae1", EldisAe1, 712 - 17.8 - 19.1 + 10.05 + 11.9 + 1.96},
        {"Eldis Ae3", EldisAe3, 871 - 127.2 - 14.2 + 25.85},
        {"Grange Ae1", GrangeAe1, (1333 - 25 + 20 - 26 + 42 - 32) * 5.0 / 9.0},
        {"Grange Ae3", GrangeAe3, (1570 - 80.75 - 25 + 40 - 32 - 3 - 32) * 5.0 / 9.0},
        {"Ms Andrews linear", MsAndrewsLinear, 539 - 105.75 - 30.4 - 17.7 - 12.1 - 1.5},
        {"Ms Andrews product", MsAndrewsProduct,
         512 - 113.25 - 16.9 + 15 - 1.9 + 217 * 0.0625 - 71.5 * 0.25 - 67.6 * 0.25},
        {"Ms Kung Rayment", MsKungRayment, 539 - 105.75 - 30.4 - 17.7 - 12.1 - 1.5 - 3.75},
        {"Ms Steven Haynes", MsStevenHaynes, 561 - 118.5 - 33 - 17 - 17 - 4.2},
        {"Ms van Bohemen", MsVanBohemen, 565 - (31 + 6.5 + 10 + 18 + 2.4) - 600 * (1 - std::exp(-0.24))},
        {"Bs Steven Haynes", BsStevenHaynes, 830 - 67.5 - 90 - 37 - 70 - 16.6},
        {"Bs van Bohemen", BsVanBohemen, 839 - (86 + 11.5 + 67 + 33 + 15) - 270 * (1 - std::exp(-0.3325))},
        {"Bs Li", BsLi, 637 - 14.5 - 35 - 15 - 34 - 8.2},
        {"Bs Kirkaldy", BsKirkaldy, 656 - 14.5 - 35 - 37.5 - 15 - 34 - 8.2},
    };
    for (const auto& k : cases)
        EXPECT_NEAR(k.F(c), k.Expected, 1e-9) << k.Name;
}

} // namespace
} // namespace kelvora::netgen
