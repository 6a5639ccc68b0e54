/*
 * Runs the jominy, quench and batch commands on a temporary work directory and holds their status,
 * output and error text against the model called directly or against a second command. The fixture
 * writes the networks before each test, and the command runs and the in-process diagram read the
 * same directory, so doubles can be compared for exact equality. Refusal tests also look at the
 * disk, because a bad value has to be caught before an output file is created. The last test works
 * without the fixture: it feeds the networks in data/Nets a table of related steels and compares
 * their hardness curves by id.
 */
#include "cli/cli_app.h"
#include "cli/cli_error.h"
#include "cli/output_file.h"
#include "cli_runner.h"
#include "diagram/our_graph.h"
#include "message_language.h"
#include "model/cooling_curve_file.h"
#include "model/hardenability.h"
#include "model/network_source.h"
#include "model_fixtures.h"
#include "model_networks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using test::FakeHost;
using test::TempDir;

// Nine amounts as text, in the order the command line and the diagram's entries take them. Keeping
// them as strings makes both sides parse the same characters.
const std::vector<std::string> Steel = {"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"};

class JominyCliTest : public ::testing::Test {
protected:
    void SetUp() override { test::WriteModel(Dir.Path / "Nets", 17); }

    // The composition goes between the work directory and the options, so a test passes just the
    // options it is about.
    test::CliRun Cli(const std::string& command, std::vector<std::string> options,
                     const std::vector<std::string>& composition = Steel) const {
        std::vector<std::string> args = {command, "--workdir", Dir.Path.string()};
        args.insert(args.end(), composition.begin(), composition.end());
        args.insert(args.end(), options.begin(), options.end());
        return test::RunCliWith(std::move(args));
    }
    // Computes Steel in process, giving the input from which the expected numbers are made. The
    // host is declared before the graph that is given it, so it is destroyed after it.
    CctInput Input() const {
        FakeHost host;
        TOurGraph graph(500, 600, host);
        graph.SetWorkDir(Dir.Path);
        // std::copy does not grow its target, so Entries must already have room for nine values.
        // They have to be in place before Compute.
        std::copy(Steel.begin(), Steel.end(), host.Entries.begin());
        graph.Compute();
        return MakeCctInput(graph, graph.CurveParams);
    }

    // googletest builds a new fixture object for each test, so no test sees files left in this
    // directory by another.
    TempDir Dir;
};

// Without --distances-mm the command has to report the ISO distances, so the model is asked for
// the same list. EXPECT_EQ on doubles means the printed JSON must read back to the identical
// value; rounding in the output would fail here.
TEST_F(JominyCliTest, JsonGivesEveryIsoDistanceAndTheCriticalFigures) {
    const test::CliRun run = Cli("jominy", {"--json"});
    // Stops here on failure, since parsing text that is not JSON would throw and hide the error
    // message.
    ASSERT_EQ(run.Status, 0) << run.Err;
    const auto json = nlohmann::json::parse(run.Out);
    // The count is settled before the loop because indexing a const json array past its end is not
    // checked.
    ASSERT_EQ(json["points"].size(), IsoEndQuenchDistances.size());
    const HardenabilityModel model(Input(), CctOptions{});
    const std::vector<HardnessPoint> points = model.EndQuench(IsoEndQuenchDistances);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& p = json["points"][i];
        EXPECT_EQ(p["distance_mm"].get<double>(), IsoEndQuenchDistances[i]);
        EXPECT_EQ(p["HV"].get<double>(), points[i].Hardness.HV);
        // The model may give no HRC for a point; the JSON must then hold null instead of a number.
        EXPECT_EQ(p["HRC"].is_null(), !points[i].Hardness.HRC.has_value());
        EXPECT_EQ(p["shares"]["martensite"].get<double>(), points[i].Fractions.Martensite);
        EXPECT_TRUE(p.contains("band68"));
    }
    EXPECT_TRUE(json.contains("DI_mm"));
    EXPECT_TRUE(json["critical"].contains("rate50"));
}

// Takes the same point by two routes: the model's cooling path at distance d is written as a curve
// file and read by cct, while jominy is asked for d directly. Exact equality requires the curve
// text to keep enough digits to survive the round trip.
TEST_F(JominyCliTest, TheBarsPathThroughCctGivesTheSameSharesAndHardness) {
    const CctInput input = Input();
    const HardenabilityModel model(input, CctOptions{});
    for (const double d : {3.0, 20.0}) {
        const fs::path file = Dir.Path / "path.csv";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the command reads it. The second pass overwrites the first curve.
        std::ofstream(file, std::ios::binary) << CoolingCurveText(model.EndQuenchPath(d));
        const test::CliRun cct = Cli("cct", {"--curve", file.string(), "--json"});
        ASSERT_EQ(cct.Status, 0) << cct.Err;
        const auto diagram = nlohmann::json::parse(cct.Out);
        // std::to_string writes six decimals, so 20.0 becomes 20.000000 and reads back exactly. A
        // distance with more decimals would be cut, and the two routes would then describe
        // different points.
        const test::CliRun jominy = Cli("jominy", {"--json", "--distances-mm", std::to_string(d)});
        ASSERT_EQ(jominy.Status, 0) << jominy.Err;
        const auto curve = nlohmann::json::parse(jominy.Out)["points"][0];
        const auto& path = diagram["paths"][0];
        EXPECT_EQ(path["kind"], "curve");
        EXPECT_EQ(path["hardness"]["HV"].get<double>(), curve["HV"].get<double>()) << d;
        for (const char* phase : {"ferrite", "pearlite", "bainite", "martensite", "austenite"}) {
            EXPECT_EQ(path["fractions"][phase].get<double>(), curve["shares"][phase].get<double>()) << phase;
        }
    }
}

TEST_F(JominyCliTest, BadInputStopsWithStatusTwoAndWritesNothing) {
    const fs::path picture = Dir.Path / "curve.svg";
    const fs::path band = Dir.Path / "band.csv";
    // The minimum of 60 lies above the maximum of 50, which is the error the batch run must name.
    std::ofstream(band, std::ios::binary) << "distance_mm,HRC_min,HRC_max\n1.5,60,50\n";
    const fs::path table = Dir.Path / "in.csv";
    std::ofstream(table, std::ios::binary) << "C,Mn\n0.4,0.8\n";
    const fs::path output = Dir.Path / "out.csv";
    struct Case {
        std::string Command;
        std::vector<std::string> Options;
    };
    // The first and third rows also ask for curve.svg, so its absence after the loop shows that
    // the refusal came before any drawing. The seventh row is wrong by omission: it gives neither
    // --medium nor --htc.
    const std::vector<Case> cases = {
        {"jominy", {"--distances-mm", "101", "--render", picture.string()}},
        {"jominy", {"--distances-mm", "-1"}},
        {"quench", {"--size", "0", "--medium", "water", "--render", picture.string()}},
        {"quench", {"--size", "1e6", "--medium", "water"}},
        {"quench", {"--size", "20", "--medium", "lava"}},
        {"quench", {"--size", "20", "--htc", "0"}},
        {"quench", {"--size", "20"}},
        {"quench", {"--size", "20", "--medium", "oil", "--nodes", "1"}},
        {"quench", {"--size", "20", "--medium", "oil", "--render", (Dir.Path / "p.png").string()}},
    };
    for (const Case& c : cases) {
        const test::CliRun run = Cli(c.Command, c.Options);
        // Options[1] is the value of the first option, so every row needs at least two entries.
        EXPECT_EQ(run.Status, cli::ExitUsage) << c.Command << " " << c.Options[1];
        EXPECT_TRUE(run.Out.empty()) << run.Out;
        EXPECT_FALSE(run.Err.empty());
    }
    EXPECT_FALSE(fs::exists(picture));
    // Called without the Cli helper, because batch takes its steels from the table and not from
    // the command line.
    const test::CliRun batch =
        test::RunCliWith({"batch", "--workdir", Dir.Path.string(), "--jominy", "--hband", band.string(),
                          "--input", table.string(), "--output", output.string()});
    EXPECT_EQ(batch.Status, cli::ExitUsage);
    EXPECT_NE(batch.Err.find("HRC_min above HRC_max"), std::string::npos) << batch.Err;
    // The band has to be checked before the output is opened, or an out.csv would be left behind.
    EXPECT_FALSE(fs::exists(output));
}

// One good and one unreadable row go through together: the run still ends with status 0, and the
// bad row carries its reason in the error column.
TEST_F(JominyCliTest, BatchGivesTheJominyCommandsNumbersAndTheBandsVerdict) {
    const test::ScopedLocale russian(test::LocaleOf(Language::Russian)); // the reason of the broken row
    const fs::path table = Dir.Path / "in.csv";
    // The steel row repeats the four non-zero amounts of Steel, which lets the single jominy run
    // below serve as its reference.
    std::ofstream(table, std::ios::binary) << "id,C,Mn,Si,Cr\nsteel,0.4,0.65,0.27,1.05\nbroken,x,1,0,0\n";
    const fs::path band = Dir.Path / "band.csv";
    // HRC_max is left empty, so this band sets a lower limit of 20 and no upper one.
    std::ofstream(band, std::ios::binary) << "J16,HRC_min,HRC_max\n1,20,\n";
    const test::CliRun batch =
        test::RunCliWith({"batch", "--workdir", Dir.Path.string(), "--jominy", "--distances-mm", "5,25",
                          "--hband", band.string(), "--input", table.string(), "--threads", "2"});
    ASSERT_EQ(batch.Status, 0) << batch.Err;
    std::istringstream lines(batch.Out);
    std::string header;
    std::string steel;
    std::string broken;
    std::getline(lines, header);
    std::getline(lines, steel);
    std::getline(lines, broken);
    // The 45 characters compared end inside the name of a third J column. The run asked for 5 and
    // 25, so that column comes from the band's own distance.
    EXPECT_EQ(header.substr(0, 45), "id,A1,A3,Ms,austenitizing,J5_HRC,J25_HRC,J1.5");
    EXPECT_EQ(header.substr(header.size() - 12), ",hband,error");
    const test::CliRun single = Cli("jominy", {"--csv", "--distances-mm", "5,25"});
    ASSERT_EQ(single.Status, 0);
    std::istringstream rows(single.Out);
    std::string row;
    std::getline(rows, row);
    std::getline(rows, row); // 5 mm: distance,HRC,HV,...
    // The row starts with "5,", so HRC begins at index 2. In "5,52.3,540" the next comma is at 6,
    // and substr(2, 4) gives 52.3.
    const std::string hrc = row.substr(2, row.find(',', 2) - 2);
    // The commas on both sides keep 52.3 from matching inside 152.3. As text is compared, both
    // commands must print the same digits.
    EXPECT_NE(steel.find("," + hrc + ","), std::string::npos) << steel << " / " << row;
    // The row ends in a verdict of 1 followed by an empty error cell.
    EXPECT_EQ(steel.substr(steel.size() - 3), ",1,");
    EXPECT_EQ(broken.rfind("broken,", 0), 0U);
    EXPECT_NE(broken.find("не является числом"), std::string::npos);
}

// The plate is 30 mm thick and the profile covers half of it: four nodes make three intervals over
// 15 mm, hence 0, 5, 10 and 15. The positions are compared as text, so "5.0" would fail.
TEST_F(JominyCliTest, QuenchTableGivesTheProfileFromCentreToSurface) {
    const test::CliRun run =
        Cli("quench", {"--shape", "plate", "--size", "30", "--medium", "water", "--nodes", "4", "--csv"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    std::istringstream lines(run.Out);
    std::string line;
    std::vector<std::string> positions;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("position_mm,HRC,HV", 0), 0U);
    while (std::getline(lines, line)) {
        positions.push_back(line.substr(0, line.find(',')));
    }
    EXPECT_EQ(positions, (std::vector<std::string>{"0", "5", "10", "15"}));
}

} // namespace
} // namespace kelvora

namespace kelvora {
namespace {

// The end-quench hardness (HV) of each row of a batch --jominy table, by id.
std::map<std::string, std::vector<double>> HardnessById(const std::string& table) {
    // Cells are split at each comma without regard to quotes, so the table must not have commas
    // inside a cell.
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> header;
    std::stringstream names(line);
    for (std::string name; std::getline(names, name, ',');) {
        header.push_back(name);
    }
    std::map<std::string, std::vector<double>> out;
    while (std::getline(lines, line)) {
        std::stringstream cells(line);
        std::vector<std::string> row;
        for (std::string cell; std::getline(cells, cell, ',');) {
            row.push_back(cell);
        }
        // std::getline yields no cell after a trailing comma, so a row with an empty last column
        // is one shorter than the header. The loop therefore stops at the shorter of the two.
        for (std::size_t i = 0; i < row.size() && i < header.size(); ++i) {
            // The length test comes first because size() - 3 would wrap round for a name such as
            // A1, and substr would throw.
            if (header[i].size() > 3 && header[i].substr(header[i].size() - 3) == "_HV") {
                // Values are appended in column order, so index i means the same distance for each
                // steel. A repeated id would run two curves together, and an empty cell makes
                // std::stod throw.
                out[row[0]].push_back(std::stod(row[i]));
            }
        }
    }
    return out;
}

// With the shipped networks: along the bar the hardness never rises, and more carbon, manganese,
// chromium, nickel or free boron never lowers the curve (by more than 1 HV of rounding in the model).
// Molybdenum is left out: the shipped continuous-cooling model makes some chromium-molybdenum steels
// softer with more molybdenum (docs/hardenability.md, What limits it).
TEST(JominyShippedNetworks, MoreAlloyNeverLowersTheCurveAndNoCurveRises) {
    const fs::path data = fs::path(KELVORA_SOURCE_DIR) / "data";
    if (CheckModelNetworks(data / "Nets").size() != 0) {
        GTEST_SKIP() << "no complete data/Nets";
    }
    TempDir dir;
    const fs::path table = dir.Path / "in.csv";
    // The part of an id before the plus sign names the row it is compared with, and such a row
    // differs from that base in one element: 4140+C has 0.45 carbon against 0.40. The base must be
    // in the table, or the lookup below throws.
    std::ofstream(table, std::ios::binary) << "id,C,Mn,Si,Cr,Ni,Mo\n"
                                              "4140,0.40,0.90,0.25,1.00,0,0.20\n"
                                              "4140+C,0.45,0.90,0.25,1.00,0,0.20\n"
                                              "4140+Mn,0.40,1.10,0.25,1.00,0,0.20\n"
                                              "4140+Cr,0.40,0.90,0.25,1.30,0,0.20\n"
                                              "4140+Ni,0.40,0.90,0.25,1.00,0.5,0.20\n"
                                              "8620,0.20,0.80,0.25,0.50,0.55,0.20\n"
                                              "8620+Ni,0.20,0.80,0.25,0.50,1.05,0.20\n";
    // Runs the whole table at one boron content. The status is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    const auto run = [&](const std::string& boron) {
        const test::CliRun batch =
            test::RunCliWith({"batch", "--workdir", data.string(), "--jominy", "--boron", boron, "--input",
                              table.string(), "--threads", "2"});
        EXPECT_EQ(batch.Status, 0) << batch.Err;
        return HardnessById(batch.Out);
    };
    const auto plain = run("0");
    const auto boron = run("0.002");
    ASSERT_EQ(plain.size(), 7U);
    for (const auto& [id, hv] : plain) {
        for (std::size_t i = 1; i < hv.size(); ++i) {
            EXPECT_LE(hv[i], hv[i - 1] + 1e-9) << id << " point " << i;
        }
        // "4140+C" gives "4140". An id without a plus sign gives itself, so its first comparison
        // holds trivially and the boron comparison is the one that counts.
        const std::string base = id.substr(0, id.find('+'));
        for (std::size_t i = 0; i < hv.size(); ++i) {
            EXPECT_GE(hv[i], plain.at(base)[i] - 1) << id << " point " << i;
            EXPECT_GE(boron.at(id)[i], hv[i] - 1) << id << " with boron, point " << i;
        }
    }
}

} // namespace
} // namespace kelvora
