// The settings file: writing, reading back, single lines, damaged files and safe writing.
#include "diagram/settings_file.h"

#include "model/errors.h"
#include "our_graph_fixtures.h"
#include "test_files.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace kelvora {
namespace {

using test::ReadAll;

// Checks the settings file as a list of 37 lines read by position. Tests take the text from
// SettingsText, split it, replace or drop lines, join it again and let ReadSettings fill a
// WindowBounds and a graph. Numbers out of range are clamped, while text that is not a number
// raises a ConversionError naming its line, with the values read before it kept. Line numbers in
// the cases and messages count from 1, the vectors from 0. This splitter returns only lines closed
// by CR LF, so it also checks that no unfinished tail remains.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// Puts CR LF after the last line too, so joining what SplitCrLf returned gives the same text back.
std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// File is initialised from Folder.Path, so Folder has to be declared first. It is only a path: no
// settings file exists until a test writes one.
class SettingsFileTest : public ::testing::Test {
protected:
    test::WorkFolder Folder;
    std::filesystem::path File = Folder.Path / SettingsFileName;
    WindowBounds Bounds;
    TAnyGraph Graph{500, 600};
};

TEST_F(SettingsFileTest, DefaultStyleIsWrittenAsThirtySevenLines) {
    const auto lines = SplitCrLf(SettingsText(WindowBounds{534, 783, 100, 50}, Graph));
    // 4 lines of bounds, 8 of line widths, net and margins, 3 for each of 3 fonts and 2 for each
    // of 8 colour rows: 4 + 8 + 9 + 16 = 37.
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines[0], "FormH = 534");
    EXPECT_EQ(lines[1], "FormW = 783");
    EXPECT_EQ(lines[2], "FormL = 100");
    EXPECT_EQ(lines[3], "FormT = 50");
    EXPECT_EQ(lines[6], "AddNet = 1");
    EXPECT_EQ(lines[11], "DeltaNum = 3");
    EXPECT_EQ(lines[12], "OldFontName = Arial");
    EXPECT_EQ(lines[14], "OldFontStyle = "); // plain: nothing after the blank
    EXPECT_EQ(lines[17], "NewFontStyle = 1");
    // Each digit switches on one style flag, so 12 is two flags and not the number twelve.
    EXPECT_EQ(lines[20], "NetFontStyle = 12");
    EXPECT_EQ(lines[21], "Color10 = 255");
    EXPECT_EQ(lines[23], "Color20 = 16711680");
    // Colour lines start at index 21 with two per row, so row 6, column 1 is at 21 + 5 * 2 + 1 =
    // 32.
    EXPECT_EQ(lines[32], "Color61 = 255");
    EXPECT_EQ(lines[36], "Color81 = 255");
}

TEST_F(SettingsFileTest, MissingFileKeepsTheDefaults) {
    const TAnyGraph before = Graph;
    EXPECT_FALSE(ReadSettings(File, Bounds, Graph));
    EXPECT_EQ(Bounds, WindowBounds{});
    EXPECT_FALSE(Bounds.Left.has_value()); // centred
    // Comparing the two texts covers every saved value at once, without naming the fields.
    EXPECT_EQ(SettingsText(Bounds, Graph), SettingsText(Bounds, before));
}

TEST_F(SettingsFileTest, WrittenFileReadsBackTheSameBoundsAndStyle) {
    TAnyGraph written(500, 600);
    written.LineW = 3;
    written.NewLineW = 4;
    written.AddNet = false;
    written.DeltaL = 0;
    written.DeltaR = 100;
    written.DeltaT = 7;
    // 150 is also the value a larger DeltaB is clamped to, so reading it back unchanged shows that
    // the limit itself is allowed.
    written.DeltaB = 150;
    written.DeltaNum = 12;
    written.OldFont.Name = "Liberation Serif";
    written.OldFont.SetSize(14);
    written.OldFont.Style = {true, true, true, true};
    written.NetFont.Style = {};
    written.Color[5][1] = MakeColor(1, 2, 3);
    // A negative left edge must survive as a position; the centred window is the one with no value
    // at all.
    const WindowBounds bounds{600, 900, -20, 15};
    WriteSettings(File, bounds, written);

    EXPECT_TRUE(ReadSettings(File, Bounds, Graph));
    EXPECT_EQ(Bounds, bounds);
    EXPECT_EQ(SettingsText(Bounds, Graph), SettingsText(bounds, written));
    EXPECT_EQ(Graph.OldFont, written.OldFont);
    // 14 points at 96 dots per inch are 14 * 96 / 72 = 18.67 pixels, rounded to 19.
    EXPECT_EQ(Graph.OldFont.Height(), -19);
    EXPECT_EQ(Graph.Color, written.Color);
    // nothing but the file itself is left in the folder
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder.Path)) {
        ++entries;
    }
    EXPECT_EQ(entries, 3); // Nets, Table and the settings file
}

// One line of a file written with the defaults replaced, and how it reads.
struct SingleLineCase {
    int Line; // 1 .. 37
    const char* Text;
    std::function<void(const WindowBounds&, const TAnyGraph&)> Check;
};

TEST_F(SettingsFileTest, SingleLinesAreReadByPosition) {
    const std::vector<SingleLineCase> cases = {
        {1, "FormH =534", [](auto& b, auto&) { EXPECT_EQ(b.Height, 34); }},
        {1, "Whatever 640", [](auto& b, auto&) { EXPECT_EQ(b.Height, 640); }},
        {3, "FormL = -7", [](auto& b, auto&) { EXPECT_EQ(b.Left, -7); }},
        {7, "AddNet = 2", [](auto&, auto& g) { EXPECT_FALSE(g.AddNet); }},
        {7, "AddNet = 1", [](auto&, auto& g) { EXPECT_TRUE(g.AddNet); }},
        {15, "OldFontStyle = 21",
         [](auto&, auto& g) {
             // The order of the digits does not matter: 21 gives the same two flags as 12. A digit
             // without a style, such as 5, leaves the font plain.
             EXPECT_EQ(g.OldFont.Style, (FontStyle{true, true}));
         }},
        {15, "OldFontStyle = 5", [](auto&, auto& g) { EXPECT_EQ(g.OldFont.Style, FontStyle{}); }},
        {21, "NetFontStyle = ", [](auto&, auto& g) { EXPECT_EQ(g.NetFont.Style, FontStyle{}); }},
        {13, "OldFontName = ", [](auto&, auto& g) { EXPECT_EQ(g.OldFont.Name, ""); }},
        {19, "NetFontName = DejaVu Sans", [](auto&, auto& g) { EXPECT_EQ(g.NetFont.Name, "DejaVu Sans"); }},
        // values outside the options window's ranges are clamped
        {5, "LineW = 9", [](auto&, auto& g) { EXPECT_EQ(g.LineW, 4); }},
        {6, "NewLineW = 0", [](auto&, auto& g) { EXPECT_EQ(g.NewLineW, 1); }},
        {8, "DeltaL = 5000", [](auto&, auto& g) { EXPECT_EQ(g.DeltaL, 100); }},
        {9, "DeltaR = -3", [](auto&, auto& g) { EXPECT_EQ(g.DeltaR, 0); }},
        {11, "DeltaB = 900", [](auto&, auto& g) { EXPECT_EQ(g.DeltaB, 150); }},
        {12, "DeltaNum = 101", [](auto&, auto& g) { EXPECT_EQ(g.DeltaNum, 100); }},
        {14, "OldFontSize = 0", [](auto&, auto& g) { EXPECT_EQ(g.OldFont.Size(), 1); }},
        {22, "Color10 = -1", [](auto&, auto& g) { EXPECT_EQ(g.Color[1][0], 0xFFFFFFu); }},
    };
    // Every case starts from a complete valid file, so the replaced line alone can cause a
    // difference.
    const auto defaults = SplitCrLf(SettingsText(WindowBounds{534, 783, 0, 0}, TAnyGraph(500, 600)));
    for (const auto& c : cases) {
        auto lines = defaults;
        lines[static_cast<std::size_t>(c.Line - 1)] = c.Text;
        Folder.Write(SettingsFileName, JoinCrLf(lines));
        // Bounds and graph are new for each case, because ReadSettings fills them in place and
        // values of the previous case would otherwise remain.
        WindowBounds bounds;
        TAnyGraph graph(500, 600);
        SCOPED_TRACE(c.Text);
        ASSERT_NO_THROW(ReadSettings(File, bounds, graph));
        c.Check(bounds, graph);
    }
}

TEST_F(SettingsFileTest, BadValuesAreConversionErrorsAfterTheLinesBefore) {
    struct Case {
        int Line;
        const char* Text;
    };
    // An empty number is an error, unlike an empty font name or style. So are a fraction, a
    // trailing blank and a value too large for a 32-bit integer.
    const Case cases[] = {
        {15, "OldFontStyle = x"}, {1, "FormH = "},       {5, "LineW = 1.5"},
        {8, "DeltaL = 40 "},      {22, "Color10 = red"}, {37, "Color81 = 99999999999"},
    };
    auto lines = SplitCrLf(SettingsText(WindowBounds{600, 800, 3, 4}, TAnyGraph(500, 600)));
    lines[5] = "NewLineW = 3";
    for (const auto& c : cases) {
        auto damaged = lines;
        damaged[static_cast<std::size_t>(c.Line - 1)] = c.Text;
        Folder.Write(SettingsFileName, JoinCrLf(damaged));
        WindowBounds bounds;
        TAnyGraph graph(500, 600);
        SCOPED_TRACE(c.Text);
        try {
            ReadSettings(File, bounds, graph);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& error) {
            EXPECT_NE(std::string(error.what()).find("строка " + std::to_string(c.Line)), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(graph.NewLineW, c.Line > 6 ? 3 : 2); // read before the bad line, or the default
        EXPECT_EQ(bounds.Height, c.Line > 1 ? 600 : 534);
    }
}

TEST_F(SettingsFileTest, ShortFileFailsAtItsEnd) {
    auto lines = SplitCrLf(SettingsText(WindowBounds{600, 800, 3, 4}, Graph));
    // The 20 lines kept end with the net font's size, so the file breaks off inside that font's
    // three lines.
    lines.resize(20);
    Folder.Write(SettingsFileName, JoinCrLf(lines));
    try {
        ReadSettings(File, Bounds, Graph);
        FAIL() << "no error";
    } catch (const ConversionError& error) {
        EXPECT_NE(std::string(error.what()).find("строка 22"), std::string::npos) << error.what();
    }
    // line 21, missing, reads as a plain style; line 22 is the first that cannot be read
    EXPECT_EQ(Graph.NetFont.Size(), 10);
    EXPECT_EQ(Graph.NetFont.Style, FontStyle{});
}

TEST_F(SettingsFileTest, LinesEndingInLfAloneAreReadToo) {
    std::string text = SettingsText(WindowBounds{610, 810, 1, 2}, Graph);
    std::string lf;
    // Dropping every CR turns the CR LF endings into bare LF and leaves the values as they were.
    for (const char c : text) {
        if (c != '\r') {
            lf += c;
        }
    }
    Folder.Write(SettingsFileName, lf);
    EXPECT_TRUE(ReadSettings(File, Bounds, Graph));
    EXPECT_EQ(Bounds, (WindowBounds{610, 810, 1, 2}));
}

TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
    const std::string old = "old content\r\n";
    Folder.Write(SettingsFileName, old);
    // A folder that does not exist cannot take the temporary file.
    EXPECT_THROW(WriteSettings(Folder.Path / "absent" / SettingsFileName, Bounds, Graph), FileError);
    // A folder in the place of the file: the rename fails, the temporary file is removed.
    std::filesystem::create_directories(Folder.Path / "dir.ini" / "inner");
    // The inner folder keeps dir.ini from being empty, so it cannot give way to the file as an
    // empty folder might.
    EXPECT_THROW(WriteSettings(Folder.Path / "dir.ini", Bounds, Graph), FileError);
    EXPECT_EQ(ReadAll(File), old);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder.Path)) {
        ++entries;
    }
    EXPECT_EQ(entries, 4); // Nets, Table, the old file and dir.ini
}

TEST_F(SettingsFileTest, WriteReplacesAnExistingFile) {
    // The old content is far longer than the new text, so a write that did not shorten the file
    // would leave a tail of x behind.
    Folder.Write(SettingsFileName, std::string(5000, 'x'));
    WriteSettings(File, WindowBounds{534, 783, 0, 0}, Graph);
    EXPECT_EQ(ReadAll(File), SettingsText(WindowBounds{534, 783, 0, 0}, Graph));
}

} // namespace
} // namespace kelvora
