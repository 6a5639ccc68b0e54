// Settings files found by fuzzing: whatever they hold, the style read draws a diagram.
#include "diagram/recording_canvas.h"
#include "diagram/settings_file.h"
#include "our_graph_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>

namespace kelvora {
namespace {

// A font size of 2147483647 points was taken as it was; drawing the axes then overflowed the text height
// (and a real canvas would have asked for a font two billion points high).
TEST(SettingsFuzzRegression, FontSizesAreClampedToWhatTheFontDialogOffers) {
    const test::WorkFolder folder;
    struct Case {
        int Written;
        int Read;
    };
    const Case cases[] = {{INT_MAX, MaxFontSize},     {MaxFontSize + 1, MaxFontSize},
                          {MaxFontSize, MaxFontSize}, {12, 12},
                          {0, MinFontSize},           {INT_MIN, MinFontSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        TAnyGraph written(500, 600);
        written.OldFont.SetSize(c.Written);
        written.NewFont.SetSize(c.Written);
        written.NetFont.SetSize(c.Written);
        const auto file = folder.Write(SettingsFileName, SettingsText(WindowBounds{}, written));

        WindowBounds bounds;
        TAnyGraph graph(500, 600);
        ASSERT_TRUE(ReadSettings(file, bounds, graph));
        EXPECT_EQ(graph.OldFont.Size(), c.Read);
        EXPECT_EQ(graph.NewFont.Size(), c.Read);
        EXPECT_EQ(graph.NetFont.Size(), c.Read);
        RecordingCanvas canvas;
        graph.DrawAxes(canvas, 0, 0);
        EXPECT_FALSE(canvas.Texts().empty());
    }
}

// "CoolGrainSize = -0" passed the range check as the zero it is, then the rounding to hundredths read
// the minus sign of "-0.000..." as a digit and gave a grain size of -30. Zero in any spelling reads as 0;
// exponents are numbers too.
TEST(SettingsFuzzRegression, NegativeZeroAndExponentsReadAsTheNumbersTheyAre) {
    const test::WorkFolder folder;
    struct Case {
        std::string Line;
        double GrainSize;
        double Austenitize; // °C
    };
    const Case cases[] = {{"CoolGrainSize = -0", 0, 0},      {"CoolGrainSize = -0,000", 0, 0},
                          {"CoolGrainSize = -0e5", 0, 0},    {"CoolGrainSize = 1e1", 10, 0},
                          {"CoolAustenitize = 9e2", 7, 900}, {"CoolAustenitize = 8.705e2", 7, 870.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        const auto file = folder.Write(SettingsFileName,
                                       SettingsText(WindowBounds{}, TAnyGraph(500, 600)) + c.Line + "\r\n");
        std::string problems;
        const CoolingSettings cooling = ReadCoolingSettings(file, problems);
        EXPECT_EQ(problems, "");
        EXPECT_EQ(cooling.GrainSize, c.GrainSize);
        EXPECT_FALSE(std::signbit(cooling.GrainSize));
        if (c.Austenitize > 0) {
            EXPECT_EQ(cooling.AustenitizeTemp, c.Austenitize);
        }
        // written and read back unchanged
        const auto again = folder.Write("again.ini", SettingsText(WindowBounds{}, TAnyGraph(500, 600)) +
                                                         CoolingSettingsText(cooling));
        EXPECT_EQ(ReadCoolingSettings(again, problems), cooling);
    }
}

// The input the settings fuzz target found, as it is kept in its corpus: whatever else it holds, its
// grain size line is read within the window's range.
TEST(SettingsFuzzRegression, TheFoundInputReadsWithinTheRanges) {
    std::ifstream stream(KELVORA_SOURCE_DIR "/fuzz/corpus/settings_file/negative-zero-grain",
                         std::ios::binary);
    ASSERT_TRUE(stream);
    const std::string content{std::istreambuf_iterator<char>(stream), {}};
    const test::WorkFolder folder;
    const auto file = folder.Write(SettingsFileName, content);
    std::string problems;
    const CoolingSettings cooling = ReadCoolingSettings(file, problems);
    EXPECT_GE(cooling.GrainSize, MinGrainNumber);
    EXPECT_LE(cooling.GrainSize, MaxGrainNumber);
    EXPECT_FALSE(std::signbit(cooling.GrainSize));
}

} // namespace
} // namespace kelvora
