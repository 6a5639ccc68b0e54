/*
 * Checks that CSV text of tempering measurements turns into records and that a fit result turns
 * into a report section. The parser tests build their input in memory as the shared header plus
 * rows, so no data file is needed. The last test skips the parser and fills its result by hand,
 * which ties it to the layout of the report alone.
 */
#include "netgen/tempering/tempering_data.h"
#include "netgen/tempering/tempering_fit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kelvora::netgen {
namespace {

// A row needs 17 fields in this order. Ni stands before Cr here, unlike in the parsed composition.
const std::string Header = "Source,Steel type,Initial hardness (HRC) - post quenching,Tempering time (s),"
                           "Tempering temperature (C),C,Mn,P,S,Si,Ni,Cr,Mo,V,Al,Cu,Final hardness (HRC)\n";

TEST(TemperingData, ReadsQuotedSourcesAndUnknownAsQuenchedHardness) {
    const auto records =
        ParseTemperingRecords(Header + "\"Author and Other, 1956\",Grade A,?,600,204.4,0.25,0.79,"
                                       "0.012,0.026,0.11,0.5,0.3,0.2,0.1,0.02,0.05,50.6\n"
                                       "Author 2010,Grade B,55.8,10,100,0.39,0.75,0,0,0.26,1.74,"
                                       "0.79,0.26,0,0,0,56.9\n",
                              "test");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Source, "Author and Other, 1956");
    // A '?' has to read as false, while the second row's 55.8 comes back as a number.
    EXPECT_FALSE(records[0].AsQuenchedHrc);
    EXPECT_EQ(records[0].Time, 600);
    EXPECT_EQ(records[0].Temperature, 204.4);
    // composition in the program's order: C Mn Si Cr Ni Mo W V Al ... Cu
    EXPECT_EQ(records[0].Comp[2], 0.11);
    // The row gives Ni 0.5 before Cr 0.3, so copying the columns straight across would swap these
    // two values.
    EXPECT_EQ(records[0].Comp[3], 0.3);
    EXPECT_EQ(records[0].Comp[4], 0.5);
    EXPECT_EQ(records[0].Comp[5], 0.2);
    // V is at 7 because W takes 6, for which the header has no column.
    EXPECT_EQ(records[0].Comp[7], 0.1);
    EXPECT_EQ(records[0].Comp[13], 0.05);
    EXPECT_EQ(records[0].Hrc, 50.6);
    EXPECT_EQ(records[1].AsQuenchedHrc, 55.8);
}

TEST(TemperingData, RefusesMalformedRows) {
    // Each row breaks one rule only, so a refusal can be traced to it.
    const std::string rows[] = {
        "A,B,?,600,200,0.2,0.5,0,0,0.2,0,0,0,0,0,0\n",      // a field short
        "A,B,?,600,200,0.2,0.5,0,0,0.2,0,0,0,0,0,0,x\n",    // not a number
        "A,B,?,0,200,0.2,0.5,0,0,0.2,0,0,0,0,0,0,40\n",     // no time
        "A,B,hard,600,200,0.2,0.5,0,0,0.2,0,0,0,0,0,0,40\n" // as-quenched neither a number nor '?'
    };
    for (const std::string& row : rows) {
        EXPECT_THROW(ParseTemperingRecords(Header + row, "test"), std::runtime_error) << row;
    }
    // A header without rows is an error, not an empty list.
    EXPECT_THROW(ParseTemperingRecords(Header, "test"), std::runtime_error);
}

TEST(TemperingFit, SectionNamesTheHeldOutFiguresAndTheLine) {
    TemperingFitResult result;
    result.Overall = {"all", 10, 2, 1.5, 0.2, 3.0, -0.1};
    result.ByGroup = {{"Mo/V steels", 10, 2, 1.5, 0.2, 3.0, -0.1}};
    result.ByRange = {{"200-350 °C", 10, 2, 1.5, 0.2, 3.0, -0.1}};
    const std::string text = TemperingFitSection(result);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("## Against measured tempering", 0), 0u);
    // The row prints the second count before the first (2, then 10), and the figures with two
    // decimals, the second and fourth of them signed.
    EXPECT_NE(text.find("| Mo/V steels | 2 | 10 | 1.50 | +0.20 | 3.00 | -0.10 |"), std::string::npos) << text;
}

} // namespace
} // namespace kelvora::netgen
