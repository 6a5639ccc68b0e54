// The print-report window: lays the report out on the printer's sheet, previews and prints it.
#pragma once

#include <QPrinter>
#include <functional>
#include <memory>

#include "report/report_window.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kelvora {

// What the print window reads of a printer: orientation, printable page and paper in dots, resolution.
PrinterPage ReadPrinterPage(const QPrinter& printer);

// Prints the report of screen on one page of printer: size and position as PlacePrintedReport gives
// them in the printer's dots, drawn at the printer's resolution. Throws ReportError on failure.
void PrintReport(QPrinter& printer, const TAnyGraph& screen, const ReportProportions& proportions,
                 ReportSize size, int leftMm, int topMm, bool centre, ReportPlacement placement);

class TPrintFrm : public ReportWindow {
    Q_OBJECT
public:
    explicit TPrintFrm(QWidget* parent = nullptr);
    ~TPrintFrm() override;

    // The page set-up dialog (QPageSetupDialog): true when the user confirmed.
    std::function<bool(QWidget* parent, QPrinter& printer)> RunPageSetup;
    // The print dialog (QPrintDialog) before printing: true when the user confirmed.
    std::function<bool(QWidget* parent, QPrinter& printer)> RunPrintDialog;
    // Whether any printer is installed (QPrinterInfo).
    std::function<bool()> PrintersInstalled;
    // Without a printer: the name of the PDF file to print into; empty when cancelled.
    std::function<QString(QWidget* parent)> AskPdfFileName;

    // The printer in use; without an installed printer it prints into a PDF file.
    QPrinter& Printer() { return *Printer_; }
    bool PrintsToPdf() const { return NoPrinter_; }

    // Controls, published for tests.
    QRadioButton* rgCompItems[2]; // "В начале", "В конце"
    QGroupBox* gbSize;
    QLineEdit* leHAll;
    QLineEdit* leW;
    QCheckBox* chbProp;
    QCheckBox* chbPaper;
    QLabel* labPaper;
    QLabel* labOrient;
    QLabel* labL;
    QLabel* labT;
    QLabel* labR;
    QLabel* labB;
    QLabel* labPrinter; // says when no printer is installed
    QLineEdit* leL;
    QLineEdit* leT;
    QCheckBox* chbCentre;
    QPushButton* PgPrmBtn;
    QPushButton* PrintBtn;
    QPushButton* CloseBtn;
    QPushButton* HelpBtn;
    QWidget* pSheet;
    PictureBox* pbPrData;
    PictureBox* pbPrGraph;

    // Handlers and operations (FormClose and the hooks come from ReportWindow).
    void FormShow() override;
    void PrintBtnClick();
    void PgPrmBtnClick();
    void chbPaperClick();
    void chbPropClick();
    void chbCentreClick();
    void rgCompClick();
    void leHAllExit();
    void leWExit();
    void leLExit(QLineEdit* field);
    void ShowPaper();
    void LayoutSheet();
    void FitSizeFields();
    void LayoutPreview();

    // State, for tests.
    int Placement() const;
    const SheetLayout& Sheet() const { return Sheet_; }
    const PaperInfo& Paper() const { return Paper_; }

private:
    QString& LastText(QLineEdit* field);
    void SetField(QLineEdit* field, int value);
    bool TakeField(QLineEdit* field, int& value);
    int FieldValue(QLineEdit* field, int floor);
    bool PrinterUsable() const;

    std::unique_ptr<QPrinter> Printer_;
    bool NoPrinter_ = false;
    PaperInfo Paper_;
    SheetLayout Sheet_;
    QString LastH_ = QStringLiteral("165");
    QString LastW_ = QStringLiteral("165");
    QString LastL_ = QStringLiteral("0");
    QString LastT_ = QStringLiteral("0");
};

} // namespace kelvora
