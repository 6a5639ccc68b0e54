// The window «Отпуск»: the hardness of the cooling window's steel after tempering, against the tempering
// temperature for 1 h and 10 h, with its files and printing.
#pragma once

#include "diagram/temper_chart.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPrinter;
class QPushButton;

namespace kelvora {

class TTemperChartFrm : public QWidget {
    Q_OBJECT
public:
    explicit TTemperChartFrm(QWidget* parent = nullptr);

    QLabel* lChart = nullptr; // the chart, TemperChartWidth x TemperChartHeight
    QPushButton* SavePngBtn = nullptr;
    QPushButton* SavePdfBtn = nullptr;
    QPushButton* SaveCsvBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // Asks for the name of a file to write (caption, filter, default suffix); an empty text cancels.
    // A file dialog unless a test replaces it.
    std::function<QString(const QString&, const QString&, const QString&)> ChooseSaveFile;
    // The print dialog: true when the user confirmed. QPrintDialog unless a test replaces it.
    std::function<bool(QWidget* parent, QPrinter& printer)> RunPrintDialog;

    // Shows a chart; the table file takes numbers with decimalSeparator.
    void SetChart(TemperChart chart, char decimalSeparator);
    const TemperChart& Chart() const { return Chart_; }

    void SavePngBtnClick();
    void SavePdfBtnClick();
    void SaveCsvBtnClick();
    void PrintBtnClick();

private:
    void SaveAs(const QString& caption, const QString& filter, const QString& suffix);

    TemperChart Chart_;
    char Separator_ = '.';
};

} // namespace kelvora
