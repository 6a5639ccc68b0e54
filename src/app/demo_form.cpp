/*
 * Runs the program's main window: the user enters or picks a steel composition, has curves
 * computed from it and sees them drawn beside a list of results. The constructor builds the
 * widgets, but the model object Graph exists from the first show until closing, so commands that
 * need it test it first. The model reaches the fields and the result list back through
 * DemoFormHost. Whatever changes the picture clears GraphValid, and the next UpdateGraphBmp
 * redraws the cached GraphBmp that paint events copy. Cooling.Boron, BoronSteel and
 * DroppedBoronNote together tie a boron content to the one steel it was given for, and have to be
 * changed together.
 */
#include "app/demo_form.h"

#include "app/about_window.h"
#include "app/app_windows.h"
#include "app/cct_window.h"
#include "app/composition_commands.h"
#include "app/grade_window.h"
#include "app/hardenability_window.h"
#include "app/help_window.h"
#include "app/kelvora_application.h"
#include "app/message_service.h"
#include "app/options_window.h"
#include "diagram/qt/qimage_canvas.h"
#include "model/composition.h"
#include "model/diagram_mismatch.h"
#include "model/errors.h"
#include "model/hardenability_calibration.h"
#include "model/network_source.h"
#include "report/print_window.h"
#include "report/save_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>

#include <algorithm>

namespace kelvora {

namespace {

constexpr int GraphFontPixels = 16; // "Arial", 16 pixels, until the diagram's NetFont is given
constexpr int LabelSpacing = 3;     // between a labelled edit's label and its field
constexpr int EditHeight = 21;

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QString& hint, int left, int top,
                        int width, int height) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, top, width, height);
    button->setToolTip(hint);
    // With TabFocus a mouse click does not take the keyboard focus, so a field being edited keeps
    // its cursor when a button is clicked.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// A field with its label on the left, the label's right edge LabelSpacing pixels before the field.
QLineEdit* MakeLabelledEdit(QWidget* parent, const QString& label, int left, int top) {
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setGeometry(left, top, 60, EditHeight);
    auto* caption = new QLabel(label, parent);
    // The label has to get its final size first, because the next line places it by its width and
    // height. With a field at left 24 and a label 14 wide and 13 high, the label goes to x = 24 -
    // 3 - 14 = 7 and sits (21 - 13) / 2 = 4 pixels below the field's top.
    caption->adjustSize();
    caption->move(left - LabelSpacing - caption->width(), top + (EditHeight - caption->height()) / 2);
    caption->setBuddy(edit);
    return edit;
}

// The dialog face the report windows share.
QFont ControlFont() {
    return DialogFont();
}

// The Qt font of a diagram font, by its pixel height.
QFont PixelFont(const DiagramFont& diagramFont) {
    QFont font(Text(diagramFont.Name));
    // The diagram font keeps a pixel height as a negative number, so -16 becomes 16 here. A height
    // of 0 or above would give a size Qt rejects, and is raised to 1.
    font.setPixelSize(std::max(1, -diagramFont.Height()));
    font.setBold(diagramFont.Style.Bold);
    font.setItalic(diagramFont.Style.Italic);
    font.setUnderline(diagramFont.Style.Underline);
    font.setStrikeOut(diagramFont.Style.StrikeOut);
    return font;
}

} // namespace

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

void TPaintBox::paintEvent(QPaintEvent*) {
    // A box without a handler paints nothing and shows its plain background. The painter lives for
    // the length of the call, so a handler must not keep a reference to it.
    if (OnPaint) {
        QPainter painter(this);
        OnPaint(painter);
    }
}

void DemoFormHost::ShowMessage(const std::string& text) {
    Messages().Inform(&Form_, Text(text));
}

void DemoFormHost::AddResultLine(const std::string& line) {
    Form_.lbResults->addItem(Text(line));
}

char DemoFormHost::DecimalSeparator() const {
    return UserDecimalSeparator();
}

// The index follows the order of Entries, from 0 for carbon to 8 for aluminium, and the text comes
// back as typed, without a check that it is a number.
std::string DemoFormHost::EntryText(int i) const {
    return Form_.Entries.at(static_cast<std::size_t>(i))->text().toStdString();
}

// A changed text raises textChanged, so a value written by the model runs CompositionEdited just
// as typing does.
void DemoFormHost::SetEntryText(int i, const std::string& text) {
    Form_.Entries.at(static_cast<std::size_t>(i))->setText(Text(text));
}

TDemoFrm::TDemoFrm(QWidget* parent) : QMainWindow(parent), Host_(*this) {
    setWindowTitle(QStringLiteral("Kelvora-Demo. Диаграммы изотермического распада аустенита"));
    // Set before the controls are made: they inherit this font, and the captions of the edits are
    // measured in it.
    setFont(ControlFont());
    CreateMenu();
    CreateControls();
    resize(783, 534);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    // The scroll range covers the client area; the bars are shown or hidden by FormResize.
    Client->resize(ClientWidth(), ClientHeight());
    // All fields hold "0" at this point, so the starting composition counts as kept.
    KeepComposition();
}

TDemoFrm::~TDemoFrm() {
    // The two diagram windows are created without a parent, so Qt does not delete them with this
    // one. GradeFrm has this window as parent and goes with it.
    delete CctFrm;
    delete HardenFrm;
}

void TDemoFrm::CreateMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    OpenCompositionItem = file->addAction(QStringLiteral("Открыть хим.состав (.cps)"));
    SaveCompositionItem = file->addAction(QStringLiteral("Сохранить хим.состав (.cps)"));
    GradesItem = file->addAction(QStringLiteral("Марки стали…"));
    file->addSeparator();
    ExitItem = file->addAction(QStringLiteral("Выход"));
    OptionsItem = menuBar()->addAction(QStringLiteral("Настройки"));
    QMenu* report = menuBar()->addMenu(QStringLiteral("Отчёт"));
    SaveReportItem = report->addAction(QStringLiteral("Сохранить в файл"));
    PrintReportItem = report->addAction(QStringLiteral("Печатать"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
    HelpItem = help->addAction(QStringLiteral("Как работает"));
    AboutItem = help->addAction(QStringLiteral("О программе"));
    LicenceItem = help->addAction(QStringLiteral("Лиценз.соглашение"));
    // Items appear in the order they are added to their own menu, so these come after printing
    // although the help menu was filled in between.
    report->addSeparator();
    CctItem = report->addAction(QStringLiteral("Термокинетическая диаграмма"));
    HardenItem = report->addAction(QStringLiteral("Прокаливаемость"));

    connect(OpenCompositionItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::OpenCompositionClick));
    connect(SaveCompositionItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::SaveCompositionClick));
    connect(GradesItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::GradesClick));
    // Leaves through close(), so that closeEvent and FormClose still save the settings.
    connect(ExitItem, &QAction::triggered, this, [this] { close(); });
    connect(OptionsItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::OptionsClick));
    connect(SaveReportItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::SaveReportClick));
    connect(PrintReportItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::PrintReportClick));
    connect(HelpItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::HelpClick));
    // F1 opens the guide as "Как работает" does; a shortcut of the window, so the menu looks as before.
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, Guarded(this, &TDemoFrm::HelpClick));
    connect(AboutItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::AboutClick));
    connect(LicenceItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::LicenceClick));
    connect(CctItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::CctClick));
    connect(HardenItem, &QAction::triggered, this, Guarded(this, &TDemoFrm::HardenabilityClick));
}

void TDemoFrm::CreateControls() {
    ScrollBox = new QScrollArea(this);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // Client keeps the size the code gives it instead of following the window; ChangeSizeBtnClick
    // relies on this to decide when the diagram is stretched.
    ScrollBox->setWidgetResizable(false);
    // Made without a parent because setWidget takes ownership of it.
    Client = new QWidget;
    ScrollBox->setWidget(Client);
    setCentralWidget(ScrollBox);

    StrGrid1 = new QTableWidget(CatalogueSize, 1, Client);
    StrGrid1->setGeometry(5, 5, 134, 132);
    StrGrid1->setToolTip(QStringLiteral("Часть списка известных марок стали."));
    StrGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StrGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StrGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StrGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StrGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StrGrid1->verticalHeader()->setFixedWidth(12); // the narrow fixed column, always empty
    StrGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StrGrid1->verticalHeader()->setDefaultSectionSize(26);
    StrGrid1->horizontalHeader()->setFixedHeight(26);
    StrGrid1->horizontalHeader()->setStretchLastSection(true);
    // Without these empty labels Qt would number the rows in the narrow header.
    StrGrid1->setVerticalHeaderLabels(QStringList(CatalogueSize, QString()));

    pbColors = new TPaintBox(Client);
    pbColors->setGeometry(144, 8, 40, 129);
    pbColors->setToolTip(QStringLiteral("Цвета линий графиков"));
    pbColors->OnPaint = [this](QPainter& painter) { PaintColors(painter); };

    FromDBBtn = MakeButton(Client, QStringLiteral("Выбрать"), QStringLiteral("Выбрать марку стали из списка"),
                           6, 139, 67, 21);
    ESelSteel = new QLineEdit(Client);
    ESelSteel->setGeometry(78, 139, 105, 21);
    ESelSteel->setReadOnly(true);
    ESelSteel->setToolTip(QStringLiteral("Выбранная марка стали"));
    OldGraphBtn =
        MakeButton(Client, QStringLiteral("Показать известный график"),
                   QStringLiteral("Показать экспериментальные кривые выбранной стали"), 6, 162, 178, 21);

    Panel1 = new QFrame(Client);
    Panel1->setGeometry(5, 185, 180, 151);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label1 = new QLabel(QStringLiteral("Хим.состав:"), Panel1);
    Label1->move(6, 5);
    leC = MakeLabelledEdit(Panel1, QStringLiteral("C  "), 24, 24);
    leMn = MakeLabelledEdit(Panel1, QStringLiteral("Mn"), 24, 44);
    leSi = MakeLabelledEdit(Panel1, QStringLiteral("Si  "), 24, 64);
    leCr = MakeLabelledEdit(Panel1, QStringLiteral("Cr "), 24, 84);
    leNi = MakeLabelledEdit(Panel1, QStringLiteral("Ni "), 24, 104);
    leMo = MakeLabelledEdit(Panel1, QStringLiteral("Mo "), 24, 124);
    leW = MakeLabelledEdit(Panel1, QStringLiteral("W  "), 112, 8);
    leV = MakeLabelledEdit(Panel1, QStringLiteral("V  "), 112, 28);
    leAl = MakeLabelledEdit(Panel1, QStringLiteral("Al "), 112, 48);
    // This order is the element index used throughout: Composition values, the model's entry
    // numbers and the element of a CompositionProblem all address fields by it. Reordering the
    // list alone would assign values to the wrong elements.
    Entries = {leC, leMn, leSi, leCr, leNi, leMo, leW, leV, leAl};
    for (QLineEdit* entry : Entries) {
        // textChanged also fires on setText, unlike textEdited, so a composition loaded from a
        // file, a grade or the catalogue marks the open diagram windows out of date too.
        connect(entry, &QLineEdit::textChanged, this, [this] { CompositionEdited(); });
        // Sends the key presses of the field through eventFilter to leCKeyPress before the field
        // sees them.
        entry->installEventFilter(this);
    }
    NullBtn = MakeButton(Panel1, QStringLiteral("Обнулить"),
                         QStringLiteral("Обнулить хим.состав для ввода новых значений"), 106, 76, 67, 21);
    BackBtn = MakeButton(Panel1, QStringLiteral("Сбросить"),
                         QStringLiteral("Вернуть хим.состав выбранной стали"), 106, 99, 67, 21);
    ComputeBtn = MakeButton(Panel1, QStringLiteral("Рассчитать"),
                            QStringLiteral("Рассчитать кривые по заданному хим.составу"), 87, 120, 86, 25);

    Label3 = new QLabel(QStringLiteral("Рассчитанные значения"), Client);
    Label3->move(27, 339);
    lbResults = new QListWidget(Client);
    lbResults->setGeometry(5, 355, 180, 94);
    // The newest line is the one to read: the list follows every line added.
    connect(lbResults->model(), &QAbstractItemModel::rowsInserted, lbResults, &QListWidget::scrollToBottom);
    ChangeSizeBtn = MakeButton(Client, QStringLiteral("Изменить размер графика"),
                               QStringLiteral("Растянуть график по размеру окна"), 6, 452, 178, 21);
    // The hint quotes the caption of the result list, so Label3 has to exist by now.
    ClearLbBtn = MakeButton(Client, QStringLiteral("Стереть ответы"),
                            QStringLiteral("Очистить окно \"") + Label3->text() + QStringLiteral("\""), 6,
                            474, 88, 21);
    ClearGraphBtn = MakeButton(Client, QStringLiteral("Стереть график"),
                               QStringLiteral("Очистить окно графика"), 96, 474, 88, 21);

    Panel3 = new QFrame(Client);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Plain);
    Panel3->setLineWidth(1);
    Panel3->move(LeftColumnWidth, 0);
    pbGraph = new TPaintBox(Panel3);
    // One pixel in from the panel's frame line on each side, which is why the paint box is later
    // sized 2 pixels smaller than the panel in both directions.
    pbGraph->move(1, 1);
    // The image copied by PaintGraph stops one pixel short at the right and bottom; the white
    // filling shows there.
    pbGraph->setAutoFillBackground(true);
    QPalette white = pbGraph->palette();
    white.setColor(QPalette::Window, Qt::white);
    pbGraph->setPalette(white);
    pbGraph->setFont(QFont(QStringLiteral("Arial"), -1));
    QFont graphFont = pbGraph->font();
    graphFont.setPixelSize(GraphFontPixels);
    pbGraph->setFont(graphFont);
    pbGraph->OnPaint = [this](QPainter& painter) { PaintGraph(painter); };

    connect(FromDBBtn, &QPushButton::clicked, this, Guarded(this, &TDemoFrm::FromDBBtnClick));
    connect(OldGraphBtn, &QPushButton::clicked, this, Guarded(this, &TDemoFrm::OldGraphBtnClick));
    connect(NullBtn, &QPushButton::clicked, this, Guarded(this, &TDemoFrm::NullBtnClick));
    connect(BackBtn, &QPushButton::clicked, this, Guarded(this, &TDemoFrm::BackBtnClick));
    connect(ComputeBtn, &QPushButton::clicked, this, Guarded(this, &TDemoFrm::ComputeBtnClick));
    connect(ChangeSizeBtn, &QPushButton::clicked, this, Guarded(this, &TDemoFrm::ChangeSizeBtnClick));
    connect(ClearLbBtn, &QPushButton::clicked, this, Guarded(this, &TDemoFrm::ClearLbBtnClick));
    connect(ClearGraphBtn, &QPushButton::clicked, this, Guarded(this, &TDemoFrm::ClearGraphBtnClick));
}

int TDemoFrm::ClientWidth() const {
    return width();
}

// Works the height out from the menu bar instead of reading it from the laid-out central widget,
// so it can be used in the constructor as well. A window 534 high with a menu bar of 22 gives 512.
int TDemoFrm::ClientHeight() const {
    const QMenuBar* menu = menuBar();
    // In a narrow window the menu may wrap into more rows, which makes its height depend on the
    // width. A result of 0 or less means no such height is known, and the size hint stands in.
    int menuHeight = menu->heightForWidth(width());
    if (menuHeight <= 0) {
        menuHeight = menu->sizeHint().height();
    }
    return height() - menuHeight;
}

WindowBounds TDemoFrm::Bounds() const {
    // The client rectangle both ways: the frame's size is the window manager's, and a position saved
    // with the frame but restored without it would move the window by its title bar at every start.
    const QRect client = geometry();
    // The values go in by position, height before width and then x before y. All are integers, so
    // a swapped pair would compile without a word.
    return WindowBounds{client.height(), client.width(), client.x(), client.y()};
}

// A missing Left or Top keeps the present coordinate, so a settings file without a position leaves
// the window where the constructor centred it.
void TDemoFrm::ApplyBounds(const WindowBounds& bounds) {
    QRect client(bounds.Left.value_or(geometry().x()), bounds.Top.value_or(geometry().y()), bounds.Width,
                 bounds.Height);
    // Never off the screen: the menu bar and a good part of the window stay in the free area of the screen
    // the window is on (or of the primary screen); its size stays as it was.
    const QScreen* screen = QGuiApplication::screenAt(client.topLeft());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        constexpr int Visible = 100; // pixels of the window that stay on the screen at the right and bottom
        // QRect::right() is the last pixel inside, hence the + 1. On an area 1920 wide starting at
        // 0, a window 783 wide can go as far as 1919 + 1 - 100 = 1820, so a saved left of 2500
        // becomes 1820 and one of -50 becomes 0. The inner std::max keeps the upper limit from
        // falling below the lower one, which std::clamp requires.
        client.moveTo(
            std::clamp(client.left(), area.left(),
                       std::max(area.left(), area.right() + 1 - std::min(client.width(), Visible))),
            std::clamp(client.top(), area.top(),
                       std::max(area.top(), area.bottom() + 1 - std::min(client.height(), Visible))));
    }
    setGeometry(client);
}

void TDemoFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!Shown_) {
        // Set before FormShow runs, because that may open message boxes; a further show event
        // during or after it must not create the model and read the settings again.
        Shown_ = true;
        RunCommand(this, [this] { FormShow(); });
    }
}

void TDemoFrm::closeEvent(QCloseEvent* event) {
    RunCommand(this, [this] { FormClose(); });
    // The window closes whatever FormClose met on its way.
    event->accept();
}

void TDemoFrm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Resizing updates the scroll bars alone. The diagram keeps its size until ChangeSizeBtnClick.
    FormResize();
}

bool TDemoFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        for (QLineEdit* entry : Entries) {
            if (watched == entry) {
                // A result of true swallows the key; false lets the field handle it in the usual
                // way.
                return leCKeyPress(entry, static_cast<QKeyEvent*>(event));
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Filters typed characters through FilterCompositionKey. If the filter leaves the text as it is,
// the field gets the original event; if it changes a character, the replacement is inserted here
// and the event swallowed; if nothing remains, the key has no effect. Pasting with Ctrl+V passes
// by the filter, so a field can still hold text that is not a number, and EnteredComposition has
// to allow for it.
bool TDemoFrm::leCKeyPress(QLineEdit* field, QKeyEvent* event) {
    const QString typed = event->text();
    // Keys without printable characters (backspace, arrows, shortcuts) go to the field as they are.
    const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() != 0x7F;
    });
    if (!printable || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        return false;
    }
    const char separator = UserDecimalSeparator();
    QString accepted;
    for (const QChar c : typed) {
        // The filter takes a plain char, so characters outside ASCII are dropped before the cast.
        // A Cyrillic letter leaves accepted empty and is swallowed.
        if (c.unicode() < 0x80) {
            if (const auto kept = FilterCompositionKey(static_cast<char>(c.unicode()), separator)) {
                accepted += QChar(*kept);
            }
        }
    }
    if (accepted == typed) {
        return false;
    }
    if (!accepted.isEmpty()) {
        // insert replaces a selection, as typing the character would.
        field->insert(accepted);
    }
    return true;
}

// Creates the model and loads the settings on the first show. The order matters: the model needs
// the size of the paint box, ReadSettings fills the model, and the diagram is fitted last, when
// the window has its restored size.
void TDemoFrm::FormShow() {
    Panel3->resize(ClientWidth() - 192, ClientHeight() - 2);
    pbGraph->resize(Panel3->width() - 2, Panel3->height() - 2);
    // The model takes the height before the width, here and in SetSize.
    Graph = std::make_unique<TOurGraph>(pbGraph->height(), pbGraph->width(), Host_, logicalDpiY());
    Graph->OnResetSelection = [this] { ESelSteel->clear(); };
    // Fixed once here, so that the settings are written on closing to the folder they were read
    // from, even if the current directory changes meanwhile.
    WorkDir = std::filesystem::current_path();
    Graph->SetWorkDir(WorkDir);
    if (THelpFrm* help = Windows().HelpFrm) {
        help->WorkDir = WorkDir;
    }

    Catalogue = SteelCatalogue();
    StrGrid1->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Марка стали")));
    // r counts grades from 1, while the table rows and Catalogue count from 0, hence r - 1 in both
    // places.
    for (int r = 1; r <= CatalogueSize; ++r) {
        StrGrid1->setItem(r - 1, 0,
                          new QTableWidgetItem(Text(Catalogue[static_cast<std::size_t>(r - 1)].Grade)));
    }
    // Done before the connection below, so this preselected row does not set RowHighlighted_.
    // Otherwise OldGraphBtnClick would show the first grade although the user had chosen nothing.
    StrGrid1->setCurrentCell(0, 0);
    // From now on a row the user moves to is a highlighted choice.
    connect(StrGrid1, &QTableWidget::currentCellChanged, this, [this] { RowHighlighted_ = true; });

    // A damaged settings file is reported; the start-up goes on with what could be read.
    WindowBounds bounds{height(), width(), std::nullopt, std::nullopt};
    try {
        ReadSettings(WorkDir / SettingsFileName, bounds, *Graph);
    } catch (const std::exception& error) {
        ReportError(this, error);
    }
    ApplyBounds(bounds);
    // Bad cooling lines are reported in one message; the good ones are kept and saved again on closing.
    try {
        // The readers describe bad entries in this text and still return a value to use. If one of
        // them throws instead, the settings after it are skipped and keep the values they had.
        std::string problems;
        Cooling = ReadCoolingSettings(WorkDir / SettingsFileName, problems);
        if (!problems.empty()) {
            ReportError(this, ConversionError(problems));
        }
        Graph->ShowErrorBands = ReadErrorBandSetting(WorkDir / SettingsFileName, problems);
        if (!problems.empty()) {
            ReportError(this, ConversionError(problems));
        }
        Graph->ReportCaption = ReadReportCaptionSetting(WorkDir / SettingsFileName, problems);
        if (!problems.empty()) {
            ReportError(this, ConversionError(problems));
        }
        HardenWindow = ReadHardenabilityWindow(WorkDir / SettingsFileName, problems);
        if (!problems.empty()) {
            ReportError(this, ConversionError(problems));
        }
    } catch (const std::exception& error) {
        ReportError(this, error); // the CCT window starts from its defaults
    }

    // Follows ReadSettings, which was given the model to fill and may have changed its font.
    ApplyNetFont();
    GraphBmp = QImage(Graph->GraphW, Graph->GraphH, QImage::Format_RGB32);
    GraphBmp.fill(Qt::white);
    // Fits the diagram to the restored window and marks the image invalid, so the white GraphBmp
    // above is replaced at the next paint.
    ChangeSizeBtnClick();
}

// Saves the settings and lets go of the model. The placements of the two diagram windows are
// collected first because they are written with the rest, and WriteSettings has to run before
// ResetAll since it reads the model. Without a model nothing is saved. Afterwards the tests of
// Graph turn the commands that need it into no-ops.
void TDemoFrm::FormClose() {
    if (CctFrm != nullptr) {
        Cooling.Window = CctFrm->Placement();
        CctFrm->close(); // it goes with the main window
    }
    if (HardenFrm != nullptr) {
        HardenWindow = HardenFrm->Placement();
        HardenFrm->close();
    }
    if (Graph) {
        try {
            WriteSettings(WorkDir / SettingsFileName, Bounds(), *Graph, Cooling,
                          HardenabilityWindowText(HardenWindow));
        } catch (const std::exception& error) {
            ReportError(this, error); // the window closes all the same
        }
        Graph->ResetAll();
        Graph.reset();
    }
    // A null image makes PaintGraph draw nothing from here on.
    GraphBmp = QImage();
}

void TDemoFrm::FormResize() {
    // A resize may arrive before CreateControls has made the scroll area.
    if (ScrollBox == nullptr) {
        return;
    }
    // The bars follow the window's minimum client size, not the size of Client. Client keeps the
    // size last set by ChangeSizeBtnClick, so automatic bars would appear as soon as the window
    // was made a little smaller.
    ScrollBox->setHorizontalScrollBarPolicy(ClientWidth() < MinClientWidth ? Qt::ScrollBarAlwaysOn
                                                                           : Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(ClientHeight() < MinClientHeight ? Qt::ScrollBarAlwaysOn
                                                                           : Qt::ScrollBarAlwaysOff);
}

// Stretches the diagram to the window, but not below the minimum client size; in a smaller window
// the scroll bars take over. Each frame costs 2 pixels: a height of 600 gives a panel of 598 and a
// paint box of 596. The redraw happens in the paint event that update() schedules, where
// PaintGraph finds GraphValid false.
void TDemoFrm::ChangeSizeBtnClick() {
    if (!Graph) {
        return;
    }
    GraphValid = false;
    const int width = std::max(ClientWidth(), MinClientWidth);
    const int height = std::max(ClientHeight(), MinClientHeight);
    Client->setFixedSize(width, height); // scroll ranges width - 1 and height - 1
    Panel3->resize(width - LeftColumnWidth - 2, height - 2);
    pbGraph->resize(Panel3->width() - 2, Panel3->height() - 2);
    Graph->SetSize(pbGraph->height(), pbGraph->width());
    FormResize();
    pbGraph->update();
}

// Checks the fields, computes, redraws and then refreshes the diagram windows that are open. If
// the check or the compute throws, those windows are marked as showing an earlier steel, and the
// exception goes on to the caller to be reported.
void TDemoFrm::ComputeBtnClick() {
    if (!Graph) {
        return;
    }
    try {
        // Comes before Compute, so a refused composition leaves the earlier results of the model
        // in place.
        RefuseImpossibleComposition();
        Graph->Compute();
    } catch (const std::exception& error) {
        if (CctFrm != nullptr && CctFrm->isVisible()) {
            CctFrm->MarkOutOfDate(QStringLiteral("Расчёт в главном окне не удался: ") + Text(error.what()));
        }
        if (HardenFrm != nullptr && HardenFrm->isVisible()) {
            HardenFrm->MarkOutOfDate(QStringLiteral("Расчёт в главном окне не удался: ") +
                                     Text(error.what()));
        }
        throw;
    }
    GraphValid = false;
    pbGraphPaint();
    WarnOfMissingNetworks();
    // A hidden window is left alone, since a compute should not bring it up; it gets the new data
    // when its menu item is chosen.
    if (CctFrm != nullptr && CctFrm->isVisible()) {
        CctClick(); // an open CCT window follows the new compute
    }
    if (HardenFrm != nullptr && HardenFrm->isVisible()) {
        HardenabilityClick(); // so does an open hardenability window
    }
}

// Reads the fields as numbers in the order of Entries. An empty field is 0, while a single
// unreadable one makes the whole result empty, so callers do not work with half a composition.
// Elements beyond the entry fields stay 0 through the initialisation.
std::optional<Composition> TDemoFrm::EnteredComposition() const {
    Composition composition{};
    const char separator = UserDecimalSeparator();
    for (int i = 0; i < UiElementCount; ++i) {
        const std::string text = Entries[static_cast<std::size_t>(i)]->text().toStdString();
        const std::optional<double> value = text.empty() ? 0.0 : TryParseCompositionValue(text, separator);
        if (!value) {
            return std::nullopt;
        }
        composition[static_cast<std::size_t>(i)] = *value;
    }
    return composition;
}

void TDemoFrm::RefuseImpossibleComposition() {
    // Fields that are not numbers are left to the compute, which names them; an empty field counts as 0.
    const std::optional<Composition> composition = EnteredComposition();
    if (!composition) {
        return;
    }
    if (const auto problem = FindCompositionProblem(*composition)) {
        // A negative element means the problem belongs to no single field, so there is none to go
        // to.
        if (problem->Element >= 0) {
            Entries[static_cast<std::size_t>(problem->Element)]->setFocus();
            // With the value selected, the next key typed replaces it.
            Entries[static_cast<std::size_t>(problem->Element)]->selectAll();
        }
        throw ConversionError("Расчёт не выполнен: " + problem->Text + ". Такого состава у стали не бывает.");
    }
}

// Runs after the diagram is drawn and warns without stopping: the results stay on view, and the
// message says that they are wrong. The names are joined by commas, so A and B read "A, B".
void TDemoFrm::WarnOfMissingNetworks() {
    const std::vector<NetworkProblem> problems = CheckModelNetworks(Graph->NetsDir);
    if (problems.empty()) {
        return;
    }
    QString names;
    for (const NetworkProblem& problem : problems) {
        names += (names.isEmpty() ? "" : ", ") + QString::fromStdString(problem.Name);
    }
    Messages().Inform(this, QStringLiteral("Файлы сетей отсутствуют или повреждены: ") + names +
                                QStringLiteral(". Их оценки приняты за 0, результаты расчёта неверны."));
}

void TDemoFrm::NullBtnClick() {
    if (!Graph) {
        return;
    }
    for (QLineEdit* entry : Entries) {
        entry->setText(QStringLiteral("0"));
    }
    Graph->ClearComputed();
    // Has to follow the loop, because it reads the composition back from the fields.
    KeepComposition();
    // The fields no longer hold the grade chosen from the grade table, so its name must not be
    // offered for the next compute.
    GradeName.clear();
}

void TDemoFrm::BackBtnClick() {
    if (Graph) {
        Graph->TakeComposition(0);
        KeepComposition();
        GradeName.clear();
    }
}

bool TDemoFrm::HasUnsavedInput() const {
    const std::optional<Composition> entered = EnteredComposition();
    if (!entered) {
        return true; // typed, but not even a number yet
    }
    const bool empty = std::all_of(entered->begin(), entered->end(), [](double v) { return v == 0; });
    return !empty && !(KeptComposition && SameSteel(*entered, *KeptComposition));
}

void TDemoFrm::FromDBBtnClick() {
    if (!Graph) {
        return;
    }
    // currentRow() is -1 without a current row; -1 + 1 = 0 is raised to 1, so the first grade is
    // taken. Row 0 gives 1 as well, which is index 0 in Catalogue.
    const int chosen = std::clamp(StrGrid1->currentRow() + 1, 1, CatalogueSize);
    const TTableStr& steel = Catalogue[static_cast<std::size_t>(chosen - 1)];
    // Asked before anything is touched, so any answer but yes leaves the fields, the diagram and
    // the results as they were.
    if (HasUnsavedInput() &&
        Messages().Ask(this,
                       QStringLiteral("Введённый хим.состав не сохранён. Заменить его составом стали ") +
                           Text(steel.Grade) +
                           QStringLiteral(" (рассчитанная диаграмма и список результатов тоже будут "
                                          "очищены)?")) != MessageAnswer::Yes) {
        return;
    }
    // The old state is cleared before the new steel is set; the other way round the reset would
    // act on the new selection.
    Graph->ResetAll();
    GraphValid = false;
    pbGraphPaint();
    lbResults->clear();
    const int row = std::clamp(StrGrid1->currentRow() + 1, 1, CatalogueSize);
    const TTableStr& entry = Catalogue[static_cast<std::size_t>(row - 1)];
    Graph->SetSelectedSteel(entry);
    ESelSteel->setText(Text(entry.Grade));
    Graph->TakeComposition(0);
    KeepComposition();
    GradeName.clear();
    // Compares the steel in the fields with the boron's own, so the new composition has to be in
    // them already.
    DropBoronOfOtherSteel();
    lbResults->addItem(Text(CatalogueResultsTitle));
    lbResults->addItem(Text(CatalogueTemperatureLine(entry)));
}

// Shows the measured curves of the chosen steel. An empty TableFile means that none is chosen yet,
// and a highlighted row is then taken instead. Once a steel is chosen, highlighting another row
// does not change what is shown until that row is taken with FromDBBtnClick.
void TDemoFrm::OldGraphBtnClick() {
    if (!Graph) {
        return;
    }
    if (Graph->TableFile.empty() && RowHighlighted_ && StrGrid1->currentRow() >= 0) {
        // A row the user highlighted counts as chosen: its known diagram is shown, the fields stay.
        const TTableStr& entry =
            Catalogue[static_cast<std::size_t>(std::clamp(StrGrid1->currentRow() + 1, 1, CatalogueSize) - 1)];
        Graph->SetSelectedSteel(entry);
        ESelSteel->setText(Text(entry.Grade));
    }
    // Tested again because the block above may have just supplied a table.
    if (Graph->TableFile.empty()) {
        Messages().Inform(this, QStringLiteral("Выберите марку стали."));
        return;
    }
    // Read before the flag is set, so a table that fails to load does not leave the curves
    // switched on.
    Graph->ReadTable();
    Graph->ExpShown = 1;
    GraphValid = false;
    pbGraphPaint();
}

void TDemoFrm::ClearLbBtnClick() {
    lbResults->clear();
}

// Switches both sets of curves off by their flags without resetting the model. The axes stay,
// because UpdateGraphBmp draws them regardless of the flags.
void TDemoFrm::ClearGraphBtnClick() {
    if (!Graph) {
        return;
    }
    Graph->ExpShown = 0;
    Graph->CalcShown = 0;
    GraphValid = false;
    pbGraphPaint();
}

// Draws the image at once and not in the later paint event, so an exception from drawing reaches
// the command that asked for it. Callers clear GraphValid first, or the old image is kept.
void TDemoFrm::pbGraphPaint() {
    UpdateGraphBmp();
    pbGraph->update();
}

// Redraws GraphBmp if it is out of date. The order sets the layers: axes and bands at the bottom,
// then the measured curves, then the computed ones on top.
void TDemoFrm::UpdateGraphBmp() {
    if (!Graph || GraphValid) {
        return;
    }
    Graph->DecimalSeparator = UserDecimalSeparator();
    QImageCanvas canvas(pbGraph->width(), pbGraph->height());
    canvas.SetFont(Graph->NetFont.CanvasSpec());
    Graph->DrawAxesAndBands(canvas, 0, 0);
    if (Graph->ExpShown == 1) {
        Graph->DrawExp(canvas, 0, 0);
    }
    if (Graph->CalcShown == 1) {
        Graph->DrawCalc(canvas, 0, 0);
    }
    // A copy of its own, because the canvas and its image end with this function.
    GraphBmp = canvas.Image().copy();
    // Set last: if drawing throws, the image still counts as out of date and is tried again.
    GraphValid = true;
}

// Usually just copies the cached image, and draws it first if something cleared GraphValid without
// calling pbGraphPaint, as ChangeSizeBtnClick does. A box of 600 by 400 gets 599 by 399 pixels of
// it.
void TDemoFrm::PaintGraph(QPainter& painter) {
    UpdateGraphBmp();
    if (!GraphBmp.isNull()) {
        // The block copy leaves out the paint box's last column and row.
        painter.drawImage(QPoint(0, 0), GraphBmp, QRect(0, 0, pbGraph->width() - 1, pbGraph->height() - 1));
    }
}

void TDemoFrm::PaintColors(QPainter& painter) {
    if (!Graph) {
        return;
    }
    // The legend is drawn over the paint box's own background, in its font, on its brush.
    const QColor background = pbColors->palette().color(QPalette::Window);
    QImage image(pbColors->size(), QImage::Format_RGB32);
    image.fill(background);
    QImageCanvas canvas(image);
    canvas.SetBrushColor(FromQRgb(background.rgb()));
    const QFont font = pbColors->font();
    // A font set in points has no pixel size of its own, so QFontInfo supplies the one really
    // used. It is negated to match the model's convention, 13 pixels becoming -13, the reverse of
    // PixelFont.
    canvas.SetFont(FontSpec{font.family().toStdString(), -QFontInfo(font).pixelSize(),
                            FontStyle{font.bold(), font.italic(), font.underline(), font.strikeOut()}});
    Graph->DrawColors(canvas);
    painter.drawImage(QPoint(0, 0), canvas.Image());
}

void TDemoFrm::ApplyNetFont() {
    if (Graph) {
        pbGraph->setFont(PixelFont(Graph->NetFont));
    }
}

void TDemoFrm::OptionsClick() {
    TOptFrm* options = Windows().OptFrm;
    if (!Graph || options == nullptr) {
        return;
    }
    // The dialog gets a plain pointer while this window stays the owner, and it is set anew at
    // each opening.
    options->SetGraph(Graph.get());
    if (options->exec() == QDialog::Accepted) {
        // Bands switched on after a computation are computed for it at once.
        if (Graph->ShowErrorBands && Graph->CalcShown == 1 && !Graph->Intervals) {
            Graph->ComputeBands();
        }
        pbColors->update();
        // The new settings may change the scales, so these are worked out before the redraw below.
        Graph->RecalcScales();
        ApplyNetFont();
        GraphValid = false;
        pbGraphPaint();
    }
}

void TDemoFrm::OpenCompositionClick() {
    OpenComposition(std::nullopt);
}

void TDemoFrm::SaveCompositionClick() {
    SaveComposition(std::nullopt);
}

// Loads a composition file and takes over its boron. A false result means nothing was opened, and
// the boron state and the kept composition stay as they were.
bool TDemoFrm::OpenComposition(const std::optional<QString>& path) {
    double boron = 0;
    if (!OpenCompositionCommand(this, Entries, path, UserDecimalSeparator(), &boron)) {
        return false;
    }
    // The file's boron (none is 0) is the boron of its steel.
    if (!(boron > 0)) {
        DropBoronOfOtherSteel();
    } else {
        DroppedBoronNote.clear();
    }
    Cooling.Boron = boron;
    BoronSteel = EnteredComposition();
    KeepComposition();
    GradeName.clear();
    return true;
}

bool TDemoFrm::SaveComposition(const std::optional<QString>& path) {
    const std::optional<Composition> entered = EnteredComposition();
    // The boron is written only while the fields still hold the steel it was given for. After an
    // edit to another composition the file gets 0, not the boron of the earlier steel.
    const bool ours = entered && BoronSteel && SameSteel(*entered, *BoronSteel);
    if (!SaveCompositionCommand(this, Entries, path, UserDecimalSeparator(), ours ? Cooling.Boron : 0.0)) {
        return false;
    }
    KeepComposition();
    return true;
}

namespace {

// The report windows' message boxes go through the application's message service.
ReportMessages ApplicationReportMessages() {
    return {[](QWidget* parent, const QString& text) { Messages().Error(parent, text); },
            [](QWidget* parent, const QString& text) {
                // Only an explicit yes counts; any other answer is passed on as no.
                return Messages().Ask(parent, text) == MessageAnswer::Yes;
            }};
}

} // namespace

void TDemoFrm::SaveReportClick() {
    if (TSaveFrm* save = Windows().SaveFrm; save != nullptr && Graph) {
        // The source, the help and the messages are set at each opening, before exec, because the
        // dialog is shared and the model it was last given may no longer be the current one.
        save->SetSource(Graph.get());
        save->OnHelp = [save] { ShowHelpWindow(0, SaveHelpSection, save); };
        save->Messages = ApplicationReportMessages();
        save->exec();
    }
}

void TDemoFrm::PrintReportClick() {
    if (TPrintFrm* print = Windows().PrintFrm; print != nullptr && Graph) {
        print->SetSource(Graph.get());
        print->OnHelp = [print] { ShowHelpWindow(0, PrintHelpSection, print); };
        print->Messages = ApplicationReportMessages();
        print->exec();
    }
}

void TDemoFrm::HelpClick() {
    ShowHelpWindow(0);
}

void TDemoFrm::AboutClick() {
    if (TAboutFrm* about = Windows().AboutFrm) {
        about->exec();
    }
}

void TDemoFrm::LicenceClick() {
    // The number selects the text to show: 1 the licence, 0 the guide as in HelpClick.
    ShowHelpWindow(1);
}

// Opens the cooling window or refreshes it, both from the menu and after a compute. It first makes
// sure that a diagram is possible and returns with a message if not; then it creates and places
// the window if needed, settles the boron question and hands over the data. A window already open
// is not given data that yield no diagram.
void TDemoFrm::CctClick() {
    if (!Graph) {
        return;
    }
    // Without computed temperatures and start curves there is nothing to cool; the model's own message
    // tells which part is missing.
    const bool computed = Graph->CalcTemp[1] != 0 || Graph->CalcTemp[2] != 0 || Graph->CalcTemp[3] != 0;
    QString why;
    CoolingCoefficients coefficients;
    if (!computed) {
        why = CctNothingComputedText;
    } else {
        try {
            // An unreadable coefficient file becomes the reason shown below; other exceptions go
            // on to the caller.
            coefficients = ReadCoolingCoefficients(Graph->NetsDir);
        } catch (const FileError& e) {
            why = Text(e.what());
        }
    }
    if (why.isEmpty()) {
        const CctInput input = MakeCctInput(*Graph, Graph->CurveParams, coefficients);
        // A trial run with default options, made only for its verdict. The diagram on view is
        // computed separately from the data passed to SetSource.
        if (const CctDiagram check = ComputeWindowCct(input, CctOptions{}); !check.Valid) {
            why = Text(check.Message);
        }
    }
    if (!why.isEmpty()) {
        if (CctFrm != nullptr && CctFrm->isVisible()) {
            CctFrm->MarkOutOfDate(why); // it shows the last steel that had a diagram, and says so
        }
        // Not having computed yet is an ordinary state and gets a plain notice; a computed steel
        // without a diagram is reported as an error.
        if (computed) {
            ReportError(this, KelvoraError(why.toStdString()));
        } else {
            Messages().Inform(this, why);
        }
        return;
    }
    const bool first = CctFrm == nullptr;
    if (first) {
        // A window of its own, not owned by the main window: it may stand behind it.
        CctFrm = new TCctFrm(nullptr);
        CctFrm->OnSettingsChanged = [this](const CoolingSettings& settings) {
            // The settings sent by the window replace Cooling as a whole, so the remembered
            // placement is put aside and restored around the assignment.
            const std::optional<CctWindowPlacement> window = Cooling.Window;
            Cooling = settings;
            Cooling.Window = window;
            // Taken from the window and not from the fields, which may have been edited since the
            // diagram was made.
            BoronSteel = CctFrm->Steel().Comp; // the boron given is this steel's
        };
        if (Cooling.Window) {
            CctFrm->ApplyPlacement(*Cooling.Window);
        } else if (const QScreen* screen = this->screen()) {
            // The frame's sizes come from the difference between the two rectangles. With the
            // client at (100, 100) and the frame at (92, 69) the border is 8 and the title bar 31;
            // without a frame both are 0.
            const int frameWidth = std::max(0, geometry().left() - frameGeometry().left());
            const int titleHeight = std::max(0, geometry().top() - frameGeometry().top());
            const int minWidth = CctFrm->ScrollBox->widget()->minimumSizeHint().width();
            const QRect available = screen->availableGeometry();
            const QRect place =
                CctWindowPlace(geometry(), available, frameWidth, titleHeight, minWidth, LeftColumnWidth);
            // Over the main window only where the two cannot stand side by side on the screen.
            const auto beside =
                place.intersects(geometry())
                    ? SideBySidePlace(geometry(), available, frameWidth, titleHeight, minWidth)
                    : std::nullopt;
            // The main window is moved only if the first place overlaps it and a side-by-side
            // arrangement was found; otherwise it stays put.
            if (beside) {
                setGeometry(beside->Main);
            }
            CctFrm->setGeometry(beside ? beside->Cct : place);
        }
    }
    if (!CctFrm->isVisible()) {
        CctFrm->show();
    }
    // A window the user is working in is already in front, so it is not raised again.
    if (first || !CctFrm->isActiveWindow()) {
        CctFrm->raise();
    }
    // With the error bands shown the cooling window shows its own (an unreadable band file has been
    // reported by the compute).
    // (an unreadable band file has been reported by the compute). Whether the composition lies far from
    // the measured steels is told whether the bands are shown or not.
    std::optional<ErrorBands> bands = ReadErrorBands(Graph->NetsDir / ErrorBandsFileName).Bands;
    // Has to be worked out before the bands are dropped below, because it needs their centres. A
    // file without centres gives no distance and so no warning.
    const bool far =
        bands && !bands->Centres.empty() && bands->Distance(Graph->CalcComp) > bands->FarDistance;
    if (!Graph->ShowErrorBands) {
        bands.reset();
    }
    std::optional<TemperingCoefficients> tempering;
    try {
        tempering = ReadTemperingCoefficients(Graph->NetsDir);
    } catch (const FileError&) {
        // without the coefficient file the window offers no tempering
    }
    CctFrm->SetTempering(std::move(tempering));
    // Boron belongs to the steel it was given for: another composition starts without it, and is told so.
    QString note = BoronDroppedText(Graph->CalcComp);
    if (!note.isEmpty()) {
        Cooling.Boron = 0;
    } else {
        // If DropBoronOfOtherSteel has already set the boron to 0, the text above comes out empty,
        // and the note kept then is shown instead.
        note = DroppedBoronNote; // dropped when this steel was chosen
    }
    // The note is shown with one diagram and not repeated with the next.
    DroppedBoronNote.clear();
    // Assigned after BoronDroppedText has compared the old value; earlier, the computed steel
    // would match itself and boron would carry over unnoticed.
    BoronSteel = Graph->CalcComp;
    CctFrm->SetSource(*Graph, Graph->CurveParams, CctSteel{ComputedSteelName(), Graph->CalcComp}, Cooling,
                      coefficients, std::move(bands), far, note);
}

// Opens or refreshes the hardenability window much as CctClick does for cooling, but without a
// trial run.
void TDemoFrm::HardenabilityClick() {
    if (!Graph) {
        return;
    }
    const bool computed = Graph->CalcTemp[1] != 0 || Graph->CalcTemp[2] != 0 || Graph->CalcTemp[3] != 0;
    if (!computed) {
        Messages().Inform(this, HardenabilityNothingComputedText);
        return;
    }
    // A missing coefficient file throws to the caller here, before a window has been created or
    // changed.
    const CctInput input = MakeCctInput(*Graph, Graph->CurveParams, ReadCoolingCoefficients(Graph->NetsDir));
    std::optional<TemperingCoefficients> tempering;
    try {
        tempering = ReadTemperingCoefficients(Graph->NetsDir);
    } catch (const FileError&) {
        // without the coefficient file the window offers no tempering
    }
    const bool first = HardenFrm == nullptr;
    if (first) {
        // A window of its own, not owned by the main window, placed as the cooling window is.
        HardenFrm = new THardenFrm(nullptr);
        if (HardenWindow) {
            HardenFrm->ApplyPlacement(*HardenWindow);
        } else if (const QScreen* screen = this->screen()) {
            const int frameWidth = std::max(0, geometry().left() - frameGeometry().left());
            const int titleHeight = std::max(0, geometry().top() - frameGeometry().top());
            QRect place =
                CctWindowPlace(geometry(), screen->availableGeometry(), frameWidth, titleHeight,
                               HardenFrm->ScrollBox->widget()->minimumSizeHint().width(), LeftColumnWidth);
            // Keeps the position and limits width and height separately, so the window is no
            // larger than its standard size and still fits the place found.
            place.setSize(place.size().boundedTo(QSize(HardenabilityWindowWidth, HardenabilityWindowHeight)));
            HardenFrm->setGeometry(place);
        }
    }
    if (!HardenFrm->isVisible()) {
        HardenFrm->show();
    }
    if (first || !HardenFrm->isActiveWindow()) {
        HardenFrm->raise();
    }
    // the boron given in the cooling window belongs to its steel
    const double boron = BoronSteel && SameSteel(*BoronSteel, Graph->CalcComp) ? Cooling.Boron : 0.0;
    HardenFrm->SetSource(input, CctSteel{ComputedSteelName(), Graph->CalcComp}, boron,
                         ReadErrorBands(Graph->NetsDir / ErrorBandsFileName), std::move(tempering),
                         ReadHardenabilityCalibration(Graph->NetsDir));
}

// Runs for each changed field, by typing or by program. The test of OutOfDate keeps the first
// reason, so a message about a failed compute is not replaced by this one.
void TDemoFrm::CompositionEdited() {
    if (CctFrm != nullptr && CctFrm->isVisible() && !CctFrm->OutOfDate()) {
        CctFrm->MarkOutOfDate(QStringLiteral("Хим.состав в главном окне изменён."));
    }
    if (HardenFrm != nullptr && HardenFrm->isVisible() && !HardenFrm->OutOfDate()) {
        HardenFrm->MarkOutOfDate(QStringLiteral("Хим.состав в главном окне изменён."));
    }
}

void TDemoFrm::GradesClick() {
    // WorkDir is empty until FormShow has run; the current directory is what it would be set to.
    const std::filesystem::path folder = WorkDir.empty() ? std::filesystem::current_path() : WorkDir;
    if (GradeFrm == nullptr) {
        GradeFrm = new TGradeFrm(this);
    }
    const std::filesystem::path file = folder / GradeFileName;
    // The table is read again at each opening, so changes to the file show up although the dialog
    // is reused. The path goes through UTF-16 to keep letters outside the local code page.
    GradeFrm->SetTable(ReadGradeTable(file), QString::fromStdU16String(file.u16string()));
    GradeFrm->SearchEdit->setFocus();
    GradeFrm->SearchEdit->selectAll(); // a new search replaces the last one
    // The dialog may be accepted without a selected grade, and then nothing is applied.
    if (GradeFrm->exec() == QDialog::Accepted && GradeFrm->Selected() != nullptr) {
        ApplyGrade(*GradeFrm->Selected());
    }
}

// Puts the middle composition of a grade into the fields, and returns false only if the user
// declines to lose unsaved input. The model is not touched, so the diagram stays that of the
// previous steel until the next compute.
bool TDemoFrm::ApplyGrade(const SteelGrade& grade) {
    if (HasUnsavedInput() &&
        Messages().Ask(this,
                       QStringLiteral("Введённый хим.состав не сохранён. Заменить его составом марки ") +
                           Text(grade.Name) + QStringLiteral("?")) != MessageAnswer::Yes) {
        return false;
    }
    const char separator = UserDecimalSeparator();
    GradeComposition = grade.MiddleComposition();
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        Entries[i]->setText(Text(FormatCompositionValue(GradeComposition[i], separator)));
    }
    // Reads back the formatted texts, so what is kept is exactly what the fields hold, even if
    // formatting shortened a number.
    KeepComposition();
    GradeName = grade.Title();
    // A boron grade brings its boron, as a composition file does; otherwise the boron given for another
    // steel is dropped, and the cooling window says so at its next diagram.
    if (grade.MiddleBoron() > 0) {
        Cooling.Boron = grade.MiddleBoron();
        // The fields already hold the grade here, so the boron is tied to the composition as
        // entered.
        BoronSteel = EnteredComposition();
        DroppedBoronNote.clear();
    } else {
        DropBoronOfOtherSteel();
    }
    return true;
}

// Returns the note that boron was dropped, or an empty text if there is no boron or it belongs to
// the given steel. An empty steel, from a field that is not a number, counts as a different one.
// The function changes nothing; callers set the boron to 0 when they get a text.
QString TDemoFrm::BoronDroppedText(const std::optional<Composition>& steel) const {
    if (!(Cooling.Boron > 0) || (BoronSteel && steel && SameSteel(*BoronSteel, *steel))) {
        return {};
    }
    const char separator = UserDecimalSeparator();
    return QStringLiteral("Бор ") + Text(CoolingRatesText({Cooling.Boron}, separator)) +
           QStringLiteral(" % сброшен: он был задан для ") +
           (BoronSteel
                ? QStringLiteral("другого состава (") +
                      Text(CctSteelText(CctSteel{CatalogueGrade(*BoronSteel), *BoronSteel}, separator)) +
                      QStringLiteral(")")
                : QStringLiteral("стали прошлого сеанса")) +
           QStringLiteral("; бор задаётся для каждой стали отдельно.");
}

void TDemoFrm::DropBoronOfOtherSteel() {
    const QString note = BoronDroppedText(EnteredComposition());
    if (!note.isEmpty()) {
        Cooling.Boron = 0;
        // Kept until the cooling window next gets a diagram. A second change of steel finds the
        // boron already 0 and leaves this note, which still names the steel the boron was given
        // for.
        DroppedBoronNote = note;
    }
}

void TDemoFrm::KeepComposition() {
    // With an unreadable field nothing is kept, and HasUnsavedInput then asks before any input
    // that is not all zeros is replaced.
    KeptComposition = EnteredComposition();
}

// Names the steel that was computed, whatever the fields hold now. A catalogue match comes first;
// the name of the chosen grade is used only if the computed composition is still exactly that of
// the grade, so changing carbon from 0.45 to 0.46 removes it and the name is empty. Callers must
// have checked that Graph exists.
std::string TDemoFrm::ComputedSteelName() const {
    std::string name = CatalogueGrade(Graph->CalcComp);
    if (name.empty() && !GradeName.empty()) {
        bool same = true;
        for (std::size_t i = 0; i < GradeComposition.size(); ++i) {
            same = same && Graph->CalcComp[i] == GradeComposition[i];
        }
        // A grade says nothing about elements beyond its own list, so these have to be 0 for the
        // name to apply.
        for (std::size_t i = GradeComposition.size(); i < Graph->CalcComp.size(); ++i) {
            same = same && Graph->CalcComp[i] == 0;
        }
        if (same) {
            name = GradeName;
        }
    }
    return name;
}

} // namespace kelvora
