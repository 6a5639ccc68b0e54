// The CCT diagram as files: the picture on a real QImage, the CSV table, atomic writes.
#include "report/cct_export.h"

#include "report/coordinates_file.h"
#include "report_test_data.h"
#include "test_files.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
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
    // the diagram lies under the band with the legend
    const int band = CctHeadingHeight(style, false);
    EXPECT_GT(band, 10);
    TCctGraph graph(style, 700 - band, 1000);
    graph.Picture = MakeCctPicture(SmallDiagram(), '.');
    graph.FitTimeAxis(); // the path ends at 83 s: the axis ends at 1000 s
    EXPECT_EQ(graph.TimeDecades, 3);
    const auto y = [&](double T) { return band + graph.TempToY(T); };
    const QRgb red = qRgb(255, 0, 0);
    const QRgb black = qRgb(0, 0, 0);
    // A3 runs across the plot in red, 2 pixels wide; the Fs line is red where the mapping puts it
    EXPECT_EQ(image.pixel(500, y(800)), red);
    EXPECT_EQ(image.pixel(graph.TimeToX(30), y(690)), red);
    // the cooling curve passes 500 °C at 35 s, in black
    const int y500 = y(500);
    const int x500 = graph.TimeToX(35);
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

// The window's table file: the steel and the conditions first, then per path the shares, the hardness and
// where it meets each line; fields and decimals as the spreadsheets of the user's locale read them.
TEST(CctTable, CsvFollowsTheDecimalSeparatorAndCarriesTheSteelAndTheLines) {
    CctDiagram diagram = SmallDiagram();
    diagram.Austenitizing = 850;
    diagram.GrainSize = 7.5;
    CoolingResult& path = diagram.Paths[0];
    path.Events[1] = {true, 3.25, 700.04};
    path.Events[4] = {true, 45.678, 470.5};
    path.MsCrossing = {true, 50, 350};
    const CctSteel steel{"40Х", {0.4, 0.65, 0.27, 1.05}};
    const std::string header =
        "Скорость охлаждения, °C/с{}Ф, %{}П, %{}Б, %{}М, %{}Аост, %{}Твёрдость, HV{}Фн: время, с{}Фн: "
        "температура, °C{}Пн: время, с{}Пн: температура, °C{}Пк: время, с{}Пк: температура, °C{}Бн: время, "
        "с{}Бн: температура, °C{}Бк: время, с{}Бк: температура, °C{}Мн: время, с{}Мн: температура, °C\r\n";
    const auto with = [](std::string text, char field) {
        for (std::size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}")) {
            text.replace(at, 2, 1, field);
        }
        return text;
    };
    struct Case {
        char Separator;
        char Field;
        std::string Lines;
    };
    const Case cases[] = {
        {',', ';',
         "Сталь;40Х:  C 0,4  Mn 0,65  Si 0,27  Cr 1,05\r\n"
         "Температура аустенитизации, °C;850,0\r\nНомер зерна (ASTM);7,50\r\n"
         "A1, °C;720;A3, °C;800;Мн, °C;350\r\n\r\n" +
             with(header, ';') +
             "10;12,50;30,00;7,25;50,00;0,25;401;3,250;700,0;;;;;45,68;470,5;;;50,00;350,0\r\n"},
        {'.', ',',
         "Сталь,40Х:  C 0.4  Mn 0.65  Si 0.27  Cr 1.05\r\n"
         "\"Температура аустенитизации, °C\",850.0\r\nНомер зерна (ASTM),7.50\r\n"
         "\"A1, °C\",720,\"A3, °C\",800,\"Мн, °C\",350\r\n\r\n" +
             with(header, ',') +
             "10,12.50,30.00,7.25,50.00,0.25,401,3.250,700.0,,,,,45.68,470.5,,,50.00,350.0\r\n"},
    };
    for (const Case& c : cases) {
        const std::string csv = CctTableCsv(diagram, steel, c.Separator);
        ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
        const std::string& expected = c.Lines;
        if (c.Field == ';') {
            EXPECT_EQ(csv.substr(3), expected);
        } else {
            // the first lines and the row; the header's fields are quoted because they hold commas
            EXPECT_EQ(csv.substr(3, csv.find("\"Скорость") - 3),
                      expected.substr(0, expected.find("Скорость")));
            EXPECT_NE(csv.find("\"Скорость охлаждения, °C/с\",\"Ф, %\""), std::string::npos);
            EXPECT_NE(csv.find("\"Мн: температура, °C\"\r\n"), std::string::npos);
            EXPECT_EQ(csv.substr(csv.rfind("\r\n", csv.size() - 3) + 2),
                      "10,12.50,30.00,7.25,50.00,0.25,401,3.250,700.0,,,,,45.68,470.5,,,50.00,350.0\r\n");
        }
        // nothing of the inputs the window has no field for
        EXPECT_EQ(csv.find("t8/5"), std::string::npos);
    }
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
    SaveCctTable(SmallDiagram(), {}, ',', Dir / "cct.csv");
    EXPECT_EQ(QImage(QString::fromStdString((Dir / "cct.png").string())).size(), QSize(800, 600));
    EXPECT_EQ(ReadAll(Dir / "cct.PDF").substr(0, 5), "%PDF-");
    EXPECT_EQ(ReadAll(Dir / "cct.csv"), CctTableCsv(SmallDiagram(), {}, ','));
    EXPECT_EQ(FileCount(), 3u); // no temporary file left
}

// The PDF is drawn in vectors: text as text in an embedded font, no picture, the steel in its title and
// subject; the PNG is the picture as the window shows it.
TEST_F(CctFilesTest, PdfIsAVectorPageWithTheSteel) {
    const TAnyGraph style(700, 1000);
    const CctSteel steel{"40Х", {0.4, 0.65, 0.27, 1.05}};
    CctDiagram diagram = SmallDiagram();
    diagram.Austenitizing = 850;
    SaveCctPicture(diagram, style, Dir / "cct.pdf", 1000, 700, steel);
    SaveCctPicture(diagram, style, Dir / "cct.png", 1000, 700, steel);
    const std::string quoted = "'" + (Dir / "cct.pdf").string() + "'";

    const std::string info = testing::CommandOutput("pdfinfo " + quoted);
    ASSERT_FALSE(info.empty()) << "pdfinfo gave nothing (scripts/bootstrap installs poppler-utils)";
    EXPECT_NE(
        info.find("Title:           Термокинетическая диаграмма — 40Х:  C 0.4  Mn 0.65  Si 0.27  Cr 1.05"),
        std::string::npos)
        << info;
    EXPECT_NE(info.find("Subject:         40Х:  C 0.4  Mn 0.65  Si 0.27  Cr 1.05; Аустенитизация 850 °C, "
                        "номер зерна 7"),
              std::string::npos)
        << info;
    double w = 0;
    double h = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + info.find("Page size:"), "Page size: %lf x %lf", &w, &h), 2);
    EXPECT_NEAR(w, 1000 * 72.0 / 96, 1.0);
    EXPECT_NEAR(h, 700 * 72.0 / 96, 1.0);
    EXPECT_GE(testing::ListedRows(testing::CommandOutput("pdffonts " + quoted)), 1);
    EXPECT_EQ(testing::ListedRows(testing::CommandOutput("pdfimages -list " + quoted)), 0);
    const std::string text = testing::CommandOutput("pdftotext " + quoted + " -");
    for (const char* words :
         {"40Х:", "Аустенитизация 850 °C", "Аост — остаточный аустенит", "Фн", "Мн", "Ф 13", "401"}) {
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
    }
    // the PNG carries the same heading: its band is as tall as the steel needs
    const QImage png(QString::fromStdString((Dir / "cct.png").string()));
    EXPECT_EQ(png.size(), QSize(1000, 700));
    EXPECT_GT(CctHeadingHeight(style, true), CctHeadingHeight(style, false));
}

TEST_F(CctFilesTest, WrongKindOrFolderLeavesNoFile) {
    EXPECT_THROW(SaveCctPicture(SmallDiagram(), Dir / "cct.bmp"), ReportError);
    EXPECT_THROW(SaveCctPicture(SmallDiagram(), Dir / "missing" / "cct.png"), ReportError);
    EXPECT_THROW(SaveCctTable(SmallDiagram(), {}, '.', Dir / "missing" / "cct.csv"), ReportError);
    // an existing file is not touched by a failed write
    std::ofstream(Dir / "old.csv", std::ios::binary) << "old";
    fs::create_directories(Dir / "old.png");
    EXPECT_THROW(SaveCctPicture(SmallDiagram(), Dir / "old.png"), ReportError);
    EXPECT_EQ(ReadAll(Dir / "old.csv"), "old");
    EXPECT_EQ(FileCount(), 2u);
}

} // namespace
} // namespace kelvora
