// The tempering chart opened from the cooling window: the selected path's or martensite's chart, its files
// and its printing.
#include "app/cct_window.h"
#include "app/temper_chart_window.h"

#include "main_window_fixture.h"
#include "test_files.h"

#include <QAction>
#include <QLabel>
#include <QPrinter>
#include <QTableWidget>

namespace kelvora {
namespace {

// Opens the tempering chart from the cooling window and checks what it shows, saves and prints.
// OpenCooling computes a steel in the main window, opens the cooling window from its menu and
// gives it tempering coefficients; the chart button then follows the selection in the results
// table. Saving and printing run through replaceable callbacks, so no dialog appears and the
// output lands in the test's folder.
class TemperChartWindowTest : public test::MainWindowFixture {
protected:
    TCctFrm& OpenCooling() {
        TDemoFrm& form = Open();
        SelectSteel(1);
        QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
        form.CctItem->trigger();
        EXPECT_NE(form.CctFrm, nullptr);
        // Hands over default coefficients directly, so these tests need no coefficient file of
        // their own.
        form.CctFrm->SetTempering(TemperingCoefficients{});
        return *form.CctFrm;
    }
};

TEST_F(TemperChartWindowTest, OpensForMartensiteOrTheSelectedPath) {
    TCctFrm& cooling = OpenCooling();
    ASSERT_TRUE(cooling.TemperChartBtn->isEnabled());
    EXPECT_EQ(cooling.TemperChartBtn->text(), "Отпуск...");
    // Cell (-1, -1) clears the current cell. With no path selected the chart falls back to
    // martensite.
    cooling.sgResults->setCurrentCell(-1, -1);
    QTest::mouseClick(cooling.TemperChartBtn, Qt::LeftButton);
    TTemperChartFrm* chart = cooling.TemperChartWindow();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_FALSE(chart->lChart->pixmap().isNull());
    EXPECT_NE(chart->Chart().Heading.find("мартенсит"), std::string::npos) << chart->Chart().Heading;

    cooling.sgResults->setCurrentCell(0, 0); // the slowest path
    QTest::mouseClick(cooling.TemperChartBtn, Qt::LeftButton);
    // Comparing pointers shows that the open window is reused, so the pointer taken earlier stays
    // good for the heading check.
    EXPECT_EQ(cooling.TemperChartWindow(), chart); // the same window, showing the path now
    EXPECT_NE(chart->Chart().Heading.find("охлаждение"), std::string::npos) << chart->Chart().Heading;
}

TEST_F(TemperChartWindowTest, SavesEachKindAndPrints) {
    TCctFrm& cooling = OpenCooling();
    QTest::mouseClick(cooling.TemperChartBtn, Qt::LeftButton);
    TTemperChartFrm& chart = *cooling.TemperChartWindow();
    QString name;
    // The lambda holds name by reference, so this one callback serves all three buttons as long as
    // name is set before each click.
    chart.ChooseSaveFile = [&name](const QString&, const QString&, const QString&) { return name; };
    const struct {
        QPushButton* Button;
        const char* File;
        const char* Start;
    } cases[] = {{chart.SavePngBtn, "chart.png", "\x89PNG"},
                 {chart.SavePdfBtn, "chart.pdf", "%PDF"},
                 {chart.SaveCsvBtn, "chart.csv", "\xEF\xBB\xBF"}};
    for (const auto& c : cases) {
        const auto path = Folder.Path / c.File;
        name = QString::fromStdString(path.string());
        QTest::mouseClick(c.Button, Qt::LeftButton);
        // rfind with position 0 can match only at the very start, so the result 0 means that the
        // file begins with the signature. A file that was not written would not match.
        EXPECT_EQ(test::ReadAll(path).rfind(c.Start, 0), 0u) << c.File;
    }
    EXPECT_TRUE(Recorder->Texts.empty());

    const auto printed = Folder.Path / "printed.pdf";
    // Takes the place of the print dialog: it turns the printer towards a PDF file, and returning
    // true counts as the user's consent, without which nothing should be printed.
    chart.RunPrintDialog = [&](QWidget*, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(printed.string()));
        return true;
    };
    QTest::mouseClick(chart.PrintBtn, Qt::LeftButton);
    EXPECT_EQ(test::ReadAll(printed).rfind("%PDF", 0), 0u);
}

} // namespace
} // namespace kelvora
