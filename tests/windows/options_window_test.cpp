/*
 * Drives the options window through mouse clicks and control values, and checks what does and does
 * not reach the diagram behind it. A typical test hands a diagram to the window by pointer with
 * SetGraph, shows the window so that its controls are filled from it, edits the controls, closes
 * with CancelBtn or OkBtn and compares the diagram with a copy taken earlier. Colour and font
 * choices go through the overridable RunColorDialog and RunFontDialog, which the two subclasses
 * here replace so that no dialog waits for a user. The tests of font descriptions and of the Qt
 * conversions call free functions and need no window.
 */
#include "app/options_window.h"

#include "app/app_windows.h"
#include "app/help_window.h"
#include "diagram/any_graph.h"
#include "window_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <deque>
#include <vector>

namespace kelvora {
namespace {

// The options window with scripted colour and font dialogs that record how they were opened.
class ScriptedOptFrm : public TOptFrm {
public:
    // Answers are taken from the front, one per opened dialog. A queued std::nullopt and an empty
    // queue both stand for a cancelled dialog.
    std::deque<std::optional<QColor>> ColorAnswers;
    // The preset of each opened dialog in opening order, recorded for cancelled dialogs too, so
    // its size is the number of dialogs opened.
    std::vector<QColor> ColorInitials;
    std::deque<std::optional<QFont>> FontAnswers;
    std::vector<QFont> FontInitials;

protected:
    std::optional<QColor> RunColorDialog(QColor initial) override {
        ColorInitials.push_back(initial);
        // The answer is copied before pop_front destroys the queued element. Both steps check for
        // an empty queue, because front and pop_front on an empty deque are undefined.
        auto answer = ColorAnswers.empty() ? std::nullopt : ColorAnswers.front();
        if (!ColorAnswers.empty()) {
            ColorAnswers.pop_front();
        }
        return answer;
    }
    // Works like RunColorDialog but with its own queue, so colour and font answers can be scripted
    // independently of each other.
    std::optional<QFont> RunFontDialog(QFont initial) override {
        FontInitials.push_back(initial);
        auto answer = FontAnswers.empty() ? std::nullopt : FontAnswers.front();
        if (!FontAnswers.empty()) {
            FontAnswers.pop_front();
        }
        return answer;
    }
};

// Every style and geometry field the window could touch.
void ExpectSameStyle(const TAnyGraph& actual, const TAnyGraph& expected) {
    // EXPECT rather than ASSERT lets one run report all differing fields. The scales are compared
    // exactly, which suits an untouched diagram and its copy.
    EXPECT_EQ(actual.GraphH, expected.GraphH);
    EXPECT_EQ(actual.GraphW, expected.GraphW);
    EXPECT_EQ(actual.TimeScale, expected.TimeScale);
    EXPECT_EQ(actual.TempScale, expected.TempScale);
    EXPECT_EQ(actual.DeltaL, expected.DeltaL);
    EXPECT_EQ(actual.DeltaR, expected.DeltaR);
    EXPECT_EQ(actual.DeltaT, expected.DeltaT);
    EXPECT_EQ(actual.DeltaB, expected.DeltaB);
    EXPECT_EQ(actual.DeltaNum, expected.DeltaNum);
    EXPECT_EQ(actual.Color, expected.Color);
    EXPECT_EQ(actual.LineW, expected.LineW);
    EXPECT_EQ(actual.NewLineW, expected.NewLineW);
    EXPECT_EQ(actual.NetLineW, expected.NetLineW);
    EXPECT_EQ(actual.AddNet, expected.AddNet);
    EXPECT_EQ(actual.OldFont, expected.OldFont);
    EXPECT_EQ(actual.NewFont, expected.NewFont);
    EXPECT_EQ(actual.NetFont, expected.NetFont);
}

// A diagram whose style differs from the defaults everywhere.
TAnyGraph CustomGraph() {
    TAnyGraph graph(500, 600);
    graph.LineW = 3;
    graph.NewLineW = 4;
    graph.AddNet = false;
    graph.DeltaL = 55;
    graph.DeltaR = 12;
    graph.DeltaT = 33;
    graph.DeltaB = 140;
    graph.DeltaNum = 7;
    // The first index is the row and the second the set, as in the window's Cells. Red goes to the
    // lowest byte, so this entry is 0x332211.
    graph.Color[2][0] = MakeColor(0x11, 0x22, 0x33);
    graph.Color[8][1] = MakeColor(0xAB, 0xCD, 0xEF);
    // The style flags run bold, italic, underline, strikeout, so this font is italic. NewFont and
    // NetFont keep their defaults, which the tests below expect as Arial 10 with bold and bold
    // italic.
    graph.OldFont = DiagramFont("Liberation Serif", 9, FontStyle{false, true, false, false});
    // Called after the margins are set, so that copies taken by the tests start from scales
    // computed for this geometry.
    graph.RecalcScales();
    return graph;
}

// Red and blue differ, so a conversion that swapped them would show up in the tests.
const QColor Chosen(0x12, 0x34, 0x56); // bytes in different order in a diagram colour: 0x563412

// Gives these tests a suite name of their own; the message recorder and the scratch folder come
// from the base fixture.
class OptionsWindowTest : public test::WindowTest {};

TEST_F(OptionsWindowTest, ShowingFillsEveryControlFromTheDiagram) {
    TAnyGraph graph = CustomGraph();
    ScriptedOptFrm window;
    window.SetGraph(&graph);
    window.show();
    EXPECT_EQ(window.seLineW->value(), 3);
    EXPECT_EQ(window.seNewLineW->value(), 4);
    EXPECT_FALSE(window.chbAddNet->isChecked());
    EXPECT_EQ(window.seDeltaL->value(), 55);
    EXPECT_EQ(window.seDeltaR->value(), 12);
    EXPECT_EQ(window.seDeltaT->value(), 33);
    EXPECT_EQ(window.seDeltaB->value(), 140);
    EXPECT_EQ(window.seDeltaNum->value(), 7);
    // Cells are checked from row 1, with no cell looked up for row 0. Names join row and set, so
    // Cells[2][0] is st20, and a failure there prints 20.
    for (std::size_t row = 1; row <= 8; ++row) {
        for (std::size_t set = 0; set < 2; ++set) {
            const TColorCell* cell = window.Cells[row][set];
            EXPECT_EQ(cell->Color(), graph.Color[row][set]) << row << set;
            EXPECT_EQ(cell->objectName(), QStringLiteral("st%1%2").arg(row).arg(set));
            // Letter and background in the diagram's colour: the cell looks solid.
            EXPECT_EQ(cell->palette().color(QPalette::WindowText), ToQColor(graph.Color[row][set]));
            EXPECT_EQ(cell->palette().color(QPalette::Window), ToQColor(graph.Color[row][set]));
        }
    }
    // Checks one cell against a literal colour. The loop above uses ToQColor for its expected
    // values, so it would not notice an error in that conversion.
    EXPECT_EQ(window.Cells[2][0]->palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
    // The text is face, size and style words, and each style word brings its own blank, so the
    // blank at the end belongs to the expected text.
    EXPECT_EQ(window.mOldFont->toPlainText(), QStringLiteral("Liberation Serif 9 курсив "));
    EXPECT_EQ(window.mNewFont->toPlainText(), QStringLiteral("Arial 10 жирный "));
    EXPECT_EQ(window.mNetFont->toPlainText(), QStringLiteral("Arial 10 жирный курсив "));
    // The memo shows its description in the font itself.
    EXPECT_EQ(window.mOldFont->font().family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(window.mOldFont->font().pointSize(), 9);
    EXPECT_TRUE(window.mOldFont->font().italic());
    EXPECT_FALSE(window.mOldFont->font().bold());
}

TEST_F(OptionsWindowTest, CancelWritesNothingAndTheNextShowingForgetsThePendingChoices) {
    TAnyGraph graph = CustomGraph();
    // A copy by value, so it keeps the old state whatever the window does through its pointer to
    // graph.
    const TAnyGraph before = graph;
    ScriptedOptFrm window;
    window.SetGraph(&graph);
    window.show();

    window.seLineW->setValue(1);
    window.seDeltaB->setValue(10);
    window.seDeltaNum->setValue(90);
    window.chbAddNet->setChecked(true);
    // Queued before the click, because the click opens the dialog and takes the answer before
    // mouseClick returns.
    window.ColorAnswers = {Chosen};
    QTest::mouseClick(window.Cells[2][0], Qt::LeftButton);
    // Proves that the choice is pending in the window. Without it, the checks after Cancel would
    // also pass if the click had done nothing.
    ASSERT_EQ(window.Cells[2][0]->Color(), FromQColor(Chosen));
    QFont courier(QStringLiteral("Liberation Mono"));
    courier.setPointSize(20);
    window.FontAnswers = {courier};
    QTest::mouseClick(window.NetFontBtn, Qt::LeftButton);
    ASSERT_EQ(window.mNetFont->toPlainText(), QStringLiteral("Liberation Mono 20 обычный"));

    QTest::mouseClick(window.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());
    ExpectSameStyle(graph, before);

    // Showing again refills the controls from the unchanged diagram, so the edited values 1, 10
    // and 90 give way to 3, 140 and 7.
    window.show();
    EXPECT_EQ(window.seLineW->value(), 3);
    EXPECT_EQ(window.seDeltaB->value(), 140);
    EXPECT_EQ(window.seDeltaNum->value(), 7);
    EXPECT_FALSE(window.chbAddNet->isChecked());
    EXPECT_EQ(window.Cells[2][0]->Color(), graph.Color[2][0]);
    EXPECT_EQ(window.mNetFont->toPlainText(), QStringLiteral("Arial 10 жирный курсив "));
    // MemoFont(2) is the font pending for the net; index 0 is the old font. It is compared as well
    // as the text, since the memo text alone would not show a difference in the stored font.
    EXPECT_EQ(window.MemoFont(2), graph.NetFont);
}

TEST_F(OptionsWindowTest, ApplyWritesWidthsMarginsGridColoursAndFonts) {
    TAnyGraph graph = CustomGraph();
    const TAnyGraph before = graph;
    ScriptedOptFrm window;
    window.SetGraph(&graph);
    window.show();

    window.seLineW->setValue(2);
    window.seNewLineW->setValue(1);
    window.chbAddNet->setChecked(true);
    // Zero here, 100 for seDeltaR and 150 for seDeltaB are the ends of the spin box ranges, so the
    // limits themselves must be written unchanged.
    window.seDeltaL->setValue(0);
    window.seDeltaR->setValue(100);
    window.seDeltaT->setValue(21);
    window.seDeltaB->setValue(150);
    window.seDeltaNum->setValue(99);
    // Answers follow the order of the clicks: Cells[1][1] gets Chosen and Cells[8][0] gets black.
    window.ColorAnswers = {Chosen, QColor(Qt::black)};
    QTest::mouseClick(window.Cells[1][1], Qt::LeftButton);
    QTest::mouseClick(window.Cells[8][0], Qt::LeftButton);
    QFont serif(QStringLiteral("Liberation Serif"));
    serif.setPointSize(14);
    serif.setBold(true);
    serif.setUnderline(true);
    window.FontAnswers = {serif};
    QTest::mouseClick(window.NewFontBtn, Qt::LeftButton);
    // The font dialog is preset with the memo's font.
    ASSERT_EQ(window.FontInitials.size(), 1u);
    EXPECT_EQ(window.FontInitials[0].family(),
              QStringLiteral("Liberation Sans")); // the face "Arial" is drawn in
    EXPECT_EQ(window.FontInitials[0].pointSize(), 10);
    EXPECT_TRUE(window.FontInitials[0].bold());
    EXPECT_FALSE(window.FontInitials[0].italic());
    EXPECT_EQ(window.mNewFont->toPlainText(), QStringLiteral("Liberation Serif 14 жирный подчёркнутый "));
    // The memo already shows the new font while the diagram still has the old one: choices stay in
    // the window until OkBtn is clicked.
    EXPECT_EQ(graph.NewFont, before.NewFont) << "nothing is written before Применить";

    QTest::mouseClick(window.OkBtn, Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(graph.LineW, 2);
    EXPECT_EQ(graph.NewLineW, 1);
    EXPECT_TRUE(graph.AddNet);
    EXPECT_EQ(graph.DeltaL, 0);
    EXPECT_EQ(graph.DeltaR, 100);
    EXPECT_EQ(graph.DeltaT, 21);
    EXPECT_EQ(graph.DeltaB, 150);
    EXPECT_EQ(graph.DeltaNum, 99);
    // The expected table is the old one with two entries replaced, so comparing whole tables also
    // proves that the other colours were left alone.
    ColorTable colors = before.Color;
    colors[1][1] = 0x563412;
    colors[8][0] = ColorBlack;
    EXPECT_EQ(graph.Color, colors);
    EXPECT_EQ(graph.NewFont.Name, "Liberation Serif");
    EXPECT_EQ(graph.NewFont.Size(), 14);
    // The height is the negated pixel size: 14 * 96 / 72 = 18.67, rounded to 19.
    EXPECT_EQ(graph.NewFont.Height(), -19); // 14 pt at 96 pixels per inch
    EXPECT_EQ(graph.NewFont.Style, (FontStyle{true, false, true, false}));
    EXPECT_EQ(graph.OldFont, before.OldFont);
    EXPECT_EQ(graph.NetFont, before.NetFont);
    // The window leaves the scales to the main window, which recomputes them after Применить.
    EXPECT_EQ(graph.TimeScale, before.TimeScale);
    EXPECT_EQ(graph.NetLineW, before.NetLineW);
}

// The options window with Qt's font dialog, preset as the window presets it and confirmed at once,
// optionally after picking another family.
class ConfirmingFontDialogOptFrm : public TOptFrm {
public:
    std::vector<QFont> Opened; // what the dialog showed when it opened
    // Empty means that the dialog is confirmed as it opened.
    QString PickFamily;

protected:
    // The dialog is never executed, so nothing blocks. Setting its current font and reading it
    // back gives what a user would get by confirming at once.
    std::optional<QFont> RunFontDialog(QFont initial) override {
        QFontDialog dialog;
        dialog.setCurrentFont(initial);
        // Reads the font back from the dialog instead of storing initial, so a face replaced by
        // the dialog would be seen.
        Opened.push_back(dialog.currentFont());
        if (!PickFamily.isEmpty()) {
            // Starts from the dialog's own font, so size and style survive and just the family
            // changes.
            QFont other = dialog.currentFont();
            other.setFamily(PickFamily);
            dialog.setCurrentFont(other);
        }
        return dialog.currentFont();
    }
};

TEST_F(OptionsWindowTest, FontDialogOpensOnTheFontInUseAndKeepsAnUnchangedFamily) {
    TAnyGraph graph(500, 600);
    graph.NetFont = DiagramFont("Arial", 12, FontStyle{true, true, false, false});
    const DiagramFont before = graph.NetFont;
    ConfirmingFontDialogOptFrm window;
    window.SetGraph(&graph);
    window.show();

    // "Arial" is drawn in the metric-compatible Liberation Sans: the dialog shows that, bold italic, 12.
    QTest::mouseClick(window.NetFontBtn, Qt::LeftButton);
    ASSERT_EQ(window.Opened.size(), 1u);
    EXPECT_EQ(window.Opened[0].family(), QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(window.Opened[0].bold());
    EXPECT_TRUE(window.Opened[0].italic());
    EXPECT_EQ(window.Opened[0].pointSize(), 12);
    // Confirmed without a change: the font stays as it was, its name included.
    EXPECT_EQ(window.MemoFont(2), before);
    EXPECT_EQ(window.mNetFont->toPlainText(), QStringLiteral("Arial 12 жирный курсив "));

    // Another family chosen is written.
    window.PickFamily = QStringLiteral("Liberation Serif");
    QTest::mouseClick(window.NetFontBtn, Qt::LeftButton);
    EXPECT_EQ(window.MemoFont(2).Name, "Liberation Serif");
    EXPECT_EQ(window.MemoFont(2).Size(), 12);
    EXPECT_EQ(window.MemoFont(2).Style, (FontStyle{true, true, false, false}));
}

TEST_F(OptionsWindowTest, LongFontDescriptionsWrapInsteadOfScrolling) {
    TAnyGraph graph(500, 600);
    graph.OldFont = DiagramFont("Liberation Serif", 10, FontStyle{true, true, true, true});
    TOptFrm window;
    window.SetGraph(&graph);
    window.show();
    // Lets pending layout and resize events run before the scroll bars and line count are read.
    QApplication::processEvents();
    const QPlainTextEdit* memo = window.mOldFont;
    EXPECT_EQ(memo->toPlainText(),
              QStringLiteral("Liberation Serif 10 жирный курсив подчёркнутый зачёркнутый "));
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
    // The description is a single block, so more than one layout line in it means that it was
    // wrapped. A scroll bar maximum of 0 means that there is nothing to scroll to.
    EXPECT_GT(memo->document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0) << "two lines fit";
}

TEST_F(OptionsWindowTest, CancelledDialogsChangeNothing) {
    TAnyGraph graph = CustomGraph();
    ScriptedOptFrm window;
    window.SetGraph(&graph);
    window.show();
    const QString description = window.mOldFont->toPlainText();
    QTest::mouseClick(window.Cells[3][1], Qt::LeftButton); // no answer queued: cancelled
    QTest::mouseClick(window.OldFontBtn, Qt::LeftButton);
    EXPECT_EQ(window.Cells[3][1]->Color(), graph.Color[3][1]);
    EXPECT_EQ(window.mOldFont->toPlainText(), description);
    EXPECT_EQ(window.MemoFont(0), graph.OldFont);
}

TEST_F(OptionsWindowTest, ColourDialogOpensWithTheLastChosenColourNotTheCells) {
    TAnyGraph graph(500, 600);
    ScriptedOptFrm window;
    window.SetGraph(&graph);
    window.show();
    // The first click takes Chosen, the second the queued cancellation, and the third finds the
    // queue empty and is cancelled as well. What matters is the preset recorded for each of the
    // three.
    window.ColorAnswers = {Chosen, std::nullopt};
    QTest::mouseClick(window.Cells[1][0], Qt::LeftButton);
    QTest::mouseClick(window.Cells[4][1], Qt::LeftButton); // cancelled
    // Hiding and showing drops pending cell colours, but the dialog's last choice must outlive it.
    window.hide();
    window.show();
    QTest::mouseClick(window.Cells[5][0], Qt::LeftButton);
    ASSERT_EQ(window.ColorInitials.size(), 3u);
    // 8453888 is 0x80FF00; with red in the lowest byte that is red 0, green 255, blue 128, as the
    // next check spells out.
    EXPECT_EQ(FromQColor(window.ColorInitials[0]), 8453888u);
    EXPECT_EQ(window.ColorInitials[0], QColor(0, 255, 128));
    EXPECT_EQ(window.ColorInitials[1], Chosen);
    EXPECT_EQ(window.ColorInitials[2], Chosen) << "a cancelled dialog keeps the last choice";
    EXPECT_EQ(window.DialogColor(), 0x563412u);
}

TEST_F(OptionsWindowTest, SpinBoxesHaveTheirRanges) {
    // Neither given a diagram nor shown: the ranges must be in place once the window is
    // constructed.
    TOptFrm window;
    struct Case {
        const char* Name;
        QSpinBox* Spin;
        int Minimum;
        int Maximum;
    };
    const Case cases[] = {
        {"seLineW", window.seLineW, 1, 4},         {"seNewLineW", window.seNewLineW, 1, 4},
        {"seDeltaL", window.seDeltaL, 0, 100},     {"seDeltaR", window.seDeltaR, 0, 100},
        {"seDeltaT", window.seDeltaT, 0, 100},     {"seDeltaB", window.seDeltaB, 0, 150},
        {"seDeltaNum", window.seDeltaNum, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Spin->minimum(), c.Minimum);
        EXPECT_EQ(c.Spin->maximum(), c.Maximum);
        // Typed text beyond the range does not get in.
        c.Spin->setValue(c.Minimum);
        // Selected text is replaced by the first accepted key; otherwise the digits would be added
        // to the minimum already in the box.
        c.Spin->selectAll();
        // One above the maximum, for example 5 for the line widths and 151 for seDeltaB.
        QTest::keyClicks(c.Spin, QString::number(c.Maximum + 1));
        // Makes the box evaluate the typed text now, so that value() does not return an older
        // number.
        c.Spin->interpretText();
        // Just the upper limit is checked, because a refused key can leave the digits before it:
        // typing 101 into a box up to 100 may end at 10.
        EXPECT_LE(c.Spin->value(), c.Maximum);
    }
}

TEST(DescribeFontTest, StyleWordsInOrderEachWithItsBlankOrPlain) {
    struct Case {
        DiagramFont Font;
        QString Line;
    };
    // Covers no style, the first two, the last two and all four. The plain word appears when no
    // flag is set and has no blank after it, unlike the style words.
    const Case cases[] = {
        {DiagramFont("Arial", 8, {}), QStringLiteral("Arial 8 обычный")},
        {DiagramFont("Arial", 10, {true, true, false, false}), QStringLiteral("Arial 10 жирный курсив ")},
        {DiagramFont("Times New Roman", 12, {false, false, true, true}),
         QStringLiteral("Times New Roman 12 подчёркнутый зачёркнутый ")},
        {DiagramFont("Arial", 72, {true, true, true, true}),
         QStringLiteral("Arial 72 жирный курсив подчёркнутый зачёркнутый ")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeFont(c.Font), c.Line);
    }
}

TEST(QtConversionTest, ColoursKeepRedInTheLowestByteAndFontsGoByPointSize) {
    EXPECT_EQ(ToQColor(0x563412), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56)), 0x563412u);
    // 16711680 is 0xFF0000: the highest byte is blue, not red as in the usual RGB notation.
    EXPECT_EQ(ToQColor(16711680), QColor(Qt::blue));

    const DiagramFont font("Arial", 8, {false, true, false, true});
    const QFont qt = ToQFont(font);
    EXPECT_EQ(qt.pointSize(), 8);
    EXPECT_TRUE(qt.italic() && qt.strikeOut() && !qt.bold() && !qt.underline());
    // The round trip must return an equal font, with name, size and style intact.
    EXPECT_EQ(FromQFont(qt, font), font);
    QFont pixels(QStringLiteral("Arial"));
    pixels.setPixelSize(16); // 12 pt at 96 pixels per inch
    const DiagramFont fromPixels = FromQFont(pixels, font);
    // A font set in pixels has no point size of its own, so it is derived: 16 * 72 / 96 = 12. The
    // height keeps the 16 pixels with a minus sign.
    EXPECT_EQ(fromPixels.Size(), 12);
    EXPECT_EQ(fromPixels.Height(), -16);
}

TEST_F(OptionsWindowTest, HelpButtonOpensTheGuideAndTheWindowStaysOpen) {
    // Puts a small guide into the scratch folder, which becomes the help window's WorkDir below.
    Write(HelpDocumentName, "{\\rtf1 Guide}");
    THelpFrm help;
    help.WorkDir = Folder;
    // Starts from a value other than the expected 0, so the check after the click shows that the
    // button selected the guide.
    help.DocKind = 1;
    // The shared entry holds a plain pointer to a local object. It is cleared right after the
    // click, so later tests do not find a pointer to a destroyed window.
    Windows().HelpFrm = &help;
    TAnyGraph graph(500, 600);
    TOptFrm window;
    window.SetGraph(&graph);
    window.show();
    // Scheduled before the click, since the click does not return while the guide is open modally.
    // The timer fires in the guide's event loop and closes it.
    QTimer::singleShot(0, &help, &QDialog::close);
    QTest::mouseClick(window.HelpBtn, Qt::LeftButton);
    Windows().HelpFrm = nullptr;
    EXPECT_EQ(help.DocKind, 0);
    // No message was shown, so the guide opened without a complaint.
    EXPECT_TRUE(Recorder->Texts.empty());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(OptionsWindowTest, ErrorBandsCheckboxFollowsTheDiagramAndOnlyApplyWritesIt) {
    TAnyGraph graph(500, 600);
    ScriptedOptFrm window;
    window.SetGraph(&graph);
    window.show();
    EXPECT_EQ(window.chbErrorBands->text(), QStringLiteral("Показывать погрешность"));
    EXPECT_FALSE(window.chbErrorBands->isChecked());
    // It sits in the free corner of the window, clear of the other controls.
    const QRect box = window.chbErrorBands->geometry();
    EXPECT_TRUE(window.rect().contains(box));
    // The casts give the list one element type; group boxes and buttons would otherwise leave it
    // undeducible.
    for (const QWidget* other :
         {static_cast<QWidget*>(window.GroupBox2), static_cast<QWidget*>(window.GroupBox3),
          static_cast<QWidget*>(window.OkBtn), static_cast<QWidget*>(window.CancelBtn)}) {
        // geometry() is relative to the parent widget, so the comparison relies on these controls
        // sharing the checkbox's parent.
        EXPECT_FALSE(box.intersects(other->geometry()))
            << box.x() << "+" << box.width() << " against " << other->geometry().x();
    }

    window.chbErrorBands->setChecked(true);
    QTest::mouseClick(window.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(graph.ShowErrorBands);
    // Cancel has hidden the window, and this showing reads the diagram again, so the tick made
    // before Cancel must be gone.
    window.show();
    EXPECT_FALSE(window.chbErrorBands->isChecked());
    window.chbErrorBands->setChecked(true);
    QTest::mouseClick(window.OkBtn, Qt::LeftButton);
    EXPECT_TRUE(graph.ShowErrorBands);
    // The counterpart of the earlier reopening: with the flag now set in the diagram, the box must
    // come up ticked, which rules out a box that is merely reset on showing.
    window.show();
    EXPECT_TRUE(window.chbErrorBands->isChecked());
}

} // namespace
} // namespace kelvora
