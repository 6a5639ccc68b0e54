// The continuous-cooling window's lines after the 37th line of the settings file.
#include "diagram/settings_file.h"

#include "model/errors.h"
#include "our_graph_fixtures.h"
#include "test_files.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace kelvora {
namespace {

using test::ReadAll;

void WriteAll(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The reader, failing the test when it names a bad line.
CoolingSettings ReadGood(const std::filesystem::path& file) {
    std::string problems;
    const CoolingSettings cooling = ReadCoolingSettings(file, problems);
    EXPECT_EQ(problems, "");
    return cooling;
}

class CoolingSettingsTest : public ::testing::Test {
protected:
    test::WorkFolder Folder;
    std::filesystem::path File = Folder.Path / SettingsFileName;
    WindowBounds Bounds{534, 783, 100, 50};
    TAnyGraph Graph{500, 600};

    CoolingSettings Custom() const {
        CoolingSettings cooling;
        cooling.AustenitizeTemp = 870.5;
        cooling.GrainSize = 9.5;
        cooling.Rates = {0.05, 2, 250};
        return cooling;
    }
};

TEST_F(CoolingSettingsTest, DefaultsLeaveTheThirtySevenLineFileAsItWas) {
    WriteSettings(File, Bounds, Graph, CoolingSettings());
    EXPECT_EQ(ReadAll(File), SettingsText(Bounds, Graph));
    EXPECT_EQ(ReadGood(File), CoolingSettings());
    EXPECT_EQ(CoolingSettings().Rates, (std::vector<double>{0.1, 0.3, 1, 3, 10, 30, 100, 300}));
}

TEST_F(CoolingSettingsTest, ChoicesFollowTheThirtySeventhLineAndReadBack) {
    // given a style that differs from the defaults and custom cooling choices
    Graph.DeltaL = 55;
    Graph.NewFont.Style = {};
    const CoolingSettings cooling = Custom();

    // do
    WriteSettings(File, Bounds, Graph, cooling);

    // check: the first 37 lines are the old file byte for byte, three new lines follow
    const std::string text = ReadAll(File);
    const std::string old = SettingsText(Bounds, Graph);
    ASSERT_EQ(text.substr(0, old.size()), old);
    EXPECT_EQ(text.substr(old.size()), "CoolAustenitize = 870.5\r\nCoolGrainSize = 9.5\r\n"
                                       "CoolRates = 0.05 2 250\r\n");
    EXPECT_EQ(ReadGood(File), cooling);
    // the reader of the 37 lines sees the same style as without the new lines
    WindowBounds bounds;
    TAnyGraph graph(500, 600);
    ASSERT_TRUE(ReadSettings(File, bounds, graph));
    EXPECT_EQ(bounds, Bounds);
    EXPECT_EQ(graph.DeltaL, 55);
    EXPECT_EQ(graph.NewFont, Graph.NewFont);
}

TEST_F(CoolingSettingsTest, OlderFilesAndMissingKeysGiveTheDefaults) {
    EXPECT_EQ(ReadGood(File), CoolingSettings()); // no file at all
    WriteAll(File, SettingsText(Bounds, Graph));
    EXPECT_EQ(ReadGood(File), CoolingSettings()); // an older program's file

    // only the grain size, an unknown key and an empty temperature (= A3 + 50 °C); LF line ends
    WriteAll(File, SettingsText(Bounds, Graph) + "Future = 3\nCoolGrainSize = 5\nCoolAustenitize = \n");
    CoolingSettings expected;
    expected.GrainSize = 5;
    EXPECT_EQ(ReadGood(File), expected);
}

TEST_F(CoolingSettingsTest, KeysWithinTheFirstThirtySevenLinesAreNotRead) {
    std::string text = SettingsText(Bounds, Graph);
    text.replace(0, text.find("\r\n"), "CoolGrainSize = 3"); // line 1 belongs to the window's height
    WriteAll(File, text);
    EXPECT_EQ(ReadGood(File), CoolingSettings());
}

TEST_F(CoolingSettingsTest, BadValuesAreReportedWithTheirLine) {
    struct Case {
        std::string Line;
        std::string Expected; // part of the message
    };
    const Case cases[] = {
        {"CoolAustenitize = hot", "строка 38"},
        {"CoolAustenitize = 400", "от 600 до 1400"},
        {"CoolGrainSize = 20", "номер зерна"},
        {"CoolRates = 1 x 3", "\"x\" не является числом"},
        {"CoolRates = 1 -3", "вне допустимых пределов"},
        {"CoolRates = ", "Не задано ни одной скорости"},
        {"CoolBoron = 0.01", "содержание бора"},
        {"CoolBoron = -0.001", "содержание бора"},
        {"CoolGrainFromAustenitize = 2", "номер зерна по температуре аустенитизации"},
        {"CoolT85 = 5 0", "Время t8/5 0 с вне допустимых пределов"},
    };
    for (const Case& c : cases) {
        WriteAll(File, SettingsText(Bounds, Graph) + c.Line + "\r\n");
        std::string problems;
        EXPECT_EQ(ReadCoolingSettings(File, problems), CoolingSettings()) << c.Line;
        EXPECT_EQ(problems.rfind("Файл настроек \"" + SettingsFileName + "\", строка 38: ", 0), 0u)
            << problems;
        EXPECT_NE(problems.find(c.Expected), std::string::npos) << problems;
    }
}

// The grain-size mode and boron have lines of their own, written only when not default, after the older
// cooling lines; boron is read at the four decimals the window shows.
TEST_F(CoolingSettingsTest, GrainModeAndBoronLinesRoundTrip) {
    CoolingSettings cooling;
    cooling.GrainFromAustenitize = false;
    cooling.Boron = 0.0025;
    EXPECT_EQ(CoolingSettingsText(cooling), "CoolGrainFromAustenitize = 0\r\nCoolBoron = 0.0025\r\n");
    WriteAll(File, SettingsText(Bounds, Graph) + "CoolGrainFromAustenitize = 0\r\nCoolBoron = 0.00251\r\n");
    std::string problems;
    EXPECT_EQ(ReadCoolingSettings(File, problems), cooling);
    EXPECT_EQ(problems, "");
}

// Each line is read on its own: a bad line loses nothing of the good ones (an earlier good line of the
// same key included), and all bad lines come in one message.
TEST_F(CoolingSettingsTest, BadLinesLeaveTheGoodOnesStanding) {
    WriteAll(File, SettingsText(Bounds, Graph) +
                       "CoolAustenitize = 900\r\nCoolGrainSize = 9.5\r\nCoolRates = 0.5 5 50\r\n"
                       "CoolGrainSize = 99\r\nCoolRates = fast\r\n");
    std::string problems;
    const CoolingSettings cooling = ReadCoolingSettings(File, problems);
    EXPECT_EQ(cooling.AustenitizeTemp, 900);
    EXPECT_EQ(cooling.GrainSize, 9.5);
    EXPECT_EQ(cooling.Rates, (std::vector<double>{0.5, 5, 50}));
    EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 1) << problems;
    EXPECT_NE(problems.find("строка 41: номер зерна \"99\""), std::string::npos) << problems;
    EXPECT_NE(problems.find("строка 42: Скорость охлаждения \"fast\""), std::string::npos) << problems;
}

// The window shows tenths of a degree and hundredths of a grain number: finer values in the file are
// read as the boxes show them, and written back so.
TEST_F(CoolingSettingsTest, ValuesAreReadAtThePrecisionTheWindowShows) {
    WriteAll(File, SettingsText(Bounds, Graph) + "CoolAustenitize = 870.5\r\nCoolGrainSize = 7.25\r\n");
    CoolingSettings kept = ReadGood(File);
    EXPECT_EQ(kept.AustenitizeTemp, 870.5);
    EXPECT_EQ(kept.GrainSize, 7.25);

    // rounded as the box's text rounds the double: 870.25 is a half exactly and goes up, 7.255 lies
    // just below its half as a double and goes down
    const std::pair<std::string, CoolingSettings> cases[] = {
        {"CoolAustenitize = 870.46\r\nCoolGrainSize = 7.256\r\n",
         {870.5, 7.26, {0.1, 0.3, 1, 3, 10, 30, 100, 300}, {}}},
        {"CoolAustenitize = 870.25\r\nCoolGrainSize = 7.255\r\n",
         {870.3, 7.25, {0.1, 0.3, 1, 3, 10, 30, 100, 300}, {}}},
        {"CoolAustenitize = 1399.96\r\nCoolGrainSize = 13.999\r\n",
         {1400, 14, {0.1, 0.3, 1, 3, 10, 30, 100, 300}, {}}},
    };
    for (const auto& [lines, expected] : cases) {
        WriteAll(File, SettingsText(Bounds, Graph) + lines);
        EXPECT_EQ(ReadGood(File), expected) << lines;
    }
    EXPECT_EQ(CoolingSettingsText(cases[0].second), "CoolAustenitize = 870.5\r\nCoolGrainSize = 7.26\r\n"
                                                    "CoolRates = 0.1 0.3 1 3 10 30 100 300\r\n");
}

TEST(CoolingRates, ParseAcceptsBothSeparatorsAndWritesTheShortestForm) {
    EXPECT_EQ(ParseCoolingRates(" 0,1; 0.3  1;300 "), (std::vector<double>{0.1, 0.3, 1, 300}));
    EXPECT_EQ(CoolingRatesText({0.1, 0.3, 1, 300}), "0.1 0.3 1 300");
    EXPECT_EQ(CoolingRatesText({0.1, 2.5}, ','), "0,1 2,5");
    EXPECT_EQ(ParseCoolingRates(CoolingRatesText({1.0 / 3, 1e-3, 1e4})),
              (std::vector<double>{1.0 / 3, 1e-3, 1e4}));
    std::string many;
    for (std::size_t i = 0; i <= MaxCoolingRateCount; ++i) {
        many += "1 ";
    }
    EXPECT_THROW(ParseCoolingRates(many), ConversionError);
    EXPECT_EQ(ParseCoolingRates("1e3 2,5e-1"), (std::vector<double>{1000, 0.25})); // exponents are numbers
    EXPECT_THROW(ParseCoolingRates("0"), ConversionError);
}

// A number out of range is out of range, whatever its spelling, and the range is written with the
// window's decimal separator.
TEST(CoolingRates, OutOfRangeMessagesUseTheSeparator) {
    struct Case {
        std::string Text;
        char Separator;
        std::string Message;
    };
    const Case cases[] = {
        {"1e9", ',', "Скорость охлаждения 1e9 °C/с вне допустимых пределов (от 0,001 до 10000 °C/с)."},
        {"-5", '.', "Скорость охлаждения -5 °C/с вне допустимых пределов (от 0.001 до 10000 °C/с)."},
        {"0,0001", ',', "Скорость охлаждения 0,0001 °C/с вне допустимых пределов (от 0,001 до 10000 °C/с)."},
        {"abc", ',', "Скорость охлаждения \"abc\" не является числом."},
        {"1e", ',', "Скорость охлаждения \"1e\" не является числом."},
    };
    for (const Case& c : cases) {
        try {
            ParseCoolingRates(c.Text, c.Separator);
            ADD_FAILURE() << c.Text;
        } catch (const ConversionError& error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
    }
}

// The window's place follows the other cooling lines; it alone does not bring them in.
TEST_F(CoolingSettingsTest, TheWindowsPlaceIsALineOfItsOwn) {
    CoolingSettings placed;
    placed.Window = CctWindowPlacement{-8, 40, 1100, 700, true};
    WriteSettings(File, Bounds, Graph, placed);
    EXPECT_EQ(ReadAll(File).substr(SettingsText(Bounds, Graph).size()), "CoolWindow = -8 40 1100 700 1\r\n");
    EXPECT_EQ(ReadGood(File), placed);

    CoolingSettings both = Custom();
    both.Window = CctWindowPlacement{10, 20, 900, 650, false};
    WriteSettings(File, Bounds, Graph, both);
    EXPECT_EQ(ReadAll(File).substr(SettingsText(Bounds, Graph).size()),
              "CoolAustenitize = 870.5\r\nCoolGrainSize = 9.5\r\nCoolRates = 0.05 2 250\r\n"
              "CoolWindow = 10 20 900 650 0\r\n");
    EXPECT_EQ(ReadGood(File), both);

    // bad places are named and passed over
    for (const char* line :
         {"CoolWindow = 1 2 3", "CoolWindow = 1 2 900 700 2", "CoolWindow = 1 2 100 700 0",
          "CoolWindow = 1 2 900 700 0 5", "CoolWindow = a b c d e", "CoolWindow = 1 2 99999999999 700 0"}) {
        WriteAll(File, SettingsText(Bounds, Graph) + line + "\r\n");
        std::string problems;
        EXPECT_EQ(ReadCoolingSettings(File, problems), CoolingSettings()) << line;
        EXPECT_NE(problems.find("строка 38: место окна"), std::string::npos) << problems;
    }
}

// t8/5 times have a line of their own, only when there are any; beside them the rates may be none.
TEST_F(CoolingSettingsTest, T85LineRoundTripsAndAllowsNoRates) {
    CoolingSettings cooling;
    cooling.T85 = {5, 12.5};
    EXPECT_EQ(CoolingSettingsText(cooling), "CoolT85 = 5 12.5\r\n");
    cooling.Rates.clear();
    const std::string lines = CoolingSettingsText(cooling);
    EXPECT_NE(lines.find("CoolRates = \r\nCoolT85 = 5 12.5\r\n"), std::string::npos) << lines;
    WriteAll(File, SettingsText(Bounds, Graph) + lines);
    EXPECT_EQ(ReadGood(File), cooling);

    // a t8/5 line that cannot be read leaves no path: the default rates, and the empty line named
    WriteAll(File, SettingsText(Bounds, Graph) + "CoolRates = \r\nCoolT85 = x\r\n");
    std::string problems;
    EXPECT_EQ(ReadCoolingSettings(File, problems).Rates, CoolingSettings().Rates);
    EXPECT_NE(problems.find("строка 38: Не задано ни одной скорости охлаждения."), std::string::npos)
        << problems;
}

} // namespace
} // namespace kelvora
