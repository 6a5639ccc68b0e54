/*
 * Fills a dialog that lists steel grades, narrows them by search text and previews the composition
 * the chosen one would give. SetTable stores the parsed table and ends in Filter, which puts the
 * matches into Shown_ and rebuilds the grid from it; ShowSelected then refreshes the preview and
 * the choose button. Grid row i stands for Shown_[i], and Selected relies on that to turn the
 * current row back into a grade. The pointers in Shown_ refer to Table_, so they must be rebuilt
 * whenever the table is replaced, and a grade obtained from the dialog should not be kept beyond
 * that.
 */
#include "app/grade_window.h"

#include "app/composition_commands.h"
#include "model/composition.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace kelvora {

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QString Number(double value, char decimalSeparator) {
    return Text(FormatCompositionValue(value, decimalSeparator));
}

// A bound with at least two decimals, as standards write it.
QString Bound(double value, char decimalSeparator) {
    // FormatLimitBound is given no separator, so the point is swapped afterwards: 0.36 with a
    // comma separator becomes "0,36".
    std::string text = FormatLimitBound(value);
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
    return Text(text);
}

// Must equal the number of cells Filter writes before the limits and of headers the constructor
// puts before the element names. The limits then occupy columns 4 to 4 + GradeElementCount - 1,
// and the equivalents come last.
constexpr int FixedColumns = 4; // name, number, standard, family; then the limits, then the equivalents
// With 8 refused lines the label spells out the first 5 and ends in "; ещё 3".
constexpr int MaxProblemsShown = 5;

} // namespace

QString GradeFamilyText(const std::string& family) {
    static const std::array<std::pair<const char*, const char*>, 7> Names = {{
        {"structural", "конструкционная"},
        {"case-hardening", "цементуемая"},
        {"quench-temper", "улучшаемая"},
        {"nitriding", "азотируемая"},
        {"spring", "рессорно-пружинная"},
        {"bearing", "подшипниковая"},
        {"tool", "инструментальная"},
    }};
    // A linear search compares the text of the keys; a family that matches none is returned as
    // written in the file, so it still shows up in the grid.
    for (const auto& [key, name] : Names) {
        if (family == key) {
            return QString::fromUtf8(name);
        }
    }
    return Text(family);
}

QString GradeProblemText(const GradeProblem& problem) {
    QString text = problem.Line > 0 ? QStringLiteral("строка %1: ").arg(problem.Line) : QString();
    if (!problem.Column.empty()) {
        text += Text(problem.Column) + QStringLiteral(": ");
    }
    const QString value = QStringLiteral("«") + Text(problem.Value) + QStringLiteral("»");
    switch (problem.Code) {
    case GradeProblemCode::FileUnreadable:
        return text + QStringLiteral("файл марок стали ") + Text(problem.Value) +
               QStringLiteral(" не прочитан");
    case GradeProblemCode::BadHeader:
        return text + QStringLiteral("нет строки заголовка, файл не прочитан");
    case GradeProblemCode::FieldCount:
        return text + QStringLiteral("число полей не равно %1").arg(GradeFileColumns.size());
    case GradeProblemCode::BadName:
        return text + value + QStringLiteral(" пусто или содержит пробелы или @");
    case GradeProblemCode::MissingStandard:
        return text + QStringLiteral("не указан стандарт");
    case GradeProblemCode::UnknownFamily:
        return text + value + QStringLiteral(" — неизвестное назначение");
    case GradeProblemCode::BadRange:
        return text + value + QStringLiteral(" — не диапазон вида мин..макс");
    case GradeProblemCode::ReversedRange:
        return text + value + QStringLiteral(" — минимум больше максимума");
    case GradeProblemCode::OutOfRange:
        return text + QStringLiteral("содержание больше 100 %");
    case GradeProblemCode::MissingCarbon:
        return text + QStringLiteral("не указан углерод");
    case GradeProblemCode::Duplicate:
        return text + value + QStringLiteral(" этого стандарта уже есть выше");
    }
    // Reached when no case matches the code; the result is then just the location prefix.
    return text;
}

QString GradeLimitText(const ElementLimit& limit, char decimalSeparator) {
    // These tests ask whether a bound is present, not whether it is non-zero, so a minimum of 0
    // still prints as a range. Because the two-sided case returns first, the branches below deal
    // with one-sided limits, and a limit with neither bound leaves the cell empty.
    if (limit.Min && limit.Max) {
        return Bound(*limit.Min, decimalSeparator) + QStringLiteral("–") +
               Bound(*limit.Max, decimalSeparator);
    }
    if (limit.Max) {
        return QStringLiteral("≤") + Bound(*limit.Max, decimalSeparator);
    }
    if (limit.Min) {
        return QStringLiteral("≥") + Bound(*limit.Min, decimalSeparator);
    }
    return {};
}

TGradeFrm::TGradeFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Марки стали"));
    auto* layout = new QVBoxLayout(this);
    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(QStringLiteral("Поиск:"), this);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setPlaceholderText(QStringLiteral("марка или номер: 40Х, 42CrMo4, 1.7225, 4140"));
    SearchEdit->setToolTip(QStringLiteral("Марка по ГОСТ, EN/DIN (имя или номер) или AISI/SAE; "
                                          "регистр и кириллица/латиница не важны"));
    searchLabel->setBuddy(SearchEdit);
    Completer = new QCompleter(this);
    Completer->setCaseSensitivity(Qt::CaseInsensitive);
    Completer->setFilterMode(Qt::MatchStartsWith);
    // SetTable casts the completer's model back to QStringListModel, so a different model type
    // here would break that cast.
    Completer->setModel(new QStringListModel(Completer));
    SearchEdit->setCompleter(Completer);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(SearchEdit, 1);
    layout->addLayout(searchRow);

    QStringList headers = {QStringLiteral("Марка"), QStringLiteral("Номер"), QStringLiteral("Стандарт"),
                           QStringLiteral("Назначение")};
    for (const std::string& element : GradeElementNames) {
        headers << Text(element);
    }
    headers << QStringLiteral("Аналоги");
    // The column count follows the headers, which must keep the order in which Filter appends its
    // cells: four fixed ones, the limits, then the equivalents.
    Grid = new QTableWidget(0, static_cast<int>(headers.size()), this);
    Grid->setHorizontalHeaderLabels(headers);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(20);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setToolTip(QStringLiteral("Пределы содержания элементов по стандарту марки, масс. %"));
    layout->addWidget(Grid, 1);

    MiddleLabel = new QLabel(this);
    MiddleLabel->setWordWrap(true);
    MiddleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(MiddleLabel);
    ProblemsLabel = new QLabel(this);
    ProblemsLabel->setWordWrap(true);
    ProblemsLabel->setStyleSheet(QStringLiteral("color: #a00000"));
    ProblemsLabel->hide();
    layout->addWidget(ProblemsLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ChooseBtn = new QPushButton(QStringLiteral("Выбрать"), this);
    ChooseBtn->setToolTip(QStringLiteral("Занести средний состав марки в поля хим.состава"));
    // Return pressed in the search field triggers this button, so typing a designation and
    // confirming picks the selected row.
    ChooseBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(ChooseBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(SearchEdit, &QLineEdit::textChanged, this, [this](const QString& text) { Filter(text); });
    connect(Completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& text) { Filter(text); });
    connect(Grid, &QTableWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
    connect(ChooseBtn, &QPushButton::clicked, this, [this] {
        if (Selected() != nullptr) {
            accept();
        }
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(1100, 560);
}

// The grades move into Table_ first, which leaves Shown_ pointing at the former table until Filter
// runs at the end. Nothing in between may call Selected or ShowSelected.
void TGradeFrm::SetTable(GradeTable table, const QString& file) {
    Table_ = std::move(table);
    QStringList designations;
    for (const SteelGrade& grade : Table_.Grades) {
        designations << Text(grade.Name);
        if (!grade.Number.empty()) {
            designations << Text(grade.Number);
        }
    }
    // The same name or number can occur under several standards; the completion list offers it
    // once.
    designations.removeDuplicates();
    static_cast<QStringListModel*>(Completer->model())->setStringList(designations);

    QString problems;
    for (std::size_t i = 0; i < Table_.Problems.size() && i < MaxProblemsShown; ++i) {
        problems +=
            (problems.isEmpty() ? QString() : QStringLiteral("; ")) + GradeProblemText(Table_.Problems[i]);
    }
    if (Table_.Problems.size() > MaxProblemsShown) {
        problems += QStringLiteral("; ещё %1").arg(Table_.Problems.size() - MaxProblemsShown);
    }
    ProblemsLabel->setText(QStringLiteral("Файл ") + file + QStringLiteral(": ") + problems);
    // Visibility follows the new table, so loading a file without problems hides the messages of
    // the previous one.
    ProblemsLabel->setVisible(!problems.isEmpty());
    // Applies the text already in the search field to the new table, so a reload keeps the user's
    // search.
    Filter(SearchEdit->text());
}

const SteelGrade* TGradeFrm::Selected() const {
    const int row = Grid->currentRow();
    // A row can stay current after its selection is removed, so the item's own selected state is
    // checked too. Column 0 is enough because selection works by whole rows.
    const bool selected = row >= 0 && Grid->item(row, 0) != nullptr && Grid->item(row, 0)->isSelected();
    // The bounds check covers moments when the grid and Shown_ differ in length, as while Filter
    // is replacing them.
    return selected && static_cast<std::size_t>(row) < Shown_.size() ? Shown_[static_cast<std::size_t>(row)]
                                                                     : nullptr;
}

void TGradeFrm::Filter(const QString& text) {
    Shown_ = SearchGrades(Table_, text.toStdString());
    const char separator = UserDecimalSeparator();
    // Painting is suspended while the rows are replaced, so the table is redrawn once instead of
    // cell by cell.
    Grid->setUpdatesEnabled(false);
    Grid->clearContents();
    Grid->setRowCount(static_cast<int>(Shown_.size()));
    for (int row = 0; row < Grid->rowCount(); ++row) {
        const SteelGrade& grade = *Shown_[static_cast<std::size_t>(row)];
        QStringList cells = {Text(grade.Name), Text(grade.Number), Text(grade.Standard),
                             GradeFamilyText(grade.Family)};
        // One cell per limit, in the order of grade.Limits, which has to agree with the
        // GradeElementNames used for the headers.
        for (const ElementLimit& limit : grade.Limits) {
            cells << GradeLimitText(limit, separator);
        }
        QStringList equivalents;
        for (const std::string& other : grade.Equivalents) {
            equivalents << Text(other);
        }
        cells << equivalents.join(QStringLiteral(", "));
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The tooltip repeats the cell so that text cut off by a narrow column can still be
            // read.
            item->setToolTip(cells[column]);
            if (column >= FixedColumns && column < FixedColumns + GradeElementCount) {
                item->setTextAlignment(Qt::AlignCenter);
            }
            // The grid takes ownership of the item and deletes it when the contents are next
            // cleared.
            Grid->setItem(row, column, item);
        }
    }
    Grid->resizeColumnsToContents();
    Grid->setUpdatesEnabled(true);
    if (Grid->rowCount() > 0) {
        Grid->selectRow(0);
    }
    // With no matches no row gets selected, so this direct call is what disables the choose button
    // and shows the message.
    ShowSelected();
}

void TGradeFrm::ShowSelected() {
    const SteelGrade* grade = Selected();
    ChooseBtn->setEnabled(grade != nullptr);
    if (grade == nullptr) {
        // Tells an empty table apart from a search without matches.
        MiddleLabel->setText(Table_.Grades.empty() ? QStringLiteral("Марок нет.")
                                                   : QStringLiteral("Ни одна марка не подходит."));
        return;
    }
    const char separator = UserDecimalSeparator();
    const auto middle = grade->MiddleComposition();
    QString text =
        QStringLiteral("Состав для расчёта (середина пределов; при одном максимуме — его половина): ");
    // Shows the first UiElementCount elements, pairing names with values by index. By the rule
    // stated in the text, limits of 0.36–0.44 appear as 0.40 and a lone maximum of 0.30 as 0.15.
    for (int e = 0; e < UiElementCount; ++e) {
        text += (e > 0 ? QStringLiteral("  ") : QString()) +
                Text(GradeElementNames[static_cast<std::size_t>(e)]) + QStringLiteral(" ") +
                Number(middle[static_cast<std::size_t>(e)], separator);
    }
    // Boron is not part of the loop above, so it is added separately, marked as left out of the
    // isothermal calculation, and omitted when it is zero.
    if (grade->MiddleBoron() > 0) {
        text += QStringLiteral("  (B ") + Number(grade->MiddleBoron(), separator) +
                QStringLiteral(" — в изотермический расчёт не входит)");
    }
    if (!grade->Note.empty()) {
        text += QStringLiteral("\nПримечание: ") + Text(grade->Note);
    }
    MiddleLabel->setText(text);
}

} // namespace kelvora
