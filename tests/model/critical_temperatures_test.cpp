#include "model/critical_temperatures.h"
#include "model_fixtures.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ConstantNet;
using test::FakeHost;
using test::TempDir;

TEST(MeanTemperature, MeanOfFiveInWholeDegreesHalvesToEven) {
    struct Case {
        std::array<double, 5> Estimates;
        int Expected;
    };
    const Case cases[] = {
        {{0.72, 0.73, 0.71, 0.74, 0.75}, 730},
        {{0, 0.81, 0, 0, 0}, 162},
        {{3.6325, 0, 0, 0, 0}, 726},                     // 726.5
        {{3.6375, 0, 0, 0, 0}, 728},                     // 727.5
        {{0.7265, 0.7265, 0.7265, 0.7265, 0.7265}, 727}, // just above 726.5 in binary
        {{0, 0, 0, 0, 0}, 0},
        {{-0.5, 0, 0, 0, 0}, -100},
    };
    ASSERT_EQ(3.6325 * 1000 / 5, 726.5);
    ASSERT_EQ(3.6375 * 1000 / 5, 727.5);
    for (const Case& c : cases) {
        EXPECT_EQ(MeanTemperature(c.Estimates), c.Expected) << c.Estimates[0];
    }
}

TEST(TemperatureResultLine, ListsA3ThenA1ThenMs) {
    EXPECT_EQ(TemperatureResultLine(730, 830, 350), "A3,A1,Ms: 830  730  350");
    EXPECT_EQ(TemperatureResultLine(-5, 0, 12), "A3,A1,Ms: 0  -5  12");
}

TEST(ComputeTemperatures, EachTemperatureIsTheMeanOfFiveNetworks) {
    TempDir dir;
    dir.Write("0-A1.nts", ConstantNet({0.72}));
    dir.Write("0-A3.nts", ConstantNet({0.81}));
    dir.Write("0-Ms.nts", ConstantNet({0.35}));
    dir.Write("0-ttt1.nts", ConstantNet({0.73, 0.82, 0.36}));
    dir.Write("0-ttt2.nts", ConstantNet({0.71, 0.83, 0.37}));
    dir.Write("0-ttt3.nts", ConstantNet({0.74, 0.84, 0.34}));
    dir.Write("0-ttt4.nts", ConstantNet({0.75, 0.85, 0.33}));
    SteelData data;
    FakeHost host;
    ComputeTemperatures(data, dir.Path, host);
    EXPECT_EQ(data.CalcTemp[1], 730);
    EXPECT_EQ(data.CalcTemp[2], 830);
    EXPECT_EQ(data.CalcTemp[3], 350);
    EXPECT_EQ(host.Lines, std::vector<std::string>{"A3,A1,Ms: 830  730  350"});
    EXPECT_TRUE(host.Messages.empty());
}

TEST(ComputeTemperatures, MissingOrMalformedFilesCountAsZero) {
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Files;
        std::string Line;
    };
    const Case cases[] = {
        {"no files at all", {}, "A3,A1,Ms: 0  0  0"},
        {"only 0-A3", {{"0-A3.nts", ConstantNet({0.81})}}, "A3,A1,Ms: 162  0  0"},
        {"malformed and wrong output counts are skipped",
         {{"0-A1.nts", ConstantNet({0.7, 0.7, 0.7})},
          {"0-A3.nts", "1\n1\n1\n1\n0\n0\n"},
          {"0-Ms.nts", ConstantNet({0.5})},
          {"0-ttt1.nts", ConstantNet({0.7})},
          {"0-ttt2.nts", ConstantNet({0.5, 0.5})},
          {"0-ttt3.nts", ConstantNet({0.5, 0.5, 0.5})}},
         "A3,A1,Ms: 100  100  200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        for (const auto& [name, content] : c.Files) {
            dir.Write(name, content);
        }
        SteelData data;
        data.CalcTemp = {0, 1, 2, 3};
        FakeHost host;
        ComputeTemperatures(data, dir.Path, host);
        EXPECT_EQ(host.Lines, std::vector<std::string>{c.Line});
        EXPECT_TRUE(host.Messages.empty());
    }
}

} // namespace
} // namespace kelvora
