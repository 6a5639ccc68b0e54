// jominy and quench with --temper: the tempered hardness beside the as-quenched one in the table, the CSV
// and the JSON, and bad schedules refused before anything is computed or written.
#include "cli/cli_error.h"
#include "cli_runner.h"
#include "message_language.h"
#include "model/tempering.h"
#include "model_fixtures.h"
#include "model_networks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// Runs jominy and quench through the command line for one steel and checks what --temper adds to
// their output. The fixture writes a model and the tempering coefficients into a temporary folder,
// and Cli() builds each command line around that folder and this steel. The first test compares a
// run with a schedule against one without, so the added fields must leave the others alone. The
// second passes schedules that must end in a usage error, then takes the coefficient file away.
const std::vector<std::string> Steel = {"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"};

// GoogleTest makes a new fixture object for each test, so each has its own folder and a file
// removed in one test is still there in the other.
class HardenabilityTemperCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteModel(Dir.Path / "Nets", 17);
        std::ofstream(Dir.Path / "Nets" / TemperingModelFileName, std::ios::binary)
            << TemperingCoefficientsText({});
    }
    test::CliRun Cli(const std::string& command, const std::vector<std::string>& options) const {
        std::vector<std::string> args = {command, "--workdir", Dir.Path.string()};
        args.insert(args.end(), Steel.begin(), Steel.end());
        if (command == "quench") {
            args.insert(args.end(), {"--size", "30", "--medium", "oil", "--nodes", "6"});
        } else {
            args.insert(args.end(), {"--distances-mm", "1.5,10,30"});
        }
        // The caller's options come last, so the same command with and without --temper differs
        // only at its end.
        args.insert(args.end(), options.begin(), options.end());
        return test::RunCliWith(std::move(args));
    }

    test::TempDir Dir;
};

TEST_F(HardenabilityTemperCliTest, TemperedHardnessFollowsEachPointInEveryFormat) {
    for (const std::string command : {"jominy", "quench"}) {
        // JSON: "tempered" in each point, named as cct names it, never harder than as quenched at 600 °C
        const test::CliRun plainJson = Cli(command, {"--json"});
        const test::CliRun json = Cli(command, {"--json", "--temper", "600:3600"});
        ASSERT_EQ(json.Status, cli::ExitOk) << json.Err;
        const auto before = nlohmann::json::parse(plainJson.Out);
        const auto after = nlohmann::json::parse(json.Out);
        ASSERT_EQ(after["points"].size(), before["points"].size()) << command;
        for (std::size_t i = 0; i < after["points"].size(); ++i) {
            // A copy, since "tempered" is erased below to compare what is left; t refers into this
            // copy and must not be used after the erase.
            auto point = after["points"][i];
            const auto& t = point["tempered"];
            EXPECT_EQ(t["temperature"], 600.0) << command;
            EXPECT_EQ(t["time"], 3600.0) << command;
            // The 1e-9 lets rounding pass where tempering leaves the hardness practically
            // unchanged.
            EXPECT_LE(t["HV"].get<double>(), point["HV"].get<double>() + 1e-9) << command << " " << i;
            EXPECT_TRUE(t.contains("HRC")) << command;
            point.erase("tempered");
            EXPECT_EQ(point, before["points"][i]) << command << " " << i; // the rest as without --temper
        }
        // CSV and table: two columns at the end, the rest of each line as without --temper
        struct Format {
            std::vector<std::string> Option;
            std::string Heading;
        };
        // An empty Option gives the plain table. Heading is the exact end of the header line,
        // separators included.
        for (const Format& f :
             {Format{{"--csv"}, ",HV_tempered,HRC_tempered"}, Format{{}, "  HV temp  HRC temp"}}) {
            std::vector<std::string> options = f.Option;
            const std::vector<std::string> plain = test::Lines(Cli(command, options).Out);
            options.insert(options.end(), {"--temper", "600:3600"});
            const test::CliRun run = Cli(command, options);
            ASSERT_EQ(run.Status, cli::ExitOk) << run.Err;
            const std::vector<std::string> lines = test::Lines(run.Out);
            ASSERT_EQ(lines.size(), plain.size()) << command;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // Only a prefix is compared, as the new columns may do no more than lengthen a
                // line. If a line came out shorter, substr would return all of it and the
                // comparison would fail rather than throw.
                EXPECT_EQ(lines[i].substr(0, plain[i].size()), plain[i]) << command << " " << i;
            }
            // The header need not be the first line of the output, so it is taken as the first
            // line that contains HRC.
            const auto header = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find("HRC") != std::string::npos;
            });
            ASSERT_NE(header, lines.end());
            EXPECT_EQ(header->substr(header->size() - f.Heading.size()), f.Heading) << command;
        }
    }
}

TEST_F(HardenabilityTemperCliTest, BadSchedulesAreRefusedInRussianWithStatusTwoAndNothingWritten) {
    const test::ScopedLocale russian(test::LocaleOf(Language::Russian));
    const fs::path picture = Dir.Path / "curve.svg";
    struct Case {
        std::string Schedule;
        std::string Expected; // in the message
    };
    // Each schedule fails in its own way: no colon, a temperature that is not a number, one below
    // 0 °C, a time of zero, and 1000 °C, whose message must mention A1.
    const std::vector<Case> cases = {
        {"600", "не является T:t"}, {"abc:3600", "не является T:t"},
        {"-5:3600", "ниже 0 °C"},   {"600:0", "не больше 0 с"},
        {"1000:3600", "A1"},
    };
    for (const std::string command : {"jominy", "quench"}) {
        for (const Case& c : cases) {
            const test::CliRun run = Cli(command, {"--temper", c.Schedule, "--render", picture.string()});
            EXPECT_EQ(run.Status, cli::ExitUsage) << command << " " << c.Schedule;
            EXPECT_TRUE(run.Out.empty()) << run.Out;
            EXPECT_NE(run.Err.find("kelvora-cli: "), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find("--temper"), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find(c.Expected), std::string::npos) << command << " " << run.Err;
            EXPECT_FALSE(fs::exists(picture)) << command << " " << c.Schedule;
        }
    }
    // without the coefficient file the file is named
    fs::remove(Dir.Path / "Nets" / TemperingModelFileName);
    const test::CliRun run = Cli("jominy", {"--temper", "600:3600"});
    EXPECT_EQ(run.Status, cli::ExitUsage);
    EXPECT_NE(run.Err.find(TemperingModelFileName), std::string::npos) << run.Err;
}

} // namespace
} // namespace kelvora
