/*
 * Runs the temper command, and the --temper option of cct and batch, then checks the status, the
 * text and the files left behind. Most runs use the repository's data directory; one uses a
 * directory that has networks but no tempering coefficients. Refused runs are checked for
 * leftovers, since a bad schedule must stop the command before it writes anything.
 */
#include "cli/cli_error.h"
#include "cli_runner.h"
#include "model_fixtures.h"
#include "model_networks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

const std::string Shipped = (fs::path(KELVORA_SOURCE_DIR) / "data").string();
// The first amount returns as "C 0.42" at the start of the chart table checked below.
const std::vector<std::string> Steel = {"0.42", "0.78", "0.24", "0.8", "1.79", "0.33", "0", "0", "0"};

// The composition is placed before the options so that its numbers cannot follow the open list of
// values after --schedule.
test::CliRun Temper(std::vector<std::string> options, const std::string& workDir = Shipped) {
    std::vector<std::string> args = {"temper", "--workdir", workDir};
    args.insert(args.end(), Steel.begin(), Steel.end());
    args.insert(args.end(), options.begin(), options.end());
    return test::RunCliWith(std::move(args));
}

// The schedules are given out of temperature order, so sorted results would fail. The first two
// share the time 3600, so it is the higher HV that shows the second result is the 200 degree one.
TEST(TemperCli, JsonKeepsTheOrderAsked) {
    const auto run = Temper({"--schedule", "600:3600", "200:3600", "650:36000", "--json"});
    ASSERT_EQ(run.Status, cli::ExitOk) << run.Err;
    const auto json = nlohmann::json::parse(run.Out);
    ASSERT_EQ(json["results"].size(), 3u);
    EXPECT_EQ(json["results"][0]["temperature"], 600.0);
    EXPECT_EQ(json["results"][1]["time"], 3600.0);
    EXPECT_GT(json["results"][1]["HV"].get<double>(), json["results"][0]["HV"].get<double>());
    EXPECT_GT(json["results"][2]["band95"][1].get<double>(), json["results"][2]["band68"][1].get<double>());
    EXPECT_TRUE(json["messages"].is_array());
}

TEST(TemperCli, BadInputIsRefusedWithStatusTwoAndNothingWritten) {
    test::TempDir dir("kelvora-temper-");
    // The file exists beforehand with known content, so the check after the loop notices even a
    // run that merely opened and emptied it.
    const fs::path chart = dir.Write("chart.png", "old");
    // The third row puts a good schedule before a bad one: the whole run has to be refused, with
    // no result for the good part. The last row pairs a temperature that is too high with the
    // existing chart.
    const std::vector<std::vector<std::string>> cases = {
        {"--schedule", "600"},
        {"--schedule", "abc:3600"},
        {"--schedule", "600:3600", "-5:3600"},
        {"--schedule", "500:0"},
        {"--schedule", "800:3600"},
        {"--schedule", "600:3600", "--as-quenched-hrc", "75"},
        {"--schedule", "600:3600", "--render", (dir.Path / "chart.gif").string()},
        {"--schedule", "900:3600", "--render", chart.string()},
    };
    for (const auto& options : cases) {
        const auto run = Temper(options);
        EXPECT_EQ(run.Status, cli::ExitUsage) << options.back();
        EXPECT_EQ(run.Out, "") << options.back();
        EXPECT_NE(run.Err.find("kelvora-cli: "), std::string::npos) << options.back();
    }
    std::ifstream in(chart, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_FALSE(fs::exists(dir.Path / "chart.gif"));
}

TEST(TemperCli, RenderWritesTheChartAsPictureVectorPageOrTable) {
    test::TempDir dir("kelvora-temper-");
    // The extension chooses the format, and the first bytes of the file prove it. The table's
    // start is written as two literals because a hex escape takes every hex digit that follows, so
    // the C would otherwise be read as part of \xBF.
    for (const auto& [file, start] : {std::pair{"chart.png", "\x89PNG"}, std::pair{"chart.pdf", "%PDF"},
                                      std::pair{"chart.csv", "\xEF\xBB\xBF"
                                                             "C 0.42"}}) {
        const auto run = Temper({"--schedule", "600:3600", "--render", (dir.Path / file).string()});
        ASSERT_EQ(run.Status, cli::ExitOk) << run.Err;
        std::ifstream in(dir.Path / file, std::ios::binary);
        // rfind with position 0 can match just at the start, which makes it a test for a prefix.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).rfind(start, 0), 0u) << file;
    }
}

// The steel row is valid, so the schedule alone is at fault. No out.csv may appear, not even one
// with a header.
TEST(TemperCli, BatchRefusesABadScheduleBeforeAnyRow) {
    test::TempDir dir("kelvora-temper-");
    const fs::path input = dir.Write("steels.csv", "id,C,Mn\n1,0.4,0.7\n");
    for (const std::string schedule : {"-5:3600", "600:0", "600"}) {
        const auto run =
            test::RunCliWith({"batch", "--workdir", Shipped, "--cct", "--rates", "10", "--temper", schedule,
                              "--input", input.string(), "--output", (dir.Path / "out.csv").string()});
        EXPECT_EQ(run.Status, cli::ExitUsage) << schedule;
        EXPECT_FALSE(fs::exists(dir.Path / "out.csv")) << schedule;
    }
}

TEST(TemperCli, MissingCoefficientFileIsNamed) {
    test::TempDir dir("kelvora-temper-");
    // The networks are present, which leaves the coefficient file as the thing lacking; the error
    // has to name it.
    test::WriteModel(dir.Path / "Nets", 17);
    const auto run = Temper({"--schedule", "600:3600"}, dir.Path.string());
    EXPECT_EQ(run.Status, cli::ExitUsage);
    EXPECT_NE(run.Err.find("tempering-model.txt"), std::string::npos) << run.Err;
}

TEST(TemperCli, CctTemperAddsTwoColumnsAtTheEnd) {
    std::vector<std::string> args = {"cct", "--workdir", Shipped};
    args.insert(args.end(), Steel.begin(), Steel.end());
    args.insert(args.end(), {"--rates", "1,100", "--csv"});
    // args is passed without std::move because it is extended and used again for the second run.
    const auto plain = test::RunCliWith(args);
    args.insert(args.end(), {"--temper", "600:3600"});
    const auto tempered = test::RunCliWith(args);
    ASSERT_EQ(tempered.Status, cli::ExitOk) << tempered.Err;
    const auto before = test::Lines(plain.Out);
    const auto after = test::Lines(tempered.Out);
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(after[0], before[0] + ",HV_tempered,HRC_tempered");
    for (std::size_t i = 1; i < after.size(); ++i) {
        // The prefix is one character longer than the old row, so it must be the old row followed
        // by a comma: tempering may add cells but not change a digit of the earlier ones.
        EXPECT_EQ(after[i].substr(0, before[i].size() + 1), before[i] + ",");
    }
}

} // namespace
} // namespace kelvora
