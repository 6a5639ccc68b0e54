/*
 * Checks the tempering model by the trends it must keep, by the inputs it must refuse and by the
 * text format of its coefficients. Most tests read the shipped coefficients, build a quenched
 * starting structure from a composition and pass both to Temper with a temperature in °C and a
 * time in seconds. Temper answers with either a result or a problem, so a test checks which one it
 * has before using it. The trend tests compare neighbouring temperatures, times or carbon contents
 * instead of fixed hardness values, so new coefficients need no new numbers here.
 */
#include "model/errors.h"
#include "model/hardness_conversion.h"
#include "model/tempering.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvora {
namespace {

constexpr double A1 = 720; // °C, below every test steel's A1

// Tungsten at index 6 and aluminium at index 8 stay 0.
Composition Steel(double C, double Mn, double Si, double Cr, double Ni, double Mo, double V) {
    Composition c{};
    c[0] = C;
    c[1] = Mn;
    c[2] = Si;
    c[3] = Cr;
    c[4] = Ni;
    c[5] = Mo;
    c[7] = V;
    return c;
}

// Reads the file anew on each call and lets a FileError through, so a malformed shipped file fails
// the tests that use it.
TemperingCoefficients Shipped() {
    return ReadTemperingCoefficients(std::filesystem::path(KELVORA_SOURCE_DIR) / "data" / "Nets");
}

// Tempers a fully martensitic start. A refusal is recorded as a failure and gives 0, so the
// calling loop can go on without touching an empty result.
double Hardness(const TemperingCoefficients& c, const Composition& steel, double T, double t) {
    const TemperingOutcome o = Temper(c, steel, A1, QuenchedMartensite(steel), T, t);
    EXPECT_TRUE(o.Result.has_value());
    return o.Result ? o.Result->HV : 0;
}

struct TrendSteel {
    const char* Name;
    Composition Comp;
    bool SecondaryHardening; // Mo or V: a rise is allowed from 450 to 600 °C
};

const TrendSteel TrendSteels[] = {
    {"plain 0.2 C", Steel(0.2, 0.5, 0.2, 0, 0, 0, 0), false},
    {"plain 0.45 C", Steel(0.45, 0.7, 0.2, 0, 0, 0, 0), false},
    {"plain 0.9 C", Steel(0.9, 0.5, 0.1, 0, 0, 0, 0), false},
    {"NiCr", Steel(0.38, 0.7, 0.2, 0.5, 1.3, 0, 0), false},
    {"CrNiMo", Steel(0.42, 0.78, 0.24, 0.8, 1.79, 0.33, 0), true},
    {"CrV", Steel(0.43, 0.74, 0.23, 0.92, 0, 0, 0.16), true},
    {"CrMo high", Steel(0.4, 0.6, 0.3, 1.6, 0.2, 1.0, 0.3), true},
};

// Both ends belong to the window. It judges the temperature that is reached: the step from 440 to
// 450 °C may rise, the step from 600 to 610 °C may not.
bool RiseAllowed(const TrendSteel& s, double T) {
    return s.SecondaryHardening && T >= 450 && T <= 600;
}

TEST(Tempering, HigherTemperatureOrLongerTimeNeverHarderButSecondaryHardening) {
    const TemperingCoefficients c = Shipped();
    for (const TrendSteel& s : TrendSteels) {
        for (const double t : {10.0, 3600.0, 36000.0, 360000.0}) {
            double before = Hardness(c, s.Comp, 20, t);
            // Ends at 710 °C, because Temper refuses A1 itself.
            for (double T = 30; T < A1; T += 10) {
                const double now = Hardness(c, s.Comp, T, t);
                if (!RiseAllowed(s, T)) {
                    EXPECT_LE(now, before + 1e-9) << s.Name << " at " << T << " °C, " << t << " s";
                }
                // The same temperature held ten times as long, up to 3.6e6 s for the last entry. A
                // longer hold may also harden inside the window, so the same exception applies.
                const double longer = Hardness(c, s.Comp, T, 10 * t);
                if (!RiseAllowed(s, T)) {
                    EXPECT_LE(longer, now + 1e-9) << s.Name << " at " << T << " °C, " << t << " s x10";
                }
                // Updated inside the window too, so after 600 °C the comparison is with the
                // secondary peak's end and not with the value before the rise.
                before = now;
            }
        }
    }
}

TEST(Tempering, MoreCarbonNeverSofter) {
    const TemperingCoefficients c = Shipped();
    for (const double T : {150.0, 300.0, 450.0, 550.0, 650.0, 700.0}) {
        for (const double t : {60.0, 3600.0, 86400.0}) {
            // Starting from 0 lets the first carbon content pass and only sets the level for the
            // next.
            double before = 0;
            for (double C = 0.1; C <= 1.0; C += 0.05) {
                const double now = Hardness(c, Steel(C, 0.7, 0.25, 0, 0, 0, 0), T, t);
                EXPECT_GE(now, before - 1e-9) << C << " % C at " << T << " °C, " << t << " s";
                before = now;
            }
        }
    }
}

TEST(Tempering, FloorsAtBothEnds) {
    const TemperingCoefficients c = Shipped();
    for (const TrendSteel& s : TrendSteels) {
        const double quenched = QuenchedMartensite(s.Comp).Constituents.Martensite;
        // held an hour below 150 °C, martensite keeps its hardness
        EXPECT_DOUBLE_EQ(Hardness(c, s.Comp, 140, 3600), quenched) << s.Name;
        // near A1 for long, never below the ferrite-pearlite hardness, and close to it
        const double nearA1 = Hardness(c, s.Comp, A1 - 5, 1e6);
        EXPECT_GE(nearA1, TemperingFloor(s.Comp)) << s.Name;
        // Close means within the lowest quarter of the way from the floor to the quenched
        // hardness: with a floor of 200 and 600 as quenched, the limit would be 300.
        EXPECT_LT(nearA1, TemperingFloor(s.Comp) + 0.25 * (quenched - TemperingFloor(s.Comp))) << s.Name;
    }
}

TEST(Tempering, MixedStructureSoftensLessThanMartensite) {
    const TemperingCoefficients c = Shipped();
    const Composition steel = Steel(0.42, 0.78, 0.24, 0.8, 1.79, 0.33, 0);
    TemperingStart mixed;
    // Half bainite and half martensite, in the order ferrite, pearlite, bainite, martensite,
    // austenite.
    mixed.Fractions = {0, 0, 50, 50, 0};
    mixed.Constituents = {650, 450, 250, std::nullopt};
    for (const double T : {200.0, 400.0, 600.0}) {
        const double m = TemperedMartensite(c, steel, 650, T, 3600);
        const TemperingOutcome o = Temper(c, steel, A1, mixed, T, 3600);
        ASSERT_TRUE(o.Result);
        // Solves HV = 0.5 * bainite + 0.5 * m for the bainite. Before tempering this gives 2 * 550
        // - 650 = 450, the starting value. It holds only for equal shares.
        const double bainite = 2 * o.Result->HV - m;
        EXPECT_LE(650 - m, 650 - 0 + 1e-9);
        EXPECT_LE(450 - bainite, 650 - m + 1e-9) << T; // bainite loses no more than martensite
        // While martensite is still harder than 450, bainite must not soften at all; after that it
        // may go down no further than the martensite itself.
        EXPECT_GE(bainite, std::min(450.0, m) - 1e-9) << T;
    }
}

TEST(Tempering, RefusesWhatItCannotTemper) {
    // The built-in defaults are enough, since a refusal does not depend on the coefficients'
    // values.
    const TemperingCoefficients c;
    const Composition steel = Steel(0.4, 0.7, 0.2, 0, 0, 0, 0);
    // Time 0 and a temperature of exactly A1 are listed because both limits are themselves
    // refused.
    const struct {
        double T;
        double t;
        TemperingProblemCode Code;
    } cases[] = {{-1, 3600, TemperingProblemCode::NegativeTemperature},
                 {500, 0, TemperingProblemCode::NonPositiveTime},
                 {500, -5, TemperingProblemCode::NonPositiveTime},
                 {A1, 3600, TemperingProblemCode::AboveA1},
                 {800, 3600, TemperingProblemCode::AboveA1}};
    for (const auto& k : cases) {
        const TemperingOutcome o = Temper(c, steel, A1, QuenchedMartensite(steel), k.T, k.t);
        ASSERT_TRUE(o.Problem) << k.T << " " << k.t;
        EXPECT_FALSE(o.Result);
        EXPECT_EQ(o.Problem->Code, k.Code);
        EXPECT_FALSE(TemperingProblemText(*o.Problem).empty());
        EXPECT_FALSE(TemperingProblemText(*o.Problem, true).empty());
    }
    // The check returns a problem, so true means refused: 19.5 and 70 fall outside the accepted
    // hardness range and 55 inside it.
    EXPECT_TRUE(CheckAsQuenchedHardness(19.5));
    EXPECT_TRUE(CheckAsQuenchedHardness(70));
    EXPECT_FALSE(CheckAsQuenchedHardness(55));
}

TEST(Tempering, GivenAsQuenchedHardnessIsTheStart) {
    const TemperingCoefficients c = Shipped();
    const Composition steel = Steel(0.4, 0.7, 0.2, 0, 0, 0, 0);
    // An hour at 100 °C leaves martensite unchanged, so the 55 HRC put in must come back after the
    // conversion to HV and back.
    const TemperingOutcome o = Temper(c, steel, A1, QuenchedMartensiteOfHardness(55), 100, 3600);
    ASSERT_TRUE(o.Result && o.Result->HRC);
    EXPECT_NEAR(*o.Result->HRC, 55, 1e-9);
    // Index 0 is the lower end of a band and index 1 the upper; the 95 % band must enclose the 68
    // % band on both sides.
    EXPECT_LT(o.Result->Band68[0], o.Result->HV);
    EXPECT_LT(o.Result->Band95[0], o.Result->Band68[0]);
    EXPECT_GT(o.Result->Band95[1], o.Result->Band68[1]);
}

TEST(TemperingFile, ReadsBackWhatItWrites) {
    TemperingCoefficients c;
    c.HollomonJaffe = 14.25;
    // 0.1 / 3 has no short decimal form, so the exact comparison below fails if the writer rounds
    // its numbers.
    c.LogSofteningAlloy[5] = 0.1 / 3;
    c.Secondary[1] = 260;
    EXPECT_EQ(ParseTemperingCoefficients(TemperingCoefficientsText(c), "test"), c);
    EXPECT_NO_THROW(Shipped());
}

TEST(TemperingFile, RefusesMalformedFiles) {
    const std::string good = TemperingCoefficientsText({});
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        // The searched text must occur in the written defaults. If a default such as 16 changes,
        // find returns npos and replace throws, so these cases have to be updated with it.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string cases[] = {
        replaced("HollomonJaffe = 16", "HollomonJaffe 16"),      // no "="
        replaced("HollomonJaffe = 16", "Hollomon = 16"),         // unknown key (and one missing)
        replaced("HollomonJaffe = 16", "HollomonJaffe = x"),     // not a number
        replaced("HollomonJaffe = 16", "HollomonJaffe = 1000"),  // out of range
        replaced("HollomonJaffe = 16", "HollomonJaffe = 16 17"), // too many values
        replaced("SofteningExponent = 1.5", ""),                 // missing key
        good + "Band68 = 1\n",                                   // doubled key
        replaced("Band95 = 3.5", "Band95 = 1"),                  // 95 % narrower than 68 %
    };
    for (const std::string& text : cases) {
        EXPECT_THROW(ParseTemperingCoefficients(text, "test"), FileError) << text;
    }
    EXPECT_THROW(ReadTemperingCoefficients("/nonexistent"), FileError);
}

} // namespace
} // namespace kelvora
