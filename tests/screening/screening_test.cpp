// The batch runner's settings on their own: the domain column, continuous cooling per row and path
// from either network source, and a batch stopped on request.
#include "model/network_source.h"
#include "model_fixtures.h"
#include "model_networks.h"
#include "screening/batch.h"
#include "screening/csv_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string_view>

namespace kelvora {
namespace {

using test::TempDir;

TEST(BatchDomain, NamesTheWarningsComputeGives) {
    struct Case {
        std::array<double, 9> Values;
        const char* Domain;
    };
    const Case cases[] = {
        {{0.4, 0.65, 0.27, 1.05, 0, 0, 0, 0, 0}, "inside"},
        {{0.1, 0, 0, 0, 0, 0, 0, 0, 0}, "inside"},
        {{0.7, 2, 2, 2, 2, 1, 0, 0, 0.3}, "inside"}, // 10 % in all is still allowed
        {{0.09, 0.65, 0.27, 1.05, 0, 0, 0, 0, 0}, "carbon"},
        {{0.75, 0, 0, 0, 0, 0, 0, 0, 0}, "carbon"},
        {{0.4, 2, 2, 3, 3, 0.5, 0, 0, 0}, "alloys"},
        {{0.05, 5, 5, 1, 0, 0, 0, 0, 0}, "carbon+alloys"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screening::DomainOf(c.Values), c.Domain) << c.Values[0] << " " << c.Values[1];
    }
}

// The records and line feeds of a part of a table (counted to number the rows of parts screened apart)
// are those the reader finds, with or without quotes, carriage returns, blank lines and a byte order
// mark.
TEST(CsvCount, AgreesWithTheReader) {
    const std::string_view texts[] = {"",
                                      "\n",
                                      "C,Mn\n",
                                      "C,Mn",
                                      "1,2\n\n\n3,4\n",
                                      "\n\n1\n",
                                      " \n,\n",
                                      "1,2\n3,4\n5,6",
                                      "\"1\n2\",3\n4\n",
                                      "1,2\r\n3,4\r\n\r\n",
                                      "\"\"\n\n",
                                      "\xEF\xBB\xBF\n1\n",
                                      "\xEF\xBB\xBF"
                                      "1\n"};
    for (const std::string_view text : texts) {
        const screening::CsvCount count = screening::CountCsvRecords(text);
        EXPECT_EQ(count.Records, screening::ParseCsv(text).size()) << text;
        EXPECT_EQ(count.Lines, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))) << text;
    }
}

// The cooling lines of a table are the same from the cached networks on two threads and from the folder
// row by row, each row's lines equal BatchLine, and a row that cannot be read keeps its reason on every
// path.
TEST(BatchCooling, SameLinesFromEitherSourceOneLinePerPath) {
    TempDir dir;
    test::WriteModel(dir.Path / "Nets", 23);
    std::string table = "id,C,Mn,Cr,Ni\n";
    std::mt19937 random(8);
    for (int r = 0; r < 70; ++r) {
        table += "r" + std::to_string(r);
        for (int e = 0; e < 4; ++e) {
            table += "," + screening::RoundTripReal(
                               std::uniform_real_distribution<double>(0.1, e == 0 ? 0.7 : 2)(random));
        }
        table += "\n";
    }
    table += "bad,0.4,x,0,0\n";
    const auto rows = screening::ReadBatchTable(table);
    screening::BatchSettings settings;
    settings.Cooling.emplace();
    settings.Cooling->Rates = {0.5, 50};
    settings.Cooling->T85 = {20};
    const TAnyGraph style(500, 600);
    const CachedNetworkSource cached(dir.Path / "Nets");
    const FolderNetworkSource folder(dir.Path / "Nets");

    const auto fast = screening::RunBatch(rows, cached, style, 2, settings);
    const auto slow = screening::RunBatch(rows, folder, style, 1, settings);

    ASSERT_EQ(fast.size(), rows.size());
    std::size_t computed = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].Id);
        EXPECT_EQ(fast[r].Line, slow[r].Line);
        EXPECT_EQ(fast[r].Line, screening::BatchLine(rows[r], fast[r], settings));
        EXPECT_EQ(std::count(fast[r].Line.begin(), fast[r].Line.end(), '\n'), 3);
        EXPECT_TRUE(fast[r].Line.starts_with(rows[r].Id + ",rate,0.5,"));
        computed += fast[r].Cooling.size() == 3 ? 1 : 0;
    }
    EXPECT_GT(computed, rows.size() / 2);
    EXPECT_NE(fast.back().Error.find("не является числом"), std::string::npos);
    EXPECT_TRUE(fast.back().Cooling.empty());
    const std::string header = screening::BatchHeader(settings);
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 25);
}

// A batch asked to stop ends with BatchCancelled long before it has computed every row.
TEST(BatchCancelled, StopsTheThreadsAtTheirNextChunk) {
    TempDir dir;
    test::WriteModel(dir.Path / "Nets", 23);
    std::vector<screening::BatchRow> rows(20000);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows[r].Id = std::to_string(r);
        rows[r].Values = {0.4, 0.7, 0.3, 1.0, 0, 0, 0, 0, 0};
    }
    const CachedNetworkSource nets(dir.Path / "Nets");
    screening::BatchSettings settings;
    settings.Cooling.emplace(); // the eight default paths: seconds of work per thousand rows
    std::atomic<int> asked{0};
    settings.Cancelled = [&asked] { return ++asked >= 2; };
    EXPECT_THROW(screening::RunBatch(rows, nets, TAnyGraph(500, 600), 2, settings),
                 screening::BatchCancelled);
    EXPECT_EQ(asked.load(), 2);
}

} // namespace
} // namespace kelvora
