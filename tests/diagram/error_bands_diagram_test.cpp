// The error bands of the screen diagram: computed only when switched on, their results lines, the
// missing or bad band file, the light fills and the settings line.
#include "diagram/our_graph.h"

#include "diagram/recording_canvas.h"
#include "diagram/settings_file.h"
#include "model/diagram_mismatch.h"
#include "model/error_bands.h"
#include "our_graph_fixtures.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

namespace kelvora {
namespace {

// Bands of round numbers with one centre at the test composition, or 0.8 of the carbon range from it.
ErrorBands TestBands(bool centreAtTheSteel) {
    ErrorBands b;
    b.Scale = {0.6, 1.8, 1.9, 3.5, 4.5, 1, 1, 0.3, 0.1};
    b.Centres = {centreAtTheSteel ? std::array<double, 9>{0.36, 0.66, 0.27, 0.21, 0.2, 0.02, 0, 0, 0}
                                  : std::array<double, 9>{0.84, 0.66, 0.27, 0.21, 0.2, 0.02, 0, 0, 0}};
    // Distance is measured in units of Scale: the far centre has 0.48 more carbon, and 0.48 / 0.6
    // = 0.8. With the slope of 0.5 the bands grow by 1 + 0.5 * 0.8 = 1.4, and as 0.8 is above
    // FarDistance, the results also get the line about a far composition.
    b.DistanceSlope = 0.5;
    b.FarDistance = 0.6;
    for (int k = 1; k <= CurveCount; ++k)
        b.Curves[static_cast<std::size_t>(k)] = {{1.0, {0.6, 1.2}}, {0.0, {0.3, 0.6}}, {-1.0, {0.4, 0.8}}};
    // The first of each pair is the 68 % half width, here 5, 10 and 15 °C for A1, A3 and Ms; three
    // different values make a mixed-up order show in the results line.
    for (int j = 1; j <= TempCount; ++j)
        b.Temperatures[static_cast<std::size_t>(j)] = {{5.0 * j, 10.0 * j}, {1, 2}};
    return b;
}

class ErrorBandsDiagramTest : public ::testing::Test {
protected:
    // The entries are the composition that TestBands(true) has its centre on, which makes the
    // distance 0 there, so change both together. The work folder has to be set before a test calls
    // Compute, since the band file is looked up in its Nets folder.
    ErrorBandsDiagramTest() {
        test::WriteConstantNets(Folder.Path / "Nets");
        Graph.SetWorkDir(Folder.Path);
        Host.Entries = {"0.36", "0.66", "0.27", "0.21", "0.2", "0.02", "0", "0", "0"};
    }
    void WriteBands(const std::string& text) const { Folder.Write("Nets/error-bands.txt", text); }
    std::vector<canvas_call::FillRect> Fills(const RecordingCanvas& canvas) const {
        std::vector<canvas_call::FillRect> out;
        for (const auto& call : canvas.Calls())
            if (const auto* fill = std::get_if<canvas_call::FillRect>(&call))
                out.push_back(*fill);
        return out;
    }

    test::WorkFolder Folder;
    test::FakeHost Host;
    TOurGraph Graph{509, 593, Host};
};

TEST_F(ErrorBandsDiagramTest, OffByDefaultNothingIsComputedDrawnOrWritten) {
    // A valid band file is there, so the silence comes from the switch and not from a missing
    // file, which would give a message once the bands are on.
    WriteBands(ErrorBandsText(TestBands(false)));
    Graph.Compute();
    EXPECT_EQ(Host.Lines.size(), 6u);
    EXPECT_TRUE(Host.Messages.empty());
    EXPECT_FALSE(Graph.Intervals);
    RecordingCanvas canvas(593, 509);
    Graph.DrawBands(canvas, 0, 0);
    EXPECT_TRUE(canvas.Calls().empty());
    EXPECT_EQ(ErrorBandSettingText(Graph), "");
}

TEST_F(ErrorBandsDiagramTest, ResultsLinesOfTheBands) {
    struct Case {
        const char* Name;
        std::string File; // empty: no band file
        std::vector<std::string>
            Lines; // after the six lines of the computation; far: the bands 1.4 times wider
        bool Message;
    };
    // The order matters, as one Graph goes through all the cases: the two without usable bands
    // come after two that filled Intervals, so they also check that Compute empties it again. They
    // still give the six lines of the computation.
    const Case cases[] = {
        {"near a measured steel", ErrorBandsText(TestBands(true)), {"A3,A1,Ms ± (68 %): 10  5  15"}, false},
        {"far from every measured steel",
         ErrorBandsText(TestBands(false)),
         {"A3,A1,Ms ± (68 %): 14  7  21", "состав далеко от измеренных сталей: погрешность больше"},
         false},
        {"no band file", "", {}, true},
        {"a malformed band file", "kelvora-error-bands 1\ncurve Fs 1 0.5\n", {}, true},
    };
    for (const Case& c : cases) {
        // Takes away the previous case's file, so that the case without a band file really has
        // none; removing a file that is not there is no error.
        std::filesystem::remove(Folder.Path / "Nets" / ErrorBandsFileName);
        if (!c.File.empty())
            WriteBands(c.File);
        Host.Lines.clear();
        Host.Messages.clear();
        Graph.ShowErrorBands = true;
        Graph.Compute();
        ASSERT_GE(Host.Lines.size(), 6u) << c.Name;
        EXPECT_EQ(std::vector<std::string>(Host.Lines.begin() + 6, Host.Lines.end()), c.Lines) << c.Name;
        EXPECT_EQ(Graph.Intervals.has_value(), !c.Message) << c.Name;
        ASSERT_EQ(Host.Messages.size(), c.Message ? 1u : 0u) << c.Name;
        if (c.Message) {
            EXPECT_NE(Host.Messages[0].find("error-bands.txt"), std::string::npos) << Host.Messages[0];
        }
        if (Graph.Intervals) {
            for (int k = 1; k <= CurveCount; ++k) {
                EXPECT_EQ(Graph.Intervals->Curves[static_cast<std::size_t>(k)][1].size(),
                          Graph.CalcCurve[static_cast<std::size_t>(k)].size());
            }
        }
    }
}

TEST_F(ErrorBandsDiagramTest, MismatchWithTheShownKnownDiagram) {
    WriteBands(ErrorBandsText(TestBands(true)));
    Graph.ShowErrorBands = true;
    Graph.Compute();
    // A known Ps ten times slower than the computed one at three of its temperatures.
    const Curve& ps = Graph.CalcCurve[2];
    ASSERT_GE(ps.size(), 8u);
    Graph.ExpCount[2] = 3;
    for (std::size_t i = 1; i <= 3; ++i) {
        // Takes the computed curve's own temperatures, at indexes 2, 4 and 6, and ten times their
        // times, so each lg t differs by lg 10 = 1 and the mismatch has to read 1.00.
        Graph.ExpCurve[2][0][i] = ps[2 * i].Tau * 10;
        Graph.ExpCurve[2][1][i] = ps[2 * i].T;
    }
    Graph.ExpShown = 1;
    struct Case {
        const char* Name;
        double KnownCarbon; // mass %; the rest as computed
        std::string Line;   // the start of the line after the ±
    };
    // Steels are told apart by hundredths: 0.3649 and 0.36 are both 0.36 and count as one steel,
    // while 0.42 is another and gets OtherSteelMismatchLine in place of the numbers.
    const Case cases[] = {
        {"the same steel", 0.36, "Ps: от известной |Δlg t| 1.00; нос: время ×"},
        {"the same steel within hundredths", 0.3649, "Ps: от известной |Δlg t| 1.00; нос: время ×"},
        {"another steel", 0.42, OtherSteelMismatchLine},
    };
    for (const Case& c : cases) {
        Graph.ExpComp = Graph.CalcComp;
        Graph.ExpComp[0] = c.KnownCarbon;
        Host.Lines.clear();
        Graph.ComputeBands();
        ASSERT_EQ(Host.Lines.size(), 2u) << c.Name;
        EXPECT_EQ(Host.Lines[1].rfind(c.Line, 0), 0u) << c.Name << ": " << Host.Lines[1];
    }
}

TEST_F(ErrorBandsDiagramTest, BandsAreLightFillsInsideThePlotUnderBothSets) {
    WriteBands(ErrorBandsText(TestBands(true)));
    Graph.ShowErrorBands = true;
    Graph.Compute();
    RecordingCanvas canvas(593, 509);
    Graph.DrawBands(canvas, 0, 0);
    const auto fills = Fills(canvas);
    ASSERT_FALSE(fills.empty());
    // The fills start one pixel right of the axis at DeltaL, so they leave it uncovered.
    const Rect plot{Graph.DeltaL + 1, Graph.DeltaT, Graph.GraphW - Graph.DeltaR, Graph.GraphH - Graph.DeltaB};
    for (const auto& f : fills) {
        EXPECT_GE(f.Area.Left, plot.Left);
        EXPECT_LE(f.Area.Right, plot.Right);
        EXPECT_GE(f.Area.Top, plot.Top);
        EXPECT_LE(f.Area.Bottom, plot.Bottom);
        EXPECT_GT(f.Area.Width(), 0);
    }
    // Every brush is a tint of a calculated colour, lighter for the 95 % band; the brush ends white.
    std::vector<ColorValue> brushes;
    for (const auto& call : canvas.Calls())
        if (const auto* brush = std::get_if<canvas_call::SetBrushColor>(&call))
            brushes.push_back(brush->Color);
    ASSERT_GE(brushes.size(), 2u);
    EXPECT_EQ(brushes.back(), ColorWhite);
    // The last brush is the white one put back at the end and is left out. A sum of at least 3 *
    // 160 = 480 asks for a channel average of 160 out of 255, which keeps the fills light.
    for (std::size_t i = 0; i + 1 < brushes.size(); ++i) {
        EXPECT_NE(brushes[i], ColorWhite);
        EXPECT_GE(RedOf(brushes[i]) + GreenOf(brushes[i]) + BlueOf(brushes[i]), 3 * 160) << i;
    }
    // The A1 band at 68 %: ±5 °C around 720 °C across the plot, one rectangle.
    const Rect a1{plot.Left, Graph.TempToY(725), plot.Right, Graph.TempToY(715) + 1};
    // Y grows downwards, so 725 °C is the top edge, and the + 1 takes in the pixel row of 715 °C.
    // A steel at the centre keeps the plain 5 °C of TestBands.
    EXPECT_EQ(std::count(fills.begin(), fills.end(), canvas_call::FillRect{a1}), 1);

    // Switched off: the computed bands are kept but not drawn.
    Graph.ShowErrorBands = false;
    RecordingCanvas off(593, 509);
    Graph.DrawBands(off, 0, 0);
    EXPECT_TRUE(off.Calls().empty());
}

TEST_F(ErrorBandsDiagramTest, SettingsLineOnlyWhenShown) {
    WindowBounds bounds;
    const auto file = Folder.Path / SettingsFileName;
    WriteSettings(file, bounds, Graph, CoolingSettings());
    const std::string plain = test::ReadAll(file);
    EXPECT_EQ(plain, SettingsText(bounds, Graph));
    std::string problems;
    EXPECT_FALSE(ReadErrorBandSetting(file, problems));
    EXPECT_EQ(problems, "");

    Graph.ShowErrorBands = true;
    WriteSettings(file, bounds, Graph, CoolingSettings());
    // The line is added behind the 37 lines, which stay byte for byte the same.
    EXPECT_EQ(test::ReadAll(file), plain + "ShowErrorBands = 1\r\n");
    EXPECT_TRUE(ReadErrorBandSetting(file, problems));
    EXPECT_EQ(problems, "");
    // The 37 lines read as before, the cooling reader passes the line over.
    TOurGraph other(509, 593, Host);
    WindowBounds read;
    EXPECT_TRUE(ReadSettings(file, read, other));
    EXPECT_EQ(read.Height, bounds.Height);
    EXPECT_EQ(other.LineW, Graph.LineW);
    EXPECT_EQ(ReadCoolingSettings(file, problems), CoolingSettings());
    EXPECT_EQ(problems, "");

    Folder.Write(SettingsFileName, plain + "ShowErrorBands = yes\r\n");
    EXPECT_FALSE(ReadErrorBandSetting(file, problems));
    EXPECT_NE(problems.find("строка 38"), std::string::npos) << problems;
}

TEST_F(ErrorBandsDiagramTest, ReportCaptionLineOnlyWhenOnAndAfterTheBandsLine) {
    WindowBounds bounds;
    const auto file = Folder.Path / SettingsFileName;
    const std::string plain = SettingsText(bounds, Graph);
    std::string problems;
    Graph.ReportCaption = true;
    Graph.ShowErrorBands = true;
    WriteSettings(file, bounds, Graph, CoolingSettings());
    EXPECT_EQ(test::ReadAll(file), plain + "ShowErrorBands = 1\r\nReportCaption = 1\r\n");
    EXPECT_TRUE(ReadReportCaptionSetting(file, problems));
    EXPECT_TRUE(ReadErrorBandSetting(file, problems));
    EXPECT_EQ(ReadCoolingSettings(file, problems), CoolingSettings());
    // One check for three readers: each passes over the lines of the others without adding to
    // problems.
    EXPECT_EQ(problems, "");
    Graph.ReportCaption = false;
    Graph.ShowErrorBands = false;
    WriteSettings(file, bounds, Graph, CoolingSettings());
    // Switching off takes the lines out of the file instead of writing 0, and a missing line reads
    // as off.
    EXPECT_EQ(test::ReadAll(file), plain);
    EXPECT_FALSE(ReadReportCaptionSetting(file, problems));
}

} // namespace
} // namespace kelvora
