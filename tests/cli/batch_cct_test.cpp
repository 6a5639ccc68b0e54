// Continuous cooling in the batch against kelvora-cli cct, the domain column, and network sets with
// missing or malformed files.
#include "cli/output_file.h"
#include "cli_runner.h"
#include "message_language.h"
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

// The bits of a real as the batch writes it; a blank cell stands for no number (null in JSON).
std::string Bits(const std::string& text) {
    // Gives the same word as the JSON overload gives for null, so a blank cell and a missing
    // number compare equal.
    if (text.empty()) {
        return "none";
    }
    double value = 0;
    // from_chars ignores the locale, which matters because the comparison below runs under a
    // Russian one. Checking end as well refuses a cell with anything left after the number.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
    // Comparing bit patterns allows no tolerance and even tells 0 from -0.
    return std::to_string(std::bit_cast<std::uint64_t>(value));
}

std::string Bits(const nlohmann::json& value) {
    return value.is_null() ? "none" : std::to_string(std::bit_cast<std::uint64_t>(value.get<double>()));
}

// Rows of the wide table and a few at its edges (carbon outside the model's range, much alloying).
std::vector<std::array<std::string, 9>> CoolingRows(std::size_t count) {
    // The fixed seed gives the same rows on each run, so a failing row can be found again by its
    // number.
    std::mt19937 random(31);
    // One range for each element in the order of the table's columns: C, Mn, Si, Cr, Ni, Mo, W, V,
    // Al.
    const std::pair<double, double> ranges[] = {{0.1, 0.7}, {0.2, 2}, {0.1, 2}, {0, 3.5}, {0, 4.5},
                                                {0, 1},     {0, 1},   {0, 0.5}, {0, 1}};
    std::vector<std::array<std::string, 9>> rows;
    for (std::size_t r = 0; r < count; ++r) {
        std::array<std::string, 9>& row = rows.emplace_back();
        for (std::size_t e = 0; e < 9; ++e) {
            // The value is kept as text, and that same text goes into the table and onto the
            // command line, so both programs read identical digits.
            row[e] = screening::RoundTripReal(
                std::uniform_real_distribution<double>(ranges[e].first, ranges[e].second)(random));
        }
    }
    // Carbon 0.05 and, in the next row, 0.8 lie outside the 0.1 to 0.7 drawn above; the last row
    // has no alloying at all.
    rows.push_back({"0.05", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"});
    rows.push_back({"0.8", "0.65", "0.27", "1.05", "4", "2", "2", "1", "1"});
    rows.push_back({"0", "0", "0", "0", "0", "0", "0", "0", "0"});
    return rows;
}

// Every path of every row of batch --cct equals cct --json of the row, bit for bit; the row-by-row
// evaluation of the folder gives the same table.
void ExpectCoolingBatchEqualsCct(const fs::path& workDir) {
    const test::ScopedLocale russian(test::LocaleOf(Language::Russian)); // the reason of a bad row below
    const auto rows = CoolingRows(30);
    std::string table = "id,C,Mn,Si,Cr,Ni,Mo,W,V,Al\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        table += "r" + std::to_string(r);
        for (const std::string& value : rows[r]) {
            table += "," + value;
        }
        table += "\n";
    }
    // Manganese is not a number here. The row must still take up its place in the output, with the
    // reason in the error column.
    table += "bad,0.4,x,0,0,0,0,0,0,0\n";
    TempDir dir("kelvora-cli-");
    const auto input = dir.Write("wide.csv", table);
    // Three rates and one t85 make four paths. The same list goes to both subcommands, so they
    // cannot drift apart.
    const std::vector<std::string> options = {"--rates", "0.3,3,30", "--t85",  "10",
                                              "--boron", "0.002",    "--hold", "1200"};
    std::vector<std::string> args = {"batch",   "--workdir",    workDir.string(), "--threads", "2",
                                     "--input", input.string(), "--cct",          "--domain"};
    args.insert(args.end(), options.begin(), options.end());
    const auto batch = test::RunCliWith(args);
    ASSERT_EQ(batch.Status, 0) << batch.Err;
    const auto records = screening::ParseCsv(batch.Out);
    constexpr std::size_t paths = 4;
    // One header and four records for each row, the bad one included: 1 + (33 + 1) * 4 = 137.
    ASSERT_EQ(records.size(), 1 + (rows.size() + 1) * paths);
    // Columns 0 to 7 hold id, path, value, A1, A3, Ms, austenitizing and rate700; 8 to 17 start
    // and end of five curves; 18 the Ms event; 19 to 23 the phases; 24 HV; 25 the domain; 26 the
    // error. The checks below rely on these positions.
    EXPECT_EQ(records[0].Fields.size(), 27u);
    EXPECT_EQ(records[0].Fields[1], "path");
    EXPECT_EQ(records[0].Fields[25], "domain");

    std::size_t valid = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        std::vector<std::string> cct = {"cct", "--workdir", workDir.string(), "--json"};
        cct.insert(cct.end(), options.begin(), options.end());
        // Ends the options, so that the nine contents are read as positional arguments.
        cct.push_back("--");
        cct.insert(cct.end(), rows[r].begin(), rows[r].end());
        const auto run = test::RunCliWith(cct);
        for (std::size_t p = 0; p < paths; ++p) {
            // Record 0 is the header and each row takes four records in a block: row 2, path 3 is
            // record 1 + 2 * 4 + 3 = 12.
            const auto& f = records[1 + r * paths + p].Fields;
            ASSERT_EQ(f.size(), 27u);
            EXPECT_EQ(f[0], "r" + std::to_string(r));
            EXPECT_EQ(f[1], p < 3 ? "rate" : "t85");
            // Checked before the status, because the domain is given even for a row whose diagram
            // is not valid.
            EXPECT_NE(f[25], "");
            if (run.Status != 0) { // the row's diagram is not valid: the message in the error column
                EXPECT_NE(f[26], "");
                // The batch's message has to be part of what cct printed for the same steel, so
                // the two explain a refusal alike.
                EXPECT_NE(run.Err.find(f[26]), std::string::npos) << run.Err;
                continue;
            }
            EXPECT_EQ(f[26], "");
            const auto object = nlohmann::json::parse(run.Out);
            const auto& path = object["paths"][p];
            EXPECT_EQ(Bits(f[2]), Bits(path["value"]));
            EXPECT_EQ(Bits(f[3]), Bits(object["A1"]));
            EXPECT_EQ(Bits(f[4]), Bits(object["A3"]));
            EXPECT_EQ(Bits(f[5]), Bits(object["Ms"]));
            EXPECT_EQ(Bits(f[6]), Bits(object["austenitizing"]));
            EXPECT_EQ(Bits(f[7]), Bits(path["rate700"]));
            std::size_t column = 8;
            for (const char* curve : {"Fs", "Ps", "Pf", "Bs", "Bf"}) {
                const auto& event = path["events"][curve];
                // An event is null when the path has no such event; both of its columns must then
                // be blank. Otherwise elements 0 and 1 fill two neighbouring columns.
                EXPECT_EQ(Bits(f[column]), event.is_null() ? "none" : Bits(event[0])) << curve;
                EXPECT_EQ(Bits(f[column + 1]), event.is_null() ? "none" : Bits(event[1])) << curve;
                column += 2;
            }
            const auto& ms = path["events"]["Ms"];
            // Unlike the curves above, Ms has a single column, so only the event's first element
            // is compared.
            EXPECT_EQ(Bits(f[18]), ms.is_null() ? "none" : Bits(ms[0]));
            column = 19;
            for (const char* phase : {"ferrite", "pearlite", "bainite", "martensite", "austenite"}) {
                EXPECT_EQ(Bits(f[column++]), Bits(path["fractions"][phase])) << phase;
            }
            EXPECT_EQ(Bits(f[24]), Bits(path["hardness"]["HV"]));
        }
        valid += run.Status == 0 ? 1 : 0;
    }
    // Rows that cct refuses skip the numeric comparison. Requiring more than half to be valid, at
    // least 17 of 33, keeps the test from passing with almost nothing compared.
    EXPECT_GT(valid, rows.size() / 2);
    for (std::size_t p = 0; p < paths; ++p) { // an unreadable row keeps its reason on each path
        const auto& f = records[1 + rows.size() * paths + p].Fields;
        EXPECT_EQ(f[0], "bad");
        // Columns 3 to 25 are 23 cells, all blank for the bad row, the domain among them.
        EXPECT_EQ(std::count(f.begin() + 3, f.begin() + 26, ""), 23);
        EXPECT_NE(f[26].find("не является числом"), std::string::npos) << f[26];
    }

    // Repeats the command line's options as settings; a change to one has to be made in the other,
    // or the tables below will differ.
    screening::BatchSettings settings;
    settings.Domain = true;
    settings.Cooling.emplace();
    settings.Cooling->Rates = {0.3, 3, 30};
    settings.Cooling->T85 = {10};
    settings.Cooling->Boron = 0.002;
    settings.Cooling->Hold = 1200;
    settings.Coefficients = ReadCoolingCoefficients(workDir / "Nets");
    const auto read = screening::ReadBatchTable(table);
    const FolderNetworkSource folder(workDir / "Nets");
    const TAnyGraph style(500, 600);
    const auto results = screening::RunBatch(read, folder, style, 2, settings);
    std::string rowByRow = screening::BatchHeader(settings);
    for (std::size_t r = 0; r < read.size(); ++r) {
        rowByRow += results[r].Line;
        // Formatting a row again from its result must give the line already stored, so both ways
        // of producing the table agree.
        EXPECT_EQ(screening::BatchLine(read[r], results[r], settings), results[r].Line);
    }
    // Compares the whole text, header and line breaks included, with what the command-line batch
    // printed.
    EXPECT_EQ(rowByRow, batch.Out);
}

TEST(BatchCoolingAgainstCct, EveryPathBitForBit) {
    TempDir work("kelvora-cli-");
    test::WriteModel(work.Path / "Nets", 17);
    ExpectCoolingBatchEqualsCct(work.Path);
}

TEST(BatchCoolingAgainstCct, EveryPathBitForBitWithTheShippedNetworks) {
    const auto data = fs::path(KELVORA_SOURCE_DIR) / "data";
    // Both the 27 networks and the cooling coefficients are needed. GTEST_SKIP leaves the test at
    // once, so an incomplete data folder is reported as skipped, not as failed.
    if (CachedNetworkSource(data / "Nets").LoadedCount() != 27 ||
        !fs::exists(data / "Nets" / CoolingModelFileName)) {
        GTEST_SKIP() << "no complete data/Nets with its cooling coefficients";
    }
    ExpectCoolingBatchEqualsCct(data);
}

// Without all 27 usable network files the computing subcommands stop and name the files, unless the
// window's behaviour is asked for.
TEST(MissingNetworks, StopTheComputingSubcommandsUnlessAllowed) {
    TempDir work("kelvora-cli-");
    // Starts from a complete set and then spoils two files in different ways, one removed and one
    // overwritten with text that is no number, so that a single message has to name both with
    // their reasons.
    test::WriteModel(work.Path / "Nets", 17);
    fs::remove(work.Path / "Nets" / "0-A1.nts");
    work.Write("Nets/2-Ps_TN3.nts", "2\n9\nnot a number\n");
    const auto input = work.Write("in.csv", "C,Mn\n0.4,0.65\n");
    const std::vector<std::string> steel = {"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"};
    const std::vector<std::vector<std::string>> commands = {
        {"compute"},
        {"compute", "--json"},
        {"cct"},
        {"batch", "--input", input.string()},
        {"batch", "--cct", "--input", input.string()},
        {"render", "--out", (work.Path / "r.png").string(), "--compute"},
    };
    for (const auto& command : commands) {
        std::vector<std::string> args = command;
        // Inserted right after the subcommand, which has to stay first; the steel is appended
        // behind all options.
        args.insert(args.begin() + 1, {"--workdir", work.Path.string()});
        // batch takes its steels from the input file, the others from the command line.
        if (command[0] != "batch") {
            args.insert(args.end(), steel.begin(), steel.end());
        }
        SCOPED_TRACE(command[0] + " " + (command.size() > 1 ? command[1] : ""));
        const auto refused = test::RunCliWith(args);
        EXPECT_EQ(refused.Status, 2);
        // Standard output stays empty on refusal, so a caller reading it gets no partial result.
        EXPECT_EQ(refused.Out, "");
        EXPECT_NE(refused.Err.find("0-A1.nts (missing)"), std::string::npos) << refused.Err;
        EXPECT_NE(refused.Err.find("2-Ps_TN3.nts (malformed: "), std::string::npos) << refused.Err;
        EXPECT_NE(refused.Err.find("--allow-missing-networks"), std::string::npos) << refused.Err;
        // Only render would write this picture, and it must stop before doing so.
        EXPECT_FALSE(fs::exists(work.Path / "r.png"));

        args.insert(args.begin() + 1, "--allow-missing-networks");
        const auto allowed = test::RunCliWith(args);
        if (command[0] != "cct") { // the cooling model may still refuse what is left
            EXPECT_EQ(allowed.Status, 0) << allowed.Err;
        }
        // Once missing networks are allowed, the absent file is no longer named, not even when cct
        // fails for another reason.
        EXPECT_EQ(allowed.Err.find("0-A1.nts"), std::string::npos) << allowed.Err;
    }
}

} // namespace
} // namespace kelvora
