// The main window, offscreen: the road of a typical use, the compute command's failures, zero and reset,
// clearing, stretching, the settings file on show and close, damaged files and the error handler.
#include "app/demo_form.h"

#include "app/about_window.h"
#include "app/app_windows.h"
#include "app/help_window.h"
#include "app/kelvora_application.h"
#include "app/message_service.h"
#include "app/options_window.h"
#include "diagram/qt/qimage_canvas.h"
#include "main_window_fixture.h"
#include "report/print_window.h"
#include "report/save_window.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace kelvora {
namespace {

// A table of 20H with a pearlite and a bainite start curve only (blue and green in both sets).
const std::string Table20H = "20H test table\r\n"
                             "Fs/0\r\n"
                             "Ps/3\r\n-\r\n700 30\r\n600 8\r\n550 20\r\n"
                             "Pf/0\r\n"
                             "Bs/2\r\n-\r\n500 15\r\n420 40\r\n"
                             "Bf/0\r\n";

// The match is on the exact colour, so a pixel blended with its neighbour by smoothing adds
// nothing. A count above zero therefore shows that a line was drawn in that pure colour somewhere
// in the picture.
int CountPixels(const QImage& image, ColorValue color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += FromQRgb(image.pixel(x, y)) == color ? 1 : 0;
        }
    }
    return count;
}

QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

class DemoFormTest : public test::MainWindowFixture {
protected:
    // The base set-up has to run first. The table is on disk before a test body calls Open(), so
    // steel 2, whose table file is 20H.txt, has curves to load unless a test overwrites them.
    void SetUp() override {
        MainWindowFixture::SetUp();
        Folder.Write("Table/20H.txt", Table20H);
    }

    // close() handles the close event before it returns, and the settings file is written there.
    // reset() then destroys the window, so a reference obtained earlier from Open() must not be
    // used afterwards. The next Open() starts a new window on the same folder.
    void Close() {
        Form->close();
        Form.reset();
    }

    // The texts follow the order of the form's entries, with carbon first and aluminium ninth.
    // setText() sends no key events, so the key filter is bypassed and a test can put in texts
    // such as "-1" that typing could not produce.
    void SetEntries(const std::array<QString, 9>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            Form->Entries[i]->setText(texts[i]);
        }
    }
    // The fields are compared as text and not as numbers, so the expected lists also fix the way a
    // value is written: "0.2" and "0.20" would differ.
    QStringList Entries() const {
        QStringList texts;
        for (const QLineEdit* entry : Form->Entries) {
            texts << entry->text();
        }
        return texts;
    }
    // Builds the reference picture for a cleared diagram. It uses the form's own Graph at the
    // present size of the paint box, so scales, fonts and colours are those of the window and the
    // images can be compared pixel by pixel. copy() gives the result pixels of its own,
    // independent of the local canvas that ends with this function.
    QImage DrawnAxesOnly() const {
        QImageCanvas canvas(Form->pbGraph->width(), Form->pbGraph->height());
        Form->Graph->DrawAxes(canvas, 0, 0);
        return canvas.Image().copy();
    }
};

TEST_F(DemoFormTest, StartsWithTheDesignedLayoutAndCatalogue) {
    TDemoFrm& form = Open();
    EXPECT_EQ(form.windowTitle(), "Kelvora-Demo. Диаграммы изотермического распада аустенита");
    EXPECT_EQ(form.size(), QSize(783, 534));
    EXPECT_EQ(form.WorkDir, Folder.Path);
    EXPECT_EQ(form.Graph->NetsDir, Folder.Path / "Nets");
    EXPECT_EQ(form.Graph->TableDir, Folder.Path / "Table");

    struct Placed {
        QWidget* Control;
        QRect Geometry;
        const char* Hint;
    };
    // Each rectangle is x, y, width, height relative to the control's own parent. Rectangles of
    // controls in different containers share no origin: ComputeBtn at 87,120 would otherwise
    // overlap ESelSteel at 78,139.
    const Placed placed[] = {
        {form.StrGrid1, {5, 5, 134, 132}, "Часть списка известных марок стали."},
        {form.pbColors, {144, 8, 40, 129}, "Цвета линий графиков"},
        {form.FromDBBtn, {6, 139, 67, 21}, "Выбрать марку стали из списка"},
        {form.ESelSteel, {78, 139, 105, 21}, "Выбранная марка стали"},
        {form.OldGraphBtn, {6, 162, 178, 21}, "Показать экспериментальные кривые выбранной стали"},
        {form.Panel1, {5, 185, 180, 151}, ""},
        {form.leC, {24, 24, 60, 21}, ""},
        {form.leMo, {24, 124, 60, 21}, ""},
        {form.leW, {112, 8, 60, 21}, ""},
        {form.leAl, {112, 48, 60, 21}, ""},
        {form.NullBtn, {106, 76, 67, 21}, "Обнулить хим.состав для ввода новых значений"},
        {form.BackBtn, {106, 99, 67, 21}, "Вернуть хим.состав выбранной стали"},
        {form.ComputeBtn, {87, 120, 86, 25}, "Рассчитать кривые по заданному хим.составу"},
        {form.lbResults, {5, 355, 180, 94}, ""},
        {form.ChangeSizeBtn, {6, 452, 178, 21}, "Растянуть график по размеру окна"},
        {form.ClearLbBtn, {6, 474, 88, 21}, "Очистить окно \"Рассчитанные значения\""},
        {form.ClearGraphBtn, {96, 474, 88, 21}, "Очистить окно графика"},
    };
    for (const Placed& p : placed) {
        EXPECT_EQ(p.Control->geometry(), p.Geometry) << p.Hint;
        EXPECT_EQ(p.Control->toolTip(), QString::fromUtf8(p.Hint));
    }
    EXPECT_EQ(form.Label3->text(), "Рассчитанные значения");
    EXPECT_EQ(form.Label3->pos(), QPoint(27, 339));
    EXPECT_EQ(form.Panel3->x(), 190);
    // The paint box is two pixels smaller than its panel each way. The stretch test relies on the
    // same relation: a panel of 208 x 511 holds a diagram of 206 x 509.
    EXPECT_EQ(form.pbGraph->size(), form.Panel3->size() - QSize(2, 2));
    for (const QLineEdit* entry : form.Entries) {
        EXPECT_EQ(entry->text(), "0");
    }
    EXPECT_EQ(form.StrGrid1->horizontalHeaderItem(0)->text(), "Марка стали");
    // Grid rows count from 0 while SelectSteel() counts from 1, so the grade in row 1 here is the
    // one that SelectSteel(2) chooses in the tests below.
    const QStringList grades = {"35 (1 вар)", "20Х", "45Г2С", "12Х2Н2 (1 вар)"};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(form.StrGrid1->item(r, 0)->text(), grades[r]);
    }
    QStringList menus;
    for (const QAction* action : form.menuBar()->actions()) {
        menus << action->text();
    }
    EXPECT_EQ(menus, (QStringList{"Файл", "Настройки", "Отчёт", "Помощь"}));
    EXPECT_EQ(form.OpenCompositionItem->text(), "Открыть хим.состав (.cps)");
    EXPECT_EQ(form.LicenceItem->text(), "Лиценз.соглашение");
    // Either sign of a first drawing is accepted: the valid flag, or a bitmap that already exists.
    EXPECT_TRUE(form.GraphValid || !form.GraphBmp.isNull());
    EXPECT_TRUE(Recorder->Texts.empty());
}

TEST_F(DemoFormTest, RoadOfATypicalUse) {
    TDemoFrm& form = Open();
    EXPECT_EQ(form.lbResults->count(), 0);

    // select steel 2
    SelectSteel(2);
    EXPECT_EQ(form.ESelSteel->text(), "20Х");
    EXPECT_EQ(form.Graph->TableFile, "20H.txt");
    EXPECT_EQ(Entries(), (QStringList{"0.2", "0.72", "0.3", "0.79", "0.27", "0.02", "0", "0", "0"}));
    EXPECT_EQ(Lines(form.lbResults), (QStringList{"A3,A1,Ms из базы:", "815  740  390"}));
    // The array is ordered differently from the text in the list. The list reads A3, A1, Ms (815,
    // 740, 390), whereas the array has A1 in slot 1, A3 in slot 2 and Ms in slot 3. Slot 0 stays
    // 0.
    EXPECT_EQ(form.Graph->ExpTemp, (std::array<int, 4>{0, 740, 815, 390}));
    EXPECT_TRUE(form.GraphValid);

    // show its known diagram
    QTest::mouseClick(form.OldGraphBtn, Qt::LeftButton);
    EXPECT_EQ(form.Graph->ExpShown, 1);
    // Curves are numbered from 1 in the order of the table file: Fs, Ps, Pf, Bs, Bf. Number 2 is
    // Ps, and its header "Ps/3" announces the three points counted here.
    EXPECT_EQ(form.Graph->ExpCount[2], 3);
    EXPECT_TRUE(form.GraphValid);
    // QImage shares its pixels until one side is written to, so this copy keeps the picture of the
    // known curves when the compute command draws a new one below.
    const QImage known = form.GraphBmp;
    EXPECT_GT(CountPixels(known, ColorBlue), 0);  // Ps and the measured A1, A3, Ms
    EXPECT_GT(CountPixels(known, ColorGreen), 0); // Bs
    EXPECT_EQ(CountPixels(known, ColorRed), 0);   // nothing calculated yet

    // edit the composition and compute
    form.leC->clear();
    // Real key events are sent here so that the filter takes part: the typed comma arrives in the
    // field as a dot, the separator in force in this test.
    QTest::keyClicks(form.leC, "0,25");
    EXPECT_EQ(form.leC->text(), "0.25");
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    // Choosing the steel left two lines and computing adds six, 2 + 6 = 8. The first calculated
    // line therefore has index 2.
    EXPECT_EQ(form.lbResults->count(), 8);
    EXPECT_EQ(form.lbResults->item(2)->text(), "A3,A1,Ms: 800  720  350");
    EXPECT_EQ(form.Graph->CalcShown, 1);
    // An exact comparison works because 0.25 has an exact binary form.
    EXPECT_EQ(form.Graph->CalcComp[0], 0.25);
    EXPECT_TRUE(form.GraphValid);
    EXPECT_GT(CountPixels(form.GraphBmp, ColorRed), 0);  // calculated Fs and temperature lines
    EXPECT_GT(CountPixels(form.GraphBmp, ColorLime), 0); // calculated Bf
    // The known curves must stay on show beside the calculated ones. New lines may cross them and
    // cover some of their pixels, so the blue count need not be equal, just more than half of the
    // earlier one.
    EXPECT_GT(CountPixels(form.GraphBmp, ColorBlue), CountPixels(known, ColorBlue) / 2);
    EXPECT_TRUE(Recorder->Texts.empty());

    // the paint box shows the bitmap without its last column and row
    const QImage shown = form.pbGraph->grab().toImage();
    EXPECT_EQ(FromQRgb(shown.pixel(100, 100)), FromQRgb(form.GraphBmp.pixel(100, 100)));
}

TEST_F(DemoFormTest, ResultsListShowsItsNewestLine) {
    TDemoFrm& form = Open();
    // Events are processed first because the list view may put off its layout and scroll range
    // until the event loop runs. The item's rectangle is in viewport coordinates, so contains()
    // means the whole line is visible. In a short list that needs no scrolling the value and the
    // maximum of the bar are both 0, and the second condition holds as well.
    const auto newestShown = [&] {
        QApplication::processEvents();
        const QListWidget* list = form.lbResults;
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        return list->viewport()->rect().contains(last) &&
               list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
    };
    SelectSteel(2);
    EXPECT_TRUE(newestShown());
    for (int run = 0; run < 3; ++run) { // "Рассчитать" adds lines below the earlier ones
        QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
        // Two lines come from choosing the steel and six from each run: 8, 14, 20. The assertion
        // stops the test if the list was replaced and not extended, since the scroll check would
        // then prove little.
        ASSERT_EQ(form.lbResults->count(), 8 + 6 * run);
        EXPECT_TRUE(newestShown()) << run;
    }
    // Choosing a steel starts the list afresh, so it shrinks from 20 lines to the two of the new
    // steel. The view has to follow the shorter range too.
    SelectSteel(1);
    EXPECT_TRUE(newestShown());
}

TEST_F(DemoFormTest, ComputeWithAllFieldsEmpty) {
    TDemoFrm& form = Open();
    SetEntries({"", "", "", "", "", "", "", "", ""});
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    // Empty fields are read as zero and rewritten as "0". The carbon content is then 0, below the
    // 0.1 limit of the model. That brings a warning and not a refusal, so the six result lines and
    // the calculated diagram still appear.
    EXPECT_EQ(Entries(), QStringList(9, "0"));
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_EQ(Recorder->Texts[0], "При углероде меньше 0.1 или больше 0.7 данная модель неадекватна.");
    // Six lines and not eight, because no steel was chosen and the two lines with its stored
    // temperatures are absent.
    EXPECT_EQ(form.lbResults->count(), 6);
    EXPECT_EQ(form.Graph->CalcShown, 1);
}

TEST_F(DemoFormTest, ComputeRefusesWhatCannotBeASteel) {
    struct Case {
        std::array<QString, 9> Texts;
        QString Names;               // in the message
        // A pointer to member names the field without needing a window, so the table of cases can
        // be built before Open(). It is applied to the actual form further down with
        // form.*c.Field.
        QLineEdit* TDemoFrm::*Field; // focused; nullptr for the sum
    };
    // The first two rows each hold one impossible content, above 100 % and below 0. In the third
    // no single value exceeds 100, but 0.4 + 60 + 50 = 110.4 does, so no one field is to blame and
    // none is expected to be selected.
    const Case cases[] = {
        {{"999999", "0.5", "0.3", "0", "0", "0", "0", "0", "0"}, "C 999999 %", &TDemoFrm::leC},
        {{"0.4", "0.5", "0.3", "0", "0", "0", "0", "0", "-1"}, "Al -1 %", &TDemoFrm::leAl},
        {{"0.4", "0", "0", "60", "50", "0", "0", "0", "0"}, "сумма содержаний 110.4 %", nullptr},
    };
    TDemoFrm& form = Open();
    SelectSteel(1);
    // A successful calculation comes first, so that there are results and a picture which a
    // refusal could wrongly alter.
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    ASSERT_EQ(form.Graph->CalcShown, 1);
    const QStringList before = Lines(form.lbResults);
    const QImage picture = form.GraphBmp;
    for (const Case& c : cases) {
        Recorder->Texts.clear();
        SetEntries(c.Texts);
        QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
        // one refusal naming the field, no plausibility boxes, nothing computed or redrawn
        ASSERT_EQ(Recorder->Texts.size(), 1u) << c.Names.toStdString();
        EXPECT_TRUE(Recorder->Texts[0].startsWith("Ошибка: Расчёт не выполнен: "))
            << Recorder->Texts[0].toStdString();
        EXPECT_TRUE(Recorder->Texts[0].contains(c.Names)) << Recorder->Texts[0].toStdString();
        EXPECT_EQ(Lines(form.lbResults), before);
        EXPECT_EQ(form.GraphBmp, picture);
        if (c.Field != nullptr) {
            // A widget has keyboard focus only while its window is active, which an offscreen
            // window may never become. The selected text is therefore checked in either case, and
            // the focus only when the window is active.
            EXPECT_TRUE((form.*c.Field)->hasFocus() || !form.isActiveWindow());
            EXPECT_TRUE((form.*c.Field)->hasSelectedText());
        }
    }
}

// Unlike an out-of-range value, which is refused with a message of its own, this text cannot be
// converted to a number at all. The resulting error ends the command partway, and the test fixes
// which state has changed by then and which has not.
TEST_F(DemoFormTest, FieldWithTwoSeparatorsAbandonsTheCommand) {
    TDemoFrm& form = Open();
    SelectSteel(1);
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    ASSERT_EQ(form.Graph->CalcShown, 1);
    const QStringList before = Lines(form.lbResults);
    const QImage picture = form.GraphBmp;

    form.leSi->clear();
    QTest::keyClicks(form.leSi, "0..3"); // the key filter lets both separators through
    EXPECT_EQ(form.leSi->text(), "0..3");
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].startsWith("Ошибка: ")) << Recorder->Texts[0].toStdString();
    EXPECT_TRUE(Recorder->Texts[0].contains("0..3"));
    EXPECT_EQ(Lines(form.lbResults), before);
    // The calculated state is dropped before the error stops the command, so the flag is 0 and the
    // curve is empty, while the result list and the bitmap still show the previous run.
    EXPECT_EQ(form.Graph->CalcShown, 0);
    EXPECT_TRUE(form.Graph->CalcCurve[1].empty());
    EXPECT_EQ(form.GraphBmp, picture); // not redrawn

    // the window stays usable
    form.leSi->setText("0.3");
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    EXPECT_EQ(form.Graph->CalcShown, 1);
    // The failed attempt added nothing to the list, so the next good run extends it by its usual
    // six lines, from 8 to 14.
    EXPECT_EQ(form.lbResults->count(), before.size() + 6);
}

TEST_F(DemoFormTest, KeyFilterTakesDigitsAndTheRegionalSeparator) {
    TDemoFrm& form = Open();
    struct Case {
        QLocale Locale;
        const char* Typed;
        const char* Expected;
    };
    // In the first row the letters and the minus are dropped, and the comma and the dot both
    // become the separator of the C locale: "a-1,5.x" leaves "1.5.". With the Russian locale it
    // goes the other way, and "0.36" becomes "0,36".
    const Case cases[] = {
        {QLocale::c(), "a-1,5.x", "1.5."},
        {QLocale(QLocale::Russian, QLocale::Russia), "0.36", "0,36"},
        {QLocale(QLocale::Russian, QLocale::Russia), "1,2", "1,2"},
    };
    for (const Case& c : cases) {
        // The default locale is changed while the window is already open and the next keys must
        // follow it, so the filter may not keep a separator remembered from the start-up.
        QLocale::setDefault(c.Locale);
        form.leMn->clear();
        QTest::keyClicks(form.leMn, c.Typed);
        EXPECT_EQ(form.leMn->text(), c.Expected) << c.Typed;
    }
    // Backspace also arrives as a key event and must pass the filter. The field still holds "1,2"
    // from the last case, so one character less leaves "1,".
    QTest::keyClick(form.leMn, Qt::Key_Backspace);
    EXPECT_EQ(form.leMn->text(), "1,");
}

TEST_F(DemoFormTest, ZeroAndReset) {
    TDemoFrm& form = Open();
    // reset before any steel was chosen: zeros and the carbon warning
    QTest::mouseClick(form.BackBtn, Qt::LeftButton);
    EXPECT_EQ(Entries(), QStringList(9, "0"));
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    // The warning is removed from the record so that the empty check further down covers the later
    // steps alone.
    Recorder->Texts.clear();

    SelectSteel(1);
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    const QImage picture = form.GraphBmp;
    QTest::mouseClick(form.NullBtn, Qt::LeftButton);
    EXPECT_EQ(Entries(), QStringList(9, "0"));
    // Zeroing the fields also discards the calculation behind them: display flag, curve points and
    // curve parameters. What the user already sees is left alone, as the next checks show.
    EXPECT_EQ(form.Graph->CalcShown, 0);
    EXPECT_TRUE(form.Graph->CalcCurve[2].empty());
    EXPECT_EQ(form.Graph->CurveParams[2][0], 0);
    EXPECT_EQ(form.lbResults->count(), 8); // the results stay
    EXPECT_EQ(form.GraphBmp, picture);     // and so does the picture

    QTest::mouseClick(form.BackBtn, Qt::LeftButton);
    // The composition comes back from the chosen steel and not from the fields, which were just
    // zeroed. Its carbon content of 0.36 lies between 0.1 and 0.7, so no warning follows this
    // time.
    EXPECT_EQ(Entries(), (QStringList{"0.36", "0.66", "0.27", "0.21", "0.2", "0.02", "0", "0", "0"}));
    EXPECT_TRUE(Recorder->Texts.empty());

    QTest::mouseClick(form.ClearLbBtn, Qt::LeftButton);
    EXPECT_EQ(form.lbResults->count(), 0);
    // A second click finds the list already empty and must do no harm.
    QTest::mouseClick(form.ClearLbBtn, Qt::LeftButton);
    EXPECT_EQ(form.lbResults->count(), 0);
}

TEST_F(DemoFormTest, ClearGraphTwiceLeavesTheAxes) {
    TDemoFrm& form = Open();
    SelectSteel(2);
    QTest::mouseClick(form.OldGraphBtn, Qt::LeftButton);
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    // auto makes a copy here and not a reference, so the comparison after clearing is with the
    // earlier points and not with the same object.
    const auto curves = form.Graph->CalcCurve;
    for (int time = 1; time <= 2; ++time) {
        QTest::mouseClick(form.ClearGraphBtn, Qt::LeftButton);
        EXPECT_EQ(form.Graph->ExpShown, 0);
        EXPECT_EQ(form.Graph->CalcShown, 0);
        EXPECT_TRUE(form.GraphValid);
        // Equality covers the size and the pixels, so a single remnant of a curve would fail it.
        // The second pass shows that clearing an already cleared diagram gives the same picture.
        EXPECT_EQ(form.GraphBmp, DrawnAxesOnly()) << time;
    }
    EXPECT_EQ(form.Graph->CalcCurve, curves); // only the display flags changed
    EXPECT_EQ(form.Graph->ExpCount[2], 3);
}

// One window size with the sizes expected after stretching. The client area counts as at least 400
// x 513; the panel takes that width less 192 and that height less 2, and the diagram is 2 smaller
// again each way. For 350 x 450 this gives 400 - 192 = 208 and 513 - 2 = 511, for 1000 x 700 it
// gives 808 and 698. Scroll bars are expected when the window is below the minimum.
struct StretchCase {
    int ClientWidth;
    int ClientHeight;
    QSize Panel;
    QSize Diagram;
    bool ScrollBars;
};

TEST_F(DemoFormTest, StretchFitsTheDiagramToTheClientArea) {
    TDemoFrm& form = Open();
    const StretchCase cases[] = {
        {350, 450, {208, 511}, {206, 509}, true},
        {1000, 700, {808, 698}, {806, 696}, false},
    };
    for (const StretchCase& c : cases) {
        // resize() sets the height with the menu bar included. The difference between height() and
        // ClientHeight() is what the client area does not get, so adding it makes the client area
        // exactly as high as the case asks.
        form.resize(c.ClientWidth, c.ClientHeight + form.height() - form.ClientHeight());
        QApplication::processEvents();
        ASSERT_EQ(form.ClientWidth(), c.ClientWidth);
        ASSERT_EQ(form.ClientHeight(), c.ClientHeight);
        const auto expected = c.ScrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        EXPECT_EQ(form.ScrollBox->horizontalScrollBarPolicy(), expected); // FormResize
        EXPECT_EQ(form.ScrollBox->verticalScrollBarPolicy(), expected);

        QTest::mouseClick(form.ChangeSizeBtn, Qt::LeftButton);
        EXPECT_EQ(form.Panel3->size(), c.Panel);
        EXPECT_EQ(form.pbGraph->size(), c.Diagram);
        EXPECT_EQ(form.Graph->GraphW, c.Diagram.width());
        EXPECT_EQ(form.Graph->GraphH, c.Diagram.height());
        EXPECT_EQ(form.Client->size(), QSize(std::max(c.ClientWidth, 400), std::max(c.ClientHeight, 513)));
        QApplication::processEvents();
        // grab() renders the widget at once and so forces a paint, without waiting for the screen.
        // The bitmap's size can be checked only after that.
        form.pbGraph->grab(); // paints
        EXPECT_TRUE(form.GraphValid);
        EXPECT_EQ(form.GraphBmp.size(), c.Diagram);
    }
    // resizing the window repaints from the bitmap and keeps the diagram's size
    const QImage picture = form.GraphBmp;
    form.resize(600, 560);
    QApplication::processEvents();
    form.pbGraph->grab();
    // 806 is the diagram width of the last case. The window is now only 600 wide, but the diagram
    // is refitted by the button and not by a resize.
    EXPECT_EQ(form.Graph->GraphW, 806);
    EXPECT_EQ(form.GraphBmp, picture);
    EXPECT_TRUE(form.GraphValid);
}

// The bounds are the client area both ways, so a restart puts the window exactly where it was; bounds
// that lie off the screen bring the window back onto it (menu bar first), its size kept.
TEST_F(DemoFormTest, BoundsRoundTripAndStayOnTheScreen) {
    TDemoFrm& form = Open();
    // The expected places are derived from the actual screen, since its size and the offset of its
    // free area depend on the platform.
    const QRect area = form.screen()->availableGeometry();
    struct Case {
        WindowBounds Saved;
        QRect Client;
    };
    // The saved bounds are listed as height, width, left, top, but QRect takes left, top, width,
    // height: {500, 700, 20, 30} becomes {20, 30, 700, 500}. In the last case 100 pixels of the
    // window must stay on the screen. QRect::right() is the last column inside, hence the + 1: on
    // a free area of 800 x 600 at 0,0 the window would land at 700,500.
    const Case cases[] = {
        {{500, 700, 20, 30}, {20, 30, 700, 500}},
        {{500, 700, area.left(), area.top()}, {area.left(), area.top(), 700, 500}},
        {{500, 700, -5000, -300}, {area.left(), area.top(), 700, 500}},
        {{500, 700, area.right() + 2000, area.bottom() + 10},
         {area.right() + 1 - 100, area.bottom() + 1 - 100, 700, 500}},
    };
    for (const Case& c : cases) {
        form.ApplyBounds(c.Saved);
        EXPECT_EQ(form.geometry(), c.Client) << c.Saved.Left.value_or(0) << " " << c.Saved.Top.value_or(0);
        const WindowBounds back = form.Bounds();
        form.ApplyBounds(back);
        // Any frame or menu bar offset counted in one direction only would move the window at each
        // restart. Reading the bounds, applying them and reading them again exposes such a drift.
        EXPECT_EQ(form.Bounds(), back); // the same place again, however often
    }
}

TEST_F(DemoFormTest, SettingsAreWrittenOnCloseAndReadOnShow) {
    {
        // The inner block ends the life of this reference together with the window that Close()
        // destroys. The second Open() below gets a new window, whose values can come only from the
        // file or the defaults.
        TDemoFrm& form = Open();
        EXPECT_FALSE(std::filesystem::exists(Folder.Path / SettingsFileName));
        form.Graph->DeltaB = 60;
        form.Graph->AddNet = false;
        form.Graph->NetFont.Style = {};
        form.Graph->Color[1][1] = MakeColor(10, 20, 30);
        form.resize(820, 560);
        form.move(30, 40);
        // Pending resize and move events are delivered before closing, so that the window has
        // settled at the bounds about to be saved.
        QApplication::processEvents();
        Close();
    }
    ASSERT_TRUE(std::filesystem::exists(Folder.Path / SettingsFileName));
    TDemoFrm& form = Open();
    EXPECT_EQ(form.size(), QSize(820, 560));
    EXPECT_EQ(form.pos(), QPoint(30, 40));
    EXPECT_EQ(form.Graph->DeltaB, 60);
    EXPECT_FALSE(form.Graph->AddNet);
    EXPECT_EQ(form.Graph->NetFont.Style, FontStyle{});
    EXPECT_EQ(form.Graph->Color[1][1], MakeColor(10, 20, 30));
    // The neighbour of the changed colour must still be red, which shows that the colours are
    // stored one by one and not mixed up.
    EXPECT_EQ(form.Graph->Color[1][0], ColorRed);
    EXPECT_TRUE(Recorder->Texts.empty());
}

TEST_F(DemoFormTest, DamagedSettingsFileGivesOneMessageAndAUsableWindow) {
    Folder.Write(SettingsFileName, "FormH = 600\r\nFormW = 800\r\nFormL = 0\r\nFormT = 0\r\nLineW = 3\r\n"
                                   "NewLineW = zwei\r\n");
    TDemoFrm& form = Open();
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].startsWith("Ошибка: "));
    // Lines count from 1: five good ones come first, and "NewLineW = zwei" is the sixth.
    EXPECT_TRUE(Recorder->Texts[0].contains("строка 6")) << Recorder->Texts[0].toStdString();
    EXPECT_EQ(form.size(), QSize(800, 600)); // read before the faulty line
    EXPECT_EQ(form.Graph->LineW, 3);
    EXPECT_EQ(form.Graph->NewLineW, 2); // the default
    // the rest of the start-up took place: the diagram fits the window
    EXPECT_EQ(form.pbGraph->width(), form.ClientWidth() - 194);
    EXPECT_EQ(form.Graph->GraphW, form.pbGraph->width());
    SelectSteel(3);
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    EXPECT_EQ(form.Graph->CalcShown, 1);
    // Still the one message from the start-up: neither choosing a steel nor computing reports the
    // damaged file again.
    EXPECT_EQ(Recorder->Texts.size(), 1u);
}

TEST_F(DemoFormTest, SettingsThatCannotBeWrittenDoNotKeepTheWindowOpen) {
    // A folder in the place of the file can be neither read nor replaced.
    std::filesystem::create_directories(Folder.Path / SettingsFileName / "inner");
    TDemoFrm& form = Open();
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains("не является файлом")) << Recorder->Texts[0].toStdString();
    Recorder->Texts.clear();
    // close() returns true when the window accepted the event. The failed write is thus reported
    // and then let go, and does not veto the closing.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].startsWith("Ошибка: "));
    // Closing releases the diagram, while the form object itself lives on until the fixture drops
    // it. That is why the form can still be asked here, but nothing may be read through Graph
    // after a close.
    EXPECT_EQ(form.Graph, nullptr);
}

TEST_F(DemoFormTest, ChoosingASteelAsksBeforeATypedCompositionIsLost) {
    TDemoFrm& form = Open();
    const QStringList typed = {"0.45", "0.7", "0.25", "0", "0", "0", "0", "0", "0"};
    for (int i = 0; i < typed.size(); ++i) {
        form.Entries[static_cast<std::size_t>(i)]->setText(typed[i]);
    }
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    ASSERT_EQ(form.Graph->CalcShown, 1);
    Recorder->Texts.clear();

    // declined: the typed composition and its diagram stay
    Recorder->Answer = MessageAnswer::No;
    SelectSteel(2);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains(QStringLiteral("не сохранён")))
        << Recorder->Texts[0].toStdString();
    EXPECT_EQ(Entries(), typed);
    EXPECT_EQ(form.Graph->CalcShown, 1);

    // agreed: the steel's composition replaces it; choosing again asks nothing, nothing is lost then
    Recorder->Answer = MessageAnswer::Yes;
    Recorder->Texts.clear();
    SelectSteel(2);
    EXPECT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_NE(Entries(), typed);
    Recorder->Texts.clear();
    // The fields now hold the unchanged composition of steel 2, which the catalogue can supply
    // again, so no question is due before it is replaced.
    SelectSteel(1);
    EXPECT_TRUE(Recorder->Texts.empty());
}

TEST_F(DemoFormTest, AHighlightedRowCountsAsChosenForTheKnownDiagram) {
    TDemoFrm& form = Open();
    form.leC->setText("0.3"); // a typed composition stays as it is
    // This merely moves the highlight, without the click on the choose button. The known-diagram
    // command has to take over row 1 by itself; its table is the 20H.txt written in SetUp().
    form.StrGrid1->setCurrentCell(1, 0);
    QTest::mouseClick(form.OldGraphBtn, Qt::LeftButton);
    // The streamed text is evaluated only when the check fails, that is when there is a first
    // message, so indexing the list here is no problem while it is empty.
    EXPECT_TRUE(Recorder->Texts.empty()) << Recorder->Texts[0].toStdString();
    EXPECT_EQ(form.Graph->ExpShown, 1);
    EXPECT_EQ(form.ESelSteel->text(), QString::fromStdString(SteelCatalogue()[1].Grade));
    EXPECT_EQ(form.leC->text(), "0.3");
}

TEST_F(DemoFormTest, BadTableFilesAreReportedAndChangeNothingShown) {
    TDemoFrm& form = Open();
    QTest::mouseClick(form.OldGraphBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_EQ(Recorder->Texts[0], "Выберите марку стали.");

    std::string points;
    for (int j = 1; j <= 26; ++j) {
        // The 26 points run from "799 1" to "774 26". They are well formed and cool steadily as
        // time grows, so the number of points is the one thing left to refuse.
        points += std::to_string(800 - j) + " " + std::to_string(j) + "\r\n";
    }
    struct Case {
        std::string Text;
        const char* Contains;
    };
    const Case cases[] = {
        {"Fs/26\r\n-\r\n" + points + "Ps/0\r\nPf/0\r\nBs/0\r\nBf/0\r\n", "26"},
        {"Fs 1\r\n800 1\r\n", "\"/\""},
    };
    for (const Case& c : cases) {
        Recorder->Texts.clear();
        SelectSteel(2);
        // The file is replaced after the steel was chosen and the error appears on the click, so
        // the table is read when the diagram is asked for and not when the steel is selected.
        Folder.Write("Table/20H.txt", c.Text);
        QTest::mouseClick(form.OldGraphBtn, Qt::LeftButton);
        ASSERT_EQ(Recorder->Texts.size(), 1u);
        EXPECT_TRUE(Recorder->Texts[0].startsWith("Ошибка: ")) << Recorder->Texts[0].toStdString();
        EXPECT_TRUE(Recorder->Texts[0].contains("20H.txt"));
        EXPECT_TRUE(Recorder->Texts[0].contains(c.Contains)) << Recorder->Texts[0].toStdString();
        EXPECT_EQ(form.Graph->ExpShown, 0);
        // The first file announces 26 points for curve 1, yet its count stays 0: a table that
        // fails is not kept in part.
        EXPECT_EQ(form.Graph->ExpCount[1], 0);
    }
}

TEST_F(DemoFormTest, SelectingTheSameSteelTwiceGivesTheSameState) {
    TDemoFrm& form = Open();
    // A cell of -1, -1 leaves the grid without a current row, the state in which the choose button
    // must fall back to the first steel.
    form.StrGrid1->setCurrentCell(-1, -1);
    QTest::mouseClick(form.FromDBBtn, Qt::LeftButton); // no current row: the first one
    EXPECT_EQ(form.ESelSteel->text(), "35 (1 вар)");
    SelectSteel(4);
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    // Choosing the steel again after a calculation must drop the six calculated lines and the
    // calculated curves, leaving just the two lines of the first choice.
    SelectSteel(4);
    const QStringList lines = Lines(form.lbResults);
    EXPECT_EQ(lines, (QStringList{"A3,A1,Ms из базы:", "820  735  440"}));
    EXPECT_EQ(form.Graph->CalcShown, 0);
    EXPECT_EQ(form.Graph->SelComp[4], 1.55);
    EXPECT_TRUE(Recorder->Texts.empty());
}

// Runs `answer` on the modal window once it is up.
void AnswerModal(const std::function<void(QWidget*)>& answer) {
    QTimer::singleShot(0, [answer] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        answer(modal);
    });
}

TEST_F(DemoFormTest, OptionsAppliedRedrawCancelledChangeNothing) {
    TDemoFrm& form = Open();
    // The dialog has the form as its Qt parent but is owned by this pointer. The local is
    // destroyed before the fixture's window and then removes itself from its parent, so it is
    // deleted once. Windows() is given a plain pointer and does not own it.
    auto options = std::make_unique<TOptFrm>(&form);
    Windows().OptFrm = options.get();
    SelectSteel(2);
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    const QImage picture = form.GraphBmp;
    const double timeScale = form.Graph->TimeScale;

    // The value is changed before cancelling, so the checks below prove that an edit in the dialog
    // reaches the diagram with OK and not at once.
    AnswerModal([&](QWidget*) {
        options->seDeltaL->setValue(90);
        QTest::mouseClick(options->CancelBtn, Qt::LeftButton);
    });
    form.OptionsItem->trigger();
    EXPECT_EQ(form.Graph->DeltaL, 40);
    EXPECT_TRUE(form.GraphValid);
    EXPECT_EQ(form.GraphBmp, picture);

    AnswerModal([&](QWidget*) {
        options->seDeltaL->setValue(90);
        QTest::mouseClick(options->OkBtn, Qt::LeftButton);
    });
    form.OptionsItem->trigger();
    EXPECT_EQ(form.Graph->DeltaL, 90);
    EXPECT_NE(form.Graph->TimeScale, timeScale); // scales follow the new margin
    EXPECT_TRUE(form.GraphValid);
    EXPECT_NE(form.GraphBmp, picture);
    EXPECT_TRUE(Recorder->Texts.empty());
}

TEST_F(DemoFormTest, ReportAndAboutItemsShowTheirWindowsModally) {
    TDemoFrm& form = Open();
    auto save = std::make_unique<TSaveFrm>(&form);
    auto about = std::make_unique<TAboutFrm>(&form);
    auto print = std::make_unique<TPrintFrm>(&form);
    Windows().SaveFrm = save.get();
    Windows().AboutFrm = about.get();
    Windows().PrintFrm = print.get();
    const std::pair<QAction*, QWidget*> items[] = {{form.SaveReportItem, save.get()},
                                                   {form.PrintReportItem, print.get()},
                                                   {form.AboutItem, about.get()}};
    for (const auto& [item, window] : items) {
        QWidget* shown = nullptr;
        AnswerModal([&shown](QWidget* modal) {
            shown = modal;
            modal->close();
        });
        // trigger() returns only after the modal window was closed, so the window noted by the
        // lambda can be compared right away.
        item->trigger();
        EXPECT_EQ(shown, window) << item->text().toStdString();
    }
    EXPECT_TRUE(Recorder->Texts.empty());

    // The report windows speak through the application's message service and open the guide.
    ASSERT_TRUE(save->Messages.ShowError && print->Messages.AskYesNo && save->OnHelp && print->OnHelp);
    save->Messages.ShowError(nullptr, QStringLiteral("ошибка записи"));
    Recorder->Answer = MessageAnswer::No;
    EXPECT_FALSE(print->Messages.AskYesNo(nullptr, QStringLiteral("вопрос")));
    // Both texts arrive as they were given and in the order of the calls, with no error prefix
    // added on the way.
    EXPECT_EQ(Recorder->Texts,
              (std::vector<QString>{QStringLiteral("ошибка записи"), QStringLiteral("вопрос")}));
}

TEST(ErrorHandlerTest, AnExceptionEndsTheCommandWithOneMessage) {
    auto recorder = std::make_unique<RecordingMessageService>();
    // Ownership moves to the application in the next line, so this reference is the way to read
    // the record. It is valid as long as that service stays installed, which is why the service is
    // removed after the last check.
    RecordingMessageService& texts = *recorder;
    SetMessageService(std::move(recorder));
    bool after = false;
    RunCommand(nullptr, [&] {
        throw std::runtime_error("нет файла");
        after = true;
    });
    // Something other than a std::exception carries no text of its own. It must still be caught
    // and reported, so only the common prefix of the message is checked.
    RunCommand(nullptr, [] { throw 42; });
    RunCommand(nullptr, [&] { after = true; });
    EXPECT_TRUE(after);
    ASSERT_EQ(texts.Texts.size(), 2u);
    EXPECT_EQ(texts.Texts[0], "Ошибка: нет файла");
    EXPECT_TRUE(texts.Texts[1].startsWith("Ошибка: "));
    SetMessageService(nullptr);
}

// F1 and «Помощь» in the options, save and print windows open the guide at their own sections, over them.
TEST_F(DemoFormTest, HelpOfTheDialogsOpensAtTheirSectionsOverThem) {
    TDemoFrm& form = Open();
    auto help = std::make_unique<THelpFrm>(&form);
    // The guide is read from the project's data folder and not from the test's temporary one, so
    // the section titles are looked up in the real text.
    help->WorkDir = std::filesystem::path(KELVORA_SOURCE_DIR) / "data";
    Windows().HelpFrm = help.get();
    auto options = std::make_unique<TOptFrm>(&form);
    auto save = std::make_unique<TSaveFrm>(&form);
    auto print = std::make_unique<TPrintFrm>(&form);
    Windows().OptFrm = options.get();
    Windows().SaveFrm = save.get();
    Windows().PrintFrm = print.get();
    const std::tuple<QAction*, QWidget*, QString> cases[] = {
        {form.OptionsItem, options.get(), OptionsHelpSection},
        {form.SaveReportItem, save.get(), SaveHelpSection},
        {form.PrintReportItem, print.get(), PrintHelpSection},
    };
    for (const auto& [item, dialog, section] : cases) {
        for (const bool key : {true, false}) {
            QString shownAt;
            QWidget* helpParent = nullptr;
            // The names dialog and key are captured as copies of their own; before C++20 a
            // structured binding such as dialog cannot be captured directly.
            AnswerModal([&, dialog = dialog, key = key](QWidget* modal) {
                EXPECT_EQ(modal, dialog);
                // The answer for the help window is queued while the dialog is still on top. It
                // runs in the event loop of the help window, which opens further down in this same
                // function, so it must be set up before the shortcut or the button is used.
                AnswerModal([&](QWidget* shown) {
                    EXPECT_EQ(shown, help.get());
                    // The text cursor stands in the paragraph the guide was opened at.
                    // simplified() trims the heading and reduces runs of spaces, so it can be
                    // compared with the section's name.
                    shownAt = help->RichMemo1->textCursor().block().text().simplified();
                    // The parent is noted while the help window is up, because it belongs to the
                    // dialog only for that time and returns to the main window afterwards.
                    helpParent = help->parentWidget();
                    shown->close();
                });
                if (key) {
                    auto* f1 = modal->findChild<QShortcut*>();
                    ASSERT_NE(f1, nullptr);
                    ASSERT_EQ(f1->key(), QKeySequence(Qt::Key_F1));
                    // The signal is emitted directly, since a real key press would need an active
                    // window to reach the shortcut. The key itself was checked just above.
                    emit f1->activated();
                } else {
                    for (QPushButton* button : modal->findChildren<QPushButton*>()) {
                        if (button->text() == QStringLiteral("Помощь")) {
                            // click() returns after the help window has been closed again, so the
                            // loop can end here and the dialog is closed next.
                            button->click();
                            break;
                        }
                    }
                }
                modal->close();
            });
            item->trigger();
            EXPECT_EQ(shownAt, section) << section.toStdString() << (key ? " F1" : " button");
            EXPECT_EQ(helpParent, dialog) << section.toStdString();
            EXPECT_EQ(help->parentWidget(), &form); // back with the main window afterwards
        }
    }
}

} // namespace
} // namespace kelvora
