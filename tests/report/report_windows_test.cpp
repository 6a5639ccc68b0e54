// The save and print windows, offscreen, with message boxes, file and printer dialogs answered at once.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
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

// Saves the picture into name at 72 dpi and reads it back.
QImage SaveAndRead(TSaveFrm& frm, const QString& name) {
    frm.AskFileName = [&](QWidget*, const QString&, const QString&) { return name; };
    frm.SaveBtnClick();
    return QImage(name);
}

TEST_F(ReportWindowsTest, SaveWindowPreviewAndSavedPictureAgreeAfterTheKindOfFileChanges) {
    // Width 120, a placement other than "В начале", "Координаты ( .txt)", then "График  ( .bmp)" again:
    // the placement goes back to "В начале", and the height, the preview and the saved picture follow it.
    for (int placement : {1, 2}) {
        TSaveFrm frm;
        frm.Messages = Log.Messages();
        frm.SetSource(&Screen);
        frm.FormShow();
        frm.cmbDpi->setCurrentIndex(0); // 72 dpi
        frm.leW->setText("120");
        QTest::keyClick(frm.leW, Qt::Key_Return);
        frm.rgCompItems[placement]->click();
        frm.rgTypeCoords->click();
        frm.rgTypePicture->click();

        const ReportProportions p{frm.AspectHW, frm.HeightFactor};
        ASSERT_TRUE(frm.rgCompItems[0]->isChecked()) << placement;
        const int h = ProportionalHeightMm(120, p, ReportPlacement::Start);
        EXPECT_EQ(frm.leHAll->text(), QString::number(h)) << placement;
        const SavePreviewLayout l =
            LayoutSavePreview(h, 120, ReportPlacement::Start, p.HeightFactor, 400, 480);
        EXPECT_EQ(frm.pbRepData->geometry(), QRect(l.Data.Left, l.Data.Top, l.Data.Width, l.Data.Height));
        EXPECT_EQ(frm.pbRepGraph->geometry(),
                  QRect(l.Graph.Left, l.Graph.Top, l.Graph.Width, l.Graph.Height));

        // The saved picture is laid out as the preview: the data block first, the same proportions.
        const QImage saved = SaveAndRead(frm, InDir("report.bmp"));
        ASSERT_FALSE(saved.isNull()) << placement;
        ASSERT_TRUE(Log.Errors.empty());
        const QRect data = frm.pbRepData->geometry();
        const QRect graph = frm.pbRepGraph->geometry();
        EXPECT_LT(data.top(), graph.top());
        const double previewRatio = static_cast<double>(data.height() + graph.height()) / graph.width();
        EXPECT_NEAR(static_cast<double>(saved.height()) / saved.width(), previewRatio, 0.02) << placement;
        const SavedPictureSize size = SavedPicturePixels(h, 120, ReportPlacement::Start, p.HeightFactor, 72);
        EXPECT_EQ(saved.size(), QSize(size.Width, size.Total));
        EXPECT_NEAR(static_cast<double>(size.DataHeight) / size.Total,
                    static_cast<double>(data.height()) / (data.height() + graph.height()), 0.02);
        const QImage expected = RenderReportImage(Screen, p, {h, 120}, ReportPlacement::Start, 72);
        EXPECT_TRUE(saved.convertToFormat(QImage::Format_RGB32) ==
                    expected.convertToFormat(QImage::Format_RGB32))
            << placement;
        frm.FormClose();
    }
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
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "pdftoppm failed (scripts/bootstrap installs poppler-utils)";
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

    // Drawn in vectors as «Сохранить в файл» draws a PDF: no picture in it, its text as text, and the
    // document information naming the report.
    const std::string quoted = "'" + pdf.string() + "'";
    EXPECT_EQ(testing::ListedRows(testing::CommandOutput("pdfimages -list " + quoted)), 0);
    EXPECT_NE(testing::CommandOutput("pdftotext " + quoted + " -").find("Время"), std::string::npos);
    EXPECT_NE(testing::CommandOutput("pdfinfo " + quoted)
                  .find("Title:           Диаграмма изотермического распада"),
              std::string::npos);
}

TEST_F(ReportWindowsTest, FailedPrintIntoPdfIsReportedAndLeavesNoFile) {
    PrintWindow w(Screen, Log);
    std::ofstream(Dir / "plain") << "x";
    w.Frm.AskPdfFileName = [&](QWidget*) { return InDir("plain/page.pdf"); };
    w.Frm.PrintBtnClick();
    EXPECT_EQ(Log.Errors.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

// Every caption of a window's controls lies inside its parent, is not wider than its widget, and no two
// controls of one parent overlap. The preview (the panel or the sheet) is one control.
void ExpectCaptionsFit(const QWidget& window, const QWidget* preview, const char* what) {
    std::vector<const QWidget*> controls;
    for (const QWidget* w : window.findChildren<const QWidget*>()) {
        if (!w->isVisibleTo(&window) || (w != preview && preview->isAncestorOf(w))) {
            continue;
        }
        if (qobject_cast<const QGroupBox*>(w->parentWidget()) == nullptr && w->parentWidget() != &window) {
            continue; // inner parts of a control
        }
        controls.push_back(w);
    }
    for (const QWidget* w : controls) {
        const QString name =
            w->metaObject()->className() + QStringLiteral(" ") +
            (qobject_cast<const QLabel*>(w)            ? qobject_cast<const QLabel*>(w)->text()
             : qobject_cast<const QAbstractButton*>(w) ? qobject_cast<const QAbstractButton*>(w)->text()
             : qobject_cast<const QGroupBox*>(w)       ? qobject_cast<const QGroupBox*>(w)->title()
                                                       : QString());
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
            << what << ": " << name.toStdString() << " leaves its parent";
        int needed = 0;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height())
                    << what << ": " << name.toStdString();
            } else {
                needed = label->fontMetrics().horizontalAdvance(label->text());
            }
        } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
            needed = w->sizeHint().width();
        } else if (const auto* button = qobject_cast<const QPushButton*>(w)) {
            needed = button->fontMetrics().horizontalAdvance(button->text()) + 6;
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            needed = group->fontMetrics().horizontalAdvance(group->title()) + 8;
        }
        EXPECT_LE(needed, w->width()) << what << ": " << name.toStdString() << " is cut";
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            if (a->parentWidget() == b->parentWidget()) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << what << ": " << a->metaObject()->className() << " " << a->x() << "," << a->y()
                    << " and " << b->metaObject()->className() << " " << b->x() << "," << b->y()
                    << " overlap";
            }
        }
    }
}

TEST_F(ReportWindowsTest, CaptionsFitTheirControlsInBothWindowsAndOrientations) {
    TSaveFrm save;
    save.Messages = Log.Messages();
    save.SetSource(&Screen);
    save.FormShow();
    ExpectCaptionsFit(save, save.Panel3, "save");

    PrintWindow w(Screen, Log);
    ExpectCaptionsFit(w.Frm, w.Frm.pSheet, "print, portrait");
    w.Frm.RunPageSetup = [](QWidget*, QPrinter& printer) {
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    w.Frm.PgPrmBtnClick();
    ASSERT_EQ(w.Frm.labOrient->text(), "Ориентация альбомная");
    ExpectCaptionsFit(w.Frm, w.Frm.pSheet, "print, landscape");

    // Both windows speak in the main window's dialog face.
    EXPECT_EQ(save.font(), DialogFont());
    EXPECT_EQ(w.Frm.font(), DialogFont());
}

} // namespace
} // namespace kelvora
