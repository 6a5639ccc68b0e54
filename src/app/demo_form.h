// The main window: the steel list, the composition entry, the commands, the results list and the
// screen diagram.
#pragma once

#include "diagram/our_graph.h"
#include "diagram/settings_file.h"
#include "model/model_host.h"
#include "model/steel_catalogue.h"
#include "model/steel_grades.h"

#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace kelvora {

class TCctFrm;
class THardenFrm;
class TDemoFrm;
class TGradeFrm;

// A control that only paints: its paint event calls OnPaint with a painter on the control.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);
    std::function<void(QPainter&)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What the model asks of the main window: message boxes, the results list, the decimal separator
// and the nine entry fields.
class DemoFormHost : public ModelHost {
public:
    explicit DemoFormHost(TDemoFrm& form) : Form_(form) {}
    void ShowMessage(const std::string& text) override;
    void AddResultLine(const std::string& line) override;
    char DecimalSeparator() const override;
    std::string EntryText(int i) const override;
    void SetEntryText(int i, const std::string& text) override;

private:
    TDemoFrm& Form_;
};

class TDemoFrm : public QMainWindow {
    Q_OBJECT
public:
    // Creates every control and menu; size 783 x 534, centred on the screen (FormCreate).
    explicit TDemoFrm(QWidget* parent = nullptr);
    ~TDemoFrm() override;

    // Layout constants: the left column ends before x = 190; the stretch command sizes the client
    // area for at least 400 x 513 pixels.
    static constexpr int LeftColumnWidth = 190;
    static constexpr int MinClientWidth = 400;
    static constexpr int MinClientHeight = 513;

    // Controls, positioned as designed (left, top, width, height in the client area).
    QScrollArea* ScrollBox = nullptr; // the client area, with scroll bars when it is too small
    QWidget* Client = nullptr;        // the scrolled surface that holds the controls
    QTableWidget* StrGrid1 = nullptr;
    TPaintBox* pbColors = nullptr;
    QPushButton* FromDBBtn = nullptr;
    QLineEdit* ESelSteel = nullptr;
    QPushButton* OldGraphBtn = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* leC = nullptr;
    QLineEdit* leMn = nullptr;
    QLineEdit* leSi = nullptr;
    QLineEdit* leCr = nullptr;
    QLineEdit* leNi = nullptr;
    QLineEdit* leMo = nullptr;
    QLineEdit* leW = nullptr;
    QLineEdit* leV = nullptr;
    QLineEdit* leAl = nullptr;
    std::array<QLineEdit*, UiElementCount> Entries{}; // leC .. leAl in element order
    QPushButton* NullBtn = nullptr;
    QPushButton* BackBtn = nullptr;
    QPushButton* ComputeBtn = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* lbResults = nullptr;
    QPushButton* ChangeSizeBtn = nullptr;
    QPushButton* ClearLbBtn = nullptr;
    QPushButton* ClearGraphBtn = nullptr;
    QFrame* Panel3 = nullptr;
    TPaintBox* pbGraph = nullptr;

    // Menu items.
    QAction* OpenCompositionItem = nullptr;
    QAction* SaveCompositionItem = nullptr;
    QAction* ExitItem = nullptr;
    QAction* OptionsItem = nullptr;
    QAction* SaveReportItem = nullptr;
    QAction* PrintReportItem = nullptr;
    QAction* HelpItem = nullptr;
    QAction* AboutItem = nullptr;
    QAction* LicenceItem = nullptr;
    QAction* CctItem = nullptr;    // "Отчёт" -> "Термокинетическая диаграмма"
    QAction* HardenItem = nullptr; // "Отчёт" -> "Прокаливаемость"
    QAction* GradesItem = nullptr; // "Файл" -> "Марки стали…"

    std::unique_ptr<TOurGraph> Graph; // the screen diagram, from FormShow to FormClose
    QImage GraphBmp;                  // off-screen picture of the diagram
    bool GraphValid = false;          // GraphBmp holds the drawing of the current data, style and size
    TCatalogue Catalogue;
    std::filesystem::path WorkDir; // the current directory at FormShow
    CoolingSettings Cooling;       // the CCT window's last choices, kept in the settings file
    TCctFrm* CctFrm = nullptr;     // the CCT window, made at its first opening
    TGradeFrm* GradeFrm = nullptr; // the grade picker, made at its first opening
    // The hardenability window, made at its first opening, and its place kept in the settings file.
    THardenFrm* HardenFrm = nullptr;
    std::optional<CctWindowPlacement> HardenWindow;
    // The grade whose middle composition the entry fields were last given ("40Х (GOST 4543-2016)"),
    // for titles and exports; empty when none was chosen or the catalogue, a file or "Обнулить" filled
    // the fields since.
    std::string GradeName;
    std::array<double, UiElementCount> GradeComposition{}; // that middle composition, mass percent
    // The composition the boron of Cooling belongs to; none for boron of an earlier session.
    std::optional<Composition> BoronSteel;
    // Said in the cooling window at its next diagram: the boron dropped when another steel was chosen.
    QString DroppedBoronNote;

    // The composition last taken from the catalogue or a grade, opened from a file, saved to one or
    // cleared: entry fields that hold it need not be kept before they are replaced.
    std::optional<Composition> KeptComposition;
    // Whether the entry fields hold a composition that would be lost unsaved (a non-zero one not kept).
    bool HasUnsavedInput() const;

    // The nine entry fields as a composition (an empty field 0); none when a field is not a number.
    std::optional<Composition> EnteredComposition() const;

    // Client area: the window below its menu bar.
    int ClientWidth() const;
    int ClientHeight() const;
    // The window's bounds as the settings file keeps them.
    WindowBounds Bounds() const;
    void ApplyBounds(const WindowBounds& bounds);

    // Handlers.
    void FormShow();
    void FormClose();
    void FormResize();
    void ComputeBtnClick();
    void NullBtnClick();
    void BackBtnClick();
    void FromDBBtnClick();
    void OldGraphBtnClick();
    void ClearLbBtnClick();
    void ClearGraphBtnClick();
    void ChangeSizeBtnClick();
    // Redraws GraphBmp when it is not valid, then has the paint box copy it.
    void pbGraphPaint();
    void OptionsClick();
    void OpenCompositionClick();
    void SaveCompositionClick();
    // The two commands with a file already chosen (none: ask for it). Boron goes with the composition: a
    // file's boron becomes the boron of its steel, and the boron of the entered steel is saved with it.
    bool OpenComposition(const std::optional<QString>& path);
    bool SaveComposition(const std::optional<QString>& path);
    void SaveReportClick();
    void PrintReportClick();
    void HelpClick();
    void AboutClick();
    void LicenceClick();
    // Opens the CCT window on the last compute, or says why it cannot (and hides an open one). The
    // compute command calls it again while the window is open.
    void CctClick();
    // Opens the hardenability window on the last compute, or says why it cannot; the compute command
    // calls it again while the window is open.
    void HardenabilityClick();
    // A composition field changed: an open CCT window shows the previous composition and says so.
    void CompositionEdited();
    // "Марки стали…": the grade picker on WORKDIR/grades.csv; a chosen grade goes to ApplyGrade.
    void GradesClick();
    // Puts the grade's middle composition into the entry fields and names the steel after it, asking
    // first when the fields hold unsaved input. Returns whether the fields were filled.
    bool ApplyGrade(const SteelGrade& grade);
    // The entered composition becomes the kept one.
    void KeepComposition();
    // The note that the boron of Cooling, given for another steel than `steel`, is dropped (empty when
    // there is none or it is that steel's).
    QString BoronDroppedText(const std::optional<Composition>& steel) const;
    // Another steel was chosen (the catalogue, a grade, a file): boron given for another steel is
    // dropped at once, and the cooling window says so at its next diagram.
    void DropBoronOfOtherSteel();
    // The name of the computed steel: its catalogue grade, or the chosen grade while the computed
    // composition is that grade's; empty otherwise.
    std::string ComputedSteelName() const;

    // The key filter of the nine entry fields: returns true when the key press was handled here.
    bool leCKeyPress(QLineEdit* field, QKeyEvent* event);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateMenu();
    void UpdateGraphBmp();
    void PaintGraph(QPainter& painter);
    void PaintColors(QPainter& painter);
    void ApplyNetFont();
    // After a compute: one message naming the network files that are missing or malformed (the
    // compute counted their estimates as 0).
    void WarnOfMissingNetworks();
    // Throws ConversionError naming the field when the entered contents cannot be a steel (a content
    // outside 0 .. 100 % or a sum above 100 %), before anything is computed or shown.
    void RefuseImpossibleComposition();

    DemoFormHost Host_;
    bool Shown_ = false;
    bool RowHighlighted_ = false; // the user moved to a row of the steel list
};

} // namespace kelvora
