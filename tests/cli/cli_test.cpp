/*
 * Runs the command line inside the test process and checks exit status, standard output and
 * standard error of its commands. The reference for numbers is a window graph computed from the
 * same nine entries over a fake host, so both routes must agree on the networks the fixture writes
 * before each test. The batch tests go further down and compare reading, computing and writing by
 * blocks with doing the whole table at once. The remaining tests call the CSV reader and the file
 * writer directly, at block ends, at length limits and after failed writes.
 */
#include "cli/cli_app.h"
#include "cli/cli_error.h"
#include "cli/output_file.h"
#include "diagram/our_graph.h"
#include "model/steel_catalogue.h"
#include "screening/batch.h"
#include "screening/csv_table.h"
#if KELVORA_CLI_REPORTS
#include "report/report_export.h"
#endif
#include "cli_runner.h"
#include "model_fixtures.h"
#include "model_networks.h"

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <random>
#include <set>
#include <sstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::FakeHost;
using test::Lines;
using test::RunCliWith;
using test::TempDir;

// A working folder with a Nets folder of 27 networks.
class CliTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the networks are written again before every
    // one. Command and window both read them from here, which is what makes their numbers
    // comparable.
    void SetUp() override { test::WriteModel(Dir.Path / "Nets", 17); }

    CliRun Cli(std::vector<std::string> args) const { return RunCliWith(std::move(args)); }
    // The same composition through the window's compute command.
    std::unique_ptr<TOurGraph> Window(const std::array<std::string, 9>& entries, FakeHost& host,
                                      int width = 600, int height = 500) const {
        // The constructor takes the height first, while this helper takes width and height in the
        // order of --graph-size. The graph reaches the entries through host, so host has to
        // outlive the graph returned.
        auto graph = std::make_unique<TOurGraph>(height, width, host);
        graph->SetWorkDir(Dir.Path);
        // Compute takes no arguments and gets the composition from the host, so the entries must
        // be in place before it is called.
        host.Entries = entries;
        graph->Compute();
        return graph;
    }
    std::string WorkDir() const { return Dir.Path.string(); }

    TempDir Dir;
};

// Reads the whole text as one real, independent of the locale. An empty text or characters left
// over, as in "1.5x", record a failure, but the caller still gets a value and goes on.
double ReadReal(const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
    return value;
}

TEST_F(CliTest, WrongArgumentsExitWithStatusTwoAndAMessage) {
    TempDir out;
    const std::string png = (out.Path / "d.png").string();
    const std::string nine[] = {"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"};
    // Puts the nine valid element values behind the given arguments, so that what is refused in
    // such a row is something in its head.
    const auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), std::begin(nine), std::end(nine));
        return head;
    };
    // The values go from no command at all to options that contradict each other. "0,4" must be
    // refused, not read as 0, and "600x" lacks its height. Rows that use WorkDir() have working
    // networks, so their refusal has to come from another argument.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nonsense"},
        {"compute", "0.4", "0.65"},
        with({"compute", "--bogus"}),
        {"compute", "--workdir", WorkDir(), "0,4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"},
        {"compute", "--workdir", WorkDir(), "0.4", "0.65", "abc", "1.05", "0", "0", "0", "0", "0"},
        with({"compute", "--workdir", WorkDir(), "--graph-size", "0x500"}),
        with({"compute", "--workdir", WorkDir(), "--graph-size", "600x"}),
        with({"compute", "--workdir", (Dir.Path / "missing").string()}),
        with({"compute", "--workdir", WorkDir(), "--nets", (Dir.Path / "missing").string()}),
        {"batch", "--workdir", WorkDir(), "--input", (Dir.Path / "missing.csv").string()},
        {"batch", "--workdir", WorkDir(), "--threads", "-1", "--input", (Dir.Path / "missing.csv").string()},
        {"render", "--workdir", WorkDir(), "--out", (out.Path / "d.jpg").string()},
        {"render", "--workdir", WorkDir(), "--known", "--out", png},
        {"render", "--workdir", WorkDir(), "--steel", "5", "--out", png},
        {"render", "--workdir", WorkDir(), "--compute", "0.4", "0.65", "--out", png},
        {"render", "--workdir", WorkDir(), "--steel", "1", "--compute-steel", "--compute", "1", "2", "3", "4",
         "5", "6", "7", "8", "9", "--out", png},
        {"render", "--workdir", WorkDir(), "--steel", "1"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& arg : args) {
            shown += arg + " ";
        }
        // The loop shares one set of checks, so the joined arguments are what tells which row
        // failed.
        SCOPED_TRACE(shown);
        const auto run = Cli(args);
        EXPECT_EQ(run.Status, cli::ExitUsage);
        EXPECT_FALSE(run.Err.empty());
        EXPECT_EQ(run.Out, "");
    }
    // Looked at once after all rows: neither a picture nor a temporary file may be left by the
    // refused render commands.
    EXPECT_TRUE(fs::is_empty(out.Path));
}

TEST_F(CliTest, UnreadableBatchInputIsRefusedAndLeavesTheOutputAlone) {
    // The output exists beforehand with known text, so a command that emptied or replaced it
    // before finding the input unreadable would be noticed.
    const auto output = Dir.Write("out.csv", "previous\n");
    // "C,Mn,c" counts as a repeated column because element names match whatever their case. In the
    // last table the quote before 0.4 takes in the rest of the text, line end included.
    const std::string tables[] = {
        "",                            // no header
        "id,C,Mn,Cu\n1,0.4,0.6,0.1\n", // unknown column
        "C,Mn,c\n0.4,0.6,0.1\n",       // repeated column
        "id\n1\n",                     // no element
        "C,Mn\n\"0.4,0.6\n",           // quote never closed
    };
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        const auto input = Dir.Write("in.csv", table);
        const auto run =
            Cli({"batch", "--workdir", WorkDir(), "--input", input.string(), "--output", output.string()});
        EXPECT_EQ(run.Status, cli::ExitUsage);
        EXPECT_NE(run.Err, "");
        EXPECT_EQ(cli::ReadTextFile(output), "previous\n");
    }
}

TEST_F(CliTest, ComputeGivesTheWindowsNumbers) {
    struct Case {
        std::array<std::string, 9> Entries;
        // Empty leaves --graph-size out, so Width and Height then state the size the command takes
        // by itself.
        std::string GraphSize;
        int Width;
        int Height;
    };
    const Case cases[] = {
        {{"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"}, "", 600, 500},
        {{"0.05", "2", "", "3", "4", "1", "0", "0.2", "0.1"},
         "806x696",
         806,
         696}, // both warnings, an empty field
        {{"0.7", "0.3", "0.3", "0", "0", "0.5", "0", "0", "0.03"}, "301x250", 301, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entries[0]);
        FakeHost host;
        const auto window = Window(c.Entries, host, c.Width, c.Height);
        std::vector<std::string> args = {"compute", "--workdir", WorkDir()};
        if (!c.GraphSize.empty()) {
            args.insert(args.end(), {"--graph-size", c.GraphSize});
        }
        // The entries are positional and come after the options. The empty entry of the second
        // case is passed on as an argument of its own, which keeps the later elements in their
        // places.
        args.insert(args.end(), c.Entries.begin(), c.Entries.end());

        const auto text = Cli(args);
        EXPECT_EQ(text.Status, 0);
        EXPECT_EQ(Lines(text.Out), host.Lines);
        // Each message the window would show becomes one line on standard error, in the same
        // order. Without messages both lists are empty, since Lines gives no line for an empty
        // text.
        std::vector<std::string> messages;
        for (const auto& message : host.Messages) {
            messages.push_back("message: " + message);
        }
        EXPECT_EQ(Lines(text.Err), messages);

        // Goes right behind the command's name, ahead of the other options and the values. The
        // rest of the arguments stay as they were, so both forms of output describe one
        // computation.
        args.insert(args.begin() + 1, "--json");
        const auto json = Cli(args);
        ASSERT_EQ(json.Status, 0) << json.Err;
        // With --json the messages are part of the document, so nothing is left for standard
        // error.
        EXPECT_EQ(json.Err, "");
        // ordered_json keeps the members in the order of the text. The plain json type sorts them
        // by key, and the check of their order below would then say nothing about the output.
        const auto object = nlohmann::ordered_json::parse(json.Out);
        std::vector<std::string> keys;
        for (const auto& item : object.items()) {
            keys.push_back(item.key());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"graph", "results", "messages", "CalcTemp", "CurveParams",
                                                  "CalcCurve", "CrossPt", "intervals"}));
        EXPECT_EQ(object["graph"]["width"], c.Width);
        EXPECT_EQ(object["graph"]["height"], c.Height);
        EXPECT_EQ(object["results"].get<std::vector<std::string>>(), host.Lines);
        EXPECT_EQ(object["messages"].get<std::vector<std::string>>(), host.Messages);
        // The window's arrays are used from index 1 and the JSON arrays start at 0, hence k - 1 on
        // the JSON side below.
        EXPECT_EQ(object["CalcTemp"].get<std::vector<int>>(),
                  (std::vector<int>{window->CalcTemp[1], window->CalcTemp[2], window->CalcTemp[3]}));
        for (std::size_t k = 1; k <= 5; ++k) {
            // reals read back bit for bit
            EXPECT_EQ(object["CurveParams"][k - 1].get<std::vector<double>>(),
                      std::vector<double>(window->CurveParams[k].begin(), window->CurveParams[k].end()));
            EXPECT_EQ(object["CrossPt"][k - 1].get<std::vector<double>>(),
                      std::vector<double>(window->CrossPt[k].begin(), window->CrossPt[k].end()));
            Curve curve;
            // Each point is an array of three reals. The curve is rebuilt from them so that a
            // single comparison covers both the number of points and their values.
            for (const auto& point : object["CalcCurve"][k - 1]) {
                curve.push_back({point[0].get<double>(), point[1].get<double>(), point[2].get<double>()});
            }
            EXPECT_EQ(curve, window->CalcCurve[k]);
        }
    }
}

TEST_F(CliTest, BatchRowsGoOnPastUnreadableOnesInInputOrder) {
    // The header has spaces around names and a lower-case c, and the lines end in CR LF. The last
    // row has a quoted id with a comma in it and an empty Mn, which counts as 0.
    const auto input = Dir.Write("in.csv", " id , c ,Mn,Cr,Al\r\n"
                                           "first,0.4,0.65,1.05,0\r\n"
                                           "bad,0.4,x,1,0\r\n"
                                           "short,0.4\r\n"
                                           "\"a, b\",0.2,,0.5,0.03\r\n");
    const auto output = Dir.Path / "out.csv";
    const auto run =
        Cli({"batch", "--workdir", WorkDir(), "--input", input.string(), "--output", output.string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string text = cli::ReadTextFile(output);
    const auto lines = Lines(text);
    // The text is taken apart twice: by lines for the header and the traces, and as CSV for the
    // fields, because the comma inside "a, b" is no separator.
    const auto records = screening::ParseCsv(text);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(lines[0],
              "id,A1,A3,Ms,Fs_Tmax,Fs_Tnose,Fs_TauNose,Fs_built,Ps_Tmax,Ps_Tnose,Ps_TauNose,Ps_built,"
              "Pf_Tmax,Pf_Tnose,Pf_TauNose,Pf_built,Bs_Tmax,Bs_Tnose,Bs_TauNose,Bs_built,"
              "Bf_Tmax,Bf_Tnose,Bf_TauNose,Bf_built,error");

    // computed rows: the window's numbers, the elements the table lacks at 0
    const std::pair<std::size_t, std::array<std::string, 9>> computed[] = {
        {1, {"0.4", "0.65", "0", "1.05", "0", "0", "0", "0", "0"}},
        {4, {"0.2", "0", "0", "0.5", "0", "0", "0", "0", "0.03"}},
    };
    // A record has 25 fields: the id, three temperatures at 1 to 3, four fields for each curve k
    // from 4 * k on, and the error at 24. Curve 1 thus fills 4 to 7 and curve 5 fills 20 to 23.
    for (const auto& [line, entries] : computed) {
        SCOPED_TRACE(lines[line]);
        FakeHost host;
        const auto window = Window(entries, host);
        const auto& fields = records[line].Fields;
        ASSERT_EQ(fields.size(), 25u);
        EXPECT_EQ(fields[1], std::to_string(window->CalcTemp[1]));
        EXPECT_EQ(fields[2], std::to_string(window->CalcTemp[2]));
        EXPECT_EQ(fields[3], std::to_string(window->CalcTemp[3]));
        for (std::size_t k = 1; k <= 5; ++k) {
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(ReadReal(fields[4 * k + i]), window->CurveParams[k][i]);
            }
            // The fourth field of a curve tells whether it has points. Its three parameters are
            // compared either way.
            EXPECT_EQ(fields[4 * k + 3], window->CalcCurve[k].empty() ? "0" : "1");
        }
        EXPECT_EQ(fields[24], "");
    }
    const std::pair<std::string, std::string> failed[] = {{"bad", "Mn: "}, {"short", "line 4: 2 fields"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& fields = records[i + 2].Fields;
        ASSERT_EQ(fields.size(), 25u);
        EXPECT_EQ(fields[0], failed[i].first);
        // All but the id and the error are empty, 25 - 2 = 23, so a failed row cannot be taken for
        // one with zeros as results.
        EXPECT_EQ(std::count(fields.begin(), fields.end(), ""), 23);
        EXPECT_TRUE(fields[24].starts_with(failed[i].second)) << fields[24];
    }
    EXPECT_EQ(records[4].Fields[0], "a, b");
}

TEST_F(CliTest, BatchGivesTheSameTableOnOneOrTwoThreads) {
    // The fixed seed repeats the same compositions on every run, so a difference between the
    // thread counts can be reproduced.
    std::mt19937 random(4);
    std::uniform_real_distribution<double> carbon(0.05, 0.8);
    std::uniform_real_distribution<double> alloy(0, 2);
    std::string table = "id,C,Mn,Si,Cr,Ni,Mo,W,V,Al\n";
    for (int r = 0; r < 1200; ++r) { // enough rows for progress reports
        table += "r" + std::to_string(r) + "," + screening::RoundTripReal(carbon(random));
        for (int i = 1; i < 9; ++i) {
            table += "," + screening::RoundTripReal(alloy(random));
        }
        table += "\n";
    }
    const auto input = Dir.Write("many.csv", table);
    const auto one = Cli({"batch", "--workdir", WorkDir(), "--threads", "1", "--input", input.string()});
    const auto two = Cli({"batch", "--workdir", WorkDir(), "--threads", "2", "--input", input.string()});
    ASSERT_EQ(one.Status, 0) << one.Err;
    ASSERT_EQ(two.Status, 0) << two.Err;
    // Compared as whole texts: neither the order of the rows nor a digit may depend on how the
    // work was shared out.
    EXPECT_EQ(one.Out, two.Out);
    const auto lines = Lines(two.Out);
    ASSERT_EQ(lines.size(), 1201u);
    for (int r = 0; r < 1200; ++r) {
        // The comma belongs to the check: without it the row "r10" would also pass as "r1".
        ASSERT_TRUE(lines[static_cast<std::size_t>(r) + 1].starts_with("r" + std::to_string(r) + ","));
    }
    EXPECT_EQ(two.Err.find("batch:"), std::string::npos) << "progress only on a terminal: " << two.Err;
    // The same command with standard error taken for a terminal. The progress line starts with a
    // carriage return to overwrite itself and must be closed by a line end, while the table stays
    // the same.
    const auto shown = test::RunCliWith(
        {"batch", "--workdir", WorkDir(), "--threads", "2", "--input", input.string()}, true);
    EXPECT_EQ(shown.Out, two.Out);
    EXPECT_NE(shown.Err.find("\rbatch: 1200 rows, "), std::string::npos) << shown.Err;
    EXPECT_TRUE(shown.Err.ends_with("\n"));
}

// A batch input of n random compositions with ids "r0" ...; the rows in `bad` cannot be read (a text
// that is not a number, or a field missing, in turn).
std::string BatchInput(std::size_t n, const std::set<std::size_t>& bad) {
    // Seeded with the number of rows, so the same n and bad give the same table on each call.
    std::mt19937 random(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> carbon(0.05, 0.8);
    std::uniform_real_distribution<double> alloy(0, 2);
    std::string table = "id,C,Mn,Si,Cr,Ni,Mo,W,V,Al\n";
    for (std::size_t r = 0; r < n; ++r) {
        table += "r" + std::to_string(r) + "," + screening::RoundTripReal(carbon(random));
        // A bad row with an odd number stops after carbon, two fields out of ten. One with an even
        // number keeps all its fields but has "x" for Si, the column of i == 2.
        if (bad.contains(r) && r % 2 == 1) {
            table += "\n";
            continue;
        }
        for (int i = 1; i < 9; ++i) {
            table += "," +
                     (bad.contains(r) && i == 2 ? std::string("x") : screening::RoundTripReal(alloy(random)));
        }
        table += "\n";
    }
    return table;
}

// The table read, computed and written block by block equals the whole table read and computed at
// once, for tables ending just before, at and just after a block's end, with unreadable rows there.
TEST_F(CliTest, BatchBlocksGiveTheWholeTablesOutputInOrder) {
    const CachedNetworkSource nets(Dir.Path / "Nets");
    const TAnyGraph style(500, 600);
    constexpr std::size_t block = 8;
    // With blocks of 8 rows these are tables of 7, 8, 9, 16 and 17 rows, so the last block is in
    // turn short, full or a single row.
    for (const std::size_t n : {block - 1, block, block + 1, 2 * block, 2 * block + 1}) {
        SCOPED_TRACE(n);
        // Rows 7 and 8 lie on either side of the first block's end. For small n some of these
        // numbers are past the table and have no effect, and the set drops repeated ones such as n
        // - 1 == block - 1.
        const std::set<std::size_t> bad = {0, block - 1, block, block + 1, n - 1};
        const std::string input = BatchInput(n, bad);
        const auto rows = screening::ReadBatchTable(input);
        ASSERT_EQ(rows.size(), n);
        // The reference is computed on one thread from the rows read in one go, the streamed table
        // on two threads in blocks of 8.
        const std::string whole = screening::BatchTable(rows, screening::RunBatch(rows, nets, style, 1));

        std::istringstream in(input);
        screening::BatchReader reader(in);
        std::ostringstream out;
        std::vector<std::size_t> progress;
        const auto count = screening::StreamBatch(
            reader, out, nets, style, 2, [&](std::size_t done) { progress.push_back(done); }, block);
        EXPECT_EQ(count, n);
        EXPECT_EQ(out.str(), whole);
        ASSERT_FALSE(progress.empty());
        // The callback is given the rows done so far, so its last call has to report all of them,
        // also when the last block is not full.
        EXPECT_EQ(progress.back(), n);
        const auto lines = Lines(whole);
        for (std::size_t r = 0; r < n; ++r) {
            ASSERT_TRUE(lines[r + 1].starts_with("r" + std::to_string(r) + ",")) << lines[r + 1];
            // The error is the last column, so a computed row ends with the comma before an empty
            // field and an unreadable row ends with its message.
            EXPECT_EQ(lines[r + 1].ends_with(","), !bad.contains(r)) << lines[r + 1];
        }
    }

    // the command's own block size, with unreadable rows at the end of the first block and after it
    const std::size_t n = screening::BatchBlockRows + 1;
    // By row count, n - 3 and n - 2 are the last two rows of the first block and n - 1 is the
    // second block's single row. Neighbouring numbers differ in parity, so both kinds of
    // unreadable row occur at the block's end.
    const std::string input = BatchInput(n, {n - 3, n - 2, n - 1});
    const auto rows = screening::ReadBatchTable(input);
    const std::string whole = screening::BatchTable(rows, screening::RunBatch(rows, nets, style, 2));
    const auto run = Cli({"batch", "--workdir", WorkDir(), "--threads", "2", "--input",
                          Dir.Write("block.csv", input).string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, whole);

    // a table damaged after its first block: the output file as it was, no temporary file left
    TempDir out;
    // This folder holds nothing but the output file, so the count at the end shows whatever a
    // failed write would leave beside it.
    const auto output = out.Write("out.csv", "previous\n");
    // Unlike a bad row, which takes its place in the table with an error, a quote that is never
    // closed makes the command fail, although the rows before it could be computed.
    const auto damaged =
        Cli({"batch", "--workdir", WorkDir(), "--input",
             Dir.Write("damaged.csv", input + "\"r,0.4\n").string(), "--output", output.string()});
    EXPECT_EQ(damaged.Status, cli::ExitUsage);
    EXPECT_NE(damaged.Err.find("a quote is never closed"), std::string::npos) << damaged.Err;
    EXPECT_EQ(cli::ReadTextFile(output), "previous\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(out.Path), fs::directory_iterator()), 1);
}

TEST(BatchReader, KeepsBlocksWithinTheirByteBudgetAndRefusesOverlongFields) {
    // long ids end a block before its row count; rows without an id column are numbered across blocks
    const std::string id(60000, 'i');
    std::string text = "id,C\n";
    for (int r = 0; r < 40; ++r) {
        text += id + ",0.4\n";
    }
    screening::BatchReader reader(text);
    std::vector<screening::BatchRow> rows;
    std::vector<std::size_t> sizes;
    // ReadBlock replaces what rows held and returns false once there is nothing left. If it
    // appended instead, the sizes collected here would grow from block to block.
    while (reader.ReadBlock(rows)) {
        sizes.push_back(rows.size());
        for (const auto& row : rows) {
            EXPECT_EQ(row.Id, id);
            EXPECT_EQ(row.Values[0], 0.4);
            EXPECT_EQ(row.Error, "");
        }
    }
    // 17 ids make 1,020,000 bytes, still under 1,048,576, and the 18th brings them to 1,080,000.
    // The 40 rows therefore split into 18, 18 and 4.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{18, 18, 4})); // 1 MiB of ids reached with the 18th

    // Blocks of two rows give 1 and 2, 3 and 4, then 5: the numbering must not start again with a
    // new block.
    screening::BatchReader numbered("C\n1\n2\n3\n4\n5\n");
    std::vector<std::string> ids;
    while (numbered.ReadBlock(rows, 2)) {
        for (const auto& row : rows) {
            ids.push_back(row.Id);
        }
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5"}));

    const std::string longest(screening::BatchMaxFieldBytes, '1');
    const std::string tooLong(screening::BatchMaxFieldBytes + 1, '1');
    // An overlong field costs its own row and not the table. The first is in Mn, so the row keeps
    // its id. The second is the id itself, which stays empty. The last row's number has exactly
    // the permitted length, "0." and the rest in ones, and is read as a value.
    const auto table = screening::ReadBatchTable("id,Mn\nfirst," + tooLong + "\n" + tooLong +
                                                 ",0.5\nlast,0." + longest.substr(2) + "\n");
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].Id, "first");
    EXPECT_EQ(table[0].Error, "line 2, column 2: a field longer than 65536 characters");
    EXPECT_EQ(table[1].Id, "");
    EXPECT_EQ(table[1].Error, "line 3, column 1: a field longer than 65536 characters");
    EXPECT_EQ(table[2].Error, "");
    EXPECT_NEAR(table[2].Values[1], 0.111111, 1e-6);
}

TEST(CsvReader, ReadsAStreamInBlocksAsTheWholeText) {
    // a pattern of quoted fields, doubled quotes, CR LF and line breaks inside quotes, shifted so that
    // each of its characters falls on the end of the reader's 64 KiB block once
    const std::string pattern = "\"q\"\"x\r\ny\",z\r\n,\"\"\n\nab,\"c,d\"\r\n";
    for (std::size_t shift = 0; shift < pattern.size(); ++shift) {
        SCOPED_TRACE(shift);
        std::string text = "\xEF\xBB\xBF" + std::string(shift + 1, 's') + "\n";
        // The text runs to at least three blocks, so the pattern lies across a block's end more
        // than once for each shift.
        while (text.size() < 3 * 64 * 1024) {
            text += pattern;
        }
        const auto whole = screening::ParseCsv(text);
        std::istringstream in(text);
        screening::CsvReader reader(in);
        screening::CsvRecord record;
        std::size_t i = 0;
        while (reader.Next(record)) {
            // Stops before whole[i] would be read past its end if the stream gave more records
            // than the text. Fewer records are caught by the comparison of i after the loop.
            ASSERT_LT(i, whole.size());
            EXPECT_EQ(record.Fields, whole[i].Fields);
            EXPECT_EQ(record.Line, whole[i].Line);
            ++i;
        }
        EXPECT_EQ(i, whole.size());
        // The byte order mark at the start of the text is dropped and must not become part of the
        // first field.
        EXPECT_EQ(whole.front().Fields, (std::vector<std::string>{std::string(shift + 1, 's')}));
    }

    // a first field that starts with a byte order mark is quoted, so that it is not taken for one
    const std::string marked = "\xEF\xBB\xBFid";
    EXPECT_EQ(screening::CsvField(marked), "\"" + marked + "\"");
    const auto again = screening::ParseCsv(screening::CsvField(marked) + ",x\n");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Fields, (std::vector<std::string>{marked, "x"}));
}

TEST_F(CliTest, RenderWritesThePictureOfTheDiagramsSize) {
    struct Case {
        std::vector<std::string> Args;
        std::string File;
        int Width;
        int Height;
    };
    // The first case sets its size and is computed from entries. The second leaves the size out,
    // takes steel 1's own composition, and writes another image format.
    const Case cases[] = {
        {{"--graph-size", "640x480", "--compute", "0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"},
         "calc.png",
         640,
         480},
        {{"--steel", "1", "--compute-steel"}, "steel.bmp", 600, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        std::vector<std::string> args = {"render", "--workdir", WorkDir(), "--out",
                                         (Dir.Path / c.File).string()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto run = Cli(args);
        ASSERT_EQ(run.Status, 0) << run.Err;
        // A picture that cannot be loaded gives a null image of width 0, so the size checks also
        // show that the file is readable.
        const QImage image(QString::fromStdString((Dir.Path / c.File).string()));
        EXPECT_EQ(image.width(), c.Width);
        EXPECT_EQ(image.height(), c.Height);
        // the calculated A1 line is drawn in its colour somewhere
        bool coloured = false;
        // In black, white and grey the three channels are equal. The first pixel where they differ
        // ends both loops.
        for (int y = 0; y < image.height() && !coloured; ++y) {
            for (int x = 0; x < image.width() && !coloured; ++x) {
                const QRgb pixel = image.pixel(x, y);
                coloured = qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel);
            }
        }
        EXPECT_TRUE(coloured);
    }
}

#if KELVORA_CLI_REPORTS
TEST_F(CliTest, ReportAndCoordinatesRunTheSaveWindowsCode) {
    const std::vector<std::string> composition = {"--compute", "0.4", "0.65", "0.27", "1.05",
                                                  "0",         "0",   "0",    "0",    "0"};
    // The working folder goes behind the command's name and --compute with its nine values to the
    // very end, after the options of the command.
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--workdir", WorkDir()});
        args.insert(args.end(), composition.begin(), composition.end());
        return args;
    };
    const auto bmp = Dir.Path / "report.bmp";
    const auto run = Cli(
        with({"report", "--out", bmp.string(), "--width-mm", "160", "--height-mm", "120", "--dpi", "300"}));
    ASSERT_EQ(run.Status, 0) << run.Err;
    const QImage image(QString::fromStdString(bmp.string()));
    // 160 / 25.4 * 300 = 1889.76 and 120 / 25.4 * 300 = 1417.32, each rounded to the nearest
    // pixel.
    EXPECT_EQ(image.width(), 1890); // 160 mm and 120 mm at 300 dpi
    EXPECT_EQ(image.height(), 1417);

    const auto txt = Dir.Path / "coords.txt";
    ASSERT_EQ(Cli(with({"coords", "--out", txt.string()})).Status, 0);
    SteelData read;
    // The file is read back by the model's own loader, so the curves must come through writing and
    // reading without any change to compare equal.
    LoadCoordinates(txt, read);
    FakeHost host;
    const auto window = Window({"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"}, host);
    for (std::size_t k = 1; k <= 5; ++k) {
        EXPECT_EQ(read.CalcCurve[k], window->CalcCurve[k]) << k;
    }

    // In turn: a report without a width, a gif as target, an unknown placement, and coords without
    // an output file.
    const std::vector<std::vector<std::string>> wrong = {
        with({"report", "--out", (Dir.Path / "r.png").string()}),
        with({"report", "--out", (Dir.Path / "r.gif").string(), "--width-mm", "160"}),
        with(
            {"report", "--out", (Dir.Path / "r.png").string(), "--width-mm", "160", "--placement", "middle"}),
        with({"coords"}),
    };
    for (const auto& args : wrong) {
        EXPECT_EQ(Cli(args).Status, cli::ExitUsage);
    }
    EXPECT_FALSE(fs::exists(Dir.Path / "r.png"));
}
#endif

TEST(WriteFileSafely, AFailedWriteLeavesNoFileAndTheOldOneAsItWas) {
    TempDir dir;
    const auto target = dir.Write("out.txt", "old");
    EXPECT_THROW(cli::WriteFileSafely(target,
                                      [](const fs::path& temporary) {
                                          // The stream is a temporary object that is closed at the
                                          // end of this statement, so a half-written file really
                                          // is on disk when the writer throws. The writer's
                                          // runtime_error has to reach the caller as a CliError.
                                          std::ofstream(temporary) << "half";
                                          throw std::runtime_error("disk full");
                                      }),
                 cli::CliError);
    EXPECT_EQ(cli::ReadTextFile(target), "old");
    // a target that is a folder: the rename fails after the file was written
    fs::create_directory(dir.Path / "folder");
    EXPECT_THROW(cli::WriteTextFile(dir.Path / "folder", "new"), cli::CliError);
    EXPECT_TRUE(fs::is_directory(dir.Path / "folder"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is iterated in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // Covers both failures above: a temporary file left by either would show up as a third name.
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "out.txt"}));
    // After the failed attempts the same target can still be replaced by an ordinary write.
    cli::WriteTextFile(target, "new");
    EXPECT_EQ(cli::ReadTextFile(target), "new");
}

} // namespace
} // namespace kelvora
