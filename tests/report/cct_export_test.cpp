// The CCT diagram as files: the picture on a real QImage, the CSV table, atomic writes.
#include "report/cct_export.h"

#include "report/coordinates_file.h"
#include "test_files.h"

#include <QImage>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kelvora {
namespace {

using test::ReadAll;

namespace fs = std::filesystem;

// A valid diagram of one constant rate (10 °C/s from 850 °C) with a ferrite start line.
CctDiagram SmallDiagram() {
    CctDiagram diagram;
    diagram.Valid = true;
    diagram.A1 = 720;
    diagram.A3 = 800;
    diagram.Ms = 350;
    diagram.Lines[1] = {{3, 700}, {30, 690}, {300, 680}};
    CoolingResult path;
    path.Path = {CoolingKind::ConstantRate, 10};
    path.Rate700 = 10;
    path.Samples = {{0, 850}, {83, 20}};
    path.Fractions = {12.5, 30, 7.25, 50, 0.25};
    path.Hardness = 401.4;
    diagram.Paths = {path};
    return diagram;
}

int CountPixels(const QImage& image, QRgb color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == color ? 1 : 0;
        }
    }
    return count;
}

TEST(CctImage, DrawsLinesAndCurvesOnAQImage) {
    const TAnyGraph style(700, 1000);
    const QImage image = RenderCctImage(SmallDiagram(), style, 1000, 700);
    ASSERT_EQ(image.size(), QSize(1000, 700));
    const QRgb red = qRgb(255, 0, 0);
    const QRgb black = qRgb(0, 0, 0);
    // A3 runs across the plot in red, 2 pixels wide; the Fs line is red where the mapping puts it
    EXPECT_EQ(image.pixel(500, style.TempToY(800)), red);
    EXPECT_EQ(image.pixel(style.TimeToX(30), style.TempToY(690)), red);
    // the cooling curve passes 500 °C at 35 s, in black
    const int y500 = style.TempToY(500);
    const int x500 = style.TimeToX(35);
    bool curve = false;
    for (int x = x500 - 1; x <= x500 + 1; ++x) {
        curve = curve || image.pixel(x, y500 - 1) == black || image.pixel(x, y500 + 1) == black;
    }
    EXPECT_TRUE(curve);
    // an invalid diagram leaves the empty axes: nothing red
    CctDiagram invalid = SmallDiagram();
    invalid.Valid = false;
    EXPECT_EQ(CountPixels(RenderCctImage(invalid, style, 1000, 700), red), 0);
    EXPECT_THROW(RenderCctImage(SmallDiagram(), style, 60, 60), ReportError);
}

TEST(CctTable, CsvHasOneLinePerPathWithPointDecimals) {
    const std::string csv = CctTableCsv(SmallDiagram());
    EXPECT_EQ(csv, "\xEF\xBB\xBF"
                   "Охлаждение (°C/с или t8/5),Скорость при 700 °C (°C/с),Феррит (%),Перлит (%),Бейнит (%),"
                   "Мартенсит (%),Остаточный аустенит (%),Твёрдость (HV)\r\n"
                   "10,10.00,12.50,30.00,7.25,50.00,0.25,401\r\n");
}

class CctFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("kelvora-cct-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
    std::size_t FileCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()));
    }
    fs::path Dir;
};

TEST_F(CctFilesTest, PngPdfAndCsvAreWrittenWhole) {
    SaveCctPicture(SmallDiagram(), Dir / "cct.png", 800, 600);
    SaveCctPicture(SmallDiagram(), Dir / "cct.PDF");
    SaveCctTable(SmallDiagram(), Dir / "cct.csv");
    EXPECT_EQ(QImage(QString::fromStdString((Dir / "cct.png").string())).size(), QSize(800, 600));
    EXPECT_EQ(ReadAll(Dir / "cct.PDF").substr(0, 5), "%PDF-");
    EXPECT_EQ(ReadAll(Dir / "cct.csv"), CctTableCsv(SmallDiagram()));
    EXPECT_EQ(FileCount(), 3u); // no temporary file left
}

TEST_F(CctFilesTest, WrongKindOrFolderLeavesNoFile) {
    EXPECT_THROW(SaveCctPicture(SmallDiagram(), Dir / "cct.bmp"), ReportError);
    EXPECT_THROW(SaveCctPicture(SmallDiagram(), Dir / "missing" / "cct.png"), ReportError);
    EXPECT_THROW(SaveCctTable(SmallDiagram(), Dir / "missing" / "cct.csv"), ReportError);
    // an existing file is not touched by a failed write
    std::ofstream(Dir / "old.csv", std::ios::binary) << "old";
    fs::create_directories(Dir / "old.png");
    EXPECT_THROW(SaveCctPicture(SmallDiagram(), Dir / "old.png"), ReportError);
    EXPECT_EQ(ReadAll(Dir / "old.csv"), "old");
    EXPECT_EQ(FileCount(), 2u);
}

} // namespace
} // namespace kelvora
