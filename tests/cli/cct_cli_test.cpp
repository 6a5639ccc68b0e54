/*
 * Runs the cct command on a temporary folder of generated networks and compares its table, CSV,
 * JSON and pictures with a diagram computed directly through TOurGraph and ComputeCct. The
 * fixture's Cli and Window start from the same steel and the same folder, so equal text means that
 * the command added or lost nothing on the way. Further tests cover the options, the raising of a
 * low austenitizing temperature, a steel without start curves, and refusals, which must give the
 * usage status and leave standard output empty. Messages are matched by their wording, so tests
 * that look for Russian text set the locale first.
 */
#include "cli/cct_command.h"
#include "cli/cli_app.h"
#include "cli/cli_error.h"
#include "cli/output_file.h"
#include "cli_runner.h"
#include "diagram/cct_graph.h"
#include "diagram/our_graph.h"
#include "message_language.h"
#include "model_fixtures.h"
#include "model_networks.h"

#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using test::FakeHost;
using test::Lines;
using test::TempDir;

// Nine contents, passed to the command by position and copied in the same order into the host's
// entries by Window.
const std::vector<std::string> Steel = {"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"};

// A working folder with a Nets folder of 27 networks.
class CctCliTest : public ::testing::Test {
protected:
    // Each test gets a new fixture object and so its own folder, which lets a test delete network
    // files without touching the others.
    void SetUp() override { test::WriteModel(Dir.Path / "Nets", 17); }

    test::CliRun Cli(std::vector<std::string> options,
                     const std::vector<std::string>& composition = Steel) const {
        // The composition goes before the options, so an option that takes several blank-separated
        // values, such as --rates 1 10, does not stand in front of it.
        std::vector<std::string> args = {"cct", "--workdir", Dir.Path.string()};
        args.insert(args.end(), composition.begin(), composition.end());
        args.insert(args.end(), options.begin(), options.end());
        return test::RunCliWith(std::move(args));
    }
    // The diagram of the same composition computed as the window computes it.
    CctDiagram Window(const CctOptions& options = {}) const {
        // The host is declared before the graph that refers to it and so outlives it. The folder
        // and the entries must be set before Compute, and MakeCctInput reads the graph only after
        // it.
        FakeHost host;
        TOurGraph graph(500, 600, host);
        graph.SetWorkDir(Dir.Path);
        std::copy(Steel.begin(), Steel.end(), host.Entries.begin());
        graph.Compute();
        return ComputeCct(MakeCctInput(graph, graph.CurveParams), options);
    }

    TempDir Dir;
};

TEST_F(CctCliTest, TableCsvAndJsonGiveTheWindowsNumbers) {
    const CctDiagram window = Window();
    ASSERT_TRUE(window.Valid) << window.Message;

    const auto table = Cli({});
    ASSERT_EQ(table.Status, cli::ExitOk) << table.Err;
    EXPECT_EQ(table.Out, cli::CctTable(window));
    const auto lines = Lines(table.Out);
    // Two lines stand before the paths, the second being the column header, and then comes one
    // line for each default rate.
    ASSERT_EQ(lines.size(), 2 + DefaultCoolingRates.size());
    EXPECT_EQ(lines[1].rfind("path          v700 °C/s  ferrite %", 0), 0u);
    EXPECT_EQ(lines[2].rfind("0.1 °C/s ", 0), 0u);

    const auto csv = Cli({"--csv"});
    ASSERT_EQ(csv.Status, cli::ExitOk) << csv.Err;
    EXPECT_EQ(csv.Out, cli::CctCsv(window));
    EXPECT_EQ(Lines(csv.Out).at(0), "path,value,rate700,Fs_time,Fs_T,Ps_time,Ps_T,Pf_time,Pf_T,Bs_time,Bs_T,"
                                    "Bf_time,Bf_T,Ms_time,ferrite,pearlite,bainite,martensite,austenite,HV");

    const auto json = Cli({"--json"});
    ASSERT_EQ(json.Status, cli::ExitOk) << json.Err;
    const auto object = nlohmann::json::parse(json.Out);
    EXPECT_EQ(object["A3"].get<double>(), window.A3);
    // Without --austenitize the temperature is 50 °C above the calculated A3.
    EXPECT_EQ(object["austenitizing"].get<double>(), window.A3 + 50);
    ASSERT_EQ(object["paths"].size(), window.Paths.size());
    for (std::size_t i = 0; i < window.Paths.size(); ++i) {
        const auto& path = object["paths"][i];
        const CoolingResult& r = window.Paths[i];
        EXPECT_EQ(path["kind"], "rate");
        EXPECT_EQ(path["value"].get<double>(), DefaultCoolingRates[i]);
        EXPECT_EQ(path["hardness"]["HV"].get<double>(), r.Hardness); // reals read back exactly
        EXPECT_EQ(path["fractions"]["martensite"].get<double>(), r.Fractions.Martensite);
        // The five shares are percentages of one whole; the tolerance only allows for rounding in
        // the sum.
        double sum = 0;
        for (const auto& [name, share] : path["fractions"].items()) {
            sum += share.get<double>();
        }
        EXPECT_NEAR(sum, 100, 1e-9);
        // Curves are numbered from 1, and both CurveNames and Events are indexed by that number,
        // so index 0 is left out.
        for (int k = 1; k <= CurveCount; ++k) {
            const auto& event = path["events"][CurveNames[static_cast<std::size_t>(k)]];
            const CctEvent& expected = r.Events[static_cast<std::size_t>(k)];
            // An event that the path does not reach is null in the JSON, not a zero time; a
            // reached one is an array that starts with the time.
            EXPECT_EQ(event.is_null(), !expected.Reached);
            if (expected.Reached) {
                EXPECT_EQ(event[0].get<double>(), expected.Time);
            }
        }
        EXPECT_EQ(path["samples"].size(), r.Samples.size());
    }
    // Index 4 is Bs, by the same curve numbering as in the events above.
    EXPECT_EQ(object["lines"]["Bs"].size(), window.Lines[4].size());
}

TEST_F(CctCliTest, OptionsChooseThePathsTemperatureAndGrain) {
    const auto paths =
        Cli({"--csv", "--rates", "1,10", "--t85", "5", "--austenitize", "900", "--grain-size", "9"});
    ASSERT_EQ(paths.Status, cli::ExitOk) << paths.Err;
    CctOptions options;
    options.Rates = {1, 10};
    options.T85 = {5};
    options.Austenitizing = 900;
    options.GrainSize = 9;
    EXPECT_EQ(paths.Out, cli::CctCsv(Window(options)));
    const auto lines = Lines(paths.Out);
    // A header, two rates and one t8/5 path make four lines, with the rates before the t8/5 times.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].rfind("t85,5,", 0), 0u);

    // boron and the hold reach the model; without --grain-size the grain size comes from the austenitizing
    const auto json = nlohmann::json::parse(Cli({"--json", "--boron", "0.002", "--hold", "300"}).Out);
    EXPECT_EQ(json["boron"].get<double>(), 0.002);
    EXPECT_EQ(json["grainSizeFromAustenitizing"].get<bool>(), false); // the fixture has no growth law
    EXPECT_EQ(nlohmann::json::parse(Cli({"--json", "--grain-size", "9"}).Out)["grainSize"].get<double>(), 9);

    // blanks separate rates as commas do; t8/5 alone gives Newtonian paths only
    EXPECT_EQ(Cli({"--csv", "--rates", "1", "10"}).Out, Cli({"--csv", "--rates", "1,10"}).Out);
    // Giving only --t85 drops the default rates: the header and two paths are all that is left.
    const auto newtonian = Lines(Cli({"--csv", "--t85", "3,30"}).Out);
    ASSERT_EQ(newtonian.size(), 3u);
    EXPECT_EQ(newtonian[1].rfind("t85,3,", 0), 0u);
}

// An austenitizing temperature between A1 and A3 is raised to A3, and the table's stderr, the JSON's
// messages and notes say so; the paths are those from A3.
TEST_F(CctCliTest, AusteniteBetweenA1AndA3IsRaisedToA3WithAMessage) {
    // Held to the end of the test, because the texts searched for below are Russian.
    const test::ScopedLocale russian(test::LocaleOf(Language::Russian));
    const CctDiagram window = Window();
    ASSERT_TRUE(window.Valid) << window.Message;
    // The middle is cut to a whole degree. With a gap above 2 it lies more than 1 above A1, so it
    // stays between the two: 740 and 743 give 741.5, cut to 741.
    ASSERT_GT(window.A3, window.A1 + 2);
    const std::string between = std::to_string(static_cast<int>((window.A1 + window.A3) / 2));
    const auto table = Cli({"--csv", "--austenitize", between});
    ASSERT_EQ(table.Status, cli::ExitOk) << table.Err;
    // The raised run must equal one asked for exactly A3, which shows that the temperature itself
    // was replaced and not only reported.
    CctOptions fromA3;
    fromA3.Austenitizing = window.A3;
    EXPECT_EQ(table.Out, cli::CctCsv(Window(fromA3)));
    // The text stops before the value of A3, so the check does not depend on how that number is
    // written.
    const std::string said = "Температура аустенитизации " + between + " °C ниже рассчитанной A3";
    EXPECT_NE(table.Err.find("note: " + said), std::string::npos) << table.Err;

    const auto json = nlohmann::json::parse(Cli({"--json", "--austenitize", between}).Out);
    EXPECT_EQ(json["austenitizing"].get<double>(), window.A3);
    // True when some string of the JSON array starts with the expected text.
    const auto has = [&](const nlohmann::json& list) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& m) { return m.template get<std::string>().rfind(said, 0) == 0; });
    };
    EXPECT_TRUE(has(json["messages"]));
    EXPECT_TRUE(has(json["notes"]));
    // below A1 there is nothing to raise: refused
    const auto below = Cli({"--austenitize", std::to_string(static_cast<int>(window.A1) - 1)});
    EXPECT_EQ(below.Status, cli::ExitUsage);
    EXPECT_NE(below.Err.find("вне пределов от A1"), std::string::npos) << below.Err;
}

// A steel whose start curves are not built gets the window's answer: martensite and retained austenite on
// every path, with the note, from cct and batch --cct alike.
TEST_F(CctCliTest, SteelWithoutStartCurvesGetsTheWindowsMartensiteAndNote) {
    // Removes one network of each start curve, Fs, Ps and Bs. The runs below need
    // --allow-missing-networks, since an incomplete folder is refused otherwise.
    for (const char* name : {"1-Fs_T03.nts", "2-Ps_T03.nts", "4-Bs_T03.nts"}) {
        fs::remove(Dir.Path / "Nets" / name);
    }
    const auto run = Cli({"--csv", "--allow-missing-networks"});
    ASSERT_EQ(run.Status, cli::ExitOk) << run.Err;
    EXPECT_NE(run.Err.find("note: " + Say(CctNoDiffusionNote)), std::string::npos) << run.Err;
    const auto lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 1 + DefaultCoolingRates.size());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // rate,value,rate700, 5 x (time,T), Ms_time, then ferrite,pearlite,bainite,martensite,austenite,HV
        std::vector<std::string> cells;
        std::stringstream in(lines[i]);
        for (std::string cell; std::getline(in, cell, ',');) {
            cells.push_back(cell);
        }
        // Three leading columns, five pairs and Ms_time fill cells 0 to 13, so ferrite is cell 14,
        // pearlite 15, bainite 16, martensite 17, austenite 18 and hardness 19.
        ASSERT_EQ(cells.size(), 20u) << lines[i];
        EXPECT_EQ(cells[14], "0");
        EXPECT_EQ(cells[15], "0");
        EXPECT_LT(std::stod(cells[16]), 1e-9); // bainite too late to count
        // With the other three at zero or nearly so, martensite and retained austenite have to
        // make up the whole.
        EXPECT_NEAR(std::stod(cells[17]) + std::stod(cells[18]), 100, 1e-9);
    }
    const auto input = Dir.Write("in.csv", "C,Mn,Si,Cr\n0.4,0.65,0.27,1.05\n");
    const auto batch = test::RunCliWith({"batch", "--cct", "--workdir", Dir.Path.string(),
                                         "--allow-missing-networks", "--input", input.string()});
    ASSERT_EQ(batch.Status, cli::ExitOk) << batch.Err;
    const auto rows = Lines(batch.Out);
    ASSERT_EQ(rows.size(), 1 + DefaultCoolingRates.size()) << batch.Out;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The error is the last column, so a line that ends in a comma has an empty one.
        EXPECT_EQ(rows[i].back(), ',') << rows[i]; // no error in the last column
    }
}

TEST_F(CctCliTest, WrongArgumentsAndUncomputableSteelsExitWithStatusTwo) {
    // Two broken folders: one with the cooling coefficients but no networks, the other with all
    // networks but no coefficients. Each lacks one thing only, so the message can be traced to it.
    TempDir empty, noCooling;
    fs::create_directories(empty.Path / "Nets");
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // command reads it.
    std::ofstream(empty.Path / "Nets" / CoolingModelFileName) << CoolingCoefficientsText({});
    fs::copy(Dir.Path / "Nets", noCooling.Path / "Nets", fs::copy_options::recursive);
    fs::remove(noCooling.Path / "Nets" / CoolingModelFileName);
    struct Case {
        std::vector<std::string> Options;
        std::vector<std::string> Composition;
        std::string Message;
    };
    // --nets takes the place of the fixture's own Nets folder. The last two cases use the same
    // empty folder: without the flag the missing files are refused, with it the run goes on and
    // fails because there are no critical temperatures.
    const Case cases[] = {
        {{"--grain-size", "20"}, Steel, "Номер зерна 20 вне пределов"},
        {{"--boron", "0.01"}, Steel, "Содержание бора 0.01 % вне пределов от 0 до 0.005 %"},
        {{"--hold", "-5"}, Steel, "Выдержка при аустенитизации -5 с вне пределов"},
        {{"--nets", (noCooling.Path / "Nets").string()}, Steel, "cooling-model.txt» не найден"},
        {{"--rates", "0"}, Steel, "Скорость охлаждения 0 °C/с вне пределов"},
        {{"--rates", "1,abc"}, Steel, "--rates"},
        {{"--t85", "-1"}, Steel, "Время охлаждения t8/5 -1 с вне пределов"},
        {{"--austenitize", "500"}, Steel, "Температура аустенитизации 500 °C вне пределов"},
        {{"--json", "--csv"}, Steel, "excludes"},
        {{}, {"0.4", "0.65"}, "composition"},
        {{}, {"0.4", "x", "0.27", "1.05", "0", "0", "0", "0", "0"}, "composition"},
        {{"--nets", (Dir.Path / "missing").string()}, Steel, "network folder"},
        {{"--nets", (empty.Path / "Nets").string()}, Steel, "network files missing or malformed in"},
        {{"--nets", (empty.Path / "Nets").string(), "--allow-missing-networks"},
         Steel,
         "Критические температуры A1, A3, Ms не рассчитаны"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        // The list mixes Russian and English messages, so the locale follows the language of the
        // expected text and is set anew for each case.
        const test::ScopedLocale locale(test::LocaleOf(test::LanguageOfText(c.Message)));
        const auto run = Cli(c.Options, c.Composition);
        EXPECT_EQ(run.Status, cli::ExitUsage);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        // A refused run must not leave part of a table on standard output, where a script could
        // take it for a result.
        EXPECT_EQ(run.Out, "");
    }
}

#if KELVORA_CLI_REPORTS
TEST_F(CctCliTest, ACurveIsNamedByItsFileInThePicture) {
    const fs::path file = Dir.Path / "pass 1.csv";
    // The stream is a temporary and closes here, so the curve is on disk when MakeCctOptions is
    // given its path.
    std::ofstream(file) << "t_s,T_C\n0,900\n400,20\n";
    cli::CctArguments arguments;
    arguments.Curves = {file.string()};
    const CctOptions options = cli::MakeCctOptions(arguments);
    // The name is the file name without folder and extension, with its blank kept; the picture
    // then uses it as the label.
    EXPECT_EQ(options.CurveNames, std::vector<std::string>{"pass 1"});
    const CctPicture picture = MakeCctPicture(Window(options), '.');
    ASSERT_EQ(picture.Curves.size(), 1u);
    EXPECT_EQ(picture.Curves[0].Label, "pass 1");
}

TEST_F(CctCliTest, RenderDrawsThePictureBesideTheTable) {
    TempDir out;
    const fs::path png = out.Path / "cct.png";
    const auto run = Cli({"--render", png.string()});
    ASSERT_EQ(run.Status, cli::ExitOk) << run.Err;
    // Rendering is an addition: the printed table must be the same as without --render.
    EXPECT_EQ(run.Out, cli::CctTable(Window()));
    const QImage image(QString::fromStdString(png.string()));
    EXPECT_EQ(image.width(), cli::CctRenderWidth);
    EXPECT_EQ(image.height(), cli::CctRenderHeight);

    // The extension is in capitals on purpose: the format has to be recognised regardless of case.
    const fs::path pdf = out.Path / "cct.PDF";
    ASSERT_EQ(Cli({"--csv", "--graph-size", "800x600", "--render", pdf.string()}).Status, cli::ExitOk);
    // A PDF file starts with these five characters, so the check tells a real PDF from a picture
    // of another format under that name.
    EXPECT_EQ(cli::ReadTextFile(pdf).substr(0, 5), "%PDF-");

    // a wrong name or an uncomputable steel leaves no file and prints nothing
    for (const auto& [name, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"cct.jpg", {}}, {"bad.png", {"--grain-size", "-1"}}}) {
        // The two failures differ: one has an unsupported extension with a computable steel, the
        // other a good name with a grain size out of range.
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--render", (out.Path / name).string()});
        const auto failed = Cli(args);
        EXPECT_EQ(failed.Status, cli::ExitUsage) << name;
        EXPECT_EQ(failed.Out, "") << name;
        EXPECT_FALSE(failed.Err.empty()) << name;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out.Path)) {
        left.push_back(entry.path().filename().string());
    }
    // The order of a directory listing is unspecified, hence the sort; capital P sorts before
    // small p, so cct.PDF comes first. The exact list also rules out leftovers under other names.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cct.PDF", "cct.png"}));
}
#endif

} // namespace
} // namespace kelvora
