// compute --json with the intervals of the band file beside the networks.
#include "model/error_bands.h"
#include "screening/csv_table.h"

#include "cli_runner.h"
#include "message_language.h"
#include "model_fixtures.h"
#include "model_networks.h"
#include "test_files.h"

#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace kelvora {
namespace {

// Checks the error intervals that compute, render, cct and batch derive from a band file beside
// the networks. The tests first run a command without the file and keep that output as the
// baseline, then write the file into Nets and run the command again, so the order of these steps
// matters. Bands() supplies the isothermal part and CoolingBands() adds the continuous-cooling
// knots. What was in the baseline must come back unchanged, and the added numbers are checked by
// order or against values worked out from the knots.
ErrorBands Bands() {
    ErrorBands b;
    b.Scale = {0.6, 1.8, 1.9, 3.5, 4.5, 1, 1, 0.3, 0.1};
    // The single centre is the very steel that the compute and cct tests pass and that batch row a
    // holds, so their distance is exactly 0 and they are not far. The expected numbers below
    // depend on this match: change one and the other must follow.
    b.Centres = {{0.4, 0.65, 0.27, 1.05, 0, 0, 0, 0, 0}};
    b.DistanceSlope = 1;
    b.FarDistance = 0.5;
    // Curves and temperatures are filled from index 1; slot 0 is left as it was constructed.
    for (int k = 1; k <= CurveCount; ++k)
        b.Curves[static_cast<std::size_t>(k)] = {{1.0, {0.6, 1.2}}, {0.0, {0.3, 0.6}}};
    // The first pair is the ± at 68 and 95 % when the estimates agree; the second makes it grow
    // with their spread, which is why the compute test asks only for at least 8 and 16.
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
    // The band file may add intervals but must not move the computed values themselves.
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
            // Edges are stored as low 68, high 68, low 95, high 95, so from left to right the
            // order is edges[2], edges[0], tau, edges[1], edges[3]. The comparisons are strict: a
            // band of zero width fails.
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
    // Without this, five empty curves would pass the loops above with nothing compared.
    EXPECT_GT(points, 0);
}

TEST(RenderBands, DrawnWithTheFlagFromTheBandFileOnly) {
    // The message looked for below is Russian, so the locale must be set before the first run and
    // last to the end of the test.
    const test::ScopedLocale russian(test::LocaleOf(Language::Russian));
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
    // Byte for byte the same file: asking for bands that cannot be drawn must not alter the
    // picture in any way.
    EXPECT_EQ(test::ReadAll(dir.Path / "missing.png"), test::ReadAll(dir.Path / "plain.png"));

    dir.Write("Nets/error-bands.txt", ErrorBandsText(Bands()));
    ASSERT_EQ(render("bands.png", true).Status, 0);
    const QImage plain(QString::fromStdString((dir.Path / "plain.png").string()));
    const QImage bands(QString::fromStdString((dir.Path / "bands.png").string()));
    // The loops read both images at the same coordinates, so the sizes must agree. Two images that
    // failed to load would both have size 0 and get past this line, but tinted would then stay 0
    // and the last check would fail.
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
    // A lower limit on the changed pixels; without it a --bands that drew nothing would pass.
    EXPECT_GT(tinted, 2000);
}

// The fields of each record of a CSV text.
std::vector<std::vector<std::string>> Table(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& record : screening::ParseCsv(text))
        rows.push_back(record.Fields);
    return rows;
}

// The bands of Bands() with continuous-cooling knots.
ErrorBands CoolingBands() {
    ErrorBands b = Bands();
    b.CctHardness = {{0, {20, 45}}, {2, {30, 60}}};
    b.CctStartTemperature = {{1, {25, 55}}};
    return b;
}

TEST(CctJsonIntervals, PlusMinusPerPathAfterTheUnchangedKeys) {
    test::TempDir dir;
    test::WriteModel(dir.Path / "Nets", 17);
    const std::vector<std::string> args = {
        "cct", "--json", "--workdir", dir.Path.string(), "0.4",   "0.65",  "0.27", "1.05", "0", "0",
        "0",   "0",      "0",         "--rates",         "3,0.1", "--t85", "30"};
    // Reads the band file as it stands at the moment of the call, so the test changes the file
    // between calls. The status is checked with EXPECT because ASSERT cannot be used in a lambda
    // that returns a value.
    const auto run = [&args] {
        const auto r = test::RunCliWith(args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        // ordered_json keeps the keys as written; plain json would sort them and the order check
        // below would mean nothing.
        return nlohmann::ordered_json::parse(r.Out);
    };
    const auto without = run();
    EXPECT_NE(without["intervals"]["problem"].get<std::string>().find("error-bands.txt"), std::string::npos);
    const std::vector<std::string> keys = {
        "A1",    "A3",       "Ms",    "austenitizing", "grainSize", "grainSizeFromAustenitizing",
        "boron", "messages", "notes", "paths",         "lines",     "intervals"};
    std::vector<std::string> order;
    for (const auto& item : without.items())
        order.push_back(item.key());
    EXPECT_EQ(order, keys);

    // An earlier band file without continuous-cooling bands: the distance, no paths, and why.
    dir.Write("Nets/error-bands.txt", ErrorBandsText(Bands()));
    const auto isothermalOnly = run();
    EXPECT_TRUE(isothermalOnly["intervals"]["paths"].empty());
    EXPECT_NE(isothermalOnly["intervals"]["problem"].get<std::string>().find("continuous-cooling"),
              std::string::npos);

    dir.Write("Nets/error-bands.txt", ErrorBandsText(CoolingBands()));
    auto with = run();
    // A copy, not a reference: the key is erased from with on the next line.
    const auto in = with["intervals"];
    with.erase("intervals");
    auto plain = without;
    plain.erase("intervals");
    EXPECT_EQ(with, plain);
    EXPECT_EQ(in["levels"].get<std::vector<int>>(), (std::vector<int>{68, 95}));
    EXPECT_DOUBLE_EQ(in["distance"].get<double>(), 0.0);
    EXPECT_FALSE(in["far"].get<bool>());
    EXPECT_FALSE(in.contains("problem"));
    const auto& paths = with["paths"];
    ASSERT_EQ(in["paths"].size(), paths.size());
    ASSERT_EQ(paths.size(), 3u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const bool rate = paths[i]["kind"] == "rate";
        const double value = paths[i]["value"].get<double>();
        // A rate is turned into the time from 800 to 500 °C, 300 °C divided by the rate: 3 °C/s
        // gives 100 s and 0.1 °C/s gives 3000 s.
        const double t85 = rate ? 300 / value : value;
        const auto& p = in["paths"][i];
        EXPECT_DOUBLE_EQ(p["t85"].get<double>(), t85) << i;
        // Between the knots the ± is linear in log10 of t8/5, and beyond them it stays at the end
        // value. For 30 s, x = 1.477 and the ± is about 27.39 and 56.08; 3000 s would give 3.48,
        // is held at 2 and gets 30 and 60, the same as 100 s.
        const double x = std::clamp(std::log10(t85), 0.0, 2.0);
        EXPECT_NEAR(p["hardness"][0].get<double>(), 20 + 5 * x, 1e-9) << i;
        EXPECT_NEAR(p["hardness"][1].get<double>(), 45 + 7.5 * x, 1e-9) << i;
        EXPECT_EQ(p["start"].get<std::vector<double>>(), (std::vector<double>{25, 55})) << i;
    }
}

TEST(BatchIntervals, NoseBandsAndDistanceAddedOnlyWithTheFlag) {
    test::TempDir dir;
    test::WriteModel(dir.Path / "Nets", 17);
    // Row a is the centre of the bands, b lies away from it, and c has a carbon content that is
    // not a number, so the batch must carry on past a row with an error.
    const auto input = dir.Write("in.csv", "id,C,Mn,Si,Cr\na,0.4,0.65,0.27,1.05\nb,0.2,1.2,0.3,0\nc,x,1,1,1\n"
                                           "d,0.1,0.3,0.2,9\n");
    const auto batch = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"batch", "--workdir", dir.Path.string(), "--threads",
                                         "2",     "--input",   input.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::RunCliWith(args);
    };
    const auto plain = batch({});
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    // Without the band file the flag is refused, naming the file.
    const auto missing = batch({"--intervals"});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_NE(missing.Err.find("error-bands.txt"), std::string::npos) << missing.Err;

    dir.Write("Nets/error-bands.txt", ErrorBandsText(CoolingBands()));
    EXPECT_EQ(batch({}).Out, plain.Out); // the default output does not see the band file
    for (const bool domain : {false, true}) {
        SCOPED_TRACE(domain ? "--domain" : "plain");
        std::vector<std::string> extra = {"--intervals"};
        if (domain)
            extra.push_back("--domain");
        const auto with = batch(extra);
        ASSERT_EQ(with.Status, 0) << with.Err;
        const auto base = Table(domain ? batch({"--domain"}).Out : plain.Out);
        const auto rows = Table(with.Out);
        ASSERT_EQ(rows.size(), base.size());
        // Two columns for distance and far, then four edges for each curve. They are inserted in
        // the middle of the row, before whatever --domain adds and before the error column, so
        // readers that count from either end need care.
        const std::size_t added = 2 + 4 * CurveCount;
        const std::size_t first = 1 + 3 + 4 * CurveCount; // after id, temperatures and curves
        ASSERT_EQ(rows[0].size(), base[0].size() + added);
        EXPECT_EQ(rows[0][first], "distance");
        EXPECT_EQ(rows[0][first + 1], "far");
        EXPECT_EQ(rows[0][first + 2], "Fs_TauNose_lo68");
        EXPECT_EQ(rows[0][first + 5], "Fs_TauNose_hi95");
        EXPECT_EQ(rows[0][first + added - 1], "Bf_TauNose_hi95");
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Without the added columns every row is the default one.
            auto stripped = rows[r];
            stripped.erase(stripped.begin() + static_cast<std::ptrdiff_t>(first),
                           stripped.begin() + static_cast<std::ptrdiff_t>(first + added));
            // The header is compared too; the checks after this one apply to data rows only.
            EXPECT_EQ(stripped, base[r]) << r;
            if (r == 0)
                continue;
            // The last column holds the row's error and is empty for a row that was computed.
            const bool failed = !rows[r].back().empty();
            EXPECT_EQ(rows[r][first].empty(), failed) << r;
            for (int k = 0; k < CurveCount; ++k) {
                // Each curve has four columns after the id and three temperatures; the nose time
                // is the third and the built flag the fourth. For k = 0 that is columns 6 and 7,
                // for k = 1 columns 10 and 11.
                const std::size_t tauColumn = 1 + 3 + 4 * static_cast<std::size_t>(k) + 2;
                const bool built = rows[r][tauColumn + 1] == "1";
                const std::size_t at = first + 2 + 4 * static_cast<std::size_t>(k);
                // A curve that was not built has no nose, so its edges are empty cells even in a
                // row without an error.
                EXPECT_EQ(rows[r][at].empty(), failed || !built) << r << " " << k;
                if (failed || !built)
                    continue;
                const double tau = std::stod(rows[r][tauColumn]);
                const double lo68 = std::stod(rows[r][at]), hi68 = std::stod(rows[r][at + 1]);
                const double lo95 = std::stod(rows[r][at + 2]), hi95 = std::stod(rows[r][at + 3]);
                EXPECT_LT(lo95, lo68);
                EXPECT_LT(lo68, tau);
                EXPECT_LT(tau, hi68);
                EXPECT_LT(hi68, hi95);
                if (r == 1) { // at a centre: the nose's half-widths as they stand, 0.3 and 0.6 decades
                    // In plain factors, the upper 68 % edge is about 2 times tau and the lower 95
                    // % edge about a quarter of it.
                    EXPECT_NEAR(std::log10(hi68 / tau), 0.3, 1e-9);
                    EXPECT_NEAR(std::log10(tau / lo95), 0.6, 1e-9);
                    EXPECT_EQ(rows[r][first], "0");
                    EXPECT_EQ(rows[r][first + 1], "0");
                }
            }
        }
    }

    // With --cct: per path the distance and the ± of the hardness and of the start temperatures.
    const auto cooling = batch({"--cct", "--intervals", "--t85", "10"});
    ASSERT_EQ(cooling.Status, 0) << cooling.Err;
    const auto rows = Table(cooling.Out);
    const std::vector<std::string> tail = {"distance",   "far",        "HV_pm68", "HV_pm95",
                                           "start_pm68", "start_pm95", "error"};
    // Guards the step back of seven columns from the end on the next line.
    ASSERT_GE(rows[0].size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(rows[0].end() - 7, rows[0].end()), tail);
    const auto& a = rows[1]; // row a, its t8/5 path of 10 s: half-way between the hardness knots
    ASSERT_EQ(a[1], "t85");
    // log10 of 10 s is 1, so the hardness ± is 20 + 5 = 25 and 45 + 7.5 = 52.5; 25 and 55 are the
    // constant start-temperature pair, and the error is empty.
    EXPECT_EQ(std::vector<std::string>(a.end() - 5, a.end()),
              (std::vector<std::string>{"25", "52.5", "25", "55", ""}));
}

} // namespace
} // namespace kelvora
