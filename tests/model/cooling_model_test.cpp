#include "model/cooling_model.h"
#include "model/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace kelvora {
namespace {

CoolingCoefficients Sample() {
    CoolingCoefficients c;
    c.TopUndercooling = {12.5, 30, 0.1};
    c.LogIncubation = {0.3, -0.1, 1.0 / 3};
    c.LogBoron = {0.9, 0.9, 0.2};
    c.GrainGrowthLogRate = 16.9123456789;
    c.GrainActivation = 20000;
    c.GrainSensitivity = {0.5, 0.5, 1.75};
    c.LogHardenability = {0.25, 0.25, 0};
    c.LogGrowthSpread = {0.5, -0.25, 0.125};
    c.HardnessSiliconLimit = 0.55;
    c.HardnessScale = {1.1, 0.95, 1};
    c.HardnessOffset = {-20.25, 7, 3e-3};
    return c;
}

TEST(CoolingCoefficients, TextReadsBackExactly) {
    const CoolingCoefficients c = Sample();
    EXPECT_EQ(ParseCoolingCoefficients(CoolingCoefficientsText(c), "x"), c);
    EXPECT_EQ(ParseCoolingCoefficients(CoolingCoefficientsText({}), "x"), CoolingCoefficients{});
}

TEST(CoolingCoefficients, KeysAddedLaterMayBeAbsentAndKeepTheirNeutralValues) {
    std::string text = CoolingCoefficientsText(Sample());
    for (const char* key :
         {"GrainSensitivity", "LogHardenability", "LogGrowthSpread", "HardnessSiliconLimit"}) {
        const auto at = text.find(std::string(key) + " =");
        ASSERT_NE(at, std::string::npos) << key;
        text.erase(at, text.find('\n', at) + 1 - at);
    }
    const CoolingCoefficients c = ParseCoolingCoefficients(text, "x");
    EXPECT_EQ(c.GrainSensitivity, (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(c.LogHardenability, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(c.LogGrowthSpread, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(c.HardnessSiliconLimit, CoolingCoefficients{}.HardnessSiliconLimit);
    EXPECT_EQ(c.TopUndercooling, Sample().TopUndercooling);
}

// The martensite's saturation and carbon law, the retained austenite's hardness, the bainite incubation
// from the steel and the carbon's delay of ferrite and pearlite are written only when set, so that a file of
// coefficients without them keeps its text; set, they read back exactly.
TEST(CoolingCoefficients, SaturationAusteniteAndBainiteKeysAreWrittenOnlyWhenSet) {
    const std::string plain = CoolingCoefficientsText(Sample());
    for (const char* key : {"MartensiteSaturation", "MartensiteCarbonLaw", "RetainedAusteniteHardness",
                            "BainiteIncubationSteel", "FerritePearliteCarbonDelay"}) {
        EXPECT_EQ(plain.find(key), std::string::npos) << key;
    }
    CoolingCoefficients c = Sample();
    c.MartensiteSaturation = {250, 680, 0.33};
    c.RetainedAusteniteHardness = 300;
    c.BainiteIncubationSteel = {0.75, -0.5};
    c.MartensiteCarbonLaw = {120, 690, 0.28};
    c.FerritePearliteCarbonDelay = 0.5;
    const std::string text = CoolingCoefficientsText(c);
    EXPECT_NE(text.find("MartensiteCarbonLaw = 120 690 0.28\n"), std::string::npos);
    EXPECT_NE(text.find("MartensiteSaturation = 250 680 0.33\n"), std::string::npos);
    EXPECT_NE(text.find("BainiteIncubationSteel = 0.75 -0.5\n"), std::string::npos);
    EXPECT_EQ(ParseCoolingCoefficients(text, "x"), c);
    EXPECT_FALSE(Sample().HasMartensiteCeiling());
    EXPECT_TRUE(std::isinf(SaturatedMartensiteHardness(Sample(), 1.2)));
    // 250 + 680 (1 - exp(-C / 0.33)): 250 at no carbon, rising ever more slowly towards 930
    EXPECT_DOUBLE_EQ(SaturatedMartensiteHardness(c, 0), 250);
    EXPECT_NEAR(SaturatedMartensiteHardness(c, 0.33), 250 + 680 * (1 - std::exp(-1.0)), 1e-9);
    EXPECT_LT(SaturatedMartensiteHardness(c, 1.2) - SaturatedMartensiteHardness(c, 1.0),
              (SaturatedMartensiteHardness(c, 0.4) - SaturatedMartensiteHardness(c, 0.2)) / 5);
    EXPECT_LT(SaturatedMartensiteHardness(c, 5), 930);
}

TEST(Hardenability, GrossmannAlloyFactorIsOneForNoAlloyAndGrowsWithEachElement) {
    Composition plain{};
    plain[0] = 0.4;
    EXPECT_EQ(HardenabilityAlloyFactor(plain), 1.0);
    for (const int e : {1, 2, 3, 4, 5}) { // Mn, Si, Cr, Ni, Mo
        Composition alloyed = plain;
        alloyed[static_cast<std::size_t>(e)] = 1;
        EXPECT_GT(HardenabilityAlloyFactor(alloyed), 1.3) << e;
    }
}

TEST(CoolingCoefficients, MalformedTextNamesTheLineAndTheFault) {
    const std::string good = CoolingCoefficientsText(Sample());
    const auto replaced = [&](const std::string& key, const std::string& line) {
        const auto at = good.find(key + " =");
        return good.substr(0, at) + line + good.substr(good.find('\n', at));
    };
    const struct {
        std::string Text;
        const char* Says;
    } cases[] = {
        {good + "Extra = 1\n", "неизвестный ключ «Extra»"},
        {good + "LogBoron = 1 1 1\n", "ключ «LogBoron» задан дважды"},
        {replaced("LogBoron", "LogBoron = 1 1"), "должно быть значений: 3"},
        {replaced("LogBoron", "LogBoron = 1 1 1 1"), "больше 3 значений"},
        {replaced("LogBoron", "LogBoron = -1 1 1"), "значение -1 ключа «LogBoron» вне пределов"},
        {replaced("GrainSensitivity", "GrainSensitivity = 1 1 6"), "значение 6 ключа «GrainSensitivity» вне"},
        {replaced("LogGrowthSpread", "LogGrowthSpread = 0 4 0"), "значение 4 ключа «LogGrowthSpread» вне"},
        {replaced("HardnessSiliconLimit", "HardnessSiliconLimit = 0"),
         "значение 0 ключа «HardnessSiliconLimit» вне"},
        {replaced("GrainInitial", "GrainInitial = nan"), "«nan» не является числом"},
        {replaced("GrainInitial", "GrainInitial = 1,5"), "«1,5» не является числом"},
        {replaced("GrainInitial", "GrainInitial 5"), "нет знака «=»"},
        {replaced("HardnessScale", "# HardnessScale gone"), "нет ключа «HardnessScale»"},
        {"", "нет ключа «TopUndercooling»"},
    };
    for (const auto& c : cases) {
        try {
            ParseCoolingCoefficients(c.Text, "Nets/cooling-model.txt");
            ADD_FAILURE() << c.Says;
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Nets/cooling-model.txt"), std::string::npos) << e.what();
        }
    }
}

TEST(CoolingCoefficients, MissingFileIsAFileError) {
    const auto dir = std::filesystem::temp_directory_path() / "kelvora_no_cooling_model";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir / CoolingModelFileName);
    EXPECT_THROW(ReadCoolingCoefficients(dir), FileError);
    std::ofstream(dir / CoolingModelFileName) << CoolingCoefficientsText(Sample());
    EXPECT_EQ(ReadCoolingCoefficients(dir), Sample());
    std::filesystem::remove_all(dir);
}

TEST(GrainSize, AstmNumberAndGrowthWithTemperatureAndTime) {
    EXPECT_NEAR(GrainSizeNumber(28.3), 7.0, 0.01); // E112: G 7 has a mean intercept of 0.0283 mm
    EXPECT_NEAR(GrainSizeNumber(28.3 / std::sqrt(2.0)), 8.0, 0.01);
    const CoolingCoefficients c = Sample();
    EXPECT_NEAR(GrainSizeAfterHold(c, 900, 0), GrainSizeNumber(c.GrainInitial), 1e-12);
    EXPECT_GT(GrainSizeAfterHold(c, 900, 600), GrainSizeAfterHold(c, 1000, 600));
    EXPECT_GT(GrainSizeAfterHold(c, 900, 60), GrainSizeAfterHold(c, 900, 600));
}

TEST(BoronFactor, SaturatesWithBoronAndFadesWithCarbon) {
    const CoolingCoefficients c = Sample();
    EXPECT_EQ(BoronLogFactor(c, CoolingPhase::Ferrite, 0, 0.2), 0);
    double last = 0;
    for (const double b : {0.0002, 0.0005, 0.001, 0.002, 0.005}) {
        const double f = BoronLogFactor(c, CoolingPhase::Ferrite, b, 0.2);
        EXPECT_GT(f, last) << b;
        EXPECT_LT(f, c.LogBoron[0] * (1 - 0.2 / 0.9)) << b;
        last = f;
    }
    EXPECT_GT(BoronLogFactor(c, CoolingPhase::Ferrite, 0.002, 0.1),
              BoronLogFactor(c, CoolingPhase::Ferrite, 0.002, 0.5));
    EXPECT_EQ(BoronLogFactor(c, CoolingPhase::Ferrite, 0.002, 1.0), 0);
    EXPECT_LT(BoronLogFactor(c, CoolingPhase::Bainite, 0.002, 0.2),
              BoronLogFactor(c, CoolingPhase::Pearlite, 0.002, 0.2));
}

} // namespace
} // namespace kelvora
