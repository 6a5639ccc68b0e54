// The screen diagram: the compute sequence, reset, the known diagram and the colour legend.
#include "diagram/our_graph.h"

#include "diagram/recording_canvas.h"
#include "model/errors.h"
#include "model/table_file.h"
#include "our_graph_fixtures.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// Runs the screen diagram without a window. The fixture writes constant networks into a temporary
// folder, points the graph at it, and hands it a fake host whose Entries stand for the input
// fields while Lines and Messages collect what the graph reports. Tests change the entries or the
// selected steel, call the graph, then compare its public fields with the constants of the model.
// Host is declared ahead of Graph because members are built in declaration order and Graph's
// initialiser uses it.
class OurGraphTest : public ::testing::Test {
protected:
    OurGraphTest() {
        test::WriteConstantNets(Folder.Path / "Nets");
        Graph.SetWorkDir(Folder.Path);
        Host.Entries = {"0.36", "0.66", "0.27", "0.21", "0.2", "0.02", "0", "0", "0"};
    }

    test::WorkFolder Folder;
    test::FakeHost Host;
    // Height comes first, then width: 509 is read back as GraphH and 593 as GraphW.
    TOurGraph Graph{509, 593, Host};
};

TEST_F(OurGraphTest, FoldersFollowTheWorkingFolder) {
    EXPECT_EQ(Graph.TableDir, Folder.Path / "Table");
    EXPECT_EQ(Graph.NetsDir, Folder.Path / "Nets");
    EXPECT_EQ(Graph.TableFile, "");
    EXPECT_EQ(Graph.GraphH, 509);
    EXPECT_EQ(Graph.GraphW, 593);
}

TEST_F(OurGraphTest, ComputeFillsTheCalculatedSetAndAppendsSixLines) {
    // The line already present shows that Compute appends: 1 earlier line + 1 of temperatures + 5
    // of curves = 7.
    Host.Lines = {"earlier"};
    Graph.Compute();
    EXPECT_EQ(Graph.CalcShown, 1);
    // Element 0 stays 0; A1, A3 and Ms follow at 1 to 3. The text line puts A3 before A1, so the
    // two orders differ.
    EXPECT_EQ(Graph.CalcTemp, (std::array<int, 4>{0, 720, 800, 350}));
    ASSERT_EQ(Host.Lines.size(), 7u);
    EXPECT_EQ(Host.Lines[1], "A3,A1,Ms: 800  720  350");
    EXPECT_EQ(Host.Lines[2].substr(0, 3), "Fs:");
    EXPECT_EQ(Host.Lines[6].substr(0, 3), "Bf:");
    for (int k = 1; k <= CurveCount; ++k) {
        EXPECT_FALSE(Graph.CalcCurve[k].empty()) << k;
        EXPECT_GT(Graph.CurveParams[k][2], 0) << k;
    }
    EXPECT_EQ(Graph.CalcComp[0], 0.36);
    EXPECT_TRUE(Host.Messages.empty());

    // the same composition again gives the same curves and six more identical lines
    const auto curves = Graph.CalcCurve;
    Graph.Compute();
    EXPECT_EQ(Graph.CalcCurve, curves);
    ASSERT_EQ(Host.Lines.size(), 13u);
    EXPECT_TRUE(std::equal(Host.Lines.begin() + 1, Host.Lines.begin() + 7, Host.Lines.begin() + 7));
}

TEST_F(OurGraphTest, ComputeWithEmptyFieldsComputesZeros) {
    Host.Entries = {"", "", "", "", "", "", "", "", ""};
    Graph.Compute();
    // Compute writes the zero it assumed back into each empty field.
    for (const auto& entry : Host.Entries) {
        EXPECT_EQ(entry, "0");
    }
    // Carbon 0 is below 0.1, so the message appears, but it only warns: the lines and the
    // calculated set are still produced.
    ASSERT_EQ(Host.Messages.size(), 1u);
    EXPECT_EQ(Host.Messages[0], "При углероде меньше 0.1 или больше 0.7 данная модель неадекватна.");
    EXPECT_EQ(Host.Lines.size(), 6u);
    EXPECT_EQ(Graph.CalcShown, 1);
}

TEST_F(OurGraphTest, FieldThatIsNotANumberStopsTheComputeWithTheSetEmpty) {
    // A successful run comes first, so the empty curves below prove that the failed one cleared
    // old results.
    Graph.Compute();
    Host.Lines.clear();
    Host.Entries[2] = "0..3";
    EXPECT_THROW(Graph.Compute(), ConversionError);
    EXPECT_TRUE(Host.Lines.empty());
    EXPECT_EQ(Graph.CalcShown, 0);
    EXPECT_EQ(Graph.EditComp[1], 0.66); // fields before the faulty one were read
    EXPECT_EQ(Graph.CalcComp, Composition{});
    for (int k = 1; k <= CurveCount; ++k) {
        EXPECT_TRUE(Graph.CalcCurve[k].empty());
        EXPECT_EQ(Graph.CurveParams[k], (std::array<double, 3>{}));
    }
}

TEST_F(OurGraphTest, ResetAllEmptiesEverythingAndTheSelectionBox) {
    int resets = 0;
    Graph.OnResetSelection = [&resets] { ++resets; };
    Graph.SetSelectedSteel(CatalogueEntry(2));
    EXPECT_EQ(Graph.TableFile, "20H.txt");
    EXPECT_EQ(Graph.ExpTemp[2], 815);
    Graph.Compute();
    Graph.ExpShown = 1;
    Graph.ResetAll();
    // The count covers the whole test, so selecting a steel and computing must not call the
    // callback either.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(Graph.TableFile, "");
    EXPECT_EQ(Graph.ExpShown, 0);
    EXPECT_EQ(Graph.CalcShown, 0);
    EXPECT_EQ(Graph.SelComp, Composition{});
    EXPECT_EQ(Graph.ExpTemp, (std::array<int, 4>{}));
    EXPECT_TRUE(Graph.CalcCurve[1].empty());
}

TEST_F(OurGraphTest, ReadTableReadsTheSelectedSteelsFileOnly) {
    Graph.ReadTable(); // no steel selected: nothing is opened
    Graph.TableFile = ReservedTableFile;
    Graph.ReadTable();
    EXPECT_EQ(Graph.ExpCount, (std::array<int, 6>{}));

    Graph.SetSelectedSteel(CatalogueEntry(2));
    EXPECT_THROW(Graph.ReadTable(), FileError); // not there yet
    // Each curve has a "name/count" header, and its points follow only when the count is not 0. Ps
    // is curve 2, and its second point has the temperature 650, read back as ExpCurve[2][1][2].
    Folder.Write("Table/20H.txt", "20H\nFs/0\nPs/2\n-\n700 10\n650 5\nPf/0\nBs/0\nBf/0\n");
    Graph.ReadTable();
    EXPECT_EQ(Graph.ExpCount[2], 2);
    EXPECT_EQ(Graph.ExpCurve[2][1][2], 650);
    EXPECT_EQ(Graph.ExpShown, 0);
}

TEST_F(OurGraphTest, SetSizeRecomputesTheScales) {
    Graph.SetSize(696, 806);
    EXPECT_EQ(Graph.GraphH, 696);
    EXPECT_EQ(Graph.GraphW, 806);
    // With 40 pixels kept free above and below, 900 °C falls on row 40 and 0 °C on row 655, so y
    // falls as temperature rises.
    EXPECT_EQ(Graph.TempToY(900), 40);
    EXPECT_EQ(Graph.TempToY(0), 696 - 1 - 40);
}

TEST_F(OurGraphTest, LegendRowsAreFifteenPixelsApart) {
    Graph.Color[8][1] = MakeColor(1, 2, 3);
    RecordingCanvas canvas(40, 129);
    Graph.DrawColors(canvas);
    ASSERT_EQ(canvas.Lines().size(), 16u);
    ASSERT_EQ(canvas.Texts().size(), 8u);
    for (int r = 1; r <= 8; ++r) {
        const auto& experimental = canvas.Lines()[static_cast<std::size_t>(2 * r - 2)];
        const auto& calculated = canvas.Lines()[static_cast<std::size_t>(2 * r - 1)];
        const int y = (r - 1) * 15 + 8;
        EXPECT_EQ(experimental.From, (Point{0, y}));
        EXPECT_EQ(experimental.To, (Point{9, y}));
        EXPECT_EQ(experimental.LinePen, (Pen{Graph.Color[r][0], 4, PenStyle::Solid}));
        EXPECT_EQ(calculated.To, (Point{16, y}));
        EXPECT_EQ(calculated.LinePen.Color, Graph.Color[r][1]);
        EXPECT_EQ(canvas.Texts()[static_cast<std::size_t>(r - 1)].At, (Point{20, y - 6}));
        EXPECT_EQ(canvas.Texts()[static_cast<std::size_t>(r - 1)].Text, CurveNames[r]);
    }
    EXPECT_EQ(canvas.Lines().back().LinePen.Color, MakeColor(1, 2, 3));
}

} // namespace
} // namespace kelvora
