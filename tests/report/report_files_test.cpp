// Report files: pictures at their pixel size and resolution, the coordinates file, atomic writes.
#include "report/report_export.h"

#include <QDate>
#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "report_test_data.h"

namespace kelvora {
namespace {

using testing::MakeScreenDiagram;
namespace fs = std::filesystem;

// A fresh empty folder per test.
class ReportFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run in parallel out of each other's
        // folders.
        Dir = fs::temp_directory_path() / ("kelvora-report-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that was cut short may have left a folder of the same name, and its files
        // would spoil the listings.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    // Returns bare names in byte order, because a directory iterator promises no order;
    // "report.PNG" therefore comes before "report.bmp". Tests compare the whole list, so a
    // forgotten temporary file fails them too.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path Dir;
    // The diagram's height over its width, then the factor by which the data block makes the whole
    // picture taller.
    const ReportProportions Proportions{500.0 / 600.0, 1.214};
};

QImage ReadImage(const fs::path& path) {
    return QImage(QString::fromStdString(path.string()));
}

TEST_F(ReportFilesTest, PicturesHaveThePixelSizeAndResolutionOfTheMillimetres) {
    const TAnyGraph screen = MakeScreenDiagram();
    ReportOptions options;
    options.WidthMm = 160;
    options.HeightMm = 120;
    options.Dpi = 300;
    // Following the proportions, 160 mm of width would ask for 160 * 5/6 * 1.214 = 161.87 mm of
    // height, so the 120 mm hold only with this off.
    options.KeepProportion = false;
    // The upper-case extension checks that the file kind is recognised whatever its case.
    for (const char* name : {"report.bmp", "report.PNG"}) {
        SaveReportPicture(screen, Proportions, options, Dir / name);
        const QImage image = ReadImage(Dir / name);
        ASSERT_FALSE(image.isNull()) << name;
        // N(160 * 300 / 25.4) x N(120 * 300 / 25.4); 300 dpi = N(11811.02) dots per metre.
        EXPECT_EQ(image.width(), 1890) << name;
        EXPECT_EQ(image.height(), 1417) << name;
        EXPECT_EQ(image.dotsPerMeterX(), 11811) << name;
        EXPECT_EQ(image.dotsPerMeterY(), 11811) << name;
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"report.PNG", "report.bmp"}));

    // The BMP header itself: width, height and horizontal resolution at bytes 18, 22 and 38.
    std::ifstream bmp(Dir / "report.bmp", std::ios::binary);
    // The 14-byte file header and the 40-byte info header. The zero fill makes a short read fail
    // the checks below instead of comparing garbage.
    char header[54] = {};
    bmp.read(header, sizeof header);
    // Joins four bytes, lowest first. The casts matter where char is signed: the height 1417 is
    // stored as 89 05, and 0x89 taken as a negative char would set all the upper bits.
    auto le32 = [&](int at) {
        return static_cast<int>(static_cast<unsigned char>(header[at]) |
                                (static_cast<unsigned char>(header[at + 1]) << 8) |
                                (static_cast<unsigned char>(header[at + 2]) << 16) |
                                (static_cast<unsigned char>(header[at + 3]) << 24));
    };
    EXPECT_EQ(std::string(header, 2), "BM");
    EXPECT_EQ(le32(18), 1890);
    // A BMP stores a negative height when its rows run from top to bottom; both orders are
    // accepted.
    EXPECT_EQ(std::abs(le32(22)), 1417);
    EXPECT_EQ(le32(38), 11811);
}

TEST_F(ReportFilesTest, DataBlockStandsAboveOrBelowTheDiagram) {
    const TAnyGraph screen = MakeScreenDiagram();
    ReportOptions options;
    options.WidthMm = 100;
    options.Dpi = 150;
    // No height is set, so it follows from the width and the proportions. ReportSize lists the
    // height first.
    const ReportSize size = ResolveReportSize(options, Proportions);
    // N(100 * 5/6 * 1.214) = N(101.17) mm
    EXPECT_EQ(size, (ReportSize{101, 100}));
    // Moving the data block changes only where it stands, so the pixel sizes computed for Start
    // serve both placements.
    const SavedPictureSize px =
        SavedPicturePixels(size.H, size.W, ReportPlacement::Start, Proportions.HeightFactor, 150);
    for (ReportPlacement placement : {ReportPlacement::Start, ReportPlacement::End}) {
        const QImage image = RenderReportImage(screen, Proportions, size, placement, 150);
        // Stops the test on a wrong height, since the pixel positions below are worked out from
        // these sizes.
        ASSERT_EQ(image.height(), px.Total);
        // The time axis is a black row of the diagram, DeltaB (scaled) above the diagram's bottom.
        const int graphTop = placement == ReportPlacement::Start ? px.DataHeight : 0;
        // Counts up from the diagram's last row by the 40-pixel margin, scaled as the diagram is.
        // At half the screen's height, for example, the axis would lie 20 rows above that row.
        const int axisRow =
            graphTop + px.GraphHeight - 1 - NearestInt(40.0L * px.GraphHeight / screen.GraphH);
        const int axisX = NearestInt(40.0L * px.Width / screen.GraphW) + 20;
        EXPECT_EQ(image.pixel(axisX, axisRow), qRgb(0, 0, 0)) << static_cast<int>(placement);
        // The composition table's top line is dark in the data block's area.
        const int dataTop = placement == ReportPlacement::Start ? 0 : px.GraphHeight;
        int darkRows = 0;
        // Walks down the middle column of the data block only, so dark lines of the diagram cannot
        // count. The threshold of 128 lets softened edges of lines and text pass as dark.
        for (int y = dataTop; y < dataTop + px.DataHeight; ++y) {
            darkRows += qGray(image.pixel(px.Width / 2, y)) < 128 ? 1 : 0;
        }
        EXPECT_GT(darkRows, 2) << static_cast<int>(placement);
    }
}

TEST_F(ReportFilesTest, SeparatePlacementWritesTheDiagramAndACompositionFile) {
    TAnyGraph screen = MakeScreenDiagram();
    // The composition file follows this separator, hence "0,36" in the expected text.
    screen.DecimalSeparator = ',';
    ReportOptions options;
    options.WidthMm = 80;
    options.HeightMm = 60;
    options.Dpi = 100;
    options.Placement = ReportPlacement::Separate;
    // With the data in its own file, the 60 mm of height belong to the diagram alone.
    options.KeepProportion = false;
    SaveReportPicture(screen, Proportions, options, Dir / "steel.bmp");
    // The text file takes the picture's name with its extension replaced.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"steel.bmp", "steel.txt"}));
    const QImage image = ReadImage(Dir / "steel.bmp");
    EXPECT_EQ(image.width(), 315);  // N(314.96)
    EXPECT_EQ(image.height(), 236); // the diagram alone: N(236.22)

    // Binary mode keeps the byte order mark and the line ends as written, so the comparison is
    // byte for byte.
    std::ifstream text(Dir / "steel.txt", std::ios::binary);
    std::stringstream content;
    content << text.rdbuf();
    // Elements with no share keep their column here, as W and Al do with 0, and whole numbers are
    // written without decimals.
    const std::string expected =
        "\xEF\xBB\xBF"
        "Химический состав, %\n"
        "C\tMn\tSi\tCr\tNi\tMo\tW\tV\tAl\n"
        "0,36\t0,7\t0,3\t1\t0,05\t0,25\t0\t0,1\t0\n"
        "\nКритические температуры, °C: экспериментальные\nA3\tA1\tMs\n850\t727\t300\n"
        "\nКритические температуры, °C: рассчитанные\nA3\tA1\tMs\n842\t715\t310\n";
    EXPECT_EQ(content.str(), expected);
}

TEST_F(ReportFilesTest, PdfIsAPageOfTheReportsSize) {
    const TAnyGraph screen = MakeScreenDiagram();
    ReportOptions options;
    options.WidthMm = 160;
    options.HeightMm = 120;
    options.Dpi = 150;
    options.KeepProportion = false;
    SaveReportPicture(screen, Proportions, options, Dir / "report.pdf");
    const std::string command = "pdfinfo '" + (Dir / "report.pdf").string() + "' 2>/dev/null";
    // The shell drops error messages, so a missing pdfinfo shows up as empty output, which the
    // check after the loop explains.
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string info;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        info += buffer;
    }
    ::pclose(pipe);
    ASSERT_FALSE(info.empty()) << "pdfinfo gave nothing (scripts/bootstrap installs poppler-utils)";
    double w = 0;
    double h = 0;
    const auto at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    // A blank in the scan format matches any run of spaces, so the padding pdfinfo puts after the
    // label does not matter.
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h), 2);
    // PDF sizes are in points of 1/72 inch: 160 mm is 453.54 and 120 mm is 340.16. The tolerance
    // of one point is about two pixels at 150 dpi, which leaves room for rounding.
    EXPECT_NEAR(w, 160 / 25.4 * 72, 1.0);
    EXPECT_NEAR(h, 120 / 25.4 * 72, 1.0);
}

// A PDF one can print: the report drawn in vectors, its text as text in embedded fonts, no picture in it,
// and a title and a subject (the composition) in its document information.
TEST_F(ReportFilesTest, PdfIsDrawnInVectorsWithTextTitleAndSubject) {
    const TAnyGraph screen = MakeScreenDiagram();
    ReportOptions options;
    options.WidthMm = 160;
    options.Dpi = 300;
    for (const ReportPlacement placement : {ReportPlacement::Start, ReportPlacement::Separate}) {
        options.Placement = placement;
        const fs::path file = Dir / "report.pdf";
        SaveReportPicture(screen, Proportions, options, file);
        const std::string quoted = "'" + file.string() + "'";

        const std::string info = testing::CommandOutput("pdfinfo " + quoted);
        ASSERT_FALSE(info.empty()) << "pdfinfo gave nothing (scripts/bootstrap installs poppler-utils)";
        EXPECT_NE(info.find("Title:           Диаграмма изотермического распада аустенита"),
                  std::string::npos)
            << info;
        // W and Al have a share of 0 and are left out of the subject, unlike in the composition
        // text file.
        EXPECT_NE(info.find("Subject:         C 0.36  Mn 0.7  Si 0.3  Cr 1  Ni 0.05  Mo 0.25  V 0.1"),
                  std::string::npos)
            << info;
        // the steel in the title (its composition, as it is no catalogue grade) and the day in the subject
        EXPECT_NE(info.find("Title:           Диаграмма изотермического распада аустенита — C 0.36  Mn 0.7"),
                  std::string::npos)
            << info;
        EXPECT_NE(
            info.find("V 0.1; " + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString()),
            std::string::npos)
            << info;
        // At least one font and no picture: a page painted as a bitmap would fail both checks, and
        // text turned into outlines would fail this one.
        EXPECT_GE(testing::ListedRows(testing::CommandOutput("pdffonts " + quoted)), 1);
        EXPECT_EQ(testing::ListedRows(testing::CommandOutput("pdfimages -list " + quoted)), 0);
        // The final "-" makes pdftotext write to its standard output, where the text can be
        // captured.
        const std::string text = testing::CommandOutput("pdftotext " + quoted + " -");
        for (const char* word : {"Время", "900", "1E5"}) {
            EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
        }
        // Both placements use the same file name, so the second round must not find the first
        // round's PDF.
        fs::remove(file);
    }
}

TEST_F(ReportFilesTest, CoordinatesRoundTrip) {
    TAnyGraph screen = MakeScreenDiagram();
    // The two shown flags differ, so mixing them up in the file would be noticed.
    screen.ExpShown = 0;
    // 1/3 has no finite decimal form and 1e300 is near the top of the double range. The
    // comparisons below are exact, so the file must carry enough digits to restore each value.
    screen.CalcCurve[3] = {{1e-3, 1.0 / 3.0, -1}, {-12.5, 1e300, 0}};
    SaveCoordinates(screen, Dir / "coords.txt");
    EXPECT_EQ(Listing(), std::vector<std::string>{"coords.txt"});

    SteelData back;
    // A reader that appended to the old points instead of replacing them would fail the CalcCurve
    // comparison.
    back.CalcCurve[1] = {{1, 1, 1}}; // emptied by the reading
    LoadCoordinates(Dir / "coords.txt", back);
    EXPECT_EQ(back.ExpShown, 0);
    EXPECT_EQ(back.CalcShown, 1);
    EXPECT_EQ(back.ExpCount, screen.ExpCount);
    // Curves and points are both counted from 1. Only the first ExpCount[k] points are compared,
    // and the counts themselves were found equal above.
    for (int k = 1; k <= CurveCount; ++k) {
        for (int i = 1; i <= screen.ExpCount[k]; ++i) {
            EXPECT_EQ(back.ExpCurve[k][0][i], screen.ExpCurve[k][0][i]);
            EXPECT_EQ(back.ExpCurve[k][1][i], screen.ExpCurve[k][1][i]);
        }
    }
    EXPECT_EQ(back.CalcCurve, screen.CalcCurve);
    EXPECT_EQ(back.CrossPt, screen.CrossPt);
    EXPECT_EQ(back.ExpTemp, screen.ExpTemp);
    EXPECT_EQ(back.CalcTemp, screen.CalcTemp);
    EXPECT_EQ(back.ExpComp, screen.ExpComp);
    EXPECT_EQ(back.SelComp, screen.SelComp);
    EXPECT_EQ(back.CalcComp, screen.CalcComp);
    EXPECT_EQ(back.EditComp, screen.EditComp);
}

TEST_F(ReportFilesTest, MalformedCoordinatesAreRefusedWithTheirLine) {
    const struct {
        const char* Text;
        const char* Needle;
    } cases[] = {
        {"", "пуст"},
        {"Something else\t1\n", "строка 1"},
        {"Kelvora coordinates\t1\nshown\texperimental\t1\tcalculated\tx\n", "строка 2"},
        {"Kelvora coordinates\t1\n\n[experimental curves]\nhead\nFs\t2\t1\t1\n", "строка 5"},
        {"Kelvora coordinates\t1\n[calculated curves]\nhead\nXX\t0\t1\t1\t1\n", "строка 4"},
        {"Kelvora coordinates\t1\n[crossings]\nhead\n9\t1\t1\n", "строка 4"},
        {"Kelvora coordinates\t1\n[unknown]\nhead\n1\n", "раздел"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.Text);
        SteelData data;
        try {
            ReadCoordinates(in, data);
            // Records the failure and goes on, so one accepted text does not hide the cases after
            // it. An exception of another type is not caught and fails the test.
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const ReportError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Needle), std::string::npos) << error.what();
        }
    }
}

TEST_F(ReportFilesTest, FailedSaveIsReportedAndLeavesNoFile) {
    const TAnyGraph screen = MakeScreenDiagram();
    // A folder that cannot exist: its parent is a regular file (this fails for root as well).
    std::ofstream(Dir / "plain") << "x";
    ReportOptions options;
    options.WidthMm = 50;
    // Covers two causes, a parent that is a regular file and a parent that does not exist, and all
    // three picture kinds.
    const fs::path targets[] = {Dir / "plain" / "report.bmp", Dir / "missing" / "report.png",
                                Dir / "plain" / "report.pdf"};
    for (const fs::path& target : targets) {
        EXPECT_THROW(SaveReportPicture(screen, Proportions, options, target), ReportError) << target;
    }
    EXPECT_THROW(SaveCoordinates(screen, Dir / "plain" / "coords.txt"), ReportError);
    // This placement has two files to write, and neither may remain.
    options.Placement = ReportPlacement::Separate;
    EXPECT_THROW(SaveReportPicture(screen, Proportions, options, Dir / "missing" / "r.bmp"), ReportError);

    // Sizes without a plot area, unknown kinds and zero sizes are refused before anything is written.
    ReportOptions tiny;
    tiny.WidthMm = 1;
    tiny.Dpi = 25; // one pixel wide: no plot span
    EXPECT_THROW(SaveReportPicture(screen, Proportions, tiny, Dir / "tiny.bmp"), ReportError);
    EXPECT_THROW(SaveReportPicture(screen, Proportions, ReportOptions{}, Dir / "report.gif"), ReportError);
    // With the proportion off, the height is not derived from the width, so it stays unset and the
    // save is refused.
    ReportOptions noHeight;
    noHeight.KeepProportion = false;
    EXPECT_THROW(SaveReportPicture(screen, Proportions, noHeight, Dir / "report.bmp"), ReportError);
    // Only the file this test made itself is left: no picture, no temporary file and no newly
    // created folder.
    EXPECT_EQ(Listing(), std::vector<std::string>{"plain"});
}

TEST_F(ReportFilesTest, AFailingWriterRemovesEveryTemporaryFile) {
    bool second = false;
    EXPECT_THROW(WriteFilesAtomically({{Dir / "a.txt",
                                        [](const fs::path& t) {
                                            // The first writer succeeds, so its finished temporary
                                            // file has to be removed when the second one fails;
                                            // a.txt must not appear on its own.
                                            std::ofstream(t) << "a";
                                            return true;
                                        }},
                                       {Dir / "b.txt",
                                        [&](const fs::path& t) {
                                            std::ofstream(t) << "half";
                                            // Proves that the failure came from the second writer;
                                            // an error raised right after the first would also
                                            // satisfy the throw check.
                                            second = true;
                                            // A writer reports failure by returning false, which
                                            // has to reach the caller as a ReportError even though
                                            // half the content was written.
                                            return false;
                                        }}}),
                 ReportError);
    EXPECT_TRUE(second);
    EXPECT_TRUE(Listing().empty());
}

} // namespace
} // namespace kelvora
