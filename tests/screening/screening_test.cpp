// The batch runner's settings on their own: the domain column, continuous cooling per row and path
// from either network source, and a batch stopped on request.
#include "message_language.h"
#include "model/martensite_hardness.h"
#include "model/network_source.h"
#include "model_fixtures.h"
#include "model_networks.h"
#include "screening/batch.h"
#include "screening/csv_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <sstream>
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
        {{0.4, 0.7, 0, -50, 0, 0, 0, 0, 0}, "Cr<0"}, // what is outside, negative contents included
        {{0.4, 0.7, 0, 0, 0, 0, 0, -0.1, 1e200}, "V<0+Al>100+alloys"},
        {{-0.1, 0, 0, 0, 0, 0, 0, 0, 0}, "C<0+carbon"},
        {{0.4, 0, 0, 0, 0, 0, 0, 0, 100}, "sum>100+alloys"},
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

// Settings that would fail every row are refused before a row is read or a line written, by the check
// the callers run themselves; sound settings pass.
TEST(BatchSettingsCheck, RefusesCoolingOptionsNoSteelTakes) {
    TempDir dir;
    test::WriteModel(dir.Path / "Nets", 23);
    const CachedNetworkSource nets(dir.Path / "Nets");
    struct Case {
        const char* Name;
        void (*Change)(CctOptions&);
        const char* Fragment; // "" for sound options
    };
    const Case cases[] = {
        {"defaults", [](CctOptions&) {}, ""},
        {"t8/5 only", [](CctOptions& o) { o.Rates.clear(), o.T85 = {10}; }, ""},
        {"austenitizing given", [](CctOptions& o) { o.Austenitizing = 900; }, ""},
        {"no path", [](CctOptions& o) { o.Rates.clear(); }, screening::NoCoolingPathText},
        {"rate 0",
         [](CctOptions& o) {
             o.Rates = {1, 0};
         },
         "Скорость охлаждения 0 °C/с"},
        {"t8/5 -1", [](CctOptions& o) { o.T85 = {-1}; }, "t8/5 -1 с"},
        {"boron", [](CctOptions& o) { o.Boron = 0.01; }, "бора 0.01 %"},
        {"hold", [](CctOptions& o) { o.Hold = -5; }, "Выдержка при аустенитизации -5 с"},
        {"grain size", [](CctOptions& o) { o.GrainSize = 99; }, "Номер зерна 99"},
        {"austenitizing", [](CctOptions& o) { o.Austenitizing = 2000; }, "аустенитизации 2000 °C"},
        {"too many paths", [](CctOptions& o) { o.Rates.assign(101, 1.0); }, "101 путей"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        screening::BatchSettings settings;
        settings.Cooling.emplace();
        c.Change(*settings.Cooling);
        std::string text = "C\n0.4\n";
        screening::BatchReader reader(text);
        std::ostringstream out;
        if (std::string_view(c.Fragment).empty()) {
            EXPECT_NO_THROW(screening::CheckBatchSettings(settings));
            continue;
        }
        try {
            screening::CheckBatchSettings(settings);
            ADD_FAILURE() << "accepted";
        } catch (const screening::BatchSettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Fragment), std::string::npos) << e.what();
        }
        EXPECT_THROW(screening::StreamBatch(reader, out, nets, TAnyGraph(500, 600), 1, settings),
                     screening::BatchSettingsError);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(reader.RowsRead(), 0u);
        EXPECT_THROW(
            screening::RunBatch(screening::ReadBatchTable(text), nets, TAnyGraph(500, 600), 1, settings),
            screening::BatchSettingsError);
    }
}

// Contents that cannot be a steel's are not computed, whichever way the rows come (from a table or
// built by a caller, cached or folder networks): the error names the element; the domain and warnings
// columns say what lies outside; no band is written as inf.
TEST(BatchRows, ContentsThatCannotBeASteelAreRefusedNamingTheElement) {
    const test::ScopedLanguage english(Language::English);
    TempDir dir;
    test::WriteModel(dir.Path / "Nets", 23);
    const CachedNetworkSource cached(dir.Path / "Nets");
    const FolderNetworkSource folder(dir.Path / "Nets");
    std::vector<screening::BatchRow> rows(4);
    rows[0].Values = {0.4, 0.7, 0.3, 1, 0, 0, 0, 0, 0};
    rows[1].Values = {0.4, 0.7, 0, -50, 0, 0, 0, 0, 0};
    rows[2].Values = {0.4, 0, 0, 0, 0, 0, 0, 0, 1e200};
    rows[3].Values = {0.4, 0, 0, 0, 0, 0, 0, 0, 100};
    const std::string errors[] = {"", "Cr = -50 % is outside 0 .. 100 %", "Al = 1E200 % is outside",
                                  "the contents add up to 100.4 %"};
    const std::string domains[] = {"inside", "Cr<0", "Al>100+alloys", "sum>100+alloys"};
    screening::BatchSettings settings;
    settings.Domain = true;
    settings.Warnings = true;
    for (const NetworkSource* nets :
         {static_cast<const NetworkSource*>(&cached), static_cast<const NetworkSource*>(&folder)}) {
        const auto results = screening::RunBatch(rows, *nets, TAnyGraph(500, 600), 2, settings);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(results[r].Error.empty(), errors[r].empty()) << results[r].Error;
            EXPECT_NE(results[r].Error.find(errors[r]), std::string::npos) << results[r].Error;
            EXPECT_EQ(results[r].Domain, domains[r]);
            EXPECT_EQ(results[r].Warnings, r == 0 ? "" : domains[r]);
            EXPECT_TRUE(results[r].Line.ends_with("," + domains[r] + "," + results[r].Warnings + "," +
                                                  results[r].Error + "\n"))
                << results[r].Line;
            EXPECT_EQ(results[r].Line.find("inf"), std::string::npos) << results[r].Line;
        }
    }
    EXPECT_TRUE(screening::BatchHeader(settings).ends_with(",domain,warnings,error\n"));
}

// The warnings of a row: its domain unless inside, the networks left out, and a hardness above what
// martensite of its carbon reaches.
TEST(BatchWarnings, GatherDomainMissingNetworksAndHardnessAboveMartensite) {
    const std::array<double, 9> steel = {0.4, 0.7, 0.3, 1, 0, 0, 0, 0, 0};
    const std::array<double, 9> lowCarbon = {0.05, 0.7, 0.3, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(screening::WarningsOf(steel, false), "");
    EXPECT_EQ(screening::WarningsOf(lowCarbon, false), "carbon");
    EXPECT_EQ(screening::WarningsOf(steel, true), "missing-networks");
    EXPECT_EQ(screening::WarningsOf(steel, false, 500.0), "");
    EXPECT_EQ(screening::WarningsOf(steel, false, MaxMartensiteHardness(0.4) + 10), "HV>martensite");
    EXPECT_EQ(screening::WarningsOf(lowCarbon, true, 700.0), "carbon+missing-networks+HV>martensite");
}

// A batch asked to stop while a block is being computed stops within that block, as RunBatch does.
TEST(BatchCancelled, StreamBatchStopsWithinABlock) {
    TempDir dir;
    test::WriteModel(dir.Path / "Nets", 23);
    std::string table = "C,Mn,Si,Cr\n";
    for (int r = 0; r < 3000; ++r) {
        table += "0.4,0.7,0.3,1\n";
    }
    const CachedNetworkSource nets(dir.Path / "Nets");
    screening::BatchSettings settings;
    settings.Cooling.emplace(); // the eight default paths: seconds of work per thousand rows
    std::atomic<int> asked{0};
    settings.Cancelled = [&asked] { return ++asked >= 2; };
    screening::BatchReader reader(table);
    std::ostringstream out;
    // one block of all rows: only a check inside the block can stop it
    EXPECT_THROW(screening::StreamBatch(reader, out, nets, TAnyGraph(500, 600), 2, settings, {}, 100000),
                 screening::BatchCancelled);
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(out.str(), screening::BatchHeader(settings));
}

} // namespace
} // namespace kelvora
