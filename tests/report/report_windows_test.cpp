// The save and print windows, offscreen, with message boxes, file and printer dialogs answered at once.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "report/picture_box.h"
#include "report/print_window.h"
#include "report/save_window.h"
#include "report_test_data.h"

namespace kelvora {
namespace {

using testing::MakeScreenDiagram;
namespace fs = std::filesystem;

struct Recorded {
    std::vector<QString> Errors;
    std::vector<QString> Questions;
    bool Answer = true;

    ReportMessages Messages() {
        return {[this](QWidget*, const QString& text) { Errors.push_back(text); },
                [this](QWidget*, const QString& text) {
                    Questions.push_back(text);
                    return Answer;
                }};
    }
};

class ReportWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("kelvora-windows-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
    QString InDir(const char* name) const { return QString::fromStdString((Dir / name).string()); }

    fs::path Dir;
    TAnyGraph Screen = MakeScreenDiagram();
    Recorded Log;
};

// Leaves a field with the given text, as the user does.
void Leave(QLineEdit* field, const QString& text, const std::function<void()>& exitHandler) {
    field->setText(text);
    exitHandler();
}

TEST_F(ReportWindowsTest, SaveWindowFollowsTheWidthAndUndoesEmptyOrZeroSizes) {
    TSaveFrm frm;
    frm.Messages = Log.Messages();
    frm.SetSource(&Screen);
    frm.FormShow();
    const ReportProportions p = MeasureReportProportions(Screen);
    EXPECT_DOUBLE_EQ(frm.AspectHW, p.AspectHW);
    EXPECT_DOUBLE_EQ(frm.HeightFactor, p.HeightFactor);
    // The height follows the default width before anything is drawn.
    const int h = ProportionalHeightMm(61, p, ReportPlacement::Start);
    EXPECT_EQ(frm.leHAll->text(), QString::number(h));
    EXPECT_EQ(frm.leW->text(), "61");
    ASSERT_NE(frm.Report(), nullptr);
    const SavePreviewLayout l = LayoutSavePreview(h, 61, ReportPlacement::Start, p.HeightFactor, 400, 480);
    EXPECT_EQ(frm.pbRepGraph->geometry(), QRect(l.Graph.Left, l.Graph.Top, l.Graph.Width, l.Graph.Height));
    EXPECT_EQ(frm.Report()->GraphW, l.Graph.Width);
    EXPECT_EQ(frm.GraphPicture()->Image().size(), QSize(l.Graph.Width, l.Graph.Height));

    for (const char* refused : {"", "0"}) {
        Leave(frm.leHAll, refused, [&] { frm.leHAllExit(); });
        EXPECT_EQ(frm.leHAll->text(), QString::number(h)) << refused;
        Leave(frm.leW, refused, [&] { frm.leWExit(); });
        EXPECT_EQ(frm.leW->text(), "61") << refused;
    }
    Leave(frm.leW, "99999999999", [&] { frm.leWExit(); });
    EXPECT_EQ(frm.leW->text(), "61");
    EXPECT_EQ(Log.Errors.size(), 1u);

    // A new width carries the height; a new height carries the width back.
    Leave(frm.leW, "120", [&] { frm.leWExit(); });
    EXPECT_EQ(frm.leHAll->text(), QString::number(ProportionalHeightMm(120, p, ReportPlacement::Start)));
    Leave(frm.leHAll, "50", [&] { frm.leHAllExit(); });
    EXPECT_EQ(frm.leW->text(), QString::number(ProportionalWidthMm(50, p, ReportPlacement::Start)));

    // "Отдельно в .txt": the height is the diagram's alone.
    frm.rgCompItems[2]->setChecked(true);
    frm.rgCompClick();
    EXPECT_EQ(frm.leHAll->text(),
              QString::number(ProportionalHeightMm(frm.leW->text().toInt(), p, ReportPlacement::Separate)));
    // "В конце" puts the diagram box first.
    frm.rgCompItems[1]->setChecked(true);
    frm.rgCompClick();
    EXPECT_EQ(frm.pbRepGraph->y(), 1);
    EXPECT_EQ(frm.pbRepData->y(), frm.pbRepGraph->height() + 1);

    frm.FormClose();
    EXPECT_EQ(frm.Report(), nullptr);
}

TEST_F(ReportWindowsTest, SaveWindowKindOfFileAndSaveCommand) {
    TSaveFrm frm;
    frm.Messages = Log.Messages();
    QString answer;
    frm.AskFileName = [&](QWidget*, const QString&, const QString&) { return answer; };
    frm.SetSource(&Screen);
    frm.FormShow();

    frm.rgCompItems[1]->setChecked(true);
    frm.rgTypeCoords->setChecked(true);
    frm.rgTypeClick();
    EXPECT_FALSE(frm.gbSize->isEnabled());
    EXPECT_FALSE(frm.rgComp->isEnabled());
    EXPECT_TRUE(frm.rgCompItems[0]->isChecked());

    answer = InDir("coords"); // the extension is added
    frm.SaveBtnClick();
    SteelData back;
    LoadCoordinates(Dir / "coords.txt", back);
    EXPECT_EQ(back.CalcCurve, Screen.CalcCurve);

    frm.rgTypePicture->setChecked(true);
    frm.rgTypeClick();
    EXPECT_TRUE(frm.gbSize->isEnabled());
    EXPECT_TRUE(frm.rgComp->isEnabled());
    frm.cmbDpi->setCurrentIndex(0); // 72 dpi
    answer = InDir("report.bmp");
    frm.SaveBtnClick();
    const QImage image(InDir("report.bmp"));
    EXPECT_EQ(image.width(), MmToDots(61, 72));
    EXPECT_EQ(image.height(), MmToDots(frm.leHAll->text().toInt(), 72));
    EXPECT_TRUE(Log.Errors.empty());

    // Cancelled: nothing; a folder that cannot be made: one message, no file.
    answer.clear();
    frm.SaveBtnClick();
    std::ofstream(Dir / "plain") << "x";
    answer = InDir("plain/report.bmp");
    frm.SaveBtnClick();
    ASSERT_EQ(Log.Errors.size(), 1u);
    EXPECT_FALSE(fs::exists(Dir / "plain" / "report.bmp"));
    frm.FormClose();
}

TEST_F(ReportWindowsTest, HelpButtonsCallTheHelpCallback) {
    int calls = 0;
    TSaveFrm save;
    save.OnHelp = [&] { ++calls; };
    save.HelpBtn->click();
    TPrintFrm print;
    print.OnHelp = [&] { ++calls; };
    print.HelpBtn->click();
    EXPECT_EQ(calls, 2);
}

// A print window on an A4 PDF "printer" at 300 dpi, as without an installed printer.
struct PrintWindow {
    explicit PrintWindow(const TAnyGraph& screen, Recorded& log) {
        Frm.Messages = log.Messages();
        Frm.PrintersInstalled = [] { return false; };
        Frm.SetSource(&screen);
        Frm.FormShow();
    }
    TPrintFrm Frm;
};

TEST_F(ReportWindowsTest, PrintWindowWithoutPrinterUsesAnA4PdfSheet) {
    PrintWindow w(Screen, Log);
    TPrintFrm& frm = w.Frm;
    EXPECT_TRUE(frm.PrintsToPdf());
    EXPECT_FALSE(frm.labPrinter->text().isEmpty());
    EXPECT_EQ(frm.labPaper->text(), "Бумага 297x210");
    EXPECT_EQ(frm.labOrient->text(), "Ориентация книжная");
    EXPECT_EQ(frm.labL->text(), "Левое = 5");
    EXPECT_EQ(frm.Sheet().Sheet.Height, 446);
    EXPECT_EQ(frm.pSheet->geometry(), QRect(frm.Sheet().Sheet.Left, 8, frm.Sheet().Sheet.Width, 446));
    // Fitted to the sheet with the proportion: the usable width of A4.
    EXPECT_EQ(frm.leW->text(), "200");
    EXPECT_EQ(frm.leHAll->text(), QString::number(ProportionalHeightMm(200, {frm.AspectHW, frm.HeightFactor},
                                                                       ReportPlacement::Start)));
    EXPECT_FALSE(frm.leHAll->isEnabled());

    // "По размеру листа" off: the fields are enabled and keep their values.
    const QString h = frm.leHAll->text();
    frm.chbPaper->setChecked(false);
    frm.chbPaperClick();
    EXPECT_TRUE(frm.leHAll->isEnabled());
    EXPECT_EQ(frm.leHAll->text(), h);
    EXPECT_EQ(frm.leW->text(), "200");

    // "По центру": offsets read 0 and are disabled; off again: enabled, still 0.
    frm.leL->setText("12");
    frm.leLExit(frm.leL);
    frm.chbCentre->setChecked(true);
    frm.chbCentreClick();
    EXPECT_EQ(frm.leL->text(), "0");
    EXPECT_FALSE(frm.leL->isEnabled());
    frm.chbCentre->setChecked(false);
    frm.chbCentreClick();
    EXPECT_TRUE(frm.leT->isEnabled());
    EXPECT_EQ(frm.leT->text(), "0");

    // An empty offset reads 0 when left.
    frm.leT->setText("");
    frm.leLExit(frm.leT);
    EXPECT_EQ(frm.leT->text(), "0");
}

TEST_F(ReportWindowsTest, PrintWindowAsksAbout400MillimetresOnA4) {
    for (bool yes : {false, true}) {
        Recorded log;
        log.Answer = yes;
        PrintWindow w(Screen, log);
        TPrintFrm& frm = w.Frm;
        frm.chbPaper->setChecked(false);
        frm.chbPaperClick();
        const QString before = frm.leHAll->text();
        const int graphHeightBefore = frm.pbPrGraph->height();
        Leave(frm.leHAll, "400", [&] { frm.leHAllExit(); });
        ASSERT_EQ(log.Questions.size(), 1u) << yes;
        EXPECT_EQ(log.Questions[0], "Размер графика превышает размер бумаги. Продолжить?");
        if (yes) {
            EXPECT_EQ(frm.leHAll->text(), "400");
            EXPECT_EQ(frm.leW->text(), QString::number(ProportionalWidthMm(
                                           400, {frm.AspectHW, frm.HeightFactor}, ReportPlacement::Start)));
            // Laid out beyond the sheet.
            EXPECT_GT(frm.pbPrGraph->height(), graphHeightBefore);
            EXPECT_GT(frm.pbPrGraph->geometry().bottom(), frm.pSheet->height());
        } else {
            EXPECT_EQ(frm.leHAll->text(), before);
            EXPECT_EQ(frm.pbPrGraph->height(), graphHeightBefore);
        }
    }
}

// Reads a binary PGM (P5) written by pdftoppm.
QImage ReadPgm(const fs::path& path) {
    return QImage(QString::fromStdString(path.string()), "PGM");
}

TEST_F(ReportWindowsTest, PrintIntoPdfPutsTheReportAtItsPlace) {
    PrintWindow w(Screen, Log);
    TPrintFrm& frm = w.Frm;
    frm.chbPaper->setChecked(false);
    frm.chbPaperClick();
    frm.chbProp->setChecked(false);
    frm.chbPropClick();
    Leave(frm.leW, "100", [&] { frm.leWExit(); });
    Leave(frm.leHAll, "120", [&] { frm.leHAllExit(); });
    Leave(frm.leL, "20", [&] { frm.leLExit(frm.leL); });
    Leave(frm.leT, "30", [&] { frm.leLExit(frm.leT); });
    ASSERT_TRUE(Log.Questions.empty());

    const fs::path pdf = Dir / "page.pdf";
    frm.AskPdfFileName = [&](QWidget*) { return QString::fromStdString(pdf.string()); };
    frm.PrintBtnClick();
    ASSERT_TRUE(Log.Errors.empty()) << Log.Errors.front().toStdString();
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);

    // Layout numbers at 300 dpi: the report's top-left corner 5 + 20 mm and 5 + 30 mm from the paper's.
    const PrinterPage page = ReadPrinterPage(frm.Printer());
    EXPECT_EQ(page.DpiX, 300);
    const PrintedReport r =
        PlacePrintedReport({120, 100}, 20, 30, false, ReportPlacement::Start, frm.HeightFactor, page);
    EXPECT_EQ(r.Data.Left, MmToDots(5, 300) + MmToDots(20, 300));
    EXPECT_EQ(r.Data.Top, MmToDots(5, 300) + MmToDots(30, 300));

    // The rendered page at 50 dpi: every dark pixel lies inside the report's rectangle, and the drawing
    // spans most of it.
    const std::string command =
        "pdftoppm -r 50 -gray '" + pdf.string() + "' '" + (Dir / "page").string() + "'";
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "pdftoppm is not installed";
    }
    const QImage rendered = ReadPgm(Dir / "page-1.pgm");
    ASSERT_FALSE(rendered.isNull());
    EXPECT_NEAR(rendered.width(), 210 * 50 / 25.4, 1.5);
    int minX = rendered.width(), minY = rendered.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < rendered.height(); ++y) {
        for (int x = 0; x < rendered.width(); ++x) {
            if (qGray(rendered.pixel(x, y)) < 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    const double scale = 50.0 / 300.0;
    const double left = r.Data.Left * scale;
    const double top = r.Data.Top * scale;
    const double right = (r.Data.Left + r.Data.Width) * scale;
    const double bottom = (r.Graph.Top + r.Graph.Height) * scale;
    EXPECT_GE(minX, left - 1);
    EXPECT_GE(minY, top - 1);
    EXPECT_LE(maxX, right + 1);
    EXPECT_LE(maxY, bottom + 1);
    EXPECT_GT(maxX - minX, 0.8 * (right - left));
    EXPECT_GT(maxY - minY, 0.8 * (bottom - top));
}

TEST_F(ReportWindowsTest, FailedPrintIntoPdfIsReportedAndLeavesNoFile) {
    PrintWindow w(Screen, Log);
    std::ofstream(Dir / "plain") << "x";
    w.Frm.AskPdfFileName = [&](QWidget*) { return InDir("plain/page.pdf"); };
    w.Frm.PrintBtnClick();
    EXPECT_EQ(Log.Errors.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

} // namespace
} // namespace kelvora
