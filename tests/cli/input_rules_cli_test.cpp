// What kelvora-cli refuses before it computes, by one rule in every subcommand: contents that cannot be
// a steel's, a value of blanks only, no cooling path, cooling options that no steel takes; and what it
// says of results computed without some network files.
#include "cli/cli_error.h"
#include "cli/output_file.h"
#include "cli_runner.h"
#include "message_language.h"
#include "model/error_bands.h"
#include "model_networks.h"
#include "screening/csv_table.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using test::RunCliWith;
using test::TempDir;

const std::vector<std::string> Steel = {"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"};
const std::string ElementHeader = "id,C,Mn,Si,Cr,Ni,Mo,W,V,Al\n";

class InputRulesTest : public ::testing::Test {
protected:
    void SetUp() override { test::WriteModel(Dir.Path / "Nets", 17); }

    test::CliRun Run(std::vector<std::string> args, const std::vector<std::string>& composition = {}) const {
        args.insert(args.begin() + 1, {"--workdir", Dir.Path.string()});
        if (!composition.empty()) {
            args.push_back("--");
            args.insert(args.end(), composition.begin(), composition.end());
        }
        return RunCliWith(args);
    }
    // The batch table of rows of nine entry texts, ids r0, r1, ...
    fs::path Table(const std::vector<std::vector<std::string>>& rows) const {
        std::string text = ElementHeader;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            text += "r" + std::to_string(r);
            for (const std::string& value : rows[r]) {
                text += "," + value;
            }
            text += "\n";
        }
        return Dir.Write("in.csv", text);
    }

    TempDir Dir{"kelvora-cli-"};
};

std::vector<std::vector<std::string>> Records(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& record : screening::ParseCsv(text)) {
        rows.push_back(record.Fields);
    }
    return rows;
}

// compute, cct and batch hold a composition to the rule the composition file is saved by and name the
// element; batch keeps going with the row's error, its domain saying what is outside.
TEST_F(InputRulesTest, ContentsThatCannotBeASteelAreRefusedNamingTheElement) {
    struct Case {
        std::vector<std::string> Composition;
        std::string Message;
        std::string Domain; // of the batch row; "" for a row that cannot be read
    };
    const Case cases[] = {
        {{"0.4", "0.7", "0", "-50", "0", "0", "0", "0", "0"}, "Cr = -50 % is outside 0 .. 100 %", "Cr<0"},
        {{"0.4", "0", "0", "0", "0", "0", "0", "0", "1e200"}, "Al = 1E200 % is outside", "Al>100+alloys"},
        {{"0.4", "0", "0", "0", "0", "0", "0", "0", "100"},
         "the contents add up to 100.4 %",
         "sum>100+alloys"},
        {{"0.4", "   ", "0", "0", "0", "0", "0", "0", "0"}, "Mn: ", ""},
    };
    std::vector<std::vector<std::string>> rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        rows.push_back(c.Composition);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"compute"}, {"compute", "--json"}, {"cct"}, {"cct", "--json"}}) {
            const auto run = Run(command, c.Composition);
            EXPECT_EQ(run.Status, cli::ExitUsage) << command[0];
            EXPECT_EQ(run.Out, "");
            EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        }
    }
    rows.push_back(Steel);
    rows.push_back({"0.4", "", "0.27", "1.05", "0", "0", "0", "0", ""}); // empty cells are 0
    const auto batch = Run({"batch", "--domain", "--input", Table(rows).string()});
    ASSERT_EQ(batch.Status, cli::ExitOk) << batch.Err;
    const auto table = Records(batch.Out);
    ASSERT_EQ(table.size(), rows.size() + 1);
    for (std::size_t r = 0; r < std::size(cases); ++r) {
        SCOPED_TRACE(cases[r].Message);
        EXPECT_EQ(table[r + 1][table[r + 1].size() - 2], cases[r].Domain);
        EXPECT_NE(table[r + 1].back().find(cases[r].Message), std::string::npos) << table[r + 1].back();
    }
    EXPECT_EQ(table[std::size(cases) + 1].back(), "");
    EXPECT_EQ(table[std::size(cases) + 2].back(), "");
}

// No cooling path, and cooling options that no steel takes, are refused before the table is read:
// exit 2, nothing written (here the table's header is wrong too, and not the one named).
TEST_F(InputRulesTest, CoolingOptionsThatFailEveryRowAreRefusedBeforeTheTable) {
    const fs::path input = Dir.Write("bad.csv", "id,C,Cu\n1,0.4,1\n");
    const fs::path output = Dir.Path / "out.csv";
    struct Case {
        std::vector<std::string> Options;
        std::string Message;
    };
    const Case cases[] = {
        {{"--rates", ""}, "no cooling path"},
        {{"--rates", "", "--t85", ""}, "no cooling path"},
        {{"--rates", "0"}, "Скорость охлаждения 0 °C/с"},
        {{"--boron", "0.01"}, "бора 0.01 %"},
        {{"--hold", "-5"}, "Выдержка при аустенитизации -5 с"},
        {{"--grain-size", "99"}, "Номер зерна 99"},
        {{"--austenitize", "2000"}, "аустенитизации 2000 °C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        const test::ScopedLocale locale(test::LocaleOf(test::LanguageOfText(c.Message)));
        std::vector<std::string> args = {"batch",        "--cct",    "--input",
                                         input.string(), "--output", output.string()};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const auto batch = Run(args);
        EXPECT_EQ(batch.Status, cli::ExitUsage);
        EXPECT_NE(batch.Err.find(c.Message), std::string::npos) << batch.Err;
        EXPECT_EQ(batch.Err.find("Cu"), std::string::npos) << batch.Err;
        EXPECT_FALSE(fs::exists(output));

        std::vector<std::string> cct = {"cct"};
        cct.insert(cct.end(), c.Options.begin(), c.Options.end());
        const auto single = Run(cct, Steel);
        EXPECT_EQ(single.Status, cli::ExitUsage);
        EXPECT_NE(single.Err.find(c.Message), std::string::npos) << single.Err;
        EXPECT_EQ(single.Out, "");
    }
}

// --allow-missing-networks leaves its trace on every result computed so: a message (also in JSON
// "messages") and the warnings column; without missing files there is none.
TEST_F(InputRulesTest, ResultsComputedWithoutSomeNetworksSaySo) {
    const fs::path input = Table({Steel, Steel});
    const std::string trace = "--allow-missing-networks";
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "complete");
        if (missing) {
            fs::remove(Dir.Path / "Nets" / "2-Ps_TN3.nts");
        }
        const auto compute = Run({"compute", "--allow-missing-networks"}, Steel);
        ASSERT_EQ(compute.Status, cli::ExitOk) << compute.Err;
        EXPECT_EQ(compute.Err.find("message: computed with " + trace) != std::string::npos, missing)
            << compute.Err;
        const auto json = Run({"compute", "--json", "--allow-missing-networks"}, Steel);
        ASSERT_EQ(json.Status, cli::ExitOk) << json.Err;
        const auto messages = nlohmann::json::parse(json.Out)["messages"].dump();
        EXPECT_EQ(messages.find(trace) != std::string::npos, missing) << messages;
        const auto cct = Run({"cct", "--json", "--allow-missing-networks"}, Steel);
        if (cct.Status == cli::ExitOk) {
            EXPECT_EQ(nlohmann::json::parse(cct.Out)["messages"].dump().find(trace) != std::string::npos,
                      missing);
        }
        const auto batch =
            Run({"batch", "--warnings", "--allow-missing-networks", "--input", input.string()});
        ASSERT_EQ(batch.Status, cli::ExitOk) << batch.Err;
        const auto rows = Records(batch.Out);
        EXPECT_EQ(rows[0][rows[0].size() - 2], "warnings");
        for (std::size_t r = 1; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r][rows[r].size() - 2], missing ? "missing-networks" : "");
        }
    }
}

// The warnings column comes only with its flag: every other output keeps its columns.
TEST_F(InputRulesTest, WarningsColumnOnlyWithItsFlag) {
    const fs::path input = Table({Steel, {"0.05", "0.65", "0", "0", "0", "0", "0", "0", "0"}});
    const auto plain = Run({"batch", "--input", input.string()});
    const auto warned = Run({"batch", "--warnings", "--input", input.string()});
    ASSERT_EQ(warned.Status, cli::ExitOk) << warned.Err;
    const auto a = Records(plain.Out);
    const auto b = Records(warned.Out);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t r = 0; r < a.size(); ++r) {
        auto stripped = b[r];
        stripped.erase(stripped.end() - 2);
        EXPECT_EQ(stripped, a[r]);
    }
    EXPECT_EQ(b[1][b[1].size() - 2], "");
    EXPECT_EQ(b[2][b[2].size() - 2], "carbon");
}

// A band that the band file does not have is no value everywhere: null in cct --json, an empty cell in
// batch --cct --intervals; an absurd steel never gets an infinite band.
TEST_F(InputRulesTest, MissingAndInfiniteBandsAreNoValue) {
    ErrorBands bands;
    bands.Scale = {0.6, 1.8, 1.9, 3.5, 4.5, 1, 1, 0.3, 0.1};
    bands.Centres = {{0.4, 0.65, 0.27, 1.05, 0, 0, 0, 0, 0}};
    bands.DistanceSlope = 1;
    bands.FarDistance = 0.5;
    for (int k = 1; k <= CurveCount; ++k) {
        bands.Curves[static_cast<std::size_t>(k)] = {{1.0, {0.6, 1.2}}, {0.0, {0.3, 0.6}}};
    }
    for (int j = 1; j <= TempCount; ++j) {
        bands.Temperatures[static_cast<std::size_t>(j)] = {{8, 16}, {1, 2}};
    }
    bands.CctHardness = {{0, {20, 45}}, {2, {30, 60}}}; // no start-line bands
    Dir.Write("Nets/error-bands.txt", ErrorBandsText(bands));

    const auto cct = Run({"cct", "--json", "--t85", "10", "--rates", ""}, Steel);
    ASSERT_EQ(cct.Status, cli::ExitOk) << cct.Err;
    const auto path = nlohmann::json::parse(cct.Out)["intervals"]["paths"][0];
    EXPECT_EQ(path["start"], nlohmann::json::parse("[null,null]"));
    EXPECT_TRUE(path["hardness"][0].is_number());

    const fs::path input = Table({Steel, {"0", "0", "0", "0", "0", "0", "0", "0", "100"}});
    const auto batch = Run({"batch", "--cct", "--intervals", "--t85", "10", "--input", input.string()});
    ASSERT_EQ(batch.Status, cli::ExitOk) << batch.Err;
    const auto rows = Records(batch.Out);
    const auto& row = rows[1];
    EXPECT_EQ(std::vector<std::string>(row.end() - 3, row.end()), (std::vector<std::string>{"", "", ""}));
    EXPECT_NE(row[row.size() - 5], "");
    const auto isothermal = Run({"batch", "--intervals", "--input", input.string()});
    ASSERT_EQ(isothermal.Status, cli::ExitOk) << isothermal.Err;
    for (const std::string& text : {batch.Out, isothermal.Out}) {
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    }
}

TEST(CliVersion, PrintsTheProgramsVersion) {
    const auto run = RunCliWith({"--version"});
    EXPECT_EQ(run.Status, cli::ExitOk);
    EXPECT_EQ(run.Out, std::string("kelvora-cli ") + KELVORA_TEST_VERSION + "\n");
}

#if KELVORA_CLI_REPORTS
// The picture of cct --render names the steel and the conditions, as the cooling window's exports do:
// the caption above the diagram and, in a PDF, the title and subject.
TEST_F(InputRulesTest, RenderedCoolingDiagramNamesTheSteel) {
    const fs::path pdf = Dir.Path / "cct.pdf";
    const auto run = Run({"cct", "--render", pdf.string()}, Steel);
    ASSERT_EQ(run.Status, cli::ExitOk) << run.Err;
    const std::string bytes = cli::ReadTextFile(pdf);
    EXPECT_NE(bytes.find("/Subject"), std::string::npos);
    EXPECT_NE(bytes.find("/Title"), std::string::npos);
    EXPECT_NE(bytes.find("/CreationDate"), std::string::npos);
}
#endif

} // namespace
} // namespace kelvora
