// The grade picker «Марки стали»: a search field with completion over every designation and a table of
// the matching grades with their standards' composition limits. Accepting it gives the chosen grade;
// the main window puts its middle composition into the nine entry fields.
#pragma once

#include "model/steel_grades.h"

#include <QDialog>
#include <QString>

#include <vector>

class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kelvora {

// Russian name of a grade family of the file ("quench-temper": "улучшаемая").
QString GradeFamilyText(const std::string& family);

// Russian text of a refused line of the grade file.
QString GradeProblemText(const GradeProblem& problem);

// A limit as the window shows it, with the decimal separator: "0,36–0,44", "≤0,30", "≥0,15", "".
QString GradeLimitText(const ElementLimit& limit, char decimalSeparator);

class TGradeFrm : public QDialog {
    Q_OBJECT
public:
    explicit TGradeFrm(QWidget* parent = nullptr);

    // Shows the grades of `table`, read from `file`; refused lines are listed under the table.
    void SetTable(GradeTable table, const QString& file);
    // The grade selected in the table, or nullptr.
    const SteelGrade* Selected() const;
    // Shows the grades matching `text` (SearchGrades), the best first, and selects the first.
    void Filter(const QString& text);

    QLineEdit* SearchEdit = nullptr;
    QCompleter* Completer = nullptr;
    QTableWidget* Grid = nullptr;
    QLabel* MiddleLabel = nullptr;   // the selected grade's middle composition and note
    QLabel* ProblemsLabel = nullptr; // refused lines of the file
    QPushButton* ChooseBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void ShowSelected();

    GradeTable Table_;
    std::vector<const SteelGrade*> Shown_; // the grid's rows
};

} // namespace kelvora
