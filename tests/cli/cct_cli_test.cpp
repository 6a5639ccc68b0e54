#include "cli/cct_command.h"
#include "cli/cli_app.h"
#include "cli/cli_error.h"
#include "cli/output_file.h"
#include "cli_runner.h"
#include "diagram/our_graph.h"
#include "model_fixtures.h"
#include "model_networks.h"

#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using test::FakeHost;
using test::Lines;
using test::TempDir;

const std::vector<std::string> Steel = {"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"};

// A working folder with a Nets folder of 27 networks.
class CctCliTest : public ::testing::Test {
protected:
    void SetUp() override { test::WriteModel(Dir.Path / "Nets", 17); }

    test::CliRun Cli(std::vector<std::string> options,
                     const std::vector<std::string>& composition = Steel) const {
        std::vector<std::string> args = {"cct", "--workdir", Dir.Path.string()};
        args.insert(args.end(), composition.begin(), composition.end());
        args.insert(args.end(), options.begin(), options.end());
        return test::RunCliWith(std::move(args));
    }
    // The diagram of the same composition computed as the window computes it.
    CctDiagram Window(const CctOptions& options = {}) const {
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
    EXPECT_EQ(object["austenitizing"].get<double>(), window.A3 + 50);
    ASSERT_EQ(object["paths"].size(), window.Paths.size());
    for (std::size_t i = 0; i < window.Paths.size(); ++i) {
        const auto& path = object["paths"][i];
        const CoolingResult& r = window.Paths[i];
        EXPECT_EQ(path["kind"], "rate");
        EXPECT_EQ(path["value"].get<double>(), DefaultCoolingRates[i]);
        EXPECT_EQ(path["hardness"]["HV"].get<double>(), r.Hardness); // reals read back exactly
        EXPECT_EQ(path["fractions"]["martensite"].get<double>(), r.Fractions.Martensite);
        double sum = 0;
        for (const auto& [name, share] : path["fractions"].items()) {
            sum += share.get<double>();
        }
        EXPECT_NEAR(sum, 100, 1e-9);
        for (int k = 1; k <= CurveCount; ++k) {
            const auto& event = path["events"][CurveNames[static_cast<std::size_t>(k)]];
            const CctEvent& expected = r.Events[static_cast<std::size_t>(k)];
            EXPECT_EQ(event.is_null(), !expected.Reached);
            if (expected.Reached) {
                EXPECT_EQ(event[0].get<double>(), expected.Time);
            }
        }
        EXPECT_EQ(path["samples"].size(), r.Samples.size());
    }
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
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].rfind("t85,5,", 0), 0u);

    // blanks separate rates as commas do; t8/5 alone gives Newtonian paths only
    EXPECT_EQ(Cli({"--csv", "--rates", "1", "10"}).Out, Cli({"--csv", "--rates", "1,10"}).Out);
    const auto newtonian = Lines(Cli({"--csv", "--t85", "3,30"}).Out);
    ASSERT_EQ(newtonian.size(), 3u);
    EXPECT_EQ(newtonian[1].rfind("t85,3,", 0), 0u);
}

TEST_F(CctCliTest, WrongArgumentsAndUncomputableSteelsExitWithStatusTwo) {
    TempDir empty, noCooling;
    fs::create_directories(empty.Path / "Nets");
    std::ofstream(empty.Path / "Nets" / CoolingModelFileName) << CoolingCoefficientsText({});
    fs::copy(Dir.Path / "Nets", noCooling.Path / "Nets", fs::copy_options::recursive);
    fs::remove(noCooling.Path / "Nets" / CoolingModelFileName);
    struct Case {
        std::vector<std::string> Options;
        std::vector<std::string> Composition;
        std::string Message;
    };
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
        {{"--nets", (empty.Path / "Nets").string()},
         Steel,
         "Критические температуры A1, A3, Ms не рассчитаны"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        const auto run = Cli(c.Options, c.Composition);
        EXPECT_EQ(run.Status, cli::ExitUsage);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

#if KELVORA_CLI_REPORTS
TEST_F(CctCliTest, RenderDrawsThePictureBesideTheTable) {
    TempDir out;
    const fs::path png = out.Path / "cct.png";
    const auto run = Cli({"--render", png.string()});
    ASSERT_EQ(run.Status, cli::ExitOk) << run.Err;
    EXPECT_EQ(run.Out, cli::CctTable(Window()));
    const QImage image(QString::fromStdString(png.string()));
    EXPECT_EQ(image.width(), cli::CctRenderWidth);
    EXPECT_EQ(image.height(), cli::CctRenderHeight);

    const fs::path pdf = out.Path / "cct.PDF";
    ASSERT_EQ(Cli({"--csv", "--graph-size", "800x600", "--render", pdf.string()}).Status, cli::ExitOk);
    EXPECT_EQ(cli::ReadTextFile(pdf).substr(0, 5), "%PDF-");

    // a wrong name or an uncomputable steel leaves no file and prints nothing
    for (const auto& [name, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"cct.jpg", {}}, {"bad.png", {"--grain-size", "-1"}}}) {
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
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cct.PDF", "cct.png"}));
}
#endif

} // namespace
} // namespace kelvora
