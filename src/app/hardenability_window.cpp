/*
 * Shows how deep a steel hardens: the hardness along an end-quenched bar and across a round bar or
 * plate, as charts and tables, with optional tempering and a band of limits to hold the curve
 * against. SetSource hands over the steel and starts a computation. BuildBtnClick reads the
 * controls through ReadConditions, computes into locals and then replaces the result members, from
 * which the tables, labels, charts and exported files are made. ShowBand changes only the
 * end-quench curve and reuses the stored model. A refusal travels as an exception to the wrapper
 * around the handler, so members change only after the computing has succeeded.
 */
#include "app/hardenability_window.h"

#include "app/cct_window.h"
#include "app/composition_commands.h"
#include "app/demo_form.h"
#include "app/help_window.h"
#include "app/kelvora_application.h"
#include "app/message_service.h"
#include "model/errors.h"
#include "model/hardness_conversion.h"
#include "model/tempered_profile.h"
#include "report/hardness_export.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelvora {

namespace {

constexpr double HardenSecondsPerHour = 3600; // the window takes the tempering time in hours
constexpr double DefaultSectionMm = 50;       // mm, the section first offered
// Serves both as the first value of the node box and as the default of Conditions::Nodes.
constexpr int DefaultSectionNodes = 21;
constexpr int MaxSectionNodes = 201;      // nodes the window offers; the command line goes further
constexpr double MaxSectionMm = 2000;     // mm, the largest size the box takes
constexpr double DefaultWindowHtc = 3000; // W/(m² K), the coefficient first offered
// Has to equal a Name in QuenchMedia(). Otherwise findData in the constructor gives -1, nothing is
// selected in the list, and ReadConditions takes the empty data for the heat transfer coefficient.
constexpr const char* DefaultMediumName = "oil";
constexpr int BandRows = 16; // rows of the band table the user can type into

// The element symbols of a composition, in the order of the entry fields.
constexpr std::array<const char*, UiElementCount> HardenElementSymbols = {"C",  "Mn", "Si", "Cr", "Ni",
                                                                          "Mo", "W",  "V",  "Al"};

// The Russian names of the media of QuenchMedia.
const std::map<std::string, QString>& MediumNames() {
    // Built once, at the first call. A key is compared with QuenchMedium::Name letter for letter;
    // a medium without an entry here is still offered, shown by its plain name (see
    // QuenchMediumText).
    static const std::map<std::string, QString> names = {
        {"air", QStringLiteral("воздух, спокойный")},
        {"oil", QStringLiteral("масло, спокойное")},
        {"oil-agitated", QStringLiteral("масло, умеренное перемешивание")},
        {"oil-strong", QStringLiteral("масло, сильное перемешивание")},
        {"polymer", QStringLiteral("полимерный раствор, перемешивание")},
        {"water", QStringLiteral("вода, спокойная")},
        {"water-agitated", QStringLiteral("вода, умеренное перемешивание")},
        {"water-strong", QStringLiteral("вода, сильное перемешивание")},
        {"brine", QStringLiteral("солевой раствор, спокойный")},
        {"brine-agitated", QStringLiteral("солевой раствор, перемешивание")},
    };
    return names;
}

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Goes through UTF-16 because a path made from a narrow string is read in the system code page on
// Windows, which would spoil Cyrillic file names.
std::filesystem::path PathOfName(const QString& name) {
    return std::filesystem::path(name.toStdU16String());
}

// The shortest decimal text of a number with the window's separator.
std::string HardenNumber(double value) {
    // A list of one number, so the text has no list separators in it. Unlike Rounded, the caller
    // sets no number of decimals and rounds beforehand where that matters.
    return CoolingRatesText({value}, UserDecimalSeparator());
}

// A number rounded to decimals, with the window's separator.
QString Rounded(double value, int decimals) {
    // QString::number writes a point whatever the locale, so replacing the point is enough to get
    // the user's separator. Trailing zeros stay, which keeps a column even: 45 with one decimal
    // gives "45.0" or "45,0".
    QString text = QString::number(value, 'f', decimals);
    if (UserDecimalSeparator() == ',') {
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return text;
}

// HRC is optional because the Rockwell C scale does not reach down to soft structures; such a row
// shows a dash here and still has its HV number.
QString RockwellCell(const std::optional<double>& hrc) {
    return hrc ? Rounded(*hrc, 1) : QStringLiteral("—");
}

// The flags leave out Qt::ItemIsEditable. The item has no owner yet: the caller must pass it to
// QTableWidget::setItem, which takes it over and deletes the item that was in the cell.
QTableWidgetItem* ReadOnlyCell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// An absent diameter means that it fell outside the computed range, and BelowRange tells at which
// end. A present one is rounded to 0.1 mm: 43.27 becomes 432.7, then 433, then 43.3.
std::string DiameterText(const CriticalDiameter& d) {
    if (d.Diameter) {
        return HardenNumber(std::nearbyint(*d.Diameter * 10) / 10) + " мм";
    }
    return d.BelowRange ? "меньше 1 мм" : "больше 1000 мм";
}

const QString NothingToSaveText = QStringLiteral("Прокаливаемость не рассчитана: сохранять нечего.");

} // namespace

// Makes a name that file systems accept. The degree sign is dropped, each forbidden character
// becomes a space, and simplified() then joins the runs of spaces and trims the ends. Steel "A/B"
// with conditions "850  C" and suffix "csv" gives "A B 850 C.csv". The suffix is added last,
// without its own point in the argument.
QString HardenabilityFileName(const std::string& steel, const std::string& conditions,
                              const QString& suffix) {
    QString name = Text(steel + " " + conditions);
    name.remove(QStringLiteral("°"));
    for (const QChar c : QStringLiteral("/\\:*?\"<>|")) {
        name.replace(c, QLatin1Char(' '));
    }
    name = name.simplified();
    return name + QLatin1Char('.') + suffix;
}

// The separator is a parameter, so this text does not depend on the user's setting unless the
// caller passes it.
QString QuenchMediumText(const QuenchMedium& medium, char separator) {
    const auto name = MediumNames().find(medium.Name);
    const QString words = name != MediumNames().end() ? name->second : Text(medium.Name);
    return words + QStringLiteral(" (H = ") + Text(CoolingRatesText({medium.Severity}, separator)) +
           QStringLiteral(")");
}

// What one computation takes from the controls, checked.
struct THardenFrm::Conditions {
    // ReadConditions fills Austenitizing and GrainSize only when the user gives his own values.
    // Left unset, they are chosen by the model, and BuildBtnClick reads them back into the
    // controls.
    CctOptions Options;
    // Empty means no tempering was asked for; the time inside is in seconds, not in the hours of
    // the control.
    std::optional<TemperingSchedule> Schedule;
    SectionShape Shape = SectionShape::Bar;
    double SizeMm = 0;
    SurfaceCooling Surface;
    // Kept as text at the moment of computing, so that the chart heading goes on naming the medium
    // of the result shown after the list is changed.
    QString MediumText;
    int Nodes = DefaultSectionNodes;
};

// Builds the controls, connects them and ends in the empty state without a steel. Order matters in
// places: ranges are set before values, and the first states of the controls are set by hand
// because the handlers are connected only near the end.
THardenFrm::THardenFrm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Прокаливаемость"));
    resize(HardenabilityWindowWidth, HardenabilityWindowHeight);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // Lets the surface grow with the window. Without it the surface would keep its own size, and
    // the charts would not use the room of a larger window; when the window is too small, scroll
    // bars appear instead.
    ScrollBox->setWidgetResizable(true);
    auto* surface = new QWidget(ScrollBox);
    ScrollBox->setWidget(surface);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ScrollBox);

    // Left: the conditions of the steel, the tempering, the files.
    auto* conditions = new QGroupBox(QStringLiteral("Условия закалки"), surface);
    auto* form = new QFormLayout(conditions);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    seAustenitize = new QDoubleSpinBox(conditions);
    seAustenitize->setRange(-9999.9, 9999.9); // a value out of range is refused with a message
    seAustenitize->setDecimals(AustenitizeDecimals);
    seAustenitize->setSingleStep(10);
    chbDefaultAustenitize = new QCheckBox(QStringLiteral("A3 + 50 °C"), conditions);
    chbDefaultAustenitize->setChecked(true);
    auto* austenitize = new QHBoxLayout;
    austenitize->addWidget(seAustenitize);
    austenitize->addWidget(chbDefaultAustenitize);
    form->addRow(QStringLiteral("Температура аустенитизации, °C:"), austenitize);
    seGrainSize = new QDoubleSpinBox(conditions);
    // Wider than sensible on purpose, as for the temperature above: a spin box silently corrects a
    // value outside its range, while ReadConditions can name the limits in a message.
    seGrainSize->setRange(-99.99, 99.99);
    seGrainSize->setDecimals(GrainSizeDecimals);
    seGrainSize->setSingleStep(0.5);
    seGrainSize->setValue(DefaultGrainSize);
    chbGrainFromAustenitize = new QCheckBox(QStringLiteral("по аустенитизации"), conditions);
    chbGrainFromAustenitize->setChecked(true);
    auto* grain = new QHBoxLayout;
    grain->addWidget(seGrainSize);
    grain->addWidget(chbGrainFromAustenitize);
    form->addRow(QStringLiteral("Номер зерна (ASTM):"), grain);
    seBoron = new QDoubleSpinBox(conditions);
    // Negative contents can be typed too, so that ReadConditions refuses them with a message
    // instead of the box altering them unnoticed.
    seBoron->setRange(-0.9999, 0.9999);
    seBoron->setDecimals(BoronDecimals);
    seBoron->setSingleStep(0.0005);
    seBoron->setToolTip(
        QStringLiteral("Свободный бор (не связанный азотом), массовая доля, %; от 0 до 0,005"));
    form->addRow(QStringLiteral("Бор, %:"), seBoron);
    chbTemper = new QCheckBox(QStringLiteral("Отпуск"), conditions);
    chbTemper->setToolTip(QStringLiteral("Показать рядом твёрдость после отпуска при заданных температуре и "
                                         "времени"));
    seTemperT = new QDoubleSpinBox(conditions);
    seTemperT->setRange(0, 1500); // at or above A1 is refused with a message
    seTemperT->setDecimals(0);
    seTemperT->setSingleStep(10);
    // Must follow setRange: a new QDoubleSpinBox ends at 99.99 and would cut 600 down to that.
    seTemperT->setValue(600);
    seTemperT->setSuffix(QStringLiteral(" °C"));
    seTemperHours = new QDoubleSpinBox(conditions);
    seTemperHours->setRange(0, 1000); // 0 h is refused with a message
    // The finest time is thus 0.01 h, which ReadConditions turns into 36 s.
    seTemperHours->setDecimals(2);
    seTemperHours->setValue(1);
    seTemperHours->setSuffix(QStringLiteral(" ч"));
    auto* temper = new QHBoxLayout;
    temper->addWidget(chbTemper);
    temper->addWidget(seTemperT);
    temper->addWidget(seTemperHours);
    form->addRow(QStringLiteral("Отпуск после закалки:"), temper);
    BuildBtn = new QPushButton(QStringLiteral("Рассчитать"), conditions);
    BuildBtn->setToolTip(QStringLiteral("Рассчитать кривую торцевой закалки и сечение (Enter)"));
    form->addRow(BuildBtn);

    SavePngBtn = new QPushButton(QStringLiteral("Сохранить PNG..."), surface);
    SavePdfBtn = new QPushButton(QStringLiteral("Сохранить PDF..."), surface);
    SaveCsvBtn = new QPushButton(QStringLiteral("Сохранить CSV..."), surface);
    PrintBtn = new QPushButton(QStringLiteral("Печатать..."), surface);
    HelpBtn = new QPushButton(QStringLiteral("Помощь"), surface);
    CloseBtn = new QPushButton(QStringLiteral("Закрыть"), surface);
    SavePngBtn->setToolTip(QStringLiteral("Сохранить график открытой страницы картинкой PNG"));
    SavePdfBtn->setToolTip(QStringLiteral("Сохранить график открытой страницы страницей PDF"));
    SaveCsvBtn->setToolTip(QStringLiteral("Сохранить таблицу открытой страницы в файл CSV"));
    PrintBtn->setToolTip(QStringLiteral("Напечатать график открытой страницы"));
    HelpBtn->setToolTip(QStringLiteral("Открыть руководство на разделе о прокаливаемости (F1)"));
    conditions->setFixedWidth(240);
    auto* left = new QVBoxLayout;
    left->addWidget(conditions);
    for (QPushButton* button : {SavePngBtn, SavePdfBtn, SaveCsvBtn, PrintBtn}) {
        left->addWidget(button);
    }
    left->addStretch(1);
    left->addWidget(HelpBtn);
    left->addWidget(CloseBtn);

    // Both charts use this box. The white background is filled by the widget itself, so the box is
    // plain white while there is no result and OnPaint draws nothing.
    const auto paintBox = [](QWidget* parent) {
        auto* box = new TPaintBox(parent);
        box->setMinimumSize(480, 240);
        box->setAutoFillBackground(true);
        QPalette white = box->palette();
        white.setColor(QPalette::Window, Qt::white);
        box->setPalette(white);
        return box;
    };
    // Starts without columns, since their number depends on tempering and on the band;
    // FillCurveTable and FillProfileTable set them at each filling.
    const auto table = [](QWidget* parent) {
        auto* grid = new QTableWidget(0, 0, parent);
        grid->verticalHeader()->setVisible(false);
        grid->verticalHeader()->setDefaultSectionSize(20);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setFixedHeight(150);
        return grid;
    };

    // Page 1: the end-quench curve.
    Pages = new QTabWidget(surface);
    auto* curvePage = new QWidget(Pages);
    pbCurve = paintBox(curvePage);
    // The image is rendered anew at each paint in the present size of the box and nothing is
    // cached, so a handler that changes the data only has to call update(). A box of 50 pixels or
    // less in either direction is left blank.
    pbCurve->OnPaint = [this](QPainter& painter) {
        if (HasResult() && pbCurve->width() > 50 && pbCurve->height() > 50) {
            painter.drawImage(QPoint(0, 0),
                              RenderHardnessImage(Chart(0), pbCurve->width(), pbCurve->height()));
        }
    };
    lDiameters = new QLabel(curvePage);
    lDiameters->setWordWrap(true);
    sgCurve = table(curvePage);
    auto* bandBox = new QGroupBox(QStringLiteral("Полоса прокаливаемости"), curvePage);
    bandBox->setFixedWidth(210);
    // Unlike the result tables this one keeps its edit triggers. What is typed has no effect until
    // ApplyBandBtnClick reads the whole table.
    sgBand = new QTableWidget(BandRows, 3, bandBox);
    sgBand->setHorizontalHeaderLabels(
        {QStringLiteral("мм"), QStringLiteral("HRC мин"), QStringLiteral("HRC макс")});
    sgBand->verticalHeader()->setVisible(false);
    sgBand->verticalHeader()->setDefaultSectionSize(20);
    sgBand->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgBand->setToolTip(QStringLiteral("Расстояние от торца, мм, и пределы твёрдости HRC; пустой предел не "
                                      "проверяется"));
    ApplyBandBtn = new QPushButton(QStringLiteral("Применить"), bandBox);
    ApplyBandBtn->setToolTip(QStringLiteral("Нанести набранную полосу на график"));
    LoadBandBtn = new QPushButton(QStringLiteral("Из CSV..."), bandBox);
    LoadBandBtn->setToolTip(QStringLiteral("Загрузить полосу из файла CSV: расстояние, HRC мин, HRC макс"));
    ClearBandBtn = new QPushButton(QStringLiteral("Убрать"), bandBox);
    lBand = new QLabel(bandBox);
    lBand->setWordWrap(true);
    auto* bandButtons = new QHBoxLayout;
    bandButtons->addWidget(LoadBandBtn);
    bandButtons->addWidget(ClearBandBtn);
    auto* bandLayout = new QVBoxLayout(bandBox);
    bandLayout->addWidget(sgBand, 1);
    bandLayout->addWidget(ApplyBandBtn);
    bandLayout->addLayout(bandButtons);
    bandLayout->addWidget(lBand);
    auto* curveLeft = new QVBoxLayout;
    curveLeft->addWidget(pbCurve, 1);
    curveLeft->addWidget(lDiameters);
    curveLeft->addWidget(sgCurve);
    auto* curveLayout = new QHBoxLayout(curvePage);
    curveLayout->addLayout(curveLeft, 1);
    curveLayout->addWidget(bandBox);
    Pages->addTab(curvePage, QStringLiteral("Торцевая закалка"));

    // Page 2: the section.
    auto* sectionPage = new QWidget(Pages);
    cbShape = new QComboBox(sectionPage);
    cbShape->addItems({QStringLiteral("Круглый пруток (диаметр)"), QStringLiteral("Плита (толщина)")});
    seSize = new QDoubleSpinBox(sectionPage);
    seSize->setRange(0, MaxSectionMm); // 0 is refused with a message
    seSize->setDecimals(1);
    seSize->setValue(DefaultSectionMm);
    seSize->setSuffix(QStringLiteral(" мм"));
    cbMedium = new QComboBox(sectionPage);
    // The visible text is Russian and carries the severity, so the name that QuenchSurface needs
    // is stored beside it as item data.
    for (const QuenchMedium& medium : QuenchMedia()) {
        cbMedium->addItem(QuenchMediumText(medium, UserDecimalSeparator()), Text(medium.Name));
    }
    // Empty item data is the mark of this entry: ReadConditions and the handler that enables seHtc
    // both test for it, so a medium must not have an empty name.
    cbMedium->addItem(QStringLiteral("коэффициент теплоотдачи"), QString());
    cbMedium->setCurrentIndex(cbMedium->findData(QString::fromLatin1(DefaultMediumName)));
    seHtc = new QDoubleSpinBox(sectionPage);
    seHtc->setRange(0, 1e6); // W/(m² K); 0 is refused with a message
    seHtc->setDecimals(0);
    seHtc->setSingleStep(500);
    seHtc->setValue(DefaultWindowHtc);
    seHtc->setSuffix(QStringLiteral(" Вт/(м² К)"));
    // Matches the default medium chosen above. The handler of cbMedium is connected later and has
    // not seen that first choice.
    seHtc->setEnabled(false);
    seNodes = new QSpinBox(sectionPage);
    // Two points are the least that can hold both the centre and the surface.
    seNodes->setRange(2, MaxSectionNodes);
    seNodes->setValue(DefaultSectionNodes);
    seNodes->setToolTip(QStringLiteral("Точек от центра до поверхности"));
    // Sizes the list by the length set below rather than by its longest entry; the long names of
    // the media would otherwise force the whole page to be wide.
    cbMedium->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbMedium->setMinimumContentsLength(24);
    auto* sectionRow = new QHBoxLayout;
    sectionRow->addWidget(cbShape);
    sectionRow->addWidget(seSize);
    sectionRow->addWidget(new QLabel(QStringLiteral("Узлов:"), sectionPage));
    sectionRow->addWidget(seNodes);
    sectionRow->addWidget(new QLabel(QStringLiteral("Среда:"), sectionPage));
    sectionRow->addWidget(cbMedium, 1);
    sectionRow->addWidget(seHtc);
    pbProfile = paintBox(sectionPage);
    pbProfile->OnPaint = [this](QPainter& painter) {
        if (HasResult() && pbProfile->width() > 50 && pbProfile->height() > 50) {
            painter.drawImage(QPoint(0, 0),
                              RenderHardnessImage(Chart(1), pbProfile->width(), pbProfile->height()));
        }
    };
    sgProfile = table(sectionPage);
    auto* sectionLayout = new QVBoxLayout(sectionPage);
    sectionLayout->addLayout(sectionRow);
    sectionLayout->addWidget(pbProfile, 1);
    sectionLayout->addWidget(sgProfile);
    Pages->addTab(sectionPage, QStringLiteral("Пруток или плита"));

    lOutOfDate = new QLabel(surface);
    lOutOfDate->setWordWrap(true);
    lOutOfDate->setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
    // The hidden state of this label is also the flag that OutOfDate reads, so it has to start
    // hidden.
    lOutOfDate->hide();
    lWarnings = new QLabel(surface);
    lWarnings->setWordWrap(true);
    lWarnings->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    lWarnings->hide();
    auto* right = new QVBoxLayout;
    right->addWidget(lOutOfDate);
    right->addWidget(Pages, 1);
    right->addWidget(lWarnings);
    auto* main = new QHBoxLayout(surface);
    main->addLayout(left, 0);
    main->addLayout(right, 1);

    // Enter means "compute" in this window, see keyPressEvent. A button with auto-default would
    // take the key for itself when it has the focus.
    for (QPushButton* button : {BuildBtn, ApplyBandBtn, LoadBandBtn, ClearBandBtn, SavePngBtn, SavePdfBtn,
                                SaveCsvBtn, PrintBtn, HelpBtn, CloseBtn}) {
        button->setAutoDefault(false);
    }
    // Gives the tables their headers now, because SetSource returns before filling them when it
    // gets the empty steel at the end of this constructor.
    FillCurveTable();
    FillProfileTable();

    // The handlers refuse wrong input by throwing, so they are connected through Guarded; an
    // exception must not pass through Qt's event loop. close() needs no such wrapper and is
    // connected directly.
    connect(BuildBtn, &QPushButton::clicked, this, Guarded(this, &THardenFrm::BuildBtnClick));
    connect(ApplyBandBtn, &QPushButton::clicked, this, Guarded(this, &THardenFrm::ApplyBandBtnClick));
    connect(LoadBandBtn, &QPushButton::clicked, this, Guarded(this, &THardenFrm::LoadBandBtnClick));
    connect(ClearBandBtn, &QPushButton::clicked, this, Guarded(this, &THardenFrm::ClearBandBtnClick));
    connect(SavePngBtn, &QPushButton::clicked, this, Guarded(this, &THardenFrm::SavePngBtnClick));
    connect(SavePdfBtn, &QPushButton::clicked, this, Guarded(this, &THardenFrm::SavePdfBtnClick));
    connect(SaveCsvBtn, &QPushButton::clicked, this, Guarded(this, &THardenFrm::SaveCsvBtnClick));
    connect(PrintBtn, &QPushButton::clicked, this, Guarded(this, &THardenFrm::PrintBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, Guarded(this, &THardenFrm::HelpBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    // clicked comes from the user's action and not from setChecked, so code that changes the box
    // has to bring seAustenitize into line itself. Without a steel there are no critical points to
    // take the default from.
    connect(chbDefaultAustenitize, &QCheckBox::clicked, this, [this] {
        seAustenitize->setEnabled(!chbDefaultAustenitize->isChecked());
        if (chbDefaultAustenitize->isChecked() && HasSource_) {
            seAustenitize->setValue(DefaultAustenitizing());
        }
    });
    // While the box is checked, the field shows the grain number of the model, which BuildBtnClick
    // writes there. The user's own number is therefore put aside on checking and returned on
    // unchecking: with 7 typed, checking may show 8.2 after a computation, and unchecking brings
    // back 7.
    connect(chbGrainFromAustenitize, &QCheckBox::clicked, this, [this] {
        const bool automatic = chbGrainFromAustenitize->isChecked();
        seGrainSize->setEnabled(!automatic);
        if (automatic) {
            ExplicitGrainSize_ = seGrainSize->value();
        } else {
            seGrainSize->setValue(ExplicitGrainSize_);
        }
    });
    connect(cbMedium, &QComboBox::currentIndexChanged, this,
            [this] { seHtc->setEnabled(cbMedium->currentData().toString().isEmpty()); });
    // Both boxes were checked before their handlers were connected, so the fields are disabled
    // here to agree with them.
    seAustenitize->setEnabled(false);
    seGrainSize->setEnabled(false);
    SetSource({}, {}, 0, {}, std::nullopt);
}

THardenFrm::~THardenFrm() = default;

// Takes over a steel with its critical points and computes at once with the conditions now set.
// Results of the former steel are dropped first, so if the computation is refused the window
// stands empty under the new title instead of showing foreign numbers. The band is kept, and the
// new curve is held against it.
void THardenFrm::SetSource(const CctInput& input, const CctSteel& steel, double boron,
                           const ErrorBandsOutcome& bands, std::optional<TemperingCoefficients> tempering,
                           const HardenabilityCalibration& calibration) {
    Tempering_ = std::move(tempering);
    Calibration_ = calibration;
    // Without coefficients tempering cannot be computed: the controls are disabled, and the box is
    // unchecked below so that no earlier choice stays visible as if it were in force.
    for (QWidget* control : std::initializer_list<QWidget*>{chbTemper, seTemperT, seTemperHours}) {
        control->setEnabled(Tempering_.has_value());
    }
    if (!Tempering_) {
        chbTemper->setChecked(false);
    }
    // One critical point above zero is enough to count as a steel, because DefaultAustenitizing
    // takes the higher of the two. The constructor passes neither and so gets the empty window.
    HasSource_ = input.A3 > 0 || input.A1 > 0;
    if (!HasSource_) {
        return; // the empty window of the constructor
    }
    Input_ = input;
    Steel_ = steel;
    Bands_ = bands;
    seBoron->setValue(boron);
    // what was shown belongs to another steel
    Model_.reset();
    // All four lists go together: HasResult looks at Curve_ alone, and the tables compare the
    // length of a tempered list with that of its plain one.
    Curve_.clear();
    Profile_.clear();
    TemperedCurve_.clear();
    TemperedProfile_.clear();
    // Hidden before UpdateTitle runs below, since the title gets its "out of date" addition from
    // the state of this label.
    lOutOfDate->clear();
    lOutOfDate->hide();
    if (chbDefaultAustenitize->isChecked()) {
        seAustenitize->setValue(DefaultAustenitizing());
    }
    FillCurveTable();
    FillProfileTable();
    UpdateLabels();
    UpdateTitle();
    // Comes last because it may throw. By then the steel is stored and the old results are gone
    // from the tables, so the user can correct the condition and compute again.
    BuildBtnClick();
}

// Keeps the result on show but says that it belongs to the composition held in Steel_. Computing
// again in this window does not remove the mark, because BuildBtnClick uses the same stored steel;
// only SetSource with a new steel does.
void THardenFrm::MarkOutOfDate(const QString& why) {
    lOutOfDate->setText(why + QStringLiteral(" Показан расчёт прежнего состава (") +
                        Text(CctSteelText(Steel_, UserDecimalSeparator())) +
                        QStringLiteral("); нажмите «Рассчитать» в главном окне."));
    lOutOfDate->show();
    // After show(), because UpdateTitle asks OutOfDate().
    UpdateTitle();
}

bool THardenFrm::OutOfDate() const {
    // isHidden() tells whether the label itself was hidden. isVisible() would not do: it is false
    // also while the whole window is closed or not yet shown, and the mark would seem to vanish.
    return !lOutOfDate->isHidden();
}

// The higher point is the base: with A1 730 and A3 790 it is 790, and with A3 left at 0 it is 730.
// SetSource and the check box show this value before a computation; afterwards BuildBtnClick shows
// the one the model used.
double THardenFrm::DefaultAustenitizing() const {
    return std::max(Input_.A1, Input_.A3) + AustenitizingAboveA3;
}

// BuildBtnClick sets the curve together with the profile and the model, so one list answers for
// all. ClearBandBtnClick does not empty it, since the ISO distances stay.
bool THardenFrm::HasResult() const {
    return !Curve_.empty();
}

// Checks the controls from the top down and throws ConversionError at the first value out of
// limits. It changes no control and no member, so a refusal leaves the shown result as it was. The
// tempering temperature and time are not checked here: TemperProfile reports on them in
// BuildBtnClick.
THardenFrm::Conditions THardenFrm::ReadConditions() const {
    Conditions c;
    if (!chbDefaultAustenitize->isChecked()) {
        const double temperature = seAustenitize->value();
        if (temperature < MinAustenitizeTemp || temperature > MaxAustenitizeTemp) {
            throw ConversionError("Температура аустенитизации " + HardenNumber(temperature) +
                                  " °C вне пределов от " + HardenNumber(MinAustenitizeTemp) + " до " +
                                  HardenNumber(MaxAustenitizeTemp) + " °C.");
        }
        c.Options.Austenitizing = temperature;
    }
    if (!chbGrainFromAustenitize->isChecked()) {
        const double grain = seGrainSize->value();
        if (grain < MinGrainNumber || grain > MaxGrainNumber) {
            throw ConversionError("Номер зерна " + HardenNumber(grain) + " вне пределов от " +
                                  HardenNumber(MinGrainNumber) + " до " + HardenNumber(MaxGrainNumber) + ".");
        }
        c.Options.GrainSize = grain;
    }
    const double boron = seBoron->value();
    if (boron < 0 || boron > MaxBoron) {
        throw ConversionError("Содержание бора " + HardenNumber(boron) + " % вне пределов от 0 до " +
                              HardenNumber(MaxBoron) + " %.");
    }
    c.Options.Boron = boron;
    // No cooling rates are asked for: this window questions the model by distance from the
    // quenched end and by section.
    c.Options.Rates.clear();
    if (chbTemper->isChecked() && Tempering_) {
        // The control holds hours and the schedule seconds: 1.5 h becomes 5400 s. TemperingText
        // and the other captions divide by the same constant.
        c.Schedule = TemperingSchedule{seTemperT->value(), seTemperHours->value() * HardenSecondsPerHour};
    }
    c.Shape = cbShape->currentIndex() == 1 ? SectionShape::Plate : SectionShape::Bar;
    c.SizeMm = seSize->value();
    if (!(c.SizeMm > 0)) {
        throw ConversionError(
            std::string(c.Shape == SectionShape::Plate ? "Толщина плиты" : "Диаметр прутка") +
            " должен быть больше нуля.");
    }
    const std::string medium = cbMedium->currentData().toString().toStdString();
    // Either a medium name or a coefficient goes in, never both; the coefficient box is ignored
    // while a medium is chosen, whatever number it still holds.
    c.Surface = medium.empty() ? QuenchSurface({}, seHtc->value()) : QuenchSurface(medium, std::nullopt);
    c.MediumText = medium.empty() ? QStringLiteral("коэффициент теплоотдачи ") +
                                        Text(HardenNumber(seHtc->value())) + QStringLiteral(" Вт/(м² К)")
                                  : cbMedium->currentText();
    c.Nodes = seNodes->value();
    return c;
}

// Computes the curve, the section, the tempered hardness and the critical diameters for the stored
// steel. It is called by the button, by Enter and by SetSource, and does nothing while no steel
// has been given.
void THardenFrm::BuildBtnClick() {
    if (!HasSource_) {
        return;
    }
    // Everything is computed before anything shown changes: a wrong choice brings its message only.
    const Conditions c = ReadConditions();
    // Held in a local until the end: if a later step throws, the old Model_ must stay, because
    // ShowBand adds points to the old curve with it.
    auto model =
        std::make_unique<HardenabilityModel>(Input_, c.Options, &Bands_, EndQuenchBar{}, true, Calibration_);
    std::vector<double> distances = IsoEndQuenchDistances;
    for (const HardnessBandPoint& b : Band_) {
        distances.push_back(b.DistanceMm);
    }
    // unique removes only neighbours that are equal, so the sorting has to come first; it also
    // puts the table rows in order. A band limit at an ISO distance then gives one point, not two:
    // 3, 5, 12, 5 becomes 3, 5, 12.
    std::sort(distances.begin(), distances.end());
    distances.erase(std::unique(distances.begin(), distances.end()), distances.end());
    std::vector<HardnessPoint> curve = model->EndQuench(distances);
    std::vector<HardnessPoint> profile = model->Section(c.Shape, c.SizeMm, c.Surface, c.Nodes);
    std::vector<TemperedHardness> temperedCurve;
    std::vector<TemperedHardness> temperedProfile;
    if (c.Schedule) {
        // The same tempering is applied to both lists of points. The pairs hold pointers, so the
        // outcome is written into the two locals above; one problem in either list abandons the
        // whole computation.
        for (auto [points, tempered] :
             {std::pair{&curve, &temperedCurve}, std::pair{&profile, &temperedProfile}}) {
            TemperedProfileOutcome outcome =
                TemperProfile(*Tempering_, Steel_.Comp, Input_.A1, *points, *c.Schedule);
            if (outcome.Problem) {
                throw KelvoraError(TemperingProblemText(*outcome.Problem, true));
            }
            *tempered = std::move(outcome.Points);
        }
    }
    // The last step that computes. From here on the locals are moved into the members, which have
    // to change as one set: the tempered lists run parallel to the plain ones, and Schedule_ tells
    // whether they are filled.
    CriticalDiameters diameters = model->Diameters();

    Model_ = std::move(model);
    Schedule_ = c.Schedule;
    Curve_ = std::move(curve);
    Profile_ = std::move(profile);
    TemperedCurve_ = std::move(temperedCurve);
    TemperedProfile_ = std::move(temperedProfile);
    Diameters_ = diameters;
    Shape_ = c.Shape;
    SizeMm_ = c.SizeMm;
    MediumText_ = c.MediumText;
    // Shows the temperature really used in place of the estimate from DefaultAustenitizing. A
    // temperature typed by the user is not touched.
    if (chbDefaultAustenitize->isChecked()) {
        seAustenitize->setValue(Model_->Austenitizing());
    }
    if (chbGrainFromAustenitize->isChecked()) {
        // Overwrites nothing of the user's: his own number waits in ExplicitGrainSize_ until the
        // box is unchecked.
        seGrainSize->setValue(Model_->GrainSize());
    }
    FillCurveTable();
    FillProfileTable();
    UpdateLabels();
    UpdateTitle();
    pbCurve->update();
    pbProfile->update();
}

void THardenFrm::UpdateTitle() {
    QString title = QStringLiteral("Прокаливаемость");
    if (HasSource_) {
        title += QStringLiteral(" — ") + Text(CctSteelText(Steel_, UserDecimalSeparator()));
    }
    if (OutOfDate()) {
        title += QStringLiteral(" (устарела)");
    }
    setWindowTitle(title);
}

// Rewrites the texts under the charts from the present result and band. Heading later takes the
// diameters and the warnings from these labels, so this has to run before a chart is drawn or a
// file saved.
void THardenFrm::UpdateLabels() {
    if (!HasResult()) {
        lDiameters->clear();
        lBand->clear();
        lWarnings->hide();
        return;
    }
    lDiameters->setText(Text("Идеальный критический диаметр DI " + DiameterText(Diameters_.Ideal) +
                             "; критический диаметр в спокойной воде " + DiameterText(Diameters_.Water) +
                             ", в спокойном масле " + DiameterText(Diameters_.Oil) +
                             " (50 % мартенсита в центре прутка)."));
    // The numbers returned are indices into Curve_. They can be counted against the size of the
    // band because the curve is computed at the band's own distances. With limits at nine
    // distances and failures at 5 and 12 mm the label reads "2 из 9 (5; 12 мм)".
    const std::vector<std::size_t> outside = PointsOutsideBand(Curve_, Band_);
    if (Band_.empty()) {
        lBand->clear();
    } else if (outside.empty()) {
        lBand->setText(QStringLiteral("Кривая внутри полосы."));
    } else {
        QStringList at;
        for (const std::size_t i : outside) {
            at << Text(HardenNumber(Curve_[i].Position));
        }
        lBand->setText(QStringLiteral("Вне полосы: ") + QString::number(outside.size()) +
                       QStringLiteral(" из ") + QString::number(Band_.size()) + QStringLiteral(" (") +
                       at.join(QStringLiteral("; ")) + QStringLiteral(" мм)."));
    }
    QStringList warnings;
    const BandCloseness& closeness = Model_->Closeness();
    if (closeness.Far) {
        warnings << QStringLiteral("Состав далеко от измеренных сталей: погрешность больше, чем показывают "
                                   "полосы.");
    }
    // Missing error bands alone give no message; one is shown only when the model also reports a
    // problem with them.
    if (!closeness.HasBands && !closeness.Problem.empty()) {
        warnings << QStringLiteral("Полосы погрешности не показаны: файл ") + Text(ErrorBandsFileName) +
                        QStringLiteral(" не прочитан или не содержит полос твёрдости при охлаждении.");
    }
    // One warning to a line: Heading splits this text at the line breaks to put each warning on
    // its own line of the chart.
    lWarnings->setText(warnings.join(QLatin1Char('\n')));
    lWarnings->setVisible(!warnings.isEmpty());
}

// Empty when the result shown was computed without tempering. It reads Schedule_, not the
// controls, so it describes the result even after the fields were changed. 5400 s is written as
// 1.5 h.
std::string THardenFrm::TemperingText() const {
    if (!Schedule_) {
        return {};
    }
    return "отпуск " + HardenNumber(Schedule_->Temperature) + " °C, " +
           HardenNumber(Schedule_->Time / HardenSecondsPerHour) + " ч";
}

// Makes the lines above a chart and at the top of a CSV table: the steel, the conditions, the
// diameters on page 0, then the warnings. The first line has to be the steel, because SavePicture
// and PrintBtnClick take front() as the title of the document.
std::vector<std::string> THardenFrm::Heading(int page) const {
    const char separator = UserDecimalSeparator();
    std::vector<std::string> lines = {"Прокаливаемость — " + CctSteelText(Steel_, separator)};
    std::string conditions;
    if (Model_) {
        // Rounded to 0.1 °C and 0.01 of a grain number for reading; the computation used the full
        // values. 853.46 is written as 853.5.
        conditions = "аустенитизация " + HardenNumber(std::nearbyint(Model_->Austenitizing() * 10) / 10) +
                     " °C, номер зерна " + HardenNumber(std::nearbyint(Model_->GrainSize() * 100) / 100);
        if (seBoron->value() > 0) {
            conditions += ", бор " + HardenNumber(seBoron->value()) + " %";
        }
    }
    if (page == 0) {
        lines.push_back("Торцевая закалка (ISO 642), " + conditions);
        lines.push_back(lDiameters->text().toStdString());
    } else {
        lines.push_back(
            std::string(Shape_ == SectionShape::Plate ? "Плита толщиной " : "Круглый пруток диаметром ") +
            HardenNumber(SizeMm_) + " мм, " + MediumText_.toStdString() + "; " + conditions);
    }
    if (Schedule_) {
        // Index 1 is the line of conditions: both branches above have added it right after the
        // steel. A new line put before it would receive the tempering text instead.
        lines[1] += "; " + TemperingText();
    }
    for (const QString& warning : lWarnings->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        lines.push_back(warning.toStdString());
    }
    return lines;
}

// Builds the chart from the stored result at each call, so the screen, the picture file and the
// printer all get the same data.
HardnessChart THardenFrm::Chart(int page) const {
    const std::string tempered = Schedule_
                                     ? "после отпуска " + HardenNumber(Schedule_->Temperature) + " °C, " +
                                           HardenNumber(Schedule_->Time / HardenSecondsPerHour) + " ч"
                                     : std::string();
    if (page == 0) {
        return MakeHardnessChart(Curve_, TemperedCurve_, Band_, "Расстояние от закалённого торца, мм",
                                 Heading(0), tempered, UserDecimalSeparator());
    }
    // The band is left empty here because its limits are set by distance from the quenched end and
    // mean nothing across a section.
    return MakeHardnessChart(Profile_, TemperedProfile_, {}, "Расстояние от центра, мм", Heading(1), tempered,
                             UserDecimalSeparator());
}

std::string THardenFrm::FileConditions(int page) const {
    std::string text;
    // Whole degrees and a plain "C" keep the file name short: 853.46 gives "853 C".
    const std::string austenitize =
        Model_ ? HardenNumber(std::nearbyint(Model_->Austenitizing())) + " C" : "";
    if (page == 0) {
        text = "торец " + austenitize;
    } else {
        const std::string medium = cbMedium->currentData().toString().toStdString();
        text = std::string(Shape_ == SectionShape::Plate ? "плита " : "пруток ") + HardenNumber(SizeMm_) +
               " мм " + (medium.empty() ? "h " + HardenNumber(seHtc->value()) : medium) + " " + austenitize;
    }
    if (Schedule_) {
        text += " отпуск " + HardenNumber(Schedule_->Temperature) + " C " +
                HardenNumber(Schedule_->Time / HardenSecondsPerHour) + " ч";
    }
    return text;
}

// Rebuilds the table with its columns. The tempered column and the band column appear only when
// there is something for them, so the rows below must add their cells in exactly the order of the
// header.
void THardenFrm::FillCurveTable() {
    // The lengths are compared because a row reads both lists at the same index. An empty curve
    // has an equally empty tempered list, hence the second test.
    const bool tempered = TemperedCurve_.size() == Curve_.size() && !Curve_.empty();
    const bool banded = !Band_.empty();
    QStringList header = {QStringLiteral("мм"), QStringLiteral("HRC"), QStringLiteral("HV"),
                          QStringLiteral("HRC 68 %")};
    if (tempered) {
        header << QStringLiteral("Отпуск HRC (HV)");
    }
    // The captions come from PhaseLetters, while the shares below are listed by hand; the two
    // orders have to agree.
    for (const std::string& letter : PhaseLetters) {
        header << Text(letter) + QStringLiteral(", %");
    }
    if (banded) {
        header << QStringLiteral("Полоса HRC");
    }
    // Set before the labels, since setHorizontalHeaderLabels names only columns that exist.
    sgCurve->setColumnCount(static_cast<int>(header.size()));
    sgCurve->setHorizontalHeaderLabels(header);
    sgCurve->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the line above, which sets the mode of all columns and would undo the
    // stretching of the first.
    sgCurve->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    sgCurve->setRowCount(static_cast<int>(Curve_.size()));
    const std::vector<std::size_t> outside = PointsOutsideBand(Curve_, Band_);
    for (int row = 0; row < static_cast<int>(Curve_.size()); ++row) {
        const HardnessPoint& p = Curve_[static_cast<std::size_t>(row)];
        int column = 0;
        sgCurve->setItem(row, column++,
                         ReadOnlyCell(Text(HardenNumber(std::nearbyint(p.Position * 100) / 100))));
        sgCurve->setItem(row, column++, ReadOnlyCell(RockwellCell(p.Hardness.HRC)));
        sgCurve->setItem(row, column++, ReadOnlyCell(Rounded(p.Hardness.HV, 0)));
        // The first of the stored bands, shown under "HRC 68 %". The upper limit decides whether
        // there is anything to show; a missing lower one gives a dash before the dots.
        const auto& band = p.Hardness.HRCBand[0];
        sgCurve->setItem(
            row, column++,
            ReadOnlyCell(band[1] ? RockwellCell(band[0]) + QStringLiteral("…") + RockwellCell(band[1])
                                 : QStringLiteral("—")));
        if (tempered) {
            const TemperedHardness& t = TemperedCurve_[static_cast<std::size_t>(row)];
            sgCurve->setItem(row, column++,
                             ReadOnlyCell(RockwellCell(t.HRC) + QStringLiteral(" (") + Rounded(t.HV, 0) +
                                          QStringLiteral(")")));
        }
        const PhaseFractions& f = p.Fractions;
        // The five shares are rounded together in one call and not each by itself.
        for (const int share : WholePercents({f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite})) {
            sgCurve->setItem(row, column++, ReadOnlyCell(QString::number(share)));
        }
        if (banded) {
            // Most often a row has no limit and the cell stays empty. The tolerance allows for
            // distances that differ only in their last digits. A limit on one side leaves the
            // other blank: a minimum of 30 without a maximum reads "30.0…".
            const auto at = std::find_if(Band_.begin(), Band_.end(), [&](const HardnessBandPoint& b) {
                return std::abs(b.DistanceMm - p.Position) <= 1e-6;
            });
            QTableWidgetItem* item = ReadOnlyCell(
                at == Band_.end() ? QString()
                                  : (at->Min ? Rounded(*at->Min, 1) : QString()) + QStringLiteral("…") +
                                        (at->Max ? Rounded(*at->Max, 1) : QString()));
            // outside holds indices into Curve_, and rows stand in the same order, so the row
            // number can be looked up directly. The word is added to the colour so that the mark
            // does not rest on colour alone.
            if (std::find(outside.begin(), outside.end(), static_cast<std::size_t>(row)) != outside.end()) {
                item->setText(item->text() + QStringLiteral(" вне"));
                item->setForeground(QColor(0xb0, 0, 0));
            }
            sgCurve->setItem(row, column, item);
        }
    }
}

// Follows FillCurveTable column by column, but without a band, whose limits belong to the
// end-quenched bar. A column added to one table usually has its place in the other.
void THardenFrm::FillProfileTable() {
    const bool tempered = TemperedProfile_.size() == Profile_.size() && !Profile_.empty();
    QStringList header = {QStringLiteral("От центра, мм"), QStringLiteral("HRC"), QStringLiteral("HV"),
                          QStringLiteral("HRC 68 %")};
    if (tempered) {
        header << QStringLiteral("Отпуск HRC (HV)");
    }
    for (const std::string& letter : PhaseLetters) {
        header << Text(letter) + QStringLiteral(", %");
    }
    sgProfile->setColumnCount(static_cast<int>(header.size()));
    sgProfile->setHorizontalHeaderLabels(header);
    sgProfile->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    sgProfile->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    sgProfile->setRowCount(static_cast<int>(Profile_.size()));
    for (int row = 0; row < static_cast<int>(Profile_.size()); ++row) {
        const HardnessPoint& p = Profile_[static_cast<std::size_t>(row)];
        int column = 0;
        sgProfile->setItem(row, column++, ReadOnlyCell(Rounded(p.Position, 2)));
        sgProfile->setItem(row, column++, ReadOnlyCell(RockwellCell(p.Hardness.HRC)));
        sgProfile->setItem(row, column++, ReadOnlyCell(Rounded(p.Hardness.HV, 0)));
        const auto& band = p.Hardness.HRCBand[0];
        sgProfile->setItem(
            row, column++,
            ReadOnlyCell(band[1] ? RockwellCell(band[0]) + QStringLiteral("…") + RockwellCell(band[1])
                                 : QStringLiteral("—")));
        if (tempered) {
            const TemperedHardness& t = TemperedProfile_[static_cast<std::size_t>(row)];
            sgProfile->setItem(row, column++,
                               ReadOnlyCell(RockwellCell(t.HRC) + QStringLiteral(" (") + Rounded(t.HV, 0) +
                                            QStringLiteral(")")));
        }
        const PhaseFractions& f = p.Fractions;
        for (const int share : WholePercents({f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite})) {
            sgProfile->setItem(row, column++, ReadOnlyCell(QString::number(share)));
        }
    }
}

// Writes Band_ back into the entry table, which also brings typed numbers into one form.
void THardenFrm::FillBandTable() {
    sgBand->clearContents();
    // One empty row is kept below the last limit for typing more, and there are never fewer than
    // BandRows: 5 limits give 16 rows, 16 give 17.
    sgBand->setRowCount(std::max(BandRows, static_cast<int>(Band_.size()) + 1));
    for (int row = 0; row < static_cast<int>(Band_.size()); ++row) {
        // The four decimals below lose nothing for whole sixteenths: one is 25.4 / 16 = 1.5875 mm
        // and three are 4.7625 mm.
        const HardnessBandPoint& b = Band_[static_cast<std::size_t>(row)];
        // a distance in sixteenths of an inch shown to 0.0001 mm
        sgBand->setItem(row, 0,
                        new QTableWidgetItem(Text(HardenNumber(std::nearbyint(b.DistanceMm * 1e4) / 1e4))));
        sgBand->setItem(row, 1, new QTableWidgetItem(b.Min ? Text(HardenNumber(*b.Min)) : QString()));
        sgBand->setItem(row, 2, new QTableWidgetItem(b.Max ? Text(HardenNumber(*b.Max)) : QString()));
    }
}

// Takes a new band, or an empty one to remove it, and fits the curve to it without a full
// computation. If 5 is an ISO distance while 12 and 14 are not, going from a band at 12 to one at
// 5 and 14 reuses the point at 5, computes 14 and drops 12. Without a model the band is only
// stored, and the next BuildBtnClick adds its distances.
void THardenFrm::ShowBand(std::vector<HardnessBandPoint> band) {
    // the curve is computed at the band's distances too, so that each limit is held against a computed
    // point; the ISO distances stay, points of an earlier band go
    std::vector<double> missing;
    for (const HardnessBandPoint& b : band) {
        const bool computed = std::any_of(Curve_.begin(), Curve_.end(), [&](const HardnessPoint& p) {
            return std::abs(p.Position - b.DistanceMm) <= 1e-9;
        });
        // A distance repeated in the band is computed once.
        if (!computed && std::find(missing.begin(), missing.end(), b.DistanceMm) == missing.end()) {
            missing.push_back(b.DistanceMm);
        }
    }
    std::vector<HardnessPoint> curve;
    std::vector<TemperedHardness> tempered;
    if (Model_) {
        std::vector<HardnessPoint> added = Model_->EndQuench(missing);
        std::vector<TemperedHardness> addedTempered;
        if (Schedule_) {
            // Uses the schedule of the result shown and not the controls, so that the added points
            // were tempered like their neighbours. If this throws, the curve and the band are
            // still the old ones.
            TemperedProfileOutcome outcome =
                TemperProfile(*Tempering_, Steel_.Comp, Input_.A1, added, *Schedule_);
            if (outcome.Problem) {
                throw KelvoraError(TemperingProblemText(*outcome.Problem, true));
            }
            addedTempered = std::move(outcome.Points);
        }
        // Decides which old points survive: those at an ISO distance or at a distance of the new
        // band. The rest were there only for an earlier band.
        const auto kept = [&](double position) {
            return std::any_of(IsoEndQuenchDistances.begin(), IsoEndQuenchDistances.end(),
                               [&](double d) { return std::abs(d - position) <= 1e-9; }) ||
                   std::any_of(band.begin(), band.end(), [&](const HardnessBandPoint& b) {
                       return std::abs(b.DistanceMm - position) <= 1e-9;
                   });
        };
        // Each point travels with its tempered hardness, so the sorting cannot part them;
        // afterwards they are split again into two lists of equal length, as FillCurveTable
        // expects.
        std::vector<std::pair<HardnessPoint, std::optional<TemperedHardness>>> all;
        for (std::size_t i = 0; i < Curve_.size(); ++i) {
            if (kept(Curve_[i].Position)) {
                // With a schedule set, BuildBtnClick has stored one tempered entry for each point
                // of the curve, so the same index serves both.
                all.emplace_back(Curve_[i], Schedule_ ? std::optional(TemperedCurve_[i]) : std::nullopt);
            }
        }
        for (std::size_t i = 0; i < added.size(); ++i) {
            all.emplace_back(added[i], Schedule_ ? std::optional(addedTempered[i]) : std::nullopt);
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const auto& a, const auto& b) { return a.first.Position < b.first.Position; });
        for (auto& [point, t] : all) {
            curve.push_back(std::move(point));
            if (t) {
                tempered.push_back(*t);
            }
        }
        // Both lists are replaced only now, after everything that can throw.
        Curve_ = std::move(curve);
        TemperedCurve_ = std::move(tempered);
    }
    Band_ = std::move(band);
    FillBandTable();
    FillCurveTable();
    UpdateLabels();
    // The section does not depend on the band, so its chart and table are left alone.
    pbCurve->update();
}

void THardenFrm::ApplyBandBtnClick() {
    // the typed rows as a table text, read by the same reader as a file
    std::string text = "distance_mm;HRC_min;HRC_max\n";
    // Goes through all rows, empty ones too, to keep the line numbers in step with the table.
    for (int row = 0; row < sgBand->rowCount(); ++row) {
        std::array<std::string, 3> fields;
        bool any = false;
        for (int column = 0; column < 3; ++column) {
            // A cell that was never filled has no item at all, so null is the normal case here and
            // counts as empty text.
            const QTableWidgetItem* item = sgBand->item(row, column);
            fields[static_cast<std::size_t>(column)] =
                item != nullptr ? item->text().trimmed().toStdString() : "";
            any = any || !fields[static_cast<std::size_t>(column)].empty();
        }
        // A blank row becomes a blank line. If it were skipped, a problem further down would be
        // reported for the wrong row. A row with 1.5 and 50 and no maximum becomes "1.5;50;".
        text += any ? fields[0] + ";" + fields[1] + ";" + fields[2] + "\n" : "\n";
    }
    HardnessBandOutcome outcome = ParseHardnessBand(text);
    if (outcome.Problem) {
        // the header line the window added is not the user's: rows are counted from the table's first
        HardnessBandProblem problem = *outcome.Problem;
        problem.Line = problem.Line > 0 ? problem.Line - 1 : 0;
        std::string message = HardnessBandProblemText(problem);
        const std::string file = "Полоса прокаливаемости, строка";
        // rfind with position 0 tests only whether the message begins with these words. If it
        // does, the user is told of a row of the table; any other message is passed on unchanged.
        if (message.rfind(file, 0) == 0) {
            message.replace(0, file.size(), "Полоса прокаливаемости, строка таблицы");
        }
        throw ConversionError(message);
    }
    ShowBand(std::move(outcome.Points));
}

// Reads the whole file before anything changes; a file that cannot be opened or parsed throws
// FileError with its name, and the band shown stays.
void THardenFrm::LoadBand(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        throw FileError("Не удалось открыть файл полосы прокаливаемости «" + file.toStdString() + "».");
    }
    const QByteArray bytes = in.readAll();
    // The view does not own the text, so bytes has to live until the parsing is over. The size is
    // passed explicitly, so a zero byte in the file does not cut the text short.
    HardnessBandOutcome outcome =
        ParseHardnessBand(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (outcome.Problem) {
        throw FileError("Файл «" + file.toStdString() + "»: " + HardnessBandProblemText(*outcome.Problem));
    }
    ShowBand(std::move(outcome.Points));
}

void THardenFrm::LoadBandBtnClick() {
    const QString caption = QStringLiteral("Загрузить полосу прокаливаемости");
    const QString filter = QStringLiteral("Таблица CSV (*.csv);;Все файлы (*)");
    // When ChooseOpenFile is set, it answers in place of the dialog. An empty name from either
    // means that the user gave up, and nothing happens.
    const QString name = ChooseOpenFile ? ChooseOpenFile(caption, filter)
                                        : QFileDialog::getOpenFileName(this, caption, QString(), filter);
    if (!name.isEmpty()) {
        LoadBand(name);
    }
}

// Goes through ShowBand as well, so the points computed only for the old band leave the curve and
// the entry table is emptied.
void THardenFrm::ClearBandBtnClick() {
    ShowBand({});
}

// Returns an empty string when the user cancels, and the callers then save nothing. A
// ChooseSaveFile that is set replaces the dialog.
QString THardenFrm::AskFile(const QString& caption, const QString& filter, const QString& name) {
    if (ChooseSaveFile) {
        return ChooseSaveFile(caption, filter, name);
    }
    QFileDialog dialog(this, caption, name, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Takes what follows the last point of the proposed name, so "A B 850 C.csv" gives "csv". The
    // dialog adds it when the user types a name without a suffix.
    dialog.setDefaultSuffix(name.section(QLatin1Char('.'), -1));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front()
               : QString();
}

// Common to PNG and PDF. The suffix only shapes the proposed name: SaveHardnessPicture receives no
// format from here, just the chart, the path and the title.
void THardenFrm::SavePicture(const QString& filter, const QString& suffix) {
    if (!HasResult()) {
        Messages().Inform(this, NothingToSaveText);
        return;
    }
    // The open page decides what is saved; its number is taken once, so the name, the chart and
    // the heading belong to the same page.
    const int page = Pages->currentIndex();
    const QString name =
        AskFile(QStringLiteral("Сохранить график"), filter,
                HardenabilityFileName(Steel_.Grade.empty() ? CctSteelText(Steel_, UserDecimalSeparator())
                                                           : Steel_.Grade,
                                      FileConditions(page), suffix));
    if (!name.isEmpty()) {
        SaveHardnessPicture(Chart(page), PathOfName(name), Heading(page).front());
    }
}

void THardenFrm::SavePngBtnClick() {
    SavePicture(QStringLiteral("Картинка PNG (*.png)"), QStringLiteral("png"));
}

void THardenFrm::SavePdfBtnClick() {
    SavePicture(QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf"));
}

// Saves the table of the open page from the stored points and not from the cells, so the file does
// not inherit the rounding of the screen.
void THardenFrm::SaveCsvBtnClick() {
    if (!HasResult()) {
        Messages().Inform(this, NothingToSaveText);
        return;
    }
    const int page = Pages->currentIndex();
    const QString name =
        AskFile(QStringLiteral("Сохранить таблицу"), QStringLiteral("Таблица CSV (*.csv)"),
                HardenabilityFileName(Steel_.Grade.empty() ? CctSteelText(Steel_, UserDecimalSeparator())
                                                           : Steel_.Grade,
                                      FileConditions(page), QStringLiteral("csv")));
    if (name.isEmpty()) {
        return;
    }
    HardnessTable table;
    table.Heading = Heading(page);
    if (page == 0) {
        table.PositionCaption = "Расстояние от торца, мм";
        table.Points = Curve_;
        table.Tempered = TemperedCurve_;
        // Only the end-quench table carries the band; for the section table.Band stays empty.
        table.Band = Band_;
    } else {
        table.PositionCaption = "Расстояние от центра, мм";
        table.Points = Profile_;
        table.Tempered = TemperedProfile_;
    }
    SaveHardnessTable(table, UserDecimalSeparator(), PathOfName(name));
}

void THardenFrm::PrintBtnClick() {
    if (!HasResult()) {
        Messages().Inform(this, QStringLiteral("Прокаливаемость не рассчитана: печатать нечего."));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(Text(Heading(Pages->currentIndex()).front()));
    // The dialog sets up the printer object itself, so its choices are in force for the drawing
    // below. A ChoosePrinter that is set does the same work and returns whether to print.
    const bool chosen =
        ChoosePrinter ? ChoosePrinter(printer) : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
    if (chosen) {
        PrintHardnessChart(Chart(Pages->currentIndex()), printer);
    }
}

void THardenFrm::HelpBtnClick() {
    if (OnHelp) {
        OnHelp();
    } else {
        ShowHelpWindow(0, HardenabilityHelpSection, this);
    }
}

// Gets the keys that the focused control did not use, so typing in a field goes on as usual. The
// handlers may throw, and they run inside RunCommand for the same reason as the buttons run inside
// Guarded.
void THardenFrm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        RunCommand(this, [this] { HelpBtnClick(); });
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        RunCommand(this, [this] { BuildBtnClick(); });
        return;
    }
    // A plain QWidget window, unlike a QDialog, does not close on Escape by itself.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// For a maximized window the size before maximizing is returned, together with the flag. The size
// of the full screen would otherwise be stored, and the window could not go back to its former
// size.
CctWindowPlacement THardenFrm::Placement() const {
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    return {normal.left(), normal.top(), normal.width(), normal.height(), isMaximized()};
}

void THardenFrm::ApplyPlacement(const CctWindowPlacement& placement) {
    const QRect wanted(placement.Left, placement.Top, placement.Width, placement.Height);
    // Null when the centre lies on no screen, for example after a monitor was disconnected; the
    // primary screen is then used so that the window does not open out of sight.
    const QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    // setGeometry takes the area without the frame, which is also what Placement returns, so
    // saving and restoring does not shift the window. availableGeometry leaves out the taskbar.
    setGeometry(screen != nullptr ? FitOnScreen(wanted, screen->availableGeometry(), 0, 0) : wanted);
    // After setGeometry, so that the normal size is already known when the user leaves the
    // maximized state.
    if (placement.Maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

} // namespace kelvora
