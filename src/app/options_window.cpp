#include "app/options_window.h"

#include "app/help_window.h"
#include "diagram/any_graph.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>

#include <algorithm>
#include <cstdlib>

namespace kelvora {
namespace {

// Controls inside a group box are placed relative to its client area, below the title.
constexpr int GroupClientLeft = 2;
constexpr int GroupClientTop = 14;

void Place(QWidget* widget, int left, int top, int width, int height) {
    const bool inGroup = qobject_cast<QGroupBox*>(widget->parentWidget()) != nullptr;
    widget->setGeometry(left + (inGroup ? GroupClientLeft : 0), top + (inGroup ? GroupClientTop : 0), width,
                        height);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->adjustSize();
    Place(label, left, top, label->width(), label->height());
    return label;
}

QSpinBox* MakeSpin(QWidget* parent, int minimum, int maximum, int left, int top, int width) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(minimum, maximum);
    Place(spin, left, top, width, 21);
    return spin;
}

QGroupBox* MakeGroup(QWidget* parent, const QString& title, int left, int top, int width, int height) {
    auto* group = new QGroupBox(title, parent);
    group->setGeometry(left, top, width, height);
    return group;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, int left, int top, int width) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    Place(button, left, top, width, 21);
    return button;
}

QPlainTextEdit* MakeMemo(QWidget* parent, int left, int top) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth); // a long description wraps, never scrolls sideways
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Place(memo, left, top, 235, 60);
    return memo;
}

} // namespace

QString DescribeFont(const DiagramFont& font) {
    QString words;
    if (font.Style.Bold) {
        words += QStringLiteral("жирный ");
    }
    if (font.Style.Italic) {
        words += QStringLiteral("курсив ");
    }
    if (font.Style.Underline) {
        words += QStringLiteral("подчёркнутый ");
    }
    if (font.Style.StrikeOut) {
        words += QStringLiteral("зачёркнутый ");
    }
    if (words.isEmpty()) {
        words = QStringLiteral("обычный");
    }
    return QString::fromStdString(font.Name) + QLatin1Char(' ') + QString::number(font.Size()) +
           QLatin1Char(' ') + words;
}

QColor ToQColor(ColorValue color) {
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

ColorValue FromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return MakeColor(rgb.red(), rgb.green(), rgb.blue());
}

QFont ToQFont(const DiagramFont& font) {
    QFont result(QString::fromStdString(font.Name));
    if (font.Size() > 0) {
        result.setPointSize(font.Size());
    } else if (font.Height() != 0) {
        result.setPixelSize(std::abs(font.Height()));
    }
    result.setBold(font.Style.Bold);
    result.setItalic(font.Style.Italic);
    result.setUnderline(font.Style.Underline);
    result.setStrikeOut(font.Style.StrikeOut);
    return result;
}

DiagramFont FromQFont(const QFont& font, const DiagramFont& like) {
    DiagramFont result = like;
    result.Name = font.family().toStdString();
    result.Style = FontStyle{font.bold(), font.italic(), font.underline(), font.strikeOut()};
    int size = font.pointSize();
    if (size <= 0 && font.pixelSize() > 0) {
        size = std::max(1, MulDiv(font.pixelSize(), 72, like.PixelsPerInch()));
    }
    result.SetSize(size > 0 ? size : like.Size());
    return result;
}

TColorCell::TColorCell(QWidget* parent) : QLabel(QStringLiteral("O"), parent) {
    QFont letter(QStringLiteral("Arial Black"));
    letter.setPixelSize(13);
    letter.setBold(true);
    setFont(letter);
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    SetColor(ColorBlack);
}

void TColorCell::SetColor(ColorValue color) {
    Color_ = color;
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, ToQColor(color));
    colors.setColor(QPalette::Window, ToQColor(color));
    setPalette(colors);
}

void TColorCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit Clicked();
    }
    event->accept();
}

TOptFrm::TOptFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Настройки"));
    QFont font = QApplication::font();
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(522, 394);

    GroupBox1 = MakeGroup(this, QStringLiteral(" Толщина линий "), 16, 8, 209, 87);
    MakeLabel(GroupBox1, QStringLiteral("Кривые из базы данных"), 6, 6);
    seLineW = MakeSpin(GroupBox1, 1, 4, 158, 2, 41);
    MakeLabel(GroupBox1, QStringLiteral("Рассчитанные кривые"), 6, 28);
    seNewLineW = MakeSpin(GroupBox1, 1, 4, 158, 24, 41);
    chbAddNet = new QCheckBox(QStringLiteral("Дополнительная сетка"), GroupBox1);
    // Our UI font is wider than the one the window was drawn for: never cut the caption short.
    Place(chbAddNet, 6, 48, std::max(136, chbAddNet->sizeHint().width()), 17);
    GroupBox1->setFocusProxy(seLineW);

    GroupBox4 = MakeGroup(this, QStringLiteral(" Отступы для графика "), 16, 100, 209, 93);
    MakeLabel(GroupBox4, QStringLiteral("Слева"), 6, 10);
    seDeltaL = MakeSpin(GroupBox4, 0, 100, 48, 6, 49);
    MakeLabel(GroupBox4, QStringLiteral("Справа"), 6, 32);
    seDeltaR = MakeSpin(GroupBox4, 0, 100, 48, 28, 49);
    MakeLabel(GroupBox4, QStringLiteral("Сверху"), 108, 10);
    seDeltaT = MakeSpin(GroupBox4, 0, 100, 150, 6, 49);
    MakeLabel(GroupBox4, QStringLiteral("Снизу"), 108, 32);
    seDeltaB = MakeSpin(GroupBox4, 0, 150, 150, 28, 49);
    MakeLabel(GroupBox4, QStringLiteral("Для цифр слева"), 6, 54);
    seDeltaNum = MakeSpin(GroupBox4, 0, 100, 98, 50, 49);

    GroupBox3 = MakeGroup(this, QStringLiteral(" Цвета линий графиков "), 16, 200, 209, 185);
    MakeLabel(GroupBox3, QStringLiteral("базового"), 30, 2);
    MakeLabel(GroupBox3, QStringLiteral("рассчитанного"), 102, 2);
    static const char* const rowTitles[] = {"Fs", "Ps", "Pf", "Bs", "Bf", "A1", "A3", "Ms"};
    for (int row = 1; row <= 8; ++row) {
        const int top = 18 + 18 * (row - 1);
        MakeLabel(GroupBox3, QString::fromLatin1(rowTitles[row - 1]), 14, top);
        for (int set = 0; set < 2; ++set) {
            auto* cell = new TColorCell(GroupBox3);
            cell->setObjectName(QStringLiteral("st%1%2").arg(row).arg(set));
            Place(cell, set == 0 ? 54 : 134, top, 17, 17);
            connect(cell, &TColorCell::Clicked, this, [this, cell] { st10Click(cell); });
            Cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(set)] = cell;
        }
    }

    GroupBox2 = MakeGroup(this, QStringLiteral(" Шрифты для графика "), 232, 8, 273, 281);
    MakeLabel(GroupBox2, QStringLiteral("Кривые из базы данных"), 6, 10);
    OldFontBtn = MakeButton(GroupBox2, QStringLiteral("Выбор"), 166, 2, 65);
    mOldFont = MakeMemo(GroupBox2, 22, 26);
    MakeLabel(GroupBox2, QStringLiteral("Рассчитанные кривые"), 6, 98);
    NewFontBtn = MakeButton(GroupBox2, QStringLiteral("Выбор"), 166, 90, 65);
    mNewFont = MakeMemo(GroupBox2, 22, 114);
    MakeLabel(GroupBox2, QStringLiteral("Координатная сетка"), 6, 186);
    NetFontBtn = MakeButton(GroupBox2, QStringLiteral("Выбор"), 166, 178, 65);
    mNetFont = MakeMemo(GroupBox2, 22, 202);
    connect(OldFontBtn, &QPushButton::clicked, this, [this] { FontBtnClick(OldMemo); });
    connect(NewFontBtn, &QPushButton::clicked, this, [this] { FontBtnClick(NewMemo); });
    connect(NetFontBtn, &QPushButton::clicked, this, [this] { FontBtnClick(NetMemo); });

    chbErrorBands = new QCheckBox(QStringLiteral("Показывать погрешность"), this);
    // In the free corner left of the buttons (they start at x 408).
    Place(chbErrorBands, 232, 300, std::max(160, chbErrorBands->sizeHint().width()), 17);
    chbReportCaption = new QCheckBox(QStringLiteral("Подпись в отчёте"), this);
    chbReportCaption->setToolTip(
        QStringLiteral("Над графиком отчёта: сталь, дата и что значат тонкие и толстые линии и полосы"));
    Place(chbReportCaption, 232, 322, std::max(160, chbReportCaption->sizeHint().width()), 17);

    OkBtn = MakeButton(this, QStringLiteral("Применить"), 408, 304, 85);
    CancelBtn = MakeButton(this, QStringLiteral("Отмена"), 408, 330, 85);
    HelpBtn = MakeButton(this, QStringLiteral("Помощь"), 408, 356, 85);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, [this] { HelpBtnClick(); });

    for (int memo = OldMemo; memo <= NetMemo; ++memo) {
        DescribeMemo(memo);
    }
}

void TOptFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored by the window system keeps its pending choices; only a showing refills.
    if (!event->spontaneous()) {
        FormShow();
    }
}

std::optional<QColor> TOptFrm::RunColorDialog(QColor initial) {
    const QColor chosen = QColorDialog::getColor(initial, this);
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return chosen;
}

std::optional<QFont> TOptFrm::RunFontDialog(QFont initial) {
    bool confirmed = false;
    const QFont chosen = QFontDialog::getFont(&confirmed, initial, this);
    if (!confirmed) {
        return std::nullopt;
    }
    return chosen;
}

void TOptFrm::FormShow() {
    if (Graph_ == nullptr) {
        return;
    }
    seLineW->setValue(Graph_->LineW);
    chbErrorBands->setChecked(Graph_->ShowErrorBands);
    chbReportCaption->setChecked(Graph_->ReportCaption);
    seNewLineW->setValue(Graph_->NewLineW);
    seDeltaL->setValue(Graph_->DeltaL);
    seDeltaR->setValue(Graph_->DeltaR);
    seDeltaT->setValue(Graph_->DeltaT);
    seDeltaB->setValue(Graph_->DeltaB);
    seDeltaNum->setValue(Graph_->DeltaNum);
    chbAddNet->setChecked(Graph_->AddNet);
    for (std::size_t row = 1; row <= 8; ++row) {
        for (std::size_t set = 0; set < 2; ++set) {
            Cells[row][set]->SetColor(Graph_->Color[row][set]);
        }
    }
    MemoFonts_ = {Graph_->OldFont, Graph_->NewFont, Graph_->NetFont};
    for (int memo = OldMemo; memo <= NetMemo; ++memo) {
        DescribeMemo(memo);
    }
    GroupBox1->setFocus();
}

void TOptFrm::st10Click(TColorCell* cell) {
    // The dialog opens with the colour last chosen in it, not with the cell's colour.
    const std::optional<QColor> chosen = RunColorDialog(ToQColor(DialogColor_));
    if (!chosen || !chosen->isValid()) {
        return;
    }
    DialogColor_ = FromQColor(*chosen);
    cell->SetColor(DialogColor_);
}

void TOptFrm::FontBtnClick(int memo) {
    auto& font = MemoFonts_[static_cast<std::size_t>(memo)];
    // The dialog opens on the face the diagram is drawn in ("Arial" is drawn in Liberation Sans where
    // Arial is missing), with the font's style and size; its list knows only installed families.
    QFont initial = ToQFont(font);
    const QString drawnFamily = QFontInfo(initial).family();
    initial.setFamily(drawnFamily);
    const std::optional<QFont> chosen = RunFontDialog(initial);
    if (!chosen) {
        return;
    }
    DiagramFont result = FromQFont(*chosen, font);
    if (chosen->family() == drawnFamily) {
        result.Name = font.Name; // the family was left alone: keep the name as written
    }
    font = result;
    DescribeMemo(memo);
}

void TOptFrm::OkBtnClick() {
    if (Graph_ != nullptr) {
        for (QSpinBox* spin : {seLineW, seNewLineW, seDeltaL, seDeltaR, seDeltaT, seDeltaB, seDeltaNum}) {
            spin->interpretText();
        }
        Graph_->LineW = seLineW->value();
        Graph_->NewLineW = seNewLineW->value();
        Graph_->DeltaL = seDeltaL->value();
        Graph_->DeltaR = seDeltaR->value();
        Graph_->DeltaT = seDeltaT->value();
        Graph_->DeltaB = seDeltaB->value();
        Graph_->DeltaNum = seDeltaNum->value();
        Graph_->AddNet = chbAddNet->isChecked();
        Graph_->ShowErrorBands = chbErrorBands->isChecked();
        Graph_->ReportCaption = chbReportCaption->isChecked();
        for (std::size_t row = 1; row <= 8; ++row) {
            for (std::size_t set = 0; set < 2; ++set) {
                Graph_->Color[row][set] = Cells[row][set]->Color();
            }
        }
        Graph_->OldFont = MemoFonts_[OldMemo];
        Graph_->NewFont = MemoFonts_[NewMemo];
        Graph_->NetFont = MemoFonts_[NetMemo];
    }
    accept();
}

void TOptFrm::HelpBtnClick() {
    ShowHelpWindow(0, OptionsHelpSection, this);
}

QPlainTextEdit* TOptFrm::MemoWidget(int memo) const {
    switch (memo) {
    case OldMemo:
        return mOldFont;
    case NewMemo:
        return mNewFont;
    default:
        return mNetFont;
    }
}

void TOptFrm::DescribeMemo(int memo) {
    const DiagramFont& font = MemoFonts_[static_cast<std::size_t>(memo)];
    QPlainTextEdit* widget = MemoWidget(memo);
    widget->setFont(ToQFont(font));
    widget->setPlainText(DescribeFont(font));
}

} // namespace kelvora
