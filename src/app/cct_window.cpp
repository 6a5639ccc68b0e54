#include "app/cct_window.h"

#include "app/composition_commands.h"
#include "app/demo_form.h"
#include "app/help_window.h"
#include "app/kelvora_application.h"
#include "app/message_service.h"
#include "diagram/cct_graph.h"
#include "diagram/qt/qimage_canvas.h"
#include "model/errors.h"
#include "report/cct_export.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kelvora {

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::filesystem::path PathOf(const QString& name) {
    return std::filesystem::path(name.toStdU16String());
}

// A table cell that cannot be edited, right-aligned.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

const QString NothingToSaveText = QStringLiteral("Диаграмма не построена: сохранять нечего.");

} // namespace

TCctFrm::TCctFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Термокинетическая диаграмма"));
    setModal(false);
    resize(1120, 780);

    auto* conditions = new QGroupBox(QStringLiteral("Условия охлаждения"), this);
    auto* form = new QFormLayout(conditions);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    seAustenitize = new QDoubleSpinBox(conditions);
    seAustenitize->setRange(MinAustenitizeTemp, MaxAustenitizeTemp);
    seAustenitize->setDecimals(AustenitizeDecimals);
    seAustenitize->setSingleStep(10);
    seAustenitize->setToolTip(QStringLiteral("Температура, от которой начинается охлаждение"));
    chbDefaultAustenitize = new QCheckBox(QStringLiteral("A3 + 50 °C"), conditions);
    chbDefaultAustenitize->setToolTip(
        QStringLiteral("Температура аустенитизации на 50 °C выше рассчитанной A3"));
    auto* austenitize = new QHBoxLayout;
    austenitize->addWidget(seAustenitize);
    austenitize->addWidget(chbDefaultAustenitize);
    form->addRow(QStringLiteral("Температура аустенитизации, °C:"), austenitize);
    seGrainSize = new QDoubleSpinBox(conditions);
    seGrainSize->setRange(MinGrainNumber, MaxGrainNumber);
    seGrainSize->setDecimals(GrainSizeDecimals);
    seGrainSize->setSingleStep(0.5);
    seGrainSize->setToolTip(
        QStringLiteral("Номер зерна аустенита по ASTM; при 7 времена диаграммы не меняются"));
    form->addRow(QStringLiteral("Номер зерна (ASTM):"), seGrainSize);
    leRates = new QLineEdit(conditions);
    leRates->setToolTip(QStringLiteral("Скорости охлаждения через пробел, например 0,1 1 10 100"));
    form->addRow(QStringLiteral("Скорости охлаждения, °C/с:"), leRates);
    BuildBtn = new QPushButton(QStringLiteral("Построить"), conditions);
    BuildBtn->setToolTip(QStringLiteral("Построить диаграмму и таблицу для заданных условий"));
    form->addRow(BuildBtn);

    pbCct = new TPaintBox(this);
    pbCct->setMinimumSize(500, 360);
    pbCct->setAutoFillBackground(true);
    QPalette white = pbCct->palette();
    white.setColor(QPalette::Window, Qt::white);
    pbCct->setPalette(white);
    pbCct->OnPaint = [this](QPainter& painter) { PaintCct(painter); };
    lNotes = new QLabel(this);
    lNotes->setWordWrap(true);

    sgResults = new QTableWidget(0, CctTableColumns, this);
    sgResults->setHorizontalHeaderLabels({QStringLiteral("Скорость, °C/с"), QStringLiteral("Феррит, %"),
                                          QStringLiteral("Перлит, %"), QStringLiteral("Бейнит, %"),
                                          QStringLiteral("Мартенсит, %"), QStringLiteral("Ост. аустенит, %"),
                                          QStringLiteral("Твёрдость, HV")});
    sgResults->verticalHeader()->setVisible(false);
    sgResults->verticalHeader()->setDefaultSectionSize(22);
    sgResults->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgResults->setEditTriggers(QAbstractItemView::NoEditTriggers);

    SavePngBtn = new QPushButton(QStringLiteral("Сохранить PNG..."), this);
    SavePngBtn->setToolTip(QStringLiteral("Сохранить диаграмму картинкой PNG"));
    SavePdfBtn = new QPushButton(QStringLiteral("Сохранить PDF..."), this);
    SavePdfBtn->setToolTip(QStringLiteral("Сохранить диаграмму страницей PDF"));
    SaveCsvBtn = new QPushButton(QStringLiteral("Сохранить CSV..."), this);
    SaveCsvBtn->setToolTip(QStringLiteral("Сохранить таблицу долей структуры и твёрдости в файл CSV"));
    CloseBtn = new QPushButton(QStringLiteral("Закрыть"), this);
    HelpBtn = new QPushButton(QStringLiteral("Помощь"), this);
    HelpBtn->setToolTip(QStringLiteral("Открыть руководство"));

    // Enter in a field builds; no other button is pressed by it.
    for (QPushButton* button : {SavePngBtn, SavePdfBtn, SaveCsvBtn, CloseBtn, HelpBtn}) {
        button->setAutoDefault(false);
    }
    BuildBtn->setDefault(true);

    // Left: the conditions, the files and the close button; right: the diagram over the table.
    sgResults->setMinimumHeight(120);
    sgResults->setMaximumHeight(240);
    conditions->setFixedWidth(250);
    auto* left = new QVBoxLayout;
    left->addWidget(conditions);
    left->addWidget(SavePngBtn);
    left->addWidget(SavePdfBtn);
    left->addWidget(SaveCsvBtn);
    left->addStretch(1);
    left->addWidget(HelpBtn);
    left->addWidget(CloseBtn);
    auto* right = new QVBoxLayout;
    right->addWidget(pbCct, 1);
    right->addWidget(lNotes);
    right->addWidget(sgResults);
    auto* main = new QHBoxLayout(this);
    main->addLayout(left, 0);
    main->addLayout(right, 1);

    connect(BuildBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::BuildBtnClick));
    connect(chbDefaultAustenitize, &QCheckBox::clicked, this,
            Guarded(this, &TCctFrm::chbDefaultAustenitizeClick));
    connect(SavePngBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::SavePngBtnClick));
    connect(SavePdfBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::SavePdfBtnClick));
    connect(SaveCsvBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::SaveCsvBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(HelpBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::HelpBtnClick));
}

void TCctFrm::SetSource(const TAnyGraph& graph, const CurveParamTable& params,
                        const CoolingSettings& settings, const CoolingCoefficients& coefficients) {
    Style_.emplace(graph);
    Style_->ClearData();
    Style_->DecimalSeparator = UserDecimalSeparator();
    Input_ = MakeCctInput(graph, params, coefficients);
    ShowSettings(settings);
    BuildBtnClick();
}

void TCctFrm::ShowSettings(const CoolingSettings& settings) {
    const bool automatic = !settings.AustenitizeTemp.has_value();
    chbDefaultAustenitize->setChecked(automatic);
    seAustenitize->setEnabled(!automatic);
    seAustenitize->setValue(automatic ? DefaultAustenitizing() : *settings.AustenitizeTemp);
    seGrainSize->setValue(settings.GrainSize);
    leRates->setText(Text(CoolingRatesText(settings.Rates, UserDecimalSeparator())));
}

double TCctFrm::DefaultAustenitizing() const {
    // As the model takes it: 50 °C above A3, or above A1 where the networks put A1 higher.
    return std::max(Input_.A1, Input_.A3) + AustenitizingAboveA3;
}

CoolingSettings TCctFrm::Settings() const {
    CoolingSettings settings;
    if (!chbDefaultAustenitize->isChecked()) {
        settings.AustenitizeTemp = seAustenitize->value();
    }
    settings.GrainSize = seGrainSize->value();
    settings.Rates = ParseCoolingRates(leRates->text().toStdString());
    return settings;
}

void TCctFrm::HelpBtnClick() {
    if (OnHelp) {
        OnHelp();
    } else {
        ShowHelpWindow(0);
    }
}

void TCctFrm::chbDefaultAustenitizeClick() {
    const bool automatic = chbDefaultAustenitize->isChecked();
    seAustenitize->setEnabled(!automatic);
    if (automatic) {
        seAustenitize->setValue(DefaultAustenitizing());
    }
}

void TCctFrm::BuildBtnClick() {
    // The old diagram goes first, so that a failed build never leaves a table of other choices.
    Diagram_ = CctDiagram{};
    FillTable();
    lNotes->clear();
    pbCct->update();

    const CoolingSettings settings = Settings(); // a bad rate list ends the command with its message
    CctOptions options;
    options.Austenitizing = settings.AustenitizeTemp;
    options.GrainSize = settings.GrainSize;
    options.Rates = settings.Rates;
    Diagram_ = ComputeCct(Input_, options);
    if (OnSettingsChanged) {
        OnSettingsChanged(settings);
    }
    if (!Diagram_.Valid) {
        Messages().Inform(this, Text(Diagram_.Message));
        return;
    }
    FillTable();
    if (!settings.AustenitizeTemp) {
        seAustenitize->setValue(Diagram_.Austenitizing); // the temperature the model took
    }
    QStringList notes;
    for (const std::string& note : Diagram_.Notes) {
        notes << Text(note);
    }
    lNotes->setText(notes.join(QLatin1Char('\n')));
}

void TCctFrm::FillTable() {
    sgResults->setRowCount(static_cast<int>(Diagram_.Paths.size()));
    const QChar separator = QLatin1Char(UserDecimalSeparator());
    for (int row = 0; row < static_cast<int>(Diagram_.Paths.size()); ++row) {
        const CoolingResult& result = Diagram_.Paths[static_cast<std::size_t>(row)];
        const PhaseFractions& f = result.Fractions;
        const std::string rate =
            CoolingRatesText({result.Path.Value}, static_cast<char>(separator.unicode()));
        sgResults->setItem(row, 0, Cell(Text(rate)));
        int column = 1;
        for (const double share : {f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite}) {
            sgResults->setItem(row, column++, Cell(QString::number(WholePercent(share))));
        }
        sgResults->setItem(row, column,
                           Cell(QString::number(static_cast<long long>(std::nearbyint(result.Hardness)))));
    }
}

QImage TCctFrm::Picture() const {
    if (!Style_ || pbCct->width() < 2 || pbCct->height() < 2) {
        return {};
    }
    try {
        return RenderCctImage(Diagram_, *Style_, pbCct->width(), pbCct->height());
    } catch (const std::exception&) {
        return {}; // too small for a plot area: nothing to show
    }
}

void TCctFrm::PaintCct(QPainter& painter) {
    const QImage image = Picture();
    if (!image.isNull()) {
        painter.drawImage(QPoint(0, 0), image);
    }
}

QString TCctFrm::AskFile(const QString& caption, const QString& filter, const QString& suffix) {
    if (ChooseSaveFile) {
        return ChooseSaveFile(caption, filter, suffix);
    }
    QFileDialog dialog(this, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front()
               : QString();
}

void TCctFrm::SavePicture(const QString& filter, const QString& suffix) {
    if (!Diagram_.Valid || !Style_) {
        Messages().Inform(this, NothingToSaveText);
        return;
    }
    const QString name = AskFile(QStringLiteral("Сохранить диаграмму"), filter, suffix);
    if (!name.isEmpty()) {
        SaveCctImage(RenderCctImage(Diagram_, *Style_), PathOf(name));
    }
}

void TCctFrm::SavePngBtnClick() {
    SavePicture(QStringLiteral("Картинка PNG (*.png)"), QStringLiteral("png"));
}

void TCctFrm::SavePdfBtnClick() {
    SavePicture(QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf"));
}

void TCctFrm::SaveCsvBtnClick() {
    if (!Diagram_.Valid) {
        Messages().Inform(this, NothingToSaveText);
        return;
    }
    const QString name = AskFile(QStringLiteral("Сохранить таблицу"), QStringLiteral("Таблица CSV (*.csv)"),
                                 QStringLiteral("csv"));
    if (!name.isEmpty()) {
        SaveCctTable(Diagram_, PathOf(name));
    }
}

} // namespace kelvora
