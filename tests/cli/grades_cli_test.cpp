/*
 * Checks that a steel grade can stand in for the nine element values on the command line, and that
 * the table of grades can be listed and searched. A grade must print what its middle composition
 * prints when typed in by hand. The first test runs over the shipped data and is skipped when its
 * networks are not complete. The others use a temporary folder with test networks, beside either a
 * copy of the shipped grade table or a small table written for the purpose.
 */
#include "cli/cli_error.h"
#include "cli_runner.h"
#include "model/network_source.h"
#include "model/steel_grades.h"
#include "model_fixtures.h"
#include "model_networks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using test::RunCliWith;
using test::TempDir;

// The macro has to come from the build as a string literal naming the source folder. Nothing is
// read here, the path is merely put together.
const fs::path ShippedData = fs::path(KELVORA_SOURCE_DIR) / "data";

bool ShippedNetworksComplete() {
    return CachedNetworkSource(ShippedData / "Nets").LoadedCount() == 27;
}

TEST(GradesCli, EveryShippedGradeComputesThroughTheCompute) {
    if (!ShippedNetworksComplete()) {
        GTEST_SKIP() << "no complete data/Nets";
    }
    const GradeTable table = ReadGradeTable(ShippedData / GradeFileName);
    // A row the reader could not use would be missing from Grades and the loop would pass over it
    // unnoticed, so the table must be free of problems first.
    ASSERT_TRUE(table.Problems.empty());
    for (const SteelGrade& grade : table.Grades) {
        SCOPED_TRACE(grade.Title());
        const auto run = RunCliWith({"compute", "--workdir", ShippedData.string(), "--grade", grade.Name});
        ASSERT_EQ(run.Status, cli::ExitOk) << run.Err;
        // only the model's domain warnings on stderr; A1, A3 and Ms computed
        for (const std::string& line : test::Lines(run.Err)) {
            // rfind with position 0 can match at the very start and nowhere else, so this tests
            // for a prefix.
            EXPECT_EQ(line.rfind("message: ", 0), 0u) << line;
        }
        const auto lines = test::Lines(run.Out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("A3,A1,Ms: ", 0), 0u) << lines[0];
        // A lone 0 between spaces stands for a temperature that was not computed. A value such as
        // 840 does not match, because the space has to come right before the 0.
        EXPECT_EQ(lines[0].find(" 0 "), std::string::npos) << lines[0];
    }
}

TEST(GradesCli, GradeGivesTheMiddleCompositionsNumbers) {
    TempDir work("kelvora-grades-");
    test::WriteModel(work.Path / "Nets", 17);
    // The command looks for the networks and the grade table in the same working folder, so the
    // shipped table is put beside the test networks.
    fs::copy_file(ShippedData / GradeFileName, work.Path / GradeFileName);
    const std::string dir = work.Path.string();
    struct Case {
        std::string Grade;
        // The nine values as they would be typed, in the order C, Mn, Si, Cr, Ni, Mo, W, V, Al.
        std::vector<std::string> Middle;
    };
    // A grade is found by its name in Cyrillic, by a lower-case Latin spelling of it, as the first
    // two rows show with equal values, or by its number, as with 1.7225.
    const std::vector<Case> cases = {
        {"40Х", {"0.4", "0.65", "0.27", "0.95", "0.15", "0", "0", "0", "0"}},
        {"40kh", {"0.4", "0.65", "0.27", "0.95", "0.15", "0", "0", "0", "0"}},
        {"1.7225", {"0.415", "0.75", "0.2", "1.05", "0", "0.225", "0", "0", "0"}},
        {"38Х2МЮА", {"0.385", "0.45", "0.325", "1.5", "0.15", "0.2", "0", "0", "0.9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Grade);
        std::vector<std::string> plain = {"compute", "--workdir", dir};
        plain.insert(plain.end(), c.Middle.begin(), c.Middle.end());
        const auto expected = RunCliWith(plain);
        ASSERT_EQ(expected.Status, cli::ExitOk) << expected.Err;
        const auto byGrade = RunCliWith({"compute", "--workdir", dir, "--grade", c.Grade});
        ASSERT_EQ(byGrade.Status, cli::ExitOk) << byGrade.Err;
        // Equal texts, warnings included: the middle worked out from the limits must lead to the
        // same printed digits as the typed values.
        EXPECT_EQ(byGrade.Out, expected.Out);
        EXPECT_EQ(byGrade.Err, expected.Err);
    }

    // cct takes the grade's middle boron unless --boron is given
    const auto boron = RunCliWith({"cct", "--workdir", dir, "--grade", "22MnB5", "--json"});
    ASSERT_EQ(boron.Status, cli::ExitOk) << boron.Err;
    EXPECT_DOUBLE_EQ(nlohmann::json::parse(boron.Out)["boron"].get<double>(), 0.0029);
    // A boron of 0 given on the command line is a value like any other and must not be taken for
    // an option left out.
    const auto given = RunCliWith({"cct", "--workdir", dir, "--grade", "22MnB5", "--boron", "0", "--json"});
    ASSERT_EQ(given.Status, cli::ExitOk) << given.Err;
    EXPECT_DOUBLE_EQ(nlohmann::json::parse(given.Out)["boron"].get<double>(), 0.0);
}

TEST(GradesCli, ListsSearchesAndRefusesWhatItCannotUse) {
    TempDir work("kelvora-grades-");
    test::WriteModel(work.Path / "Nets", 17);
    const std::string dir = work.Path.string();
    // Two rows share the name 45, C45 lists 45 as an equivalent, and the last row has its limits
    // the wrong way round. Elements left empty have no limits.
    work.Write(GradeFileName, "name,number,standard,family,equivalents,C,Mn,Si,Cr,Ni,Mo,W,V,Al,B,note\n"
                              "45,,GOST 1050-2013,quench-temper,C45;1045,0.42..0.50,0.50..0.80,,,,,,,,,\n"
                              "45,,GOST 0000-0,quench-temper,,0.40..0.50,,,,,,,,,,\n"
                              "C45,1.0503,EN 10083-2:2006,quench-temper,45,0.42..0.50,0.50..0.80,,,,,,,,,\n"
                              "broken,,EN 1,quench-temper,,0.5..0.4,,,,,,,,,,\n");

    const auto list = RunCliWith({"grades", "--workdir", dir});
    ASSERT_EQ(list.Status, cli::ExitOk) << list.Err;
    const auto lines = test::Lines(list.Out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 4), "name");
    EXPECT_EQ(lines[3].substr(0, 3), "C45");
    EXPECT_NE(list.Err.find("line 5: C: '0.5..0.4' has its minimum above its maximum"), std::string::npos)
        << list.Err;

    const auto json = RunCliWith({"grades", "--workdir", dir, "--search", "1.0503", "--json"});
    ASSERT_EQ(json.Status, cli::ExitOk) << json.Err;
    const auto found = nlohmann::json::parse(json.Out);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["name"], "C45");
    EXPECT_EQ(found[0]["limits"]["C"]["min"], 0.42);
    // No limit is written as null, which keeps it apart from a limit of 0. The middle of Mn below
    // is (0.50 + 0.80) / 2 = 0.65.
    EXPECT_TRUE(found[0]["limits"]["Si"]["min"].is_null());
    EXPECT_EQ(found[0]["middle"]["Mn"], 0.65);

    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    // An equivalent never selects a grade: 1045 is refused with a hint at the grade that lists it,
    // and C45 is not among the candidates for 45. Message is a part of the expected text, not all
    // of it.
    const std::vector<Case> refused = {
        {{"compute", "--workdir", dir, "--grade", "45"},
         "'45' is ambiguous: 45 (GOST 1050-2013), 45 (GOST 0000-0)"},
        {{"compute", "--workdir", dir, "--grade", "1045"},
         "grades listing it as an equivalent: 45 (GOST 1050-2013)"},
        {{"compute", "--workdir", dir, "--grade", "nothing"}, "'nothing' is not in the grade table"},
        {{"compute", "--workdir", dir}, "composition"},
        {{"cct", "--workdir", dir, "--t85", "5,30"}, "composition"},
        {{"cct", "--workdir", dir, "--grade", "4140"}, "'4140' is not in the grade table"},
        {{"render", "--workdir", dir, "--grade", "nothing", "--out", dir + "/x.png"},
         "is not in the grade table"},
        {{"grades", "--workdir", dir + "/none"}, "cannot read the grade file"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Args[0] + " " + c.Message);
        const auto run = RunCliWith(c.Args);
        EXPECT_EQ(run.Status, cli::ExitUsage);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_FALSE(fs::exists(work.Path / "x.png"));
    // the composition and --grade exclude each other
    EXPECT_EQ(RunCliWith({"compute", "--workdir", dir, "--grade", "C45", "0.4", "0", "0", "0", "0", "0", "0",
                          "0", "0"})
                  .Status,
              cli::ExitUsage);
    // NAME@STANDARD picks one of two grades of one name
    const auto picked = RunCliWith({"compute", "--workdir", dir, "--grade", "45@GOST 1050"});
    EXPECT_EQ(picked.Status, cli::ExitOk) << picked.Err;
}

} // namespace
} // namespace kelvora
