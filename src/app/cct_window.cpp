/*
 * Shows the continuous-cooling diagram of one steel with a table of structure shares and hardness,
 * and lets the user change the conditions, rebuild and save. SetSource hands in the steel and
 * fills the fields; BuildBtnClick turns the fields into options, computes into locals and then
 * replaces the stored diagram. Painting, the table, the saved files and the tempering chart read
 * that stored diagram, so they agree with each other. Refused input travels as exceptions up to
 * the command wrappers. The free functions at the top work out where the window goes on the
 * screen.
 */
#include "app/cct_window.h"

#include "app/composition_commands.h"
#include "app/demo_form.h"
#include "app/help_window.h"
#include "app/kelvora_application.h"
#include "app/message_service.h"
#include "app/temper_chart_window.h"
#include "diagram/cct_graph.h"
#include "diagram/qt/qimage_canvas.h"
#include "model/cooling_curve_file.h"
#include "model/errors.h"
#include "model/hardness_conversion.h"
#include "model/steel_catalogue.h"
#include "report/cct_export.h"

#include <QCheckBox>
#include <QColor>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kelvora {

namespace {

constexpr double SecondsPerHour = 3600; // s, the window takes the tempering time in hours

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Goes through UTF-16 because a path built from a narrow string is read in the system code page on
// Windows, which would spoil Cyrillic file names.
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

constexpr int DesignedWidth = 1120; // pixels, the window's client area where the screen allows
constexpr int DesignedHeight = 780; // pixels
constexpr int TableRowsShown = 10;  // rates the table shows without scrolling

// The shortest decimal text of a number with the window's separator.
std::string ShortText(double value) {
    return CoolingRatesText({value}, UserDecimalSeparator());
}

} // namespace

CctDiagram ComputeWindowCct(const CctInput& input, const CctOptions& options) {
    return ComputeSteelCct(input, options);
}

// Shrinks the client area until it fits together with its frame and title bar, then shifts it
// inside the screen. With a 1366 x 728 area, frame 8 and title 31, a client of 1120 x 780 becomes
// 1120 x 689, its left edge is held between 8 and 238 and its top at 31.
QRect FitOnScreen(const QRect& client, const QRect& available, int frameWidth, int titleHeight) {
    const int width = std::max(1, std::min(client.width(), available.width() - 2 * frameWidth));
    const int height = std::max(1, std::min(client.height(), available.height() - titleHeight - frameWidth));
    // QRect::right() is left + width - 1, hence the + 1 to get the true edge. The inner max keeps
    // the upper bound from falling below the lower one on a tiny screen, where std::clamp would be
    // undefined.
    const int left =
        std::clamp(client.left(), available.left() + frameWidth,
                   std::max(available.left() + frameWidth, available.right() + 1 - frameWidth - width));
    const int top =
        std::clamp(client.top(), available.top() + titleHeight,
                   std::max(available.top() + titleHeight, available.bottom() + 1 - frameWidth - height));
    return {left, top, width, height};
}

// Tries three places in turn: right of the main window, left of it, then over it. The result still
// passes through FitOnScreen, so a main window that hangs off the screen cannot drag this one out
// with it.
QRect CctWindowPlace(const QRect& mainWindow, const QRect& available, int frameWidth, int titleHeight,
                     int minWidth, int mainControlsWidth) {
    int width = std::min(DesignedWidth, available.width() - 2 * frameWidth);
    const int height = std::min(DesignedHeight, available.height() - titleHeight - frameWidth);
    // Room for the frames of both neighbouring windows plus 4 pixels between them; with a frame of
    // 8 the gap is 20.
    const int gap = 2 * frameWidth + 4;
    int left = mainWindow.right() + 1 + gap;
    if (left + width + frameWidth > available.right() + 1) {
        left = mainWindow.left() - gap - width;
        if (left - frameWidth < available.left()) {
            // Over the main window, but clear of its composition column where the window can still be
            // as wide as its controls need; else at the screen's right edge.
            const int clear =
                std::max(available.left() + frameWidth, mainWindow.left() + mainControlsWidth + gap);
            // Width left between the main window's controls and the screen edge. On a 1366 wide
            // screen, with the main window at 100, controls 250 wide and frame 8, clear is 100 +
            // 250 + 20 = 370 and room is 1358 - 370 = 988, so the 1120 wide window is narrowed to
            // 988 if minWidth allows that.
            const int room = available.right() + 1 - frameWidth - clear;
            if (room >= minWidth) {
                left = clear;
                width = std::min(width, room);
            } else {
                left = available.right() + 1 - frameWidth - width;
            }
        }
    }
    return FitOnScreen(QRect(left, mainWindow.top(), width, height), available, frameWidth, titleHeight);
}

// Finds places for both windows next to each other, moving the main window left if that makes room
// but never resizing it. Returns nullopt when the width that remains is below minWidth, and the
// caller must then place the window another way.
std::optional<SideBySidePlaces> SideBySidePlace(const QRect& mainWindow, const QRect& available,
                                                int frameWidth, int titleHeight, int minWidth) {
    const int gap = 2 * frameWidth + 4;
    // What the screen leaves beside the main window. On a 1920 wide screen with frame 8 and a main
    // window 800 wide this is 1912 - 8 - 800 - 20 = 1084, less than the designed 1120.
    const int width = std::min(DesignedWidth, available.right() + 1 - frameWidth -
                                                  (available.left() + frameWidth) - mainWindow.width() - gap);
    if (width < std::max(1, minWidth)) {
        return std::nullopt;
    }
    // The main window stays where it is if there is room to its right, otherwise it moves left
    // just far enough. In the example above the limit is 1912 - 1084 - 20 - 800 = 8, so the second
    // window starts at 828 and ends at 1912.
    const int mainLeft =
        std::min(mainWindow.left(), available.right() + 1 - frameWidth - width - gap - mainWindow.width());
    const QRect main(std::max(mainLeft, available.left() + frameWidth), mainWindow.top(), mainWindow.width(),
                     mainWindow.height());
    const int height = std::min(DesignedHeight, available.height() - titleHeight - frameWidth);
    return SideBySidePlaces{main, FitOnScreen(QRect(main.right() + 1 + gap, main.top(), width, height),
                                              available, frameWidth, titleHeight)};
}

TCctFrm::TCctFrm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Термокинетическая диаграмма"));
    resize(DesignedWidth, DesignedHeight);

    // Everything lies on one surface in a scroll box: on a small screen the window stays whole and
    // scrolls instead of losing its buttons.
    ScrollBox = new QScrollArea(this);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // Lets the surface grow with the window, so the diagram gets the extra space; scroll bars
    // appear once the window is smaller than the surface's minimum size.
    ScrollBox->setWidgetResizable(true);
    auto* surface = new QWidget(ScrollBox);
    ScrollBox->setWidget(surface);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ScrollBox);

    auto* conditions = new QGroupBox(QStringLiteral("Условия охлаждения"), surface);
    auto* form = new QFormLayout(conditions);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    seAustenitize = new QDoubleSpinBox(conditions);
    // Wider than the valid ranges: a value typed out of range is refused with a message when building,
    // never silently turned into another.
    seAustenitize->setRange(-9999.9, 9999.9);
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
    seGrainSize->setRange(-99.99, 99.99);
    seGrainSize->setDecimals(GrainSizeDecimals);
    seGrainSize->setSingleStep(0.5);
    seGrainSize->setToolTip(
        QStringLiteral("Номер зерна аустенита по ASTM; при 7 времена диаграммы не меняются"));
    chbGrainFromAustenitize = new QCheckBox(QStringLiteral("по аустенитизации"), conditions);
    chbGrainFromAustenitize->setToolTip(QStringLiteral(
        "Номер зерна по температуре аустенитизации и выдержке 10 мин (закон роста зерна); иначе заданный"));
    auto* grain = new QHBoxLayout;
    grain->addWidget(seGrainSize);
    grain->addWidget(chbGrainFromAustenitize);
    form->addRow(QStringLiteral("Номер зерна (ASTM):"), grain);
    seBoron = new QDoubleSpinBox(conditions);
    seBoron->setRange(-0.9999,
                      0.9999); // wider than the valid range: a value out of it is refused with a message
    seBoron->setDecimals(BoronDecimals);
    seBoron->setSingleStep(0.0005);
    seBoron->setToolTip(QStringLiteral(
        "Свободный бор (не связанный азотом), массовая доля, %; от 0 до 0,005. Диаграмма при изотермической "
        "выдержке бор не учитывает"));
    form->addRow(QStringLiteral("Бор, %:"), seBoron);
    // A field emptied by the user is refused when building, never read as its last value or 0.
    for (QDoubleSpinBox* box : {seAustenitize, seGrainSize, seBoron}) {
        // A spin box keeps its last value when its text is deleted, so emptiness has to be caught
        // in its inner line edit. textEdited comes from typing alone and not from setValue, which
        // is why ShowSettings clears the flags itself.
        connect(box->findChild<QLineEdit*>(), &QLineEdit::textEdited, this, [this, box](const QString& text) {
            Blank_[box] = box->cleanText().trimmed().isEmpty() || text.trimmed().isEmpty();
        });
    }
    leRates = new QLineEdit(conditions);
    leRates->setToolTip(QStringLiteral("Скорости охлаждения через пробел, например 0,1 1 10 100"));
    form->addRow(QStringLiteral("Скорости охлаждения, °C/с:"), leRates);
    leT85 = new QLineEdit(conditions);
    leT85->setToolTip(QStringLiteral("Времена охлаждения от 800 до 500 °C через пробел, например 5 10 30: "
                                     "охлаждение по закону Ньютона, как при сварке"));
    form->addRow(QStringLiteral("Времена t8/5, с:"), leT85);
    lbCurves = new QListWidget(conditions);
    lbCurves->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbCurves->setFixedHeight(64);
    lbCurves->setToolTip(QStringLiteral("Измеренные кривые охлаждения (файлы CSV: t_s,T_C)"));
    AddCurveBtn = new QPushButton(QStringLiteral("Добавить..."), conditions);
    AddCurveBtn->setToolTip(
        QStringLiteral("Добавить кривые охлаждения из файлов CSV (время, с; температура, °C)"));
    RemoveCurveBtn = new QPushButton(QStringLiteral("Удалить"), conditions);
    RemoveCurveBtn->setToolTip(QStringLiteral("Удалить выбранные кривые охлаждения"));
    auto* curveButtons = new QHBoxLayout;
    curveButtons->addWidget(AddCurveBtn);
    curveButtons->addWidget(RemoveCurveBtn);
    auto* curves = new QVBoxLayout;
    curves->addWidget(lbCurves);
    curves->addLayout(curveButtons);
    form->addRow(QStringLiteral("Кривые охлаждения:"), curves);
    chbTemper = new QCheckBox(QStringLiteral("Отпуск"), conditions);
    chbTemper->setToolTip(QStringLiteral(
        "Добавить в таблицу твёрдость после отпуска при заданных температуре и времени (docs/tempering.md)"));
    seTemperT = new QDoubleSpinBox(conditions);
    seTemperT->setRange(0, 1500); // a temperature at or above A1 is refused with a message when building
    seTemperT->setDecimals(0);
    seTemperT->setSingleStep(10);
    seTemperT->setValue(600);
    seTemperT->setSuffix(QStringLiteral(" °C"));
    seTemperHours = new QDoubleSpinBox(conditions);
    seTemperHours->setRange(0, 1000); // 0 h is refused with a message when building
    seTemperHours->setDecimals(2);
    seTemperHours->setValue(1);
    seTemperHours->setSuffix(QStringLiteral(" ч"));
    auto* temper = new QHBoxLayout;
    temper->addWidget(chbTemper);
    temper->addWidget(seTemperT);
    temper->addWidget(seTemperHours);
    form->addRow(QStringLiteral("Отпуск после охлаждения:"), temper);
    BuildBtn = new QPushButton(QStringLiteral("Построить"), conditions);
    BuildBtn->setToolTip(QStringLiteral("Построить диаграмму и таблицу для заданных условий"));
    form->addRow(BuildBtn);

    pbCct = new TPaintBox(surface);
    pbCct->setMinimumSize(480, 300);
    // The white fill is what remains visible when PaintCct has no picture to draw.
    pbCct->setAutoFillBackground(true);
    QPalette white = pbCct->palette();
    white.setColor(QPalette::Window, Qt::white);
    pbCct->setPalette(white);
    pbCct->OnPaint = [this](QPainter& painter) { PaintCct(painter); };
    lNotes = new QLabel(surface);
    lNotes->setWordWrap(true);
    lOutOfDate = new QLabel(surface);
    lOutOfDate->setWordWrap(true);
    lOutOfDate->setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
    lOutOfDate->hide();
    lWarnings = new QLabel(surface);
    lWarnings->setWordWrap(true);
    lWarnings->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    lWarnings->hide();

    sgResults = new QTableWidget(0, CctTableColumns, surface);
    // Column 0 is the cooling path, columns 1 to 5 are the phases in this order and the hardness
    // follows. FillTable writes its cells by the same positions, so a change of order here must be
    // made there too.
    QStringList header{QStringLiteral("Скорость,\n°C/с")};
    const std::array<QString, 5> phases = {QStringLiteral("Феррит"), QStringLiteral("Перлит"),
                                           QStringLiteral("Бейнит"), QStringLiteral("Мартенсит"),
                                           QStringLiteral("Аустенит")}; // retained: "Аост" says it
    for (std::size_t i = 0; i < phases.size(); ++i) {
        header << phases[i] + QStringLiteral("\n(") + Text(PhaseLetters[i]) + QStringLiteral("), %");
    }
    header << QStringLiteral("Твёрдость,\nHV");
    sgResults->setHorizontalHeaderLabels(header);
    sgResults->horizontalHeaderItem(5)->setToolTip(QStringLiteral("Остаточный аустенит, %"));
    sgResults->verticalHeader()->setVisible(false);
    sgResults->verticalHeader()->setDefaultSectionSize(22);
    sgResults->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgResults->setEditTriggers(QAbstractItemView::NoEditTriggers);

    SavePngBtn = new QPushButton(QStringLiteral("Сохранить PNG..."), surface);
    SavePngBtn->setToolTip(QStringLiteral("Сохранить диаграмму картинкой PNG"));
    SavePdfBtn = new QPushButton(QStringLiteral("Сохранить PDF..."), surface);
    SavePdfBtn->setToolTip(QStringLiteral("Сохранить диаграмму страницей PDF"));
    SaveCsvBtn = new QPushButton(QStringLiteral("Сохранить CSV..."), surface);
    SaveCsvBtn->setToolTip(QStringLiteral("Сохранить таблицу долей структуры и твёрдости в файл CSV"));
    TemperChartBtn = new QPushButton(QStringLiteral("Отпуск..."), surface);
    TemperChartBtn->setToolTip(
        QStringLiteral("График твёрдости после отпуска 1 ч и 10 ч от температуры отпуска "
                       "для строки, выбранной в таблице (без выбора — для мартенсита)"));
    CloseBtn = new QPushButton(QStringLiteral("Закрыть"), surface);
    HelpBtn = new QPushButton(QStringLiteral("Помощь"), surface);
    HelpBtn->setToolTip(QStringLiteral("Открыть руководство на разделе о термокинетической диаграмме (F1)"));

    // Enter in a field builds (keyPressEvent); no button is pressed by it.
    for (QPushButton* button : {BuildBtn, AddCurveBtn, RemoveCurveBtn, SavePngBtn, SavePdfBtn, SaveCsvBtn,
                                TemperChartBtn, CloseBtn, HelpBtn}) {
        button->setAutoDefault(false);
    }

    // Left: the conditions, the files and the close button; right: the diagram over the table.
    conditions->setFixedWidth(250);
    auto* left = new QVBoxLayout;
    left->addWidget(conditions);
    left->addWidget(SavePngBtn);
    left->addWidget(SavePdfBtn);
    left->addWidget(SaveCsvBtn);
    left->addWidget(TemperChartBtn);
    left->addStretch(1);
    left->addWidget(HelpBtn);
    left->addWidget(CloseBtn);
    auto* right = new QVBoxLayout;
    right->addWidget(lOutOfDate);
    right->addWidget(pbCct, 1);
    right->addWidget(lNotes);
    right->addWidget(lWarnings);
    right->addWidget(sgResults);
    auto* main = new QHBoxLayout(surface);
    main->addLayout(left, 0);
    main->addLayout(right, 1);

    // With no diagram yet this leaves an empty table with its headings and the height of three
    // rows.
    FillTable();

    // These handlers throw on refused input, and an exception must not leave a slot into Qt's
    // event loop, so they are connected through Guarded and not directly.
    connect(BuildBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::BuildBtnClick));
    connect(AddCurveBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::AddCurveBtnClick));
    connect(RemoveCurveBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::RemoveCurveBtnClick));
    // clicked is used here and not toggled, because setChecked in ShowSettings must not run these
    // handlers: the grain handler would overwrite the stored grain number with whatever the box
    // holds at that moment.
    connect(chbDefaultAustenitize, &QCheckBox::clicked, this,
            Guarded(this, &TCctFrm::chbDefaultAustenitizeClick));
    connect(chbGrainFromAustenitize, &QCheckBox::clicked, this,
            Guarded(this, &TCctFrm::chbGrainFromAustenitizeClick));
    connect(SavePngBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::SavePngBtnClick));
    connect(SavePdfBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::SavePdfBtnClick));
    connect(SaveCsvBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::SaveCsvBtnClick));
    connect(TemperChartBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::TemperChartBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(HelpBtn, &QPushButton::clicked, this, Guarded(this, &TCctFrm::HelpBtnClick));
}

// Switches the window to another steel and builds its diagram with the given settings. If that
// fails while a valid diagram is shown, the saved copies of the old state are put back, the window
// is marked out of date and the exception goes on to the caller. The measured curves in Curves_
// are kept from one steel to the next.
void TCctFrm::SetSource(const TAnyGraph& graph, const CurveParamTable& params, const CctSteel& steel,
                        const CoolingSettings& settings, const CoolingCoefficients& coefficients,
                        std::optional<ErrorBands> bands, bool far, const QString& note) {
    // What is shown stays, marked as the previous composition's, when this steel's diagram cannot be built.
    const std::optional<TAnyGraph> style = Style_;
    const CctInput input = Input_;
    const CctSteel shownSteel = Steel_;
    CctDiagram shown = Diagram_;
    const std::optional<ErrorBands> shownBands = Bands_;
    const bool shownFar = Far_;
    const QString shownNote = SourceNote_;
    std::vector<double> shownTempered = Tempered_;
    const QString shownNotes = lNotes->text();
    Far_ = far;
    SourceNote_ = note;
    // the continuous-cooling bands as wide as they are at this composition
    Bands_.reset();
    if (bands) {
        Bands_ = bands->ForCoolingAt(bands->Distance(graph.CalcComp));
    }
    Style_.emplace(graph);
    Style_->ClearData();
    Style_->DecimalSeparator = UserDecimalSeparator();
    // Must come before ShowSettings, which works out the default austenitizing temperature from
    // the A1 and A3 held in Input_.
    Input_ = MakeCctInput(graph, params, coefficients);
    Steel_ = steel;
    // A new source is the one thing that lifts the out-of-date mark; pressing the build button
    // after a failed change rebuilds the old steel and leaves the mark in place.
    lOutOfDate->clear();
    lOutOfDate->hide();
    Diagram_ = CctDiagram{}; // a diagram of another steel is never kept
    FillTable();
    lNotes->clear();
    UpdateTitle();
    ShowSettings(settings);
    try {
        BuildBtnClick();
    } catch (const std::exception& error) {
        // With nothing to go back to, the new steel stays set and the table stays empty, so the
        // user can correct the conditions and build again.
        if (!shown.Valid) {
            throw; // nothing was shown before
        }
        Style_ = style;
        Input_ = input;
        Steel_ = shownSteel;
        Diagram_ = std::move(shown);
        Bands_ = shownBands;
        Far_ = shownFar;
        SourceNote_ = shownNote;
        Tempered_ = std::move(shownTempered);
        // The table is refilled after both Diagram_ and Tempered_ are back, since it compares
        // their sizes to decide on the tempering column.
        FillTable();
        lNotes->setText(shownNotes);
        // Comes after Steel_ is restored, because the message names the steel whose diagram is
        // still shown.
        MarkOutOfDate(QStringLiteral("Диаграмма нового состава не построена: ") + Text(error.what()));
        pbCct->update();
        throw;
    }
}

// The label must be shown before the title is updated: UpdateTitle asks OutOfDate, and that looks
// at the label.
void TCctFrm::MarkOutOfDate(const QString& why) {
    lOutOfDate->setText(why + QStringLiteral(" Показана диаграмма прежнего состава (") +
                        Text(CctSteelText(Steel_, UserDecimalSeparator())) +
                        QStringLiteral("); нажмите «Рассчитать» в главном окне."));
    lOutOfDate->show();
    UpdateTitle();
}

// The label itself holds the state. isHidden is asked and not isVisible, which would also be false
// for a marked label while the whole window is closed.
bool TCctFrm::OutOfDate() const {
    return !lOutOfDate->isHidden();
}

void TCctFrm::UpdateTitle() {
    QString title =
        QStringLiteral("Термокинетическая диаграмма — ") + Text(CctSteelText(Steel_, UserDecimalSeparator()));
    if (OutOfDate()) {
        title += QStringLiteral(" (устарела)");
    }
    setWindowTitle(title);
}

// For a maximized window this gives the geometry it would return to, together with the flag, so
// that saving and applying a placement does not turn the full screen size into the normal size.
CctWindowPlacement TCctFrm::Placement() const {
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    return {normal.left(), normal.top(), normal.width(), normal.height(), isMaximized()};
}

// The geometry is set first and the maximized state afterwards, so the window has a sensible
// normal size to go back to.
void TCctFrm::ApplyPlacement(const CctWindowPlacement& placement) {
    const QRect wanted(placement.Left, placement.Top, placement.Width, placement.Height);
    // The saved place may lie on a screen that is no longer connected; then the primary one is
    // used. A window saved at left 2000 and 1120 wide has its centre near 2559, so with a single
    // 1920 wide screen it ends up at left 800.
    const QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    setGeometry(screen != nullptr ? FitOnScreen(wanted, screen->availableGeometry(), 0, 0) : wanted);
    if (placement.Maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

// Receives the keys that the focused control leaves unhandled. A plain QWidget, unlike QDialog,
// does nothing on Escape by itself, and building goes through RunCommand because it can throw.
void TCctFrm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpBtnClick();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        RunCommand(this, [this] { BuildBtnClick(); });
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Puts stored settings into the fields without building. Input_ must already belong to the steel
// being shown, as the automatic temperature comes from it.
void TCctFrm::ShowSettings(const CoolingSettings& settings) {
    const bool automatic = !settings.AustenitizeTemp.has_value();
    chbDefaultAustenitize->setChecked(automatic);
    seAustenitize->setEnabled(!automatic);
    seAustenitize->setValue(automatic ? DefaultAustenitizing() : *settings.AustenitizeTemp);
    // Kept apart from the box, because with the automatic grain size the box shows the computed
    // number after a build and no longer the user's own.
    ExplicitGrainSize_ = settings.GrainSize;
    seGrainSize->setValue(settings.GrainSize);
    chbGrainFromAustenitize->setChecked(settings.GrainFromAustenitize);
    seGrainSize->setEnabled(!settings.GrainFromAustenitize);
    seBoron->setValue(settings.Boron);
    // setValue has just given the boxes a text again, but emits no textEdited, so flags left from
    // earlier typing would wrongly refuse them.
    Blank_.clear();
    leRates->setText(Text(CoolingRatesText(settings.Rates, UserDecimalSeparator())));
    leT85->setText(Text(CoolingRatesText(settings.T85, UserDecimalSeparator())));
}

// A preview for the disabled box, replaced after a build by the temperature the model reports.
// With A1 = 727 and A3 = 820 it shows 870; with A3 = 700 it shows 777.
double TCctFrm::DefaultAustenitizing() const {
    // As the model takes it: 50 °C above A3, or above A1 where the networks put A1 higher.
    return std::max(Input_.A1, Input_.A3) + AustenitizingAboveA3;
}

// Reads and checks the fields without changing anything, throwing ConversionError at the first bad
// value. Empty fields are looked for before ranges, so an emptied box is reported as empty and not
// judged by the old number it still holds.
CoolingSettings TCctFrm::Settings() const {
    // A disabled box is passed over, since its number is computed and not the user's. The map is
    // searched with find because operator[] would insert an entry, which a const method cannot do.
    const auto refuseBlank = [this](const QDoubleSpinBox* box, const std::string& name) {
        const auto blank = Blank_.find(box);
        if (box->isEnabled() &&
            ((blank != Blank_.end() && blank->second) || box->cleanText().trimmed().isEmpty())) {
            throw ConversionError("Поле «" + name + "» не заполнено.");
        }
    };
    if (!chbDefaultAustenitize->isChecked()) {
        refuseBlank(seAustenitize, "Температура аустенитизации");
    }
    refuseBlank(seGrainSize, "Номер зерна");
    refuseBlank(seBoron, "Бор");
    CoolingSettings settings;
    if (!chbDefaultAustenitize->isChecked()) {
        const double temperature = seAustenitize->value();
        if (temperature < MinAustenitizeTemp || temperature > MaxAustenitizeTemp) {
            throw ConversionError("Температура аустенитизации " + ShortText(temperature) +
                                  " °C вне пределов от " + ShortText(MinAustenitizeTemp) + " до " +
                                  ShortText(MaxAustenitizeTemp) + " °C.");
        }
        settings.AustenitizeTemp = temperature;
    }
    settings.GrainFromAustenitize = chbGrainFromAustenitize->isChecked();
    const double grain = seGrainSize->value();
    // The range applies to a number the user gives; an automatic grain size in the box is a result
    // and is not checked here.
    if (!settings.GrainFromAustenitize && (grain < MinGrainNumber || grain > MaxGrainNumber)) {
        throw ConversionError("Номер зерна " + ShortText(grain) + " вне пределов от " +
                              ShortText(MinGrainNumber) + " до " + ShortText(MaxGrainNumber) + ".");
    }
    // Stores the user's own number even while the automatic one is in use. If 8 was typed and the
    // growth law then showed 4.2 in the box, the settings still carry 8.
    settings.GrainSize = settings.GrainFromAustenitize ? ExplicitGrainSize_ : grain;
    const double boron = seBoron->value();
    if (boron < 0 || boron > MaxBoron) {
        throw ConversionError("Содержание бора " + ShortText(boron) + " % вне пределов от 0 до " +
                              ShortText(MaxBoron) + " %.");
    }
    settings.Boron = boron;
    // Read before the rates, because whether the rates may be left empty depends on it.
    settings.T85 = ParseT85Times(leT85->text().toStdString(), UserDecimalSeparator());
    // no constant rates only beside other paths; else the rates' own message
    const bool otherPaths = !settings.T85.empty() || !Curves_.empty();
    // An empty rates field is accepted if there is a t8/5 time or a measured curve. Otherwise the
    // empty text goes to ParseCoolingRates, so that the user gets its message.
    settings.Rates = otherPaths && leRates->text().trimmed().isEmpty()
                         ? std::vector<double>{}
                         : ParseCoolingRates(leRates->text().toStdString(), UserDecimalSeparator());
    return settings;
}

void TCctFrm::HelpBtnClick() {
    if (OnHelp) {
        OnHelp();
    } else {
        ShowHelpWindow(0, CctHelpSection, this);
    }
}

void TCctFrm::chbDefaultAustenitizeClick() {
    const bool automatic = chbDefaultAustenitize->isChecked();
    seAustenitize->setEnabled(!automatic);
    if (automatic) {
        seAustenitize->setValue(DefaultAustenitizing());
    }
}

void TCctFrm::chbGrainFromAustenitizeClick() {
    const bool automatic = chbGrainFromAustenitize->isChecked();
    seGrainSize->setEnabled(!automatic);
    if (automatic) {
        ExplicitGrainSize_ = seGrainSize->value(); // kept for when the box is unticked again
    } else {
        seGrainSize->setValue(ExplicitGrainSize_);
    }
}

// Everything that can refuse the choices runs on local variables first; the members change after
// that. SetSource and ChangeCurves rely on this when they undo a failed build.
void TCctFrm::BuildBtnClick() {
    // What is shown stays until a diagram is built: bad choices only bring their message.
    CoolingSettings settings = Settings(); // bad choices end the command with their message
    // A rate given twice is built once.
    std::vector<double> rates;
    std::vector<double> repeated;
    for (const double rate : settings.Rates) {
        // Keeps the order of first appearance. The input 1 10 1 10 1 gives rates {1, 10} and
        // repeated {1, 10}, each repeat listed once for the note below. Exact comparison is enough
        // to treat 10 and 10,0 as one rate.
        if (std::find(rates.begin(), rates.end(), rate) == rates.end()) {
            rates.push_back(rate);
        } else if (std::find(repeated.begin(), repeated.end(), rate) == repeated.end()) {
            repeated.push_back(rate);
        }
    }
    settings.Rates = rates;
    CctOptions options;
    options.Austenitizing = settings.AustenitizeTemp;
    // Without a number in the options the grain size is left to the model, which reports the one
    // it used in the diagram.
    if (!settings.GrainFromAustenitize) {
        options.GrainSize = settings.GrainSize;
    }
    options.Boron = settings.Boron;
    options.Rates = settings.Rates;
    options.T85 = settings.T85;
    // Points and names go into parallel lists: entry i of one belongs to entry i of the other.
    for (const NamedCurve& curve : Curves_) {
        options.Curves.push_back(curve.Points);
        options.CurveNames.push_back(curve.Name);
    }
    // Refusals come back as an invalid diagram with a message, not just as exceptions, so Valid
    // has to be checked before anything is taken from it.
    CctDiagram diagram = ComputeWindowCct(Input_, options);
    if (!diagram.Valid) {
        // a curve the steel cannot take is named
        for (const NamedCurve& curve : Curves_) {
            try {
                // The diagram's message does not say which curve was at fault, so each curve is
                // run alone with the same options. The one failing with the same text is named; if
                // none does, the message is passed on as it is.
                CoolPath(Input_, TabulatedPath(curve.Points), options);
            } catch (const KelvoraError& error) {
                if (error.what() == diagram.Message) {
                    throw KelvoraError("Кривая охлаждения «" + curve.Name + "»: " + diagram.Message);
                }
            }
        }
        throw KelvoraError(diagram.Message);
    }
    // Filled in the order of diagram.Paths, one hardness per path. A problem in a single path ends
    // the whole command, so a partly filled list never reaches the table.
    std::vector<double> tempered;
    if (chbTemper->isChecked() && Tempering_) {
        for (const CoolingResult& path : diagram.Paths) {
            // The time field is in hours and the model takes seconds: 1.5 h is passed as 5400.
            // Result is read after Problem has been ruled out.
            const TemperingOutcome outcome =
                Temper(*Tempering_, Steel_.Comp, diagram.A1, CooledStructure(path), seTemperT->value(),
                       seTemperHours->value() * SecondsPerHour);
            if (outcome.Problem) {
                throw KelvoraError(TemperingProblemText(*outcome.Problem, true));
            }
            tempered.push_back(outcome.Result->HV);
        }
    }
    // From here on the new diagram is the shown one. Both members are replaced together, because
    // Tempered_ is matched to the paths by index.
    Diagram_ = std::move(diagram);
    Tempered_ = std::move(tempered);
    // Reports choices that gave a diagram, with repeated rates already removed. An automatic
    // temperature is still unset here, so the computed value is not taken for a choice of the
    // user.
    if (OnSettingsChanged) {
        OnSettingsChanged(settings);
    }
    FillTable();
    if (!settings.AustenitizeTemp) {
        seAustenitize->setValue(Diagram_.Austenitizing); // the temperature the model took
    }
    if (settings.GrainFromAustenitize) {
        seGrainSize->setValue(Diagram_.GrainSize); // the grain size the growth law gave
    }
    QStringList notes;
    if (!SourceNote_.isEmpty()) {
        notes << SourceNote_;
    }
    if (!repeated.empty()) {
        notes << QStringLiteral("Повторённые скорости (") +
                     Text(CoolingRatesText(repeated, UserDecimalSeparator())) +
                     QStringLiteral(" °C/с) построены по одному разу.");
    }
    for (const std::string& note : Diagram_.Notes) {
        notes << Text(note);
    }
    lNotes->setText(notes.join(QLatin1Char('\n')));
    // Kept as a member because the pictures and the CSV file carry the same warnings as the label.
    Warnings_ = CctWarnings(Diagram_, Steel_.Comp, Far_, UserDecimalSeparator());
    QStringList warnings;
    for (const std::string& warning : Warnings_) {
        warnings << Text(warning);
    }
    lWarnings->setText(warnings.join(QLatin1Char('\n')));
    lWarnings->setVisible(!warnings.isEmpty());
    FillTable();
    UpdateTitle();
    pbCct->update();
}

void TCctFrm::AddCurveBtnClick() {
    QStringList files;
    // A handler set from outside takes the place of the file dialog, so the command can run
    // without one.
    if (ChooseCurveFiles) {
        files = ChooseCurveFiles();
    } else {
        files = QFileDialog::getOpenFileNames(this, QStringLiteral("Кривые охлаждения"), QString(),
                                              QStringLiteral("Кривые охлаждения CSV (*.csv);;Все файлы (*)"));
    }
    AddCurveFiles(files);
}

// Adds all the files or none: they are read into a copy of the list, and a bad file or a failed
// build leaves Curves_ as it was.
void TCctFrm::AddCurveFiles(const QStringList& files) {
    if (files.isEmpty()) {
        return;
    }
    std::vector<NamedCurve> curves = Curves_;
    for (const QString& file : files) {
        NamedCurve curve;
        curve.File = file;
        curve.Points = ReadCoolingCurve(PathOf(file)); // a bad file ends the command with its message
        // Only the last extension is cut off: run.1.csv gives run.1. A file named .csv gives an
        // empty stem, which is replaced by the label for unnamed curves.
        const QString base = QFileInfo(file).completeBaseName();
        const std::string stem = base.isEmpty() ? UnnamedCurveLabel : base.toStdString();
        curve.Name = stem;
        // Makes the name unique among the old curves and those just read from this selection.
        // Three files called probe.csv from different folders become probe, probe (2) and probe
        // (3).
        for (int n = 2; std::any_of(curves.begin(), curves.end(),
                                    [&curve](const NamedCurve& c) { return c.Name == curve.Name; });
             ++n) {
            curve.Name = stem + " (" + std::to_string(n) + ")";
        }
        curves.push_back(std::move(curve));
    }
    ChangeCurves(std::move(curves));
}

// Removes the selected curves, or the last one if none is selected. List rows match Curves_ by
// index, because ShowCurves fills the list in that order.
void TCctFrm::RemoveCurveBtnClick() {
    if (Curves_.empty()) {
        return;
    }
    std::vector<bool> removed(Curves_.size(), false);
    bool any = false;
    for (int row = 0; row < lbCurves->count(); ++row) {
        if (lbCurves->item(row)->isSelected() && row < static_cast<int>(Curves_.size())) {
            removed[static_cast<std::size_t>(row)] = any = true;
        }
    }
    if (!any) {
        // The list is not empty at this point, which back() requires.
        removed.back() = true;
    }
    std::vector<NamedCurve> curves;
    for (std::size_t i = 0; i < Curves_.size(); ++i) {
        if (!removed[i]) {
            curves.push_back(Curves_[i]);
        }
    }
    ChangeCurves(std::move(curves));
}

// The new list has to be in place before the build, since Settings and BuildBtnClick read Curves_.
// If the build fails the old list returns: removing the last curve while the rates and t8/5 fields
// are empty is refused, and the curve stays.
void TCctFrm::ChangeCurves(std::vector<NamedCurve> curves) {
    std::vector<NamedCurve> before = std::move(Curves_);
    Curves_ = std::move(curves);
    try {
        BuildBtnClick();
    } catch (...) {
        Curves_ = std::move(before);
        throw;
    }
    // Reached after a successful build, so the visible list and Curves_ change together.
    ShowCurves();
}

void TCctFrm::ShowCurves() {
    lbCurves->clear();
    for (const NamedCurve& curve : Curves_) {
        // An item created with the list as its parent adds itself to the list and is owned by it;
        // clear() above deletes the previous ones.
        auto* item = new QListWidgetItem(Text(curve.Name), lbCurves);
        item->setToolTip(curve.File);
    }
}

// Without coefficients the tempering controls are disabled. A ticked box stays ticked while
// disabled, which is why BuildBtnClick tests Tempering_ as well as the box.
void TCctFrm::SetTempering(std::optional<TemperingCoefficients> coefficients) {
    Tempering_ = std::move(coefficients);
    for (QWidget* control :
         std::initializer_list<QWidget*>{chbTemper, seTemperT, seTemperHours, TemperChartBtn}) {
        control->setEnabled(Tempering_.has_value());
    }
}

// Rebuilds the whole table from the stored diagram, headings included, because they depend on the
// kinds of path and on the error bands. The table owns the items given to it and deletes the ones
// they replace.
void TCctFrm::FillTable() {
    // The size check also covers the moment in SetSource when the diagram has been emptied but the
    // old tempered values are still there: the extra column is then left out.
    const bool tempered = !Tempered_.empty() && Tempered_.size() == Diagram_.Paths.size();
    sgResults->setColumnCount(CctTableColumns + (tempered ? 1 : 0));
    if (tempered) {
        sgResults->setHorizontalHeaderItem(CctTableColumns,
                                           new QTableWidgetItem(QStringLiteral("После отпуска,\nHV (HRC)")));
    }
    sgResults->setRowCount(static_cast<int>(Diagram_.Paths.size()));
    // Tall enough for every row up to TableRowsShown; the diagram takes the rest of the height.
    const int rows = std::clamp(sgResults->rowCount(), 3, TableRowsShown);
    sgResults->setFixedHeight(sgResults->horizontalHeader()->sizeHint().height() +
                              rows * sgResults->verticalHeader()->defaultSectionSize() +
                              2 * sgResults->frameWidth());
    const QChar separator = QLatin1Char(UserDecimalSeparator());
    const bool withBands = Bands_ && !Bands_->CctHardness.empty();
    sgResults->setHorizontalHeaderItem(
        CctTableColumns - 1, new QTableWidgetItem(withBands ? QStringLiteral("Твёрдость, HV\n± (68 %)")
                                                            : QStringLiteral("Твёрдость,\nHV")));
    sgResults->horizontalHeaderItem(CctTableColumns - 1)
        ->setToolTip(withBands ? QStringLiteral("± — половина интервала, в который твёрдость попадает с "
                                                "вероятностью 68 %")
                               : QString());
    // True for an empty diagram too, so an empty table keeps the heading for rates. One t8/5 time
    // or measured curve is enough to switch to the general heading.
    const bool ratesOnly =
        std::all_of(Diagram_.Paths.begin(), Diagram_.Paths.end(),
                    [](const CoolingResult& r) { return r.Path.Kind == CoolingKind::ConstantRate; });
    sgResults->horizontalHeaderItem(0)->setText(ratesOnly ? QStringLiteral("Скорость,\n°C/с")
                                                          : QStringLiteral("Охлаждение"));
    sgResults->horizontalHeaderItem(0)->setToolTip(
        ratesOnly ? QString() : QStringLiteral("Скорость, °C/с; время t8/5, с; или имя кривой охлаждения"));
    for (int row = 0; row < static_cast<int>(Diagram_.Paths.size()); ++row) {
        const CoolingResult& result = Diagram_.Paths[static_cast<std::size_t>(row)];
        const PhaseFractions& f = result.Fractions;
        const std::string rate =
            result.Path.Kind == CoolingKind::ConstantRate
                ? CoolingRatesText({result.Path.Value}, static_cast<char>(separator.unicode()))
                : CoolingPathLabel(result.Path, static_cast<char>(separator.unicode()));
        sgResults->setItem(row, 0, Cell(Text(rate)));
        int column = 1;
        // The order must be that of the phase headings. After the five shares column stands at 6,
        // where the hardness goes.
        for (const int share : WholePercents({f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite})) {
            sgResults->setItem(row, column++, Cell(QString::number(share)));
        }
        // Zero means that there is no band for this path, and the hardness is then shown as a
        // plain whole number. The width depends on the path's t8/5 time, so it can differ from row
        // to row.
        const double band =
            Bands_ ? ErrorBands::CctHalfWidth(Bands_->CctHardness, BandT85(result.Path), 0) : 0.0;
        QTableWidgetItem* hardness =
            band > 0 ? Cell(Text(HardnessText(result.Hardness, band)))
                     : Cell(QString::number(static_cast<long long>(std::nearbyint(result.Hardness))));
        if (HardnessBeyondMartensite(result.Hardness)) {
            hardness->setText(hardness->text() + QStringLiteral(" (!)"));
            hardness->setForeground(QColor(0xb0, 0, 0));
            hardness->setToolTip(
                QStringLiteral("Выше, чем достигает мартенсит: модель вне пределов применимости"));
        }
        sgResults->setItem(row, column, hardness);
        if (tempered) {
            const double hv = Tempered_[static_cast<std::size_t>(row)];
            // Not every Vickers value has a Rockwell C equivalent; without one the cell shows HV
            // alone.
            const auto hrc = VickersToRockwellC(hv);
            sgResults->setItem(
                row, CctTableColumns,
                Cell(QString::number(static_cast<long long>(std::nearbyint(hv))) +
                     (hrc ? QStringLiteral(" (%1)").arg(static_cast<long long>(std::nearbyint(*hrc)))
                          : QString())));
        }
    }
}

// The window's style with its text grown as the picture outgrows the size of a saved picture (at most
// twice), so that the text keeps its share of the diagram.
TAnyGraph CctWindowStyle(const TAnyGraph& style, int width, int height) {
    // The smaller of the two ratios decides, so the text fits in both directions. A picture 1.5
    // times the default width and 1.2 times its height gives 1.2, and a font height of 12 becomes
    // 14. Below the default size the factor stays 1.
    const double factor = std::clamp(std::min(static_cast<double>(width) / DefaultCctWidth,
                                              static_cast<double>(height) / DefaultCctHeight),
                                     1.0, 2.0);
    // Works on a copy, because saved pictures use the style with its fonts unscaled.
    TAnyGraph scaled = style;
    for (DiagramFont* font : {&scaled.OldFont, &scaled.NewFont, &scaled.NetFont}) {
        font->SetHeight(static_cast<int>(std::lround(font->Height() * factor)));
    }
    return scaled;
}

// Draws the diagram anew at the present size of the paint box, so resizing needs no stored
// picture. Failures give a null image and no exception, since this runs inside a paint event and
// nothing may be thrown through Qt from there.
QImage TCctFrm::Picture() const {
    if (!Style_ || pbCct->width() < 2 || pbCct->height() < 2) {
        return {};
    }
    try {
        return RenderCctImage(Diagram_, CctWindowStyle(*Style_, pbCct->width(), pbCct->height()),
                              pbCct->width(), pbCct->height(), Steel_, Bands_ ? &*Bands_ : nullptr,
                              PictureLines());
    } catch (const std::exception&) {
        return {}; // too small for a plot area: nothing to show
    }
}

// Text lines that go with the picture, on the screen and in saved files alike. The meaning of ± is
// added under the same condition by which FillTable puts it in the hardness heading.
std::vector<std::string> TCctFrm::PictureLines() const {
    std::vector<std::string> lines = Warnings_;
    if (Bands_ && !Bands_->CctHardness.empty()) {
        lines.push_back("± — половина интервала, в который значение попадает с вероятностью 68 %");
    }
    return lines;
}

void TCctFrm::PaintCct(QPainter& painter) {
    const QImage image = Picture();
    if (!image.isNull()) {
        painter.drawImage(QPoint(0, 0), image);
    }
}

// Returns an empty string when the user cancels, and the callers then save nothing. The default
// suffix is added to a name typed without one. A handler set from outside replaces the dialog here
// too.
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
        // Saved at the default size with the unscaled style, so the file does not depend on how
        // large the window is. The path alone tells PNG from PDF in this call, which is why
        // AskFile is given the suffix.
        SaveCctPicture(Diagram_, *Style_, PathOf(name), DefaultCctWidth, DefaultCctHeight, Steel_,
                       Bands_ ? &*Bands_ : nullptr, PictureLines());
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
        SaveCctTable(Diagram_, Steel_, UserDecimalSeparator(), PathOf(name), Bands_ ? &*Bands_ : nullptr,
                     Warnings_);
    }
}

// Null before the first chart and again once its window has been closed, because the pointer
// clears itself when the widget is deleted.
TTemperChartFrm* TCctFrm::TemperChartWindow() const {
    return TemperChart_.data();
}

void TCctFrm::TemperChartBtnClick() {
    if (!Diagram_.Valid || !Tempering_) {
        Messages().Inform(this, QStringLiteral("Диаграмма не построена: график отпуска строится по ней."));
        return;
    }
    const char separator = UserDecimalSeparator();
    // -1 if the table has no current cell. The size test keeps a row number from indexing past the
    // paths; in both cases the chart starts from quenched martensite.
    const int row = sgResults->currentRow();
    const bool path = row >= 0 && static_cast<std::size_t>(row) < Diagram_.Paths.size();
    const TemperingStart start = path ? CooledStructure(Diagram_.Paths[static_cast<std::size_t>(row)])
                                      : QuenchedMartensite(Steel_.Comp);
    const std::string structure =
        path ? "охлаждение " + CoolingPathLabel(Diagram_.Paths[static_cast<std::size_t>(row)].Path, separator)
             : std::string("мартенсит");
    // Computed before the window is created, so a failure here does not open an empty chart
    // window.
    TemperChart chart =
        ComputeTemperChart(*Tempering_, Steel_.Comp, Diagram_.A1, start,
                           TemperChartHeading(CctSteelText(Steel_, separator), structure, start, separator));
    // One chart window is reused while it is open. Closing it deletes it, which empties the
    // pointer, and the next click creates a new one; if it is still open when this window is
    // destroyed, it goes with it as a child.
    if (!TemperChart_) {
        TemperChart_ = new TTemperChartFrm(this);
        TemperChart_->setAttribute(Qt::WA_DeleteOnClose);
    }
    TemperChart_->SetChart(std::move(chart), separator);
    TemperChart_->show();
    TemperChart_->raise();
}

} // namespace kelvora
