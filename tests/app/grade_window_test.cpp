// The grade picker, offscreen: searching and completion, the limits shown, refused lines of the file,
// and a chosen grade filling the main window's composition (asking before unsaved input is replaced).
#include "app/grade_window.h"

#include "app/demo_form.h"
#include "main_window_fixture.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kelvora {
namespace {

// Drives the grade picker TGradeFrm in two ways: directly, with a parsed table handed to SetTable,
// and through the main window, whose GradesItem opens it. The direct tests type into SearchEdit or
// pass a small table, then read the grid, the selection and the labels. The others queue a
// zero-delay timer before trigger(), because trigger() returns only after the picker is closed, so
// the lambda has to do its clicking from inside. What was chosen is then read back from the main
// window's fields, GradeName and the computed steel's name. Expected grades and figures come from
// the shipped table, so editing its rows can change these results.
const std::filesystem::path ShippedTable = std::filesystem::path(KELVORA_SOURCE_DIR) / "data" / GradeFileName;

// Compares texts, not numbers, so the expectations also fix the formatting: "0.2" passes, "0.20"
// would not.
QStringList Entries(const TDemoFrm& form) {
    QStringList texts;
    for (const QLineEdit* entry : form.Entries) {
        texts << entry->text();
    }
    return texts;
}

// A cell that was never filled has a null item; it becomes an empty string so that the list has
// one entry for each column and can be compared whole.
QStringList Row(const QTableWidget* grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c) {
        cells << (grid->item(row, c) != nullptr ? grid->item(row, c)->text() : QString());
    }
    return cells;
}

class GradeWindowTest : public test::MainWindowFixture {};

TEST_F(GradeWindowTest, SearchShowsTheLimitsOfTheMatchingGrades) {
    TGradeFrm frm;
    frm.SetTable(ReadGradeTable(ShippedTable), QStringLiteral("grades.csv"));
    EXPECT_EQ(frm.windowTitle(), "Марки стали");
    // isHidden() tells the label's own state. This window is never shown, so isVisible() would be
    // false whether or not there were problems.
    EXPECT_TRUE(frm.ProblemsLabel->isHidden());
    EXPECT_GE(frm.Grid->rowCount(), 150);

    struct Case {
        QString Typed;
        QString First;
    };
    // The same search has to find a Cyrillic name from Latin lower case (40x), from the name
    // itself, from its Latin spelling (shkh15) and from a material number (1.7225).
    for (const Case& c :
         std::vector<Case>{{"40x", "40Х"}, {"ШХ15", "ШХ15"}, {"shkh15", "ШХ15"}, {"1.7225", "42CrMo4"}}) {
        frm.SearchEdit->setText(c.Typed);
        ASSERT_GT(frm.Grid->rowCount(), 0) << c.Typed.toStdString();
        EXPECT_EQ(frm.Grid->item(0, 0)->text(), c.First) << c.Typed.toStdString();
        // Nothing clicks the grid, so a non-null selection shows that searching alone selects the
        // first match. The ASSERT protects the dereference on the next line.
        ASSERT_NE(frm.Selected(), nullptr);
        EXPECT_EQ(QString::fromStdString(frm.Selected()->Name), c.First);
        EXPECT_TRUE(frm.ChooseBtn->isEnabled());
    }
    frm.SearchEdit->setText(QStringLiteral("40Х"));
    EXPECT_EQ(Row(frm.Grid, 0),
              (QStringList{"40Х", "", "GOST 4543-2016", "улучшаемая", "0.36–0.44", "0.50–0.80", "0.17–0.37",
                           "0.80–1.10", "≤0.30", "", "", "", "", "", "41Cr4, 1.7035, 5140"}));
    // Each figure is the middle of the limits in the row above: C (0.36 + 0.44) / 2 = 0.4, Cr
    // (0.80 + 1.10) / 2 = 0.95. A lone maximum counts from zero, so Ni ≤0.30 gives 0.15, and blank
    // Mo gives 0.
    EXPECT_TRUE(frm.MiddleLabel->text().contains("C 0.4  Mn 0.65  Si 0.27  Cr 0.95  Ni 0.15  Mo 0"));

    // the completer offers names and numbers
    frm.Completer->setCompletionPrefix(QStringLiteral("42cr"));
    EXPECT_EQ(frm.Completer->currentCompletion(), "42CrMo4");
    frm.Completer->setCompletionPrefix(QStringLiteral("1.350"));
    EXPECT_EQ(frm.Completer->currentCompletion(), "1.3505");

    // With no match the earlier selection must go as well, otherwise the button could still hand
    // over the grade found before.
    frm.SearchEdit->setText(QStringLiteral("no such steel"));
    EXPECT_EQ(frm.Grid->rowCount(), 0);
    EXPECT_EQ(frm.Selected(), nullptr);
    EXPECT_FALSE(frm.ChooseBtn->isEnabled());
    EXPECT_EQ(frm.MiddleLabel->text(), "Ни одна марка не подходит.");
}

TEST_F(GradeWindowTest, RefusedLinesAreNamedAndTheOthersShown) {
    TGradeFrm frm;
    frm.SetTable(ParseGradeTable("name,number,standard,family,equivalents,C,Mn,Si,Cr,Ni,Mo,W,V,Al,B,note\n"
                                 "A1,,GOST 1,spring,,0.6..0.5,,,,,,,,,,\n"
                                 "A2,,GOST 1,spring,,0.5..0.6,,,,,,,,,,примечание\n"),
                 QStringLiteral("grades.csv"));
    EXPECT_FALSE(frm.ProblemsLabel->isHidden());
    EXPECT_EQ(frm.ProblemsLabel->text(),
              "Файл grades.csv: строка 2: C: «0.6..0.5» — минимум больше максимума");
    ASSERT_EQ(frm.Grid->rowCount(), 1);
    EXPECT_EQ(frm.Grid->item(0, 0)->text(), "A2");
    EXPECT_TRUE(frm.MiddleLabel->text().endsWith("Примечание: примечание"));
}

TEST_F(GradeWindowTest, ChosenGradeFillsTheCompositionAndNamesTheSteel) {
    // The picker opened from the menu looks for the table in the working folder, so the copy has
    // to be there before the item is triggered.
    std::filesystem::copy_file(ShippedTable, Folder.Path / GradeFileName);
    TDemoFrm& form = Open();
    EXPECT_EQ(form.GradesItem->text(), "Марки стали…");
    EXPECT_TRUE(form.GradeName.empty());

    // through the menu: search, then "Выбрать"
    QTimer::singleShot(0, [&form] {
        ASSERT_NE(form.GradeFrm, nullptr);
        QTest::keyClicks(form.GradeFrm->SearchEdit, QStringLiteral("42CrMo4"));
        // Choosing closes the picker, which lets the trigger() below return.
        QTest::mouseClick(form.GradeFrm->ChooseBtn, Qt::LeftButton);
    });
    form.GradesItem->trigger();
    EXPECT_EQ(Entries(form), (QStringList{"0.415", "0.75", "0.2", "1.05", "0", "0.225", "0", "0", "0"}));
    EXPECT_EQ(form.GradeName, "42CrMo4 (EN 10083-3:2006)");
    EXPECT_TRUE(Recorder->Texts.empty()); // nothing typed: no question

    // the computed steel is named after the grade
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    EXPECT_EQ(form.ComputedSteelName(), "42CrMo4 (EN 10083-3:2006)");

    // typed input is replaced only when the user agrees
    const GradeTable table = ReadGradeTable(ShippedTable);
    const SteelGrade& grade40 = *FindGrade(table, "40Х").Grade;
    form.leC->setText(QStringLiteral("0.5"));
    // The recorder answers at once while ApplyGrade is running, so the answer is set before the
    // call.
    Recorder->Answer = MessageAnswer::No;
    EXPECT_FALSE(form.ApplyGrade(grade40));
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_EQ(Recorder->Texts[0],
              "Введённый хим.состав не сохранён. Заменить его составом марки 40Х?");
    // A refusal must leave both the typed carbon and the earlier grade name as they were.
    EXPECT_EQ(form.leC->text(), "0.5");
    EXPECT_EQ(form.GradeName, "42CrMo4 (EN 10083-3:2006)");
    Recorder->Answer = MessageAnswer::Yes;
    EXPECT_TRUE(form.ApplyGrade(grade40));
    EXPECT_EQ(Entries(form), (QStringList{"0.4", "0.65", "0.27", "0.95", "0.15", "0", "0", "0", "0"}));
    EXPECT_EQ(form.GradeName, "40Х (GOST 4543-2016)");
    // GradeName follows the fields while ComputedSteelName belongs to the last compute; when the
    // two differ, the name is empty rather than wrong.
    EXPECT_EQ(form.ComputedSteelName(), ""); // the diagram is still that of 42CrMo4's composition

    // a boron grade brings its boron with its composition; a grade without boron leaves it to the compute
    const double boronBefore = form.Cooling.Boron;
    EXPECT_TRUE(form.ApplyGrade(*FindGrade(table, "22MnB5").Grade));
    EXPECT_DOUBLE_EQ(form.Cooling.Boron, 0.0029);
    ASSERT_TRUE(form.BoronSteel.has_value());
    // BoronSteel keeps the composition the boron came with; its first element is carbon, 0.2 here.
    EXPECT_DOUBLE_EQ((*form.BoronSteel)[0], 0.2);
    // Read after 42CrMo4 and 40Х had been applied, so neither of them had set any boron.
    EXPECT_EQ(boronBefore, 0.0);

    // a catalogue steel or "Обнулить" drops the name
    QTest::mouseClick(form.NullBtn, Qt::LeftButton);
    EXPECT_TRUE(form.GradeName.empty());
    EXPECT_FALSE(form.HasUnsavedInput());
}

TEST_F(GradeWindowTest, MissingFileIsSaidInTheWindow) {
    TDemoFrm& form = Open();
    QTimer::singleShot(0, [&form] {
        ASSERT_NE(form.GradeFrm, nullptr);
        EXPECT_TRUE(form.GradeFrm->ProblemsLabel->text().contains("не прочитан"));
        EXPECT_EQ(form.GradeFrm->Grid->rowCount(), 0);
        // Without this click the picker would stay open and trigger() would not return.
        QTest::mouseClick(form.GradeFrm->CancelBtn, Qt::LeftButton);
    });
    form.GradesItem->trigger();
    EXPECT_EQ(Entries(form), (QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_TRUE(form.GradeName.empty());
}

} // namespace
} // namespace kelvora
