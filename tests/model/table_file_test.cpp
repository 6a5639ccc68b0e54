// The experimental table reader and the built-in steel catalogue.
#include "model/table_file.h"

#include "model/errors.h"
#include "model/steel_catalogue.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace kelvora {
namespace {

// Gives each test a folder of its own and a fresh SteelData, since GoogleTest builds a new fixture
// object for each test. The tests write a small table file there, read it into Data and look at
// the counts and curves, also after a failed reading.
class TableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random number keeps test processes running at the same time out of each other's
        // files, as the tests share the name t.txt.
        Folder_ = std::filesystem::temp_directory_path() / ("kelvora-table-" + std::to_string(random()));
        std::filesystem::create_directories(Folder_);
    }
    void TearDown() override {
        // The overload with an error code does not throw on a failed removal, so a leftover file
        // cannot fail a test that has passed.
        std::error_code ignored;
        std::filesystem::remove_all(Folder_, ignored);
    }
    // Binary mode writes \r and \n exactly as given, which the line end tests depend on. The
    // temporary stream is closed at the end of its statement, so the file is complete before its
    // path is returned. A second call with the same name overwrites the first file.
    std::filesystem::path Write(const std::string& content, const std::string& name = "t.txt") const {
        const auto file = Folder_ / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    // Reads content and expects the reader to throw E; returns the message.
    template <typename E> std::string ReadFails(const std::string& content) {
        // Only E is caught; another exception type leaves the function and fails the test. Data
        // keeps what was read before the error, so a test can inspect it afterwards.
        try {
            ReadTableFile(Write(content), Data);
        } catch (const E& error) {
            return error.what();
        }
        ADD_FAILURE() << "no error for:\n" << content;
        return {};
    }

    std::filesystem::path Folder_;
    SteelData Data;
};

// The documented example: two header lines, Fs with a lead point and three points, four absent curves.
const std::string ExampleTable = "steel grade and source\r\n"
                                 "temperatures in °C, times in s\r\n"
                                 "Fs/3\r\n"
                                 "800 1\r\n"
                                 "750 20\r\n"
                                 "700 8.5\r\n"
                                 "650 12\r\n"
                                 "Ps/0\r\nPf/0\r\nBs/0\r\nBf/0\r\n";

TEST_F(TableFileTest, ReadsTheExampleIntoTheExperimentalSet) {
    // These two are set before reading so that the checks at the end can show the reader leaves
    // them alone.
    Data.ExpShown = 0;
    Data.ExpTemp = {0, 735, 810, 360};
    ReadTableFile(Write(ExampleTable), Data);
    // Index 0 is unused, and Fs, Ps, Pf, Bs and Bf follow as 1 to 5. The count leaves out the lead
    // point: Fs/3 is followed by four lines, stored in columns 0 to 3.
    EXPECT_EQ(Data.ExpCount, (std::array<int, 6>{0, 3, 0, 0, 0, 0}));
    const auto& fs = Data.ExpCurve[1];
    EXPECT_EQ(fs[1][0], 800); // lead point: temperature row 1, time row 0
    EXPECT_EQ(fs[0][0], 1);
    EXPECT_EQ(fs[1][1], 750);
    EXPECT_EQ(fs[0][1], 20);
    EXPECT_EQ(fs[1][2], 700);
    EXPECT_EQ(fs[0][2], 8.5);
    EXPECT_EQ(fs[1][3], 650);
    EXPECT_EQ(fs[0][3], 12);
    EXPECT_EQ(Data.ExpShown, 0); // the reader never shows the set
    EXPECT_EQ(Data.ExpTemp, (std::array<int, 4>{0, 735, 810, 360}));
}

TEST_F(TableFileTest, EveryLineEndGivesTheSameCurves) {
    SteelData expected;
    ReadTableFile(Write(ExampleTable), expected);
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        std::string text = ExampleTable;
        std::string converted;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Replaces each \r\n pair as a unit and steps over its second character; without that
            // step the \n would be copied as well and each line would gain an empty one after it.
            if (text.compare(i, 2, "\r\n") == 0) {
                converted += end;
                ++i;
            } else {
                converted += text[i];
            }
        }
        // A new object in each round, so curves from the previous line end cannot hide a failed
        // reading.
        SteelData data;
        ReadTableFile(Write(converted), data);
        EXPECT_EQ(data.ExpCount, expected.ExpCount);
        EXPECT_EQ(data.ExpCurve, expected.ExpCurve);
    }
}

TEST_F(TableFileTest, LayoutVariantsThatRead) {
    // No header, a zero and a negative count without lead lines, a short lead line, blanks between
    // temperature and time, exponent notation, a last line without line end and lines after Bf.
    ReadTableFile(
        Write("Fs/2\n-\n790 1.5e1\n700   3E2\nPs/0\nPf/-1\nBs 1\n500 7\n450 \t2.5 \t\nBf/0\nrubbish"), Data);
    // The -1 of Pf is stored as it stands and reads no lines, just like 0. The count line "Bs 1"
    // shows that after the first curve a blank may take the place of the slash.
    EXPECT_EQ(Data.ExpCount, (std::array<int, 6>{0, 2, 0, -1, 1, 0}));
    // The lead line "-" is too short to hold a point, so it is consumed and the initial 0 stays.
    EXPECT_EQ(Data.ExpCurve[1][0][0], 0); // the lead point keeps its value
    EXPECT_EQ(Data.ExpCurve[1][1][1], 790);
    EXPECT_EQ(Data.ExpCurve[1][0][1], 15);
    EXPECT_EQ(Data.ExpCurve[1][1][2], 700);
    EXPECT_EQ(Data.ExpCurve[1][0][2], 300);
    // The lead line "500 7" is long enough to be read, so column 0 is filled and the counted point
    // goes to column 1.
    EXPECT_EQ(Data.ExpCurve[4][1][0], 500);
    EXPECT_EQ(Data.ExpCurve[4][1][1], 450);
    EXPECT_EQ(Data.ExpCurve[4][0][1], 2.5);
}

TEST_F(TableFileTest, ReadingTwiceGivesTheSameResult) {
    const auto file = Write(ExampleTable);
    ReadTableFile(file, Data);
    const SteelData first = Data;
    // The second reading must overwrite the points from column 0 on, not append to them.
    ReadTableFile(file, Data);
    EXPECT_EQ(Data.ExpCount, first.ExpCount);
    EXPECT_EQ(Data.ExpCurve, first.ExpCurve);
}

TEST_F(TableFileTest, TwentyFivePointsFitTwentySixAreRejected) {
    std::string points;
    // Point j is (800 - j, j), so the temperatures fall from 799 to 775 and the last column can be
    // checked by its value.
    for (int j = 1; j <= 25; ++j) {
        points += std::to_string(800 - j) + " " + std::to_string(j) + "\n";
    }
    ReadTableFile(Write("Fs/25\n-\n" + points + "Ps/0\nPf/0\nBs/0\nBf/0\n"), Data);
    EXPECT_EQ(Data.ExpCount[1], 25);
    EXPECT_EQ(Data.ExpCurve[1][1][25], 775);

    SteelData data;
    // A count other than zero shows whether the rejected 26 was stored or the old value kept.
    data.ExpCount[2] = 4; // from an earlier reading
    const std::string message = [&] {
        try {
            ReadTableFile(Write("head\nFs/1\n-\n800 1\nPs/26\n-\n" + points + "500 9\n"), data);
        } catch (const FileError& error) {
            return std::string(error.what());
        }
        return std::string();
    }();
    EXPECT_NE(message.find("t.txt"), std::string::npos) << message;
    EXPECT_NE(message.find("строка 5"), std::string::npos) << message;
    EXPECT_NE(message.find("26"), std::string::npos) << message;
    EXPECT_EQ(data.ExpCount[1], 1); // read before the error
    EXPECT_EQ(data.ExpCount[2], 4); // the rejected count is not stored
    // Still the initial 0, so no point of the rejected curve was stored.
    EXPECT_EQ(data.ExpCurve[2][1][1], 0);
}

TEST_F(TableFileTest, FileWithoutSlashEndsWithAnError) {
    const std::string message = ReadFails<FileError>("no slash here\r\n35 1\r\n");
    // The first curve is found by its slash, so without one the whole file passes as header lines
    // and the message must name the missing character.
    EXPECT_NE(message.find("\"/\""), std::string::npos) << message;
    EXPECT_EQ(Data.ExpCount, (std::array<int, 6>{}));
    ReadFails<FileError>("");
}

TEST_F(TableFileTest, MissingFileIsAFileError) {
    EXPECT_THROW(ReadTableFile(Folder_ / "absent.txt", Data), FileError);
}

TEST_F(TableFileTest, MalformedLinesAreConversionErrors) {
    struct Case {
        const char* Text;
        // Counted from 1 in the file. When the file ends early it is the line that should have
        // followed: 4 after three lines.
        int Line; // of the error
    };
    const Case cases[] = {
        {"Fs/x\n", 1},                       // count not a number
        {"Fs/3 \n", 1},                      // something after the digits
        {"Fs/1\n-\n 800 1\n", 3},            // leading blank: empty temperature
        {"Fs/1\n-\n800\n", 3},               // no blank at all
        {"Fs/1\n-\n800 8,5\n", 3},           // decimal comma
        {"Fs/1\n-\n800 1 000\n", 3},         // thousands separator
        {"Fs/2\n-\n800 1\n", 4},             // file ends early
        {"Fs/0\nPs/0\n", 3},                 // count line of Pf missing
        {"Fs/1\n800 1 2\n750 5\nPs/0\n", 2}, // lead line with a time that is not a number
        {"Fs/1\n-\n800 nan\n", 3},
    };
    for (const Case& c : cases) {
        const std::string message = ReadFails<ConversionError>(c.Text);
        EXPECT_NE(message.find("строка " + std::to_string(c.Line) + ":"), std::string::npos)
            << c.Text << " -> " << message;
    }
}

TEST_F(TableFileTest, PointsBeforeAConversionErrorStay) {
    ReadFails<ConversionError>("Fs/2\n-\n800 1\n750 x\n");
    // The count is stored before its points are read, so it says 2 although only one point
    // arrived. After a conversion error the count does not tell how many points are valid.
    EXPECT_EQ(Data.ExpCount[1], 2);
    EXPECT_EQ(Data.ExpCurve[1][1][1], 800);
    EXPECT_EQ(Data.ExpCurve[1][0][1], 1);
}

TEST(SteelCatalogueTest, HoldsTheFourKnownSteels) {
    const auto& catalogue = SteelCatalogue();
    EXPECT_EQ(catalogue[0].Grade, "35 (1 вар)");
    EXPECT_EQ(catalogue[1].Grade, "20Х");
    EXPECT_EQ(catalogue[2].Grade, "45Г2С");
    EXPECT_EQ(catalogue[3].Grade, "12Х2Н2 (1 вар)");
    EXPECT_EQ(catalogue[0].TableFile, "35-1.txt");
    EXPECT_EQ(catalogue[1].TableFile, "20H.txt");
    EXPECT_EQ(catalogue[2].TableFile, "45G2S.txt");
    EXPECT_EQ(catalogue[3].TableFile, "12H2N2-1.txt");
    // Whole hundredths of a percent in the element order of Composition: 45, 150 and 134 mean 0.45
    // % C, 1.50 % Mn and 1.34 % Si.
    EXPECT_EQ(catalogue[2].Comp, (std::array<int, 9>{45, 150, 134, 3, 2, 10, 0, 4, 0}));
    EXPECT_EQ(catalogue[3].Comp, (std::array<int, 9>{13, 51, 31, 150, 155, 6, 0, 1, 0}));
    // The line puts the higher of the first two temperatures first, while ExpTemp in the next test
    // holds the lower one at index 1 and the higher at index 2.
    EXPECT_EQ(CatalogueTemperatureLine(catalogue[0]), "810  735  360");
    EXPECT_EQ(CatalogueTemperatureLine(catalogue[3]), "820  735  440");
}

TEST(SteelCatalogueTest, RowsAreClampedAndEntriesFillTheSelectedSteel) {
    // Rows count from 1 and a row past the end gives the last entry. Comparing addresses shows
    // that the catalogue's own entry is returned and not a copy.
    EXPECT_EQ(&CatalogueEntry(7), &SteelCatalogue()[3]);
    EXPECT_EQ(&CatalogueEntry(1), &SteelCatalogue()[0]);
    SteelData data;
    TakeCatalogueEntry(CatalogueEntry(2), data);
    EXPECT_EQ(data.ExpTemp, (std::array<int, 4>{0, 740, 815, 390}));
    EXPECT_DOUBLE_EQ(data.SelComp[0], 0.20);
    EXPECT_DOUBLE_EQ(data.SelComp[3], 0.79);
    // Exact equality on purpose: the value must be the quotient by 100.0, because multiplying by
    // 0.01 can differ in the last bit.
    EXPECT_EQ(data.SelComp[0], 20 / 100.0);
    EXPECT_EQ(data.SelComp[8], 0);
    EXPECT_EQ(data.ExpComp, Composition{}); // only the composition test copies it
}

} // namespace
} // namespace kelvora
