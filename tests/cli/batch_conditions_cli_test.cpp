// Conditions set per row by the columns of a batch table, and the critical cooling columns of batch --cct:
// each row as the same row run alone with the options, bit for bit.
#include "cli/cli_error.h"
#include "cli_runner.h"
#include "model/network_source.h"
#include "model_fixtures.h"
#include "screening/csv_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The data folder of the source tree; every batch in these tests reads its networks and cooling
// coefficients from here.
const fs::path Shipped = fs::path(KELVORA_SOURCE_DIR) / "data";

using Line = std::map<std::string, std::string>; // field by column name

// kelvora-cli batch on the shipped folder with a table; gives its lines by column name.
std::vector<Line> Batch(const std::string& table, std::vector<std::string> options, int status = 0) {
    // The table lives in a temporary folder that lasts until this function returns, so the command
    // has finished and its output is parsed before the folder goes.
    TempDir dir("kelvora-conditions-");
    const fs::path input = dir.Write("in.csv", table);
    std::vector<std::string> args = {"batch", "--workdir", Shipped.string(), "--threads",
                                     "2",     "--input",   input.string()};
    args.insert(args.end(), options.begin(), options.end());
    const test::CliRun run = test::RunCliWith(args);
    // The function returns a value, so a fatal ASSERT cannot be used here; after a wrong status
    // the output is still parsed and the caller's own checks go on.
    EXPECT_EQ(run.Status, status) << run.Err;
    const std::vector<screening::CsvRecord> records = screening::ParseCsv(run.Out);
    std::vector<Line> lines;
    // Record 0 is the header. Output without any record skips the loop and gives an empty vector,
    // which is how a refused table is recognised.
    for (std::size_t r = 1; r < records.size(); ++r) {
        Line& line = lines.emplace_back();
        for (std::size_t c = 0; c < records[0].Fields.size(); ++c) {
            // A record shorter than the header makes at() throw, so a missing field cannot pass
            // for an empty one.
            line[records[0].Fields[c]] = records[r].Fields.at(c);
        }
    }
    return lines;
}

// A row's conditions and the options that give them to the row run alone.
struct ConditionCase {
    // An empty cell leaves that condition to the run's options. The text must have as many fields
    // as the condition header passed with it.
    std::string Cells; // B,T_aust,hold,grain_size[,temper_T,temper_time]
    // The full option list of the separate run. It replaces the options of the per-row batch, so
    // values shared by both must be repeated here.
    std::vector<std::string> Alone;
    // Compared as text, and only for the columns listed.
    std::map<std::string, std::string> Echo; // echoed conditions
};

// Six contents in the order of the columns C,Mn,Si,Cr,Ni,Mo that every table using it names.
const std::string Composition = "0.4,0.7,0.25,1.0,0.2,0.2";

// Every line of the per-row table holds the alone run's fields under the same names, and the echo.
void ExpectRowsAsAlone(const std::string& mode, const std::vector<std::string>& runOptions,
                       const std::vector<ConditionCase>& cases, const std::string& conditionHeader) {
    std::string table = "id,C,Mn,Si,Cr,Ni,Mo," + conditionHeader + "\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        table += "r" + std::to_string(i) + "," + Composition + "," + cases[i].Cells + "\n";
    }
    // The bad row puts x in the first condition column, B, and adds one comma per comma of the
    // header so that its field count still fits: four condition columns give "x,,,".
    table +=
        "bad," + Composition + ",x" +
        std::string(static_cast<std::size_t>(std::count(conditionHeader.begin(), conditionHeader.end(), ',')),
                    ',') +
        "\n";
    std::vector<std::string> options = {mode};
    options.insert(options.end(), runOptions.begin(), runOptions.end());
    const std::vector<Line> perRow = Batch(table, options);
    // A steel takes one line per path, and the bad row as many as a good one. Three cases with
    // three paths give 12 lines, 12 / 4 = 3; a remainder lost in the division fails the next
    // check.
    const std::size_t paths = perRow.size() / (cases.size() + 1);
    ASSERT_EQ(perRow.size(), paths * (cases.size() + 1));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("row " + cases[i].Cells);
        std::vector<std::string> alone = {mode};
        alone.insert(alone.end(), cases[i].Alone.begin(), cases[i].Alone.end());
        // The single row keeps the id it has in the large table, because the id is one of the
        // fields compared below.
        const std::vector<Line> single =
            Batch("id,C,Mn,Si,Cr,Ni,Mo\nr" + std::to_string(i) + "," + Composition + "\n", alone);
        ASSERT_EQ(single.size(), paths);
        for (std::size_t p = 0; p < paths; ++p) {
            const Line& line = perRow[i * paths + p];
            EXPECT_EQ(line.at("error"), "");
            // The loop runs over the columns of the single run, so the per-row table may have
            // further ones, but a column it lacks makes at() throw.
            for (const auto& [name, field] : single[p]) {
                EXPECT_EQ(line.at(name), field) << name;
            }
            for (const auto& [name, field] : cases[i].Echo) {
                EXPECT_EQ(line.at(name), field) << name;
            }
        }
    }
    const Line& bad = perRow.back();
    EXPECT_EQ(bad.at("id"), "bad");
    // rfind with position 0 tests a prefix: the error has to start with the name of the offending
    // column.
    EXPECT_EQ(bad.at("error").rfind("B: ", 0), 0u) << bad.at("error");
    EXPECT_EQ(bad.at("A1"), "");
}

class BatchConditions : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own for the data.
    void SetUp() override {
        if (CachedNetworkSource(Shipped / "Nets").LoadedCount() != 27 ||
            !fs::exists(Shipped / "Nets" / CoolingModelFileName)) {
            GTEST_SKIP() << "no complete data/Nets with its cooling coefficients";
        }
    }
};

TEST_F(BatchConditions, CoolingRowsAreTheRowRunAloneWithTheOptions) {
    const std::vector<std::string> run = {"--rates", "1,30",  "--t85",    "20",
                                          "--boron", "0.001", "--temper", "600:3600"};
    // The first case leaves all six cells empty and takes everything from the options; its hold of
    // 600 is given by neither and is the default. The other two mix both sources: a temper_T of
    // 550 joins the 3600 s of --temper, and a temper_time of 7200 joins its 600 °C.
    const std::vector<ConditionCase> cases = {
        {",,,,,",
         {"--rates", "1,30", "--t85", "20", "--boron", "0.001", "--temper", "600:3600"},
         {{"boron", "0.001"}, {"hold", "600"}, {"temper_T", "600"}, {"temper_time", "3600"}}},
        {"0.003,900,,8,550,",
         {"--rates", "1,30", "--t85", "20", "--boron", "0.003", "--austenitize", "900", "--grain-size", "8",
          "--temper", "550:3600"},
         {{"boron", "0.003"}, {"grain_size", "8"}, {"temper_T", "550"}, {"temper_time", "3600"}}},
        {",,7200,,,7200",
         {"--rates", "1,30", "--t85", "20", "--boron", "0.001", "--hold", "7200", "--temper", "600:7200"},
         {{"hold", "7200"}, {"temper_time", "7200"}}},
    };
    ExpectRowsAsAlone("--cct", run, cases, "B,T_aust,hold,grain_size,temper_T,temper_time");
}

TEST_F(BatchConditions, EndQuenchRowsAreTheRowRunAloneWithTheOptions) {
    const std::vector<std::string> run = {"--distances-mm", "5,20", "--hold", "3600"};
    // Neither the cells nor the options of the first case give boron, yet the echo must show 0,
    // not an empty field.
    const std::vector<ConditionCase> cases = {
        {",,,", {"--distances-mm", "5,20", "--hold", "3600"}, {{"boron", "0"}, {"hold", "3600"}}},
        {"0.002,880,600,9",
         {"--distances-mm", "5,20", "--boron", "0.002", "--austenitize", "880", "--hold", "600",
          "--grain-size", "9"},
         {{"boron", "0.002"}, {"hold", "600"}, {"grain_size", "9"}}},
    };
    ExpectRowsAsAlone("--jominy", run, cases, "B,T_aust,hold,grain_size");
}

TEST_F(BatchConditions, CriticalColumnsOfTheCoolingBatchAreThoseOfTheEndQuenchBatch) {
    const std::string table = "id,C,Mn,Si,Cr,Ni,Mo,B\na," + Composition + ",\nb,0.25,1.2,0.2,0.3,0,0,0.002\n";
    const std::vector<Line> cooling = Batch(table, {"--cct", "--rates", "1,10", "--critical", "--domain"});
    const std::vector<Line> endQuench = Batch(table, {"--jominy", "--distances-mm", "5"});
    ASSERT_EQ(cooling.size(), 4u);
    ASSERT_EQ(endQuench.size(), 2u);
    for (std::size_t i = 0; i < cooling.size(); ++i) {
        for (const char* name : {"rate50", "rate90", "t85_50", "t85_90"}) {
            EXPECT_EQ(cooling[i].at(name), endQuench[i / 2].at(name)) << name;
        }
    }
    // Two empty fields would also be equal; this shows that the compared columns hold numbers.
    EXPECT_NE(cooling[0].at("rate50"), "");
}

TEST_F(BatchConditions, ColumnsTheModeCannotUseAreRefusedBeforeAnyRow) {
    // In turn: a condition column without a mode that uses it, tempering columns in the end-quench
    // mode, one column given twice in different case, and --critical without --cct.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"C,B\n0.4,0.002\n", {}},
        {"C,temper_T,temper_time\n0.4,600,3600\n", {"--jominy"}},
        {"C,hold,HOLD\n0.4,1,1\n", {"--cct"}},
        {"C\n0.4\n", {"--critical"}},
    };
    for (const auto& [table, options] : cases) {
        SCOPED_TRACE(table);
        // Batch itself checks the usage status; the empty result shows that no row was printed
        // before the refusal.
        EXPECT_TRUE(Batch(table, options, cli::ExitUsage).empty());
    }
}

} // namespace
} // namespace kelvora
