// compute --json with the intervals of the band file beside the networks.
#include "model/error_bands.h"

#include "cli_runner.h"
#include "model_fixtures.h"
#include "model_networks.h"
#include "test_files.h"

#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelvora {
namespace {

ErrorBands Bands() {
    ErrorBands b;
    b.Scale = {0.6, 1.8, 1.9, 3.5, 4.5, 1, 1, 0.3, 0.1};
    b.Centres = {{0.4, 0.65, 0.27, 1.05, 0, 0, 0, 0, 0}};
    b.DistanceSlope = 1;
    b.FarDistance = 0.5;
    for (int k = 1; k <= CurveCount; ++k)
        b.Curves[static_cast<std::size_t>(k)] = {{1.0, {0.6, 1.2}}, {0.0, {0.3, 0.6}}};
    for (int j = 1; j <= TempCount; ++j)
        b.Temperatures[static_cast<std::size_t>(j)] = {{8, 16}, {1, 2}};
    return b;
}

TEST(ComputeJsonIntervals, EveryPointBetweenItsEdgesAndTemperaturesWithTheirPlusMinus) {
    test::TempDir dir;
    test::WriteModel(dir.Path / "Nets", 17);
    const std::vector<std::string> args = {
        "compute", "--json", "--workdir", dir.Path.string(), "0.4", "0.65", "0.27", "1.05", "0", "0",
        "0",       "0",      "0"};
    // Without a band file the problem is named; everything else is as before.
    const auto without = test::RunCliWith(args);
    ASSERT_EQ(without.Status, 0) << without.Err;
    const auto plain = nlohmann::json::parse(without.Out);
    EXPECT_NE(plain["intervals"]["problem"].get<std::string>().find("error-bands.txt"), std::string::npos);

    dir.Write("Nets/error-bands.txt", ErrorBandsText(Bands()));
    const auto with = test::RunCliWith(args);
    ASSERT_EQ(with.Status, 0) << with.Err;
    const auto object = nlohmann::json::parse(with.Out);
    EXPECT_EQ(object["results"], plain["results"]);
    EXPECT_EQ(object["CalcCurve"], plain["CalcCurve"]);
    const auto& in = object["intervals"];
    EXPECT_EQ(in["levels"], nlohmann::json({68, 95}));
    EXPECT_DOUBLE_EQ(in["distance"].get<double>(), 0.0);
    EXPECT_FALSE(in["far"].get<bool>());
    // The five estimates of the fixture networks differ: the ± grows with their spread.
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_GE(in["CalcTemp"][j][0].get<double>(), 8.0);
        EXPECT_GE(in["CalcTemp"][j][1].get<double>(), 16.0);
    }
    int points = 0;
    for (std::size_t k = 0; k < 5; ++k) {
        const auto& curve = object["CalcCurve"][k];
        ASSERT_EQ(in["CalcCurve"][k].size(), curve.size()) << k;
        for (std::size_t i = 0; i < curve.size(); ++i) {
            const double tau = curve[i][1].get<double>();
            const auto edges = in["CalcCurve"][k][i].get<std::vector<double>>();
            ASSERT_EQ(edges.size(), 4u);
            EXPECT_LT(edges[2], edges[0]);
            EXPECT_LT(edges[0], tau);
            EXPECT_LT(tau, edges[1]);
            EXPECT_LT(edges[1], edges[3]);
            ++points;
        }
    }
    EXPECT_GT(points, 0);
}

TEST(RenderBands, DrawnWithTheFlagFromTheBandFileOnly) {
    test::TempDir dir;
    test::WriteModel(dir.Path / "Nets", 17);
    const auto render = [&dir](const std::string& name, bool bands) {
        std::vector<std::string> args = {"render",    "--workdir", dir.Path.string(),
                                         "--compute", "0.4",       "0.65",
                                         "0.27",      "1.05",      "0",
                                         "0",         "0",         "0",
                                         "0",         "--out",     (dir.Path / name).string()};
        if (bands)
            args.push_back("--bands");
        return test::RunCliWith(args);
    };
    ASSERT_EQ(render("plain.png", false).Status, 0);
    // Without the band file: a message and the picture without bands.
    const auto missing = render("missing.png", true);
    ASSERT_EQ(missing.Status, 0) << missing.Err;
    EXPECT_NE(missing.Err.find("message: Погрешность не показана"), std::string::npos) << missing.Err;
    EXPECT_EQ(test::ReadAll(dir.Path / "missing.png"), test::ReadAll(dir.Path / "plain.png"));

    dir.Write("Nets/error-bands.txt", ErrorBandsText(Bands()));
    ASSERT_EQ(render("bands.png", true).Status, 0);
    const QImage plain(QString::fromStdString((dir.Path / "plain.png").string()));
    const QImage bands(QString::fromStdString((dir.Path / "bands.png").string()));
    ASSERT_EQ(plain.size(), bands.size());
    // The bands only turn white background into light tints; grids and curves stay on top.
    int tinted = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) != bands.pixel(x, y)) {
                ++tinted;
                EXPECT_EQ(plain.pixel(x, y), qRgb(255, 255, 255)) << x << " " << y;
                EXPECT_GT(qGray(bands.pixel(x, y)), 150) << x << " " << y;
            }
    EXPECT_GT(tinted, 2000);
}

} // namespace
} // namespace kelvora
