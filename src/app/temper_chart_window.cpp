/*
 * Shows a ready-made tempering chart in a window of its own and lets the user save it as PNG, PDF
 * or CSV, or print it. SetChart supplies the data and has to come before the buttons are of use:
 * it keeps the chart and the separator, and draws the picture once. The three save buttons differ
 * only in the texts and suffix they hand to SaveAs, which asks for a name and writes the file.
 * Saving and printing work from the kept chart, not from the picture on the label.
 */
#include "app/temper_chart_window.h"

#include "app/kelvora_application.h"
#include "report/temper_export.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvora {

TTemperChartFrm::TTemperChartFrm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Отпуск: твёрдость после отпуска"));
    lChart = new QLabel(this);
    lChart->setFixedSize(TemperChartWidth, TemperChartHeight);
    SavePngBtn = new QPushButton(QStringLiteral("Сохранить PNG..."), this);
    SavePngBtn->setToolTip(QStringLiteral("Сохранить график картинкой PNG"));
    SavePdfBtn = new QPushButton(QStringLiteral("Сохранить PDF..."), this);
    SavePdfBtn->setToolTip(QStringLiteral("Сохранить график страницей PDF (линии и текст, не картинка)"));
    SaveCsvBtn = new QPushButton(QStringLiteral("Сохранить CSV..."), this);
    SaveCsvBtn->setToolTip(QStringLiteral("Сохранить точки графика таблицей CSV"));
    PrintBtn = new QPushButton(QStringLiteral("Печать..."), this);
    CloseBtn = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {SavePngBtn, SavePdfBtn, SaveCsvBtn, PrintBtn}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lChart);
    main->addLayout(buttons);

    // Set here so that printing asks by default; ChooseSaveFile stays empty instead, and SaveAs
    // then opens its own file dialog.
    RunPrintDialog = [](QWidget* parentWidget, QPrinter& printer) {
        QPrintDialog dialog(&printer, parentWidget);
        return dialog.exec() == QDialog::Accepted;
    };
    connect(SavePngBtn, &QPushButton::clicked, this, Guarded(this, &TTemperChartFrm::SavePngBtnClick));
    connect(SavePdfBtn, &QPushButton::clicked, this, Guarded(this, &TTemperChartFrm::SavePdfBtnClick));
    connect(SaveCsvBtn, &QPushButton::clicked, this, Guarded(this, &TTemperChartFrm::SaveCsvBtnClick));
    connect(PrintBtn, &QPushButton::clicked, this, Guarded(this, &TTemperChartFrm::PrintBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
}

void TTemperChartFrm::SetChart(TemperChart chart, char decimalSeparator) {
    Chart_ = std::move(chart);
    Separator_ = decimalSeparator;
    // Draws from the member because the parameter has just been moved from.
    lChart->setPixmap(QPixmap::fromImage(RenderTemperChartImage(Chart_)));
}

void TTemperChartFrm::SaveAs(const QString& caption, const QString& filter, const QString& suffix) {
    QString name;
    if (ChooseSaveFile) {
        name = ChooseSaveFile(caption, filter, suffix);
    } else {
        QFileDialog dialog(this, caption, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Completes a name typed without an extension: "chart" becomes "chart.png" for the suffix
        // "png". SaveTemperChart gets no separate format argument, so the path alone carries the
        // user's choice.
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            name = dialog.selectedFiles().front();
        }
    }
    // A cancelled dialog leaves the name empty, and nothing is written.
    if (!name.isEmpty()) {
        // Going through UTF-16 keeps Cyrillic file names intact whatever the system's narrow
        // encoding is.
        SaveTemperChart(Chart_, std::filesystem::path(name.toStdU16String()), Separator_);
    }
}

void TTemperChartFrm::SavePngBtnClick() {
    SaveAs(QStringLiteral("Сохранить график"), QStringLiteral("Картинка PNG (*.png)"), QStringLiteral("png"));
}

void TTemperChartFrm::SavePdfBtnClick() {
    SaveAs(QStringLiteral("Сохранить график"), QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf"));
}

void TTemperChartFrm::SaveCsvBtnClick() {
    SaveAs(QStringLiteral("Сохранить таблицу"), QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("csv"));
}

void TTemperChartFrm::PrintBtnClick() {
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog runs, so landscape is the starting choice and the user's own settings,
    // made on the same printer object, come last.
    printer.setPageOrientation(QPageLayout::Landscape);
    // With an empty RunPrintDialog the chart is printed without asking.
    if (RunPrintDialog && !RunPrintDialog(this, printer)) {
        return;
    }
    PrintTemperChart(printer, Chart_);
}

} // namespace kelvora
