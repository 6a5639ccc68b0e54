// The batch table against the compute command, number for number, on rows of a wide screening table.
#include "cli/cli_app.h"
#include "cli/output_file.h"
#include "cli_runner.h"
#include "model/network_source.h"
#include "model_fixtures.h"
#include "model_networks.h"
#include "screening/batch.h"
#include "screening/csv_table.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

test::CliRun Cli(std::vector<std::string> args) {
    return test::RunCliWith(std::move(args));
}

std::uint64_t Bits(const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
    return std::bit_cast<std::uint64_t>(value);
}

// Rows of the wide table (C 0.1-0.7, Mn 0.2-2, Si 0.1-2, Cr 0-3.5, Ni 0-4.5, Mo 0-1, W 0-1, V 0-0.5,
// Al 0-1; many above 10 % of alloying, which warns), then rows at the edges of what is read (blanks,
// signs, exponents, blanks around, zeros, carbon outside its range, contents that cannot be a steel's)
// and rows that cannot be read. Each row is its id and the nine element texts; bad rows are whole lines.
struct WideRows {
    std::vector<std::array<std::string, 9>> Good;
    std::vector<std::string> Bad;
};

WideRows MakeWideRows(std::size_t count) {
    std::mt19937 random(77);
    const std::pair<double, double> ranges[] = {{0.1, 0.7}, {0.2, 2}, {0.1, 2}, {0, 3.5}, {0, 4.5},
                                                {0, 1},     {0, 1},   {0, 0.5}, {0, 1}};
    WideRows rows;
    for (std::size_t r = 0; r < count; ++r) {
        std::array<std::string, 9>& row = rows.Good.emplace_back();
        for (std::size_t e = 0; e < 9; ++e) {
            row[e] = screening::RoundTripReal(
                std::uniform_real_distribution<double>(ranges[e].first, ranges[e].second)(random));
        }
    }
    const std::array<std::string, 9> edges[] = {
        {"0", "0", "0", "0", "0", "0", "0", "0", "0"},
        {"", "", "", "", "", "", "", "", ""},
        {"0.7", "2", "2", "3.5", "4.5", "1", "1", "0.5", "1"},
        {"0.1", "0.2", "0.1", "0", "0", "0", "0", "0", "0"},
        {"0.05", "0.65", "", "1.05", "", "0", "0", "", "0"},
        {"+0.4", " 0.65 ", "2.7e-1", "1.05E0", ".5", "5.", "0", "0", "0"},
        {"0.9", "1e1", "0", "0", "0", "0", "0", "0", "0"},
        {"1e300", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"},
        {"-0.4", "0.65", "0.27", "-1", "0", "0", "0", "0", "0"},
        {"0.36", "0.65", "0.27", "1.05", "0", "0", "0", "0", "-0"},
    };
    rows.Good.insert(rows.Good.end(), std::begin(edges), std::end(edges));
    rows.Bad = {"bad1,0.4,x,0,0,0,0,0,0,0",   "bad2,0.4,0.65",
                "bad3,0.4,1e,0,0,0,0,0,0,0",  "bad4,0.4,0.6.5,0,0,0,0,0,0,0",
                "bad5,0.4,inf,0,0,0,0,0,0,0", "bad6,0.4,1e999,0,0,0,0,0,0,0"};
    return rows;
}

// The table: good and bad rows interleaved, ids "g<n>" and the bad rows' own.
std::string TableText(const WideRows& rows) {
    std::string text = "id,C,Mn,Si,Cr,Ni,Mo,W,V,Al\n";
    std::size_t bad = 0;
    for (std::size_t r = 0; r < rows.Good.size(); ++r) {
        if (r % 40 == 3 && bad < rows.Bad.size()) {
            text += rows.Bad[bad++] + "\n";
        }
        text += "g" + std::to_string(r);
        for (const std::string& value : rows.Good[r]) {
            text += "," + value;
        }
        text += "\n";
    }
    for (; bad < rows.Bad.size(); ++bad) {
        text += rows.Bad[bad] + "\n";
    }
    return text;
}

void ExpectBatchEqualsCompute(const fs::path& workDir) {
    const WideRows rows = MakeWideRows(250);
    TempDir dir("kelvora-cli-");
    const auto input = dir.Write("wide.csv", TableText(rows));
    const auto batch =
        Cli({"batch", "--workdir", workDir.string(), "--threads", "2", "--input", input.string()});
    ASSERT_EQ(batch.Status, 0) << batch.Err;
    const auto records = screening::ParseCsv(batch.Out);
    ASSERT_EQ(records.size(), 1 + rows.Good.size() + rows.Bad.size());

    std::size_t good = 0;
    std::size_t bad = 0;
    std::size_t built = 0;
    std::size_t rejected = 0;
    std::size_t refused = 0;
    for (std::size_t line = 1; line < records.size(); ++line) {
        const auto& fields = records[line].Fields;
        ASSERT_EQ(fields.size(), 25u);
        if (!fields[0].starts_with("g")) {
            ++bad;
            EXPECT_EQ(std::count(fields.begin(), fields.end(), ""), 23) << fields[0];
            EXPECT_NE(fields[24], "") << fields[0];
            continue;
        }
        ASSERT_EQ(fields[0], "g" + std::to_string(good));
        const auto& entries = rows.Good[good++];
        SCOPED_TRACE(fields[0]);
        std::vector<std::string> args = {"compute", "--workdir", workDir.string(), "--json", "--"};
        args.insert(args.end(), entries.begin(), entries.end());
        const auto compute = Cli(args);
        if (fields[24].ends_with("that is not a steel")) {
            // contents that cannot be a steel's: refused by both, in the same words
            ++refused;
            EXPECT_EQ(compute.Status, 2);
            EXPECT_NE(compute.Err.find(fields[24]), std::string::npos) << compute.Err;
            EXPECT_EQ(std::count(fields.begin(), fields.end(), ""), 23) << fields[0];
            continue;
        }
        ASSERT_EQ(compute.Status, 0) << compute.Err;
        const auto object = nlohmann::json::parse(compute.Out);
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(fields[1 + j], std::to_string(object["CalcTemp"][j].get<int>()));
        }
        for (std::size_t k = 1; k <= 5; ++k) {
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(Bits(fields[4 * k + i]),
                          std::bit_cast<std::uint64_t>(object["CurveParams"][k - 1][i].get<double>()))
                    << "curve " << k << " value " << i;
            }
            const bool points = !object["CalcCurve"][k - 1].empty();
            EXPECT_EQ(fields[4 * k + 3], points ? "1" : "0") << "curve " << k;
            built += points ? 1 : 0;
            rejected += object["CurveParams"][k - 1][0].get<double>() == 0 ? 1 : 0;
        }
        EXPECT_EQ(fields[24], "");
    }
    EXPECT_EQ(good, rows.Good.size());
    EXPECT_EQ(bad, rows.Bad.size());
    EXPECT_EQ(refused, 2u); // carbon 1e300; negative carbon and chromium
    EXPECT_GT(built, 0u);
    if (workDir.filename() == "data") {
        EXPECT_GT(rejected, 0u); // the shipped networks reject some curves of the wide table
    }

    // the row-by-row evaluation of a source that is not cached gives the same table
    const auto table = screening::ReadBatchTable(cli::ReadTextFile(input));
    const FolderNetworkSource folder(workDir / "Nets");
    const TAnyGraph style(500, 600);
    const std::string rowByRow = screening::BatchTable(table, screening::RunBatch(table, folder, style, 2));
    EXPECT_EQ(rowByRow, batch.Out);
    const CachedNetworkSource cached(workDir / "Nets");
    EXPECT_EQ(screening::BatchTable(table, screening::RunBatch(table, cached, style, 1)), rowByRow);
}

TEST(BatchAgainstCompute, EveryNumberOfTheWideTableBitForBit) {
    TempDir work("kelvora-cli-");
    test::WriteModel(work.Path / "Nets", 17);
    ExpectBatchEqualsCompute(work.Path);
}

TEST(BatchAgainstCompute, EveryNumberOfTheWideTableBitForBitWithTheShippedNetworks) {
    const auto data = fs::path(KELVORA_SOURCE_DIR) / "data";
    if (CachedNetworkSource(data / "Nets").LoadedCount() != 27) {
        GTEST_SKIP() << "no complete data/Nets";
    }
    ExpectBatchEqualsCompute(data);
}

} // namespace
} // namespace kelvora
