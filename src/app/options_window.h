// The options window: pen widths, margins, extra grid, colours and fonts of the screen diagram.
#pragma once

#include "diagram/canvas.h"
#include "diagram/diagram_font.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QString>

#include <array>
#include <optional>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace kelvora {

class TAnyGraph;

// The line that describes a font: name, size in points and the style words ("жирный ", "курсив ",
// "подчёркнутый ", "зачёркнутый ", each with its trailing blank, or "обычный" for none), e.g.
// "Arial 10 жирный курсив ".
QString DescribeFont(const DiagramFont& font);

// Diagram colours (red in the lowest byte) and Qt colours.
QColor ToQColor(ColorValue color);
ColorValue FromQColor(const QColor& color);

// Diagram fonts and Qt fonts, by point size. FromQFont starts from `like` (colour and resolution kept)
// and takes name, style and point size from the Qt font; a Qt font given in pixels gets the point size
// that like's resolution makes of it. The pixel height follows from the size.
QFont ToQFont(const DiagramFont& font);
DiagramFont FromQFont(const QFont& font, const DiagramFont& like);

// A colour cell: a sunken square showing the letter "O" in its colour on a background of the same
// colour, so that it looks solid. A click asks the window for a new colour.
class TColorCell : public QLabel {
    Q_OBJECT
public:
    explicit TColorCell(QWidget* parent = nullptr);
    ColorValue Color() const { return Color_; }
    // Letter colour and background together.
    void SetColor(ColorValue color);

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    ColorValue Color_ = ColorBlack;
};

class TOptFrm : public QDialog {
    Q_OBJECT
public:
    explicit TOptFrm(QWidget* parent = nullptr);

    // The diagram whose style the window edits; set by the main window before each showing.
    // exec() returns QDialog::Accepted after "Применить" wrote the style into it.
    void SetGraph(TAnyGraph* graph) { Graph_ = graph; }

    // The colour the colour dialog opens with next: at first 8453888, then the last colour chosen.
    ColorValue DialogColor() const { return DialogColor_; }
    // The pending fonts of the three memos (what "Применить" writes).
    const DiagramFont& MemoFont(int memo) const { return MemoFonts_[static_cast<std::size_t>(memo)]; }

    // Controls, named as designed.
    QGroupBox* GroupBox1 = nullptr;
    QSpinBox* seLineW = nullptr;
    QSpinBox* seNewLineW = nullptr;
    QCheckBox* chbAddNet = nullptr;
    QCheckBox* chbErrorBands = nullptr;    // "Показывать погрешность"
    QCheckBox* chbReportCaption = nullptr; // "Подпись в отчёте"
    QGroupBox* GroupBox4 = nullptr;
    QSpinBox* seDeltaL = nullptr;
    QSpinBox* seDeltaR = nullptr;
    QSpinBox* seDeltaT = nullptr;
    QSpinBox* seDeltaB = nullptr;
    QSpinBox* seDeltaNum = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    // Cells[r][s]: row r = 1 .. 8 (Fs, Ps, Pf, Bs, Bf, A1, A3, Ms), set s (0 experimental, 1 calculated);
    // the cell named "st" + r + s. Row 0 is unused.
    std::array<std::array<TColorCell*, 2>, 9> Cells{};
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* OldFontBtn = nullptr;
    QPushButton* NewFontBtn = nullptr;
    QPushButton* NetFontBtn = nullptr;
    QPlainTextEdit* mOldFont = nullptr;
    QPlainTextEdit* mNewFont = nullptr;
    QPlainTextEdit* mNetFont = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    // Refills every control from the diagram (FormShow).
    void showEvent(QShowEvent* event) override;

    // The colour dialog; nullopt when the user cancels it. Tests override it.
    virtual std::optional<QColor> RunColorDialog(QColor initial);
    // The font dialog; nullopt when the user cancels it. Tests override it.
    virtual std::optional<QFont> RunFontDialog(QFont initial);

private:
    enum Memo { OldMemo = 0, NewMemo = 1, NetMemo = 2 };

    void FormShow();
    void st10Click(TColorCell* cell);
    void FontBtnClick(int memo);
    void OkBtnClick();
    void HelpBtnClick();
    // Puts the memo's pending font into it and writes its description in that font.
    void DescribeMemo(int memo);
    QPlainTextEdit* MemoWidget(int memo) const;

    TAnyGraph* Graph_ = nullptr;
    ColorValue DialogColor_ = 8453888;
    std::array<DiagramFont, 3> MemoFonts_;
};

} // namespace kelvora
