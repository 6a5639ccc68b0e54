#include "model/steel_hardness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora {
namespace {

Composition Steel(double C, double Mn, double Si, double Cr, double Ni, double Mo, double V) {
    Composition composition{};
    composition[0] = C;
    composition[1] = Mn;
    composition[2] = Si;
    composition[3] = Cr;
    composition[4] = Ni;
    composition[5] = Mo;
    composition[7] = V;
    composition[6] = 1; // W and Al do not enter the equations
    composition[8] = 0.5;
    return composition;
}

// Hand computation from the paper's equations (Vr in °C/h, decimal logarithm).
//
// 0.36 C 0.65 Mn 0.27 Si 1.05 Cr, Vr = 10^4 °C/h (log Vr = 4):
//   HV_M  = 127 + 949*0.36 + 27*0.27 + 11*0.65 + 16*1.05 + 21*4
//         = 127 + 341.64 + 7.29 + 7.15 + 16.8 + 84                            = 583.88
//   HV_B  = -323 + 185*0.36 + 330*0.27 + 153*0.65 + 144*1.05
//           + (89 + 53*0.36 - 55*0.27 - 22*0.65 - 20*1.05) * 4
//         = 83.35 + 57.93 * 4                                                 = 315.07
//   HV_FP = 42 + 223*0.36 + 53*0.27 + 30*0.65 + 7*1.05 + (10 - 19*0.27 + 8*1.05) * 4
//         = 163.44 + 13.27 * 4                                                = 216.52
//
// 0.2 C 1.2 Mn 0.3 Si 0.5 Cr 1 Ni 0.25 Mo 0.1 V, Vr = 100 °C/h (log Vr = 2):
//   HV_M  = 127 + 189.8 + 8.1 + 13.2 + 8 + 8 + 21*2                           = 396.1
//   HV_B  = -323 + 37 + 99 + 183.6 + 65 + 72 + 47.75
//           + (89 + 10.6 - 16.5 - 26.4 - 10 - 10 - 8.25) * 2 = 181.35 + 28.45*2 = 238.25
//   HV_FP = 42 + 44.6 + 15.9 + 36 + 12.6 + 3.5 + 4.75
//           + (10 - 5.7 + 4 + 4 + 13) * 2 = 159.35 + 25.3*2                    = 209.95
TEST(MaynierHardness, EquationsOfThePaperComputedByHand) {
    struct Case {
        Composition Steel;
        double RatePerHour;
        double Martensite;
        double Bainite;
        double FerritePearlite;
    };
    const Case cases[] = {
        {Steel(0.36, 0.65, 0.27, 1.05, 0, 0, 0), 1e4, 583.88, 315.07, 216.52},
        {Steel(0.2, 1.2, 0.3, 0.5, 1, 0.25, 0.1), 100, 396.1, 238.25, 209.95},
    };
    for (const Case& c : cases) {
        const ConstituentHardness h = MaynierHardness(c.Steel, c.RatePerHour);
        EXPECT_NEAR(h.Martensite, c.Martensite, 1e-9);
        EXPECT_NEAR(h.Bainite, c.Bainite, 1e-9);
        EXPECT_NEAR(h.FerritePearlite, c.FerritePearlite, 1e-9);
    }
}

// 0.1 C 0.5 Mn 2 Si: the ferrite-pearlite factor of log Vr is 10 - 38 = -28, so the paper's equation
// would soften the structure with faster cooling; the factor is taken as 0 (HV_FP = 42 + 22.3 + 106 + 15
// = 185.3 at any rate), and bainite and martensite stay at least as hard.
TEST(MaynierHardness, FasterCoolingNeverSoftensAndHarderConstituentsStayHarder) {
    const Composition highSilicon = Steel(0.1, 0.5, 2, 0, 0, 0, 0);
    EXPECT_NEAR(MaynierHardness(highSilicon, 100).FerritePearlite, 185.3, 1e-9);
    EXPECT_NEAR(MaynierHardness(highSilicon, 1e6).FerritePearlite, 185.3, 1e-9);
    for (const Composition& steel :
         {highSilicon, Steel(0.05, 0.3, 0, 0, 0, 0, 0), Steel(0.6, 2, 1.5, 2, 3, 1, 0.2)}) {
        ConstituentHardness previous = MaynierHardness(steel, 1);
        for (double rate = 2; rate < 1e7; rate *= 2) {
            const ConstituentHardness h = MaynierHardness(steel, rate);
            EXPECT_GE(h.Martensite, h.Bainite);
            EXPECT_GE(h.Bainite, h.FerritePearlite);
            EXPECT_GE(h.Martensite, previous.Martensite);
            EXPECT_GE(h.Bainite, previous.Bainite);
            EXPECT_GE(h.FerritePearlite, previous.FerritePearlite);
            previous = h;
        }
    }
}

// The calibrated hardness takes Maynier's equations at silicon no higher than the coefficients' limit:
// the 2 % Si steel above is computed as a 0.6 % one, a leaner steel as it is, and no limit changes nothing.
TEST(CalibratedHardness, SiliconBeyondTheLimitIsTakenAtTheLimit) {
    CoolingCoefficients limited;
    limited.HardnessSiliconLimit = 0.6;
    const Composition highSilicon = Steel(0.1, 0.5, 2, 0, 0, 0, 0);
    const Composition atLimit = Steel(0.1, 0.5, 0.6, 0, 0, 0, 0);
    const Composition lean = Steel(0.36, 0.65, 0.27, 1.05, 0, 0, 0);
    const auto same = [](const ConstituentHardness& a, const ConstituentHardness& b) {
        return a.Martensite == b.Martensite && a.Bainite == b.Bainite &&
               a.FerritePearlite == b.FerritePearlite;
    };
    EXPECT_TRUE(same(CalibratedHardness(limited, highSilicon, 1e4), MaynierHardness(atLimit, 1e4)));
    EXPECT_TRUE(same(CalibratedHardness(limited, lean, 1e4), MaynierHardness(lean, 1e4)));
    EXPECT_TRUE(same(CalibratedHardness({}, highSilicon, 1e4), MaynierHardness(highSilicon, 1e4)));
}

TEST(MixedHardness, SharesWeighTheConstituentsAndAusteniteCountsAsMartensite) {
    const ConstituentHardness h{583.88, 315.07, 216.52, {}};
    // (216.52 * (20 + 30) + 315.07 * 10 + 583.88 * (35 + 5)) / 100 = 108.26 + 31.507 + 233.552
    EXPECT_NEAR(MixedHardness(h, {20, 30, 10, 35, 5}), 373.319, 1e-9);
    EXPECT_NEAR(MixedHardness(h, {0, 0, 0, 100, 0}), 583.88, 1e-9);
}

// With a saturation no constituent is harder than the saturated martensite of the steel's carbon, the
// order of the constituents stays, and retained austenite takes its own hardness in the mix.
TEST(SaturatedHardness, NoConstituentAboveTheCeilingAndAusteniteOfItsOwnHardness) {
    CoolingCoefficients c;
    c.MartensiteSaturation = {250, 680, 0.33};
    c.RetainedAusteniteHardness = 300;
    const Composition bearing = Steel(1.0, 0.35, 0.25, 1.5, 0, 0, 0);
    const double ceiling = SaturatedMartensiteHardness(c, 1.0);
    const ConstituentHardness plain = MaynierHardness(bearing, 3.6e5);
    ASSERT_GT(plain.Martensite, 1100); // Maynier's linear carbon term beyond its range
    const ConstituentHardness h = CalibratedHardness(c, bearing, 3.6e5);
    EXPECT_DOUBLE_EQ(h.Martensite, ceiling);
    EXPECT_LE(h.Bainite, h.Martensite);
    EXPECT_LE(h.FerritePearlite, h.Bainite);
    ASSERT_TRUE(h.Austenite.has_value());
    EXPECT_EQ(*h.Austenite, 300);
    // 80 % martensite and 20 % retained austenite: 0.8 ceiling + 0.2 * 300
    EXPECT_NEAR(MixedHardness(h, {0, 0, 0, 80, 20}), 0.8 * ceiling + 60, 1e-9);
    // a lean steel stays below the ceiling: unchanged
    const Composition lean = Steel(0.2, 0.8, 0.25, 0, 0, 0, 0);
    EXPECT_EQ(CalibratedHardness(c, lean, 1e4).Martensite, MaynierHardness(lean, 1e4).Martensite);
    EXPECT_FALSE(CalibratedHardness({}, bearing, 1e4).Austenite.has_value());
}

// The martensite's carbon law takes the place of Maynier's linear carbon term, his alloy and rate terms
// kept: it rises with carbon ever more slowly towards its saturation; without it Maynier's own law holds.
TEST(MartensiteCarbonLaw, ReplacesMaynierCarbonTermAndSaturates) {
    CoolingCoefficients c;
    c.MartensiteCarbonLaw = {100, 700, 0.3};
    const Composition lean = Steel(0.2, 0.8, 0.25, 0.3, 0, 0, 0);
    const double maynier = MaynierHardness(lean, 1e5).Martensite;
    EXPECT_NEAR(CalibratedHardness(c, lean, 1e5).Martensite,
                100 + 700 * (1 - std::exp(-0.2 / 0.3)) + maynier - 127 - 949 * 0.2, 1e-9);
    EXPECT_NEAR(MartensiteAlloyAndRateHardness(lean, 1e5), maynier - 127 - 949 * 0.2, 1e-9);
    double previous = 0, rise = 1e9;
    for (double carbon = 0.1; carbon <= 1.2; carbon += 0.1) {
        const double h = CalibratedHardness(c, Steel(carbon, 0.35, 0.25, 1.5, 0, 0, 0), 3.6e5).Martensite;
        EXPECT_GT(h, previous) << carbon;
        EXPECT_LT(h - previous, rise) << carbon;
        rise = h - previous;
        previous = h;
    }
    EXPECT_LT(previous,
              100 + 700 + MartensiteAlloyAndRateHardness(Steel(1.2, 0.35, 0.25, 1.5, 0, 0, 0), 3.6e5));
    EXPECT_EQ(CalibratedHardness({}, lean, 1e5).Martensite, maynier);
}

} // namespace
} // namespace kelvora
