// The window "Термокинетическая диаграмма": opened from the main window's menu on the last compute, its
// table, its files and its choices in the settings file.
#include "app/cct_window.h"

#include "main_window_fixture.h"
#include "test_files.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <fstream>
#include <sstream>

namespace kelvora {
namespace {

using test::ReadAll;

class CctWindowTest : public test::MainWindowFixture {
protected:
    // The main window with steel 1 computed and the CCT window opened from the menu.
    TCctFrm& OpenComputed() {
        TDemoFrm& form = Open();
        SelectSteel(1);
        QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
        Recorder->Texts.clear();
        form.CctItem->trigger();
        EXPECT_NE(form.CctFrm, nullptr);
        return *form.CctFrm;
    }
    static QString Cell(const TCctFrm& window, int row, int column) {
        const QTableWidgetItem* item = window.sgResults->item(row, column);
        return item == nullptr ? QString() : item->text();
    }
};

TEST_F(CctWindowTest, MenuItemOpensTheWindowOnlyOnAComputedDiagram) {
    TDemoFrm& form = Open();
    ASSERT_NE(form.CctItem, nullptr);
    EXPECT_EQ(form.CctItem->text(), "Термокинетическая диаграмма");

    // nothing computed: a message instead of the window
    form.CctItem->trigger();
    EXPECT_EQ(form.CctFrm, nullptr);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_EQ(Recorder->Texts[0], CctNothingComputedText);

    // computed: the window shows the default choices, the table and a picture
    SelectSteel(1);
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    Recorder->Texts.clear();
    form.CctItem->trigger();
    ASSERT_NE(form.CctFrm, nullptr);
    TCctFrm& window = *form.CctFrm;
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Термокинетическая диаграмма");
    EXPECT_TRUE(Recorder->Texts.empty()) << Recorder->Texts[0].toStdString();
    EXPECT_TRUE(window.chbDefaultAustenitize->isChecked());
    EXPECT_EQ(window.seAustenitize->value(), form.Graph->CalcTemp[2] + 50);
    EXPECT_EQ(window.seGrainSize->value(), 7);
    EXPECT_EQ(window.leRates->text(), "0.1 0.3 1 3 10 30 100 300");
    ASSERT_EQ(window.sgResults->rowCount(), 8);
    EXPECT_EQ(window.sgResults->horizontalHeaderItem(0)->text(), "Скорость, °C/с");
    for (int row = 0; row < 8; ++row) {
        int sum = 0;
        for (int column = 1; column <= 5; ++column) {
            sum += Cell(window, row, column).toInt();
        }
        EXPECT_NEAR(sum, 100, 2) << row; // whole percent of shares that add up to 100
        EXPECT_GT(Cell(window, row, 6).toInt(), 0) << row;
    }
    EXPECT_EQ(Cell(window, 0, 0), "0.1");
    EXPECT_EQ(Cell(window, 7, 0), "300");
    // faster cooling is never softer
    EXPECT_GE(Cell(window, 7, 6).toInt(), Cell(window, 0, 6).toInt());

    int helpShown = 0;
    window.OnHelp = [&] { ++helpShown; };
    QTest::mouseClick(window.HelpBtn, Qt::LeftButton);
    EXPECT_EQ(helpShown, 1);

    const QImage picture = window.Picture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), window.pbCct->size());
}

TEST_F(CctWindowTest, NewRatesRecomputeTheTableAndBadOnesAreReported) {
    TCctFrm& window = OpenComputed();
    const auto curves = Form->Graph->CalcCurve;

    // two rates and a coarse grain
    window.leRates->setText("1; 10");
    window.seGrainSize->setValue(3);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    EXPECT_TRUE(Recorder->Texts.empty());
    ASSERT_EQ(window.sgResults->rowCount(), 2);
    EXPECT_EQ(Cell(window, 0, 0), "1");
    EXPECT_EQ(Cell(window, 1, 0), "10");
    EXPECT_EQ(window.Diagram().GrainSize, 3);
    EXPECT_EQ(Form->Cooling.Rates, (std::vector<double>{1, 10}));
    EXPECT_EQ(Form->Cooling.GrainSize, 3);
    EXPECT_EQ(Form->Graph->CalcCurve, curves); // the isothermal diagram does not see the grain size

    // a rate that is not a number: the message, an empty table, the last good choices kept
    window.leRates->setText("1 x");
    QTest::keyClick(window.leRates, Qt::Key_Return);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains("\"x\" не является числом")) << Recorder->Texts[0].toStdString();
    EXPECT_EQ(window.sgResults->rowCount(), 0);
    EXPECT_EQ(Form->Cooling.Rates, (std::vector<double>{1, 10}));

    // an austenitizing temperature below A3: the model's message
    Recorder->Texts.clear();
    window.leRates->setText("1");
    window.chbDefaultAustenitize->setChecked(false);
    window.seAustenitize->setValue(700);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains("аустенитизации")) << Recorder->Texts[0].toStdString();
    EXPECT_FALSE(window.Diagram().Valid);
    EXPECT_EQ(window.sgResults->rowCount(), 0);
    // nothing built, nothing to save: no file dialog
    window.ChooseSaveFile = [](const QString&, const QString&, const QString&) -> QString {
        ADD_FAILURE() << "file dialog";
        return {};
    };
    QTest::mouseClick(window.SavePdfBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 2u);
    EXPECT_EQ(Recorder->Texts[1], "Диаграмма не построена: сохранять нечего.");
}

TEST_F(CctWindowTest, RatesFollowTheRegionalDecimalSeparator) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TCctFrm& window = OpenComputed();
    EXPECT_EQ(window.leRates->text(), "0,1 0,3 1 3 10 30 100 300");
    EXPECT_EQ(Cell(window, 0, 0), "0,1");
    window.leRates->setText("0,5 5");
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    EXPECT_TRUE(Recorder->Texts.empty());
    EXPECT_EQ(Cell(window, 0, 0), "0,5");
    EXPECT_EQ(Form->Cooling.Rates, (std::vector<double>{0.5, 5}));
}

TEST_F(CctWindowTest, AnOpenWindowFollowsTheNextCompute) {
    TCctFrm& window = OpenComputed();
    const QString hardness = Cell(window, 7, 6);

    // more carbon: harder martensite at 300 °C/s
    Form->leC->setText("0.6");
    QTest::mouseClick(Form->ComputeBtn, Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(Recorder->Texts.empty());
    EXPECT_GT(Cell(window, 7, 6).toInt(), hardness.toInt());

    // the start curves not built: the message, and the window goes rather than show the old compute
    for (const char* name : {"1-Fs_T03.nts", "2-Ps_T03.nts", "4-Bs_T03.nts"}) {
        std::filesystem::remove(Folder.Path / "Nets" / name);
    }
    QTest::mouseClick(Form->ComputeBtn, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    ASSERT_FALSE(Recorder->Texts.empty());
    EXPECT_TRUE(Recorder->Texts.back().contains("не построены")) << Recorder->Texts.back().toStdString();
}

TEST_F(CctWindowTest, SavesThePictureAsPngAndPdfAndTheTableAsCsv) {
    TCctFrm& window = OpenComputed();
    std::filesystem::path next;
    QStringList suffixes;
    window.ChooseSaveFile = [&](const QString&, const QString&, const QString& suffix) {
        suffixes << suffix;
        return QString::fromStdU16String(next.u16string());
    };

    next = Folder.Path / "диаграмма.png";
    QTest::mouseClick(window.SavePngBtn, Qt::LeftButton);
    next = Folder.Path / "диаграмма.pdf";
    QTest::mouseClick(window.SavePdfBtn, Qt::LeftButton);
    next = Folder.Path / "таблица.csv";
    QTest::mouseClick(window.SaveCsvBtn, Qt::LeftButton);
    EXPECT_TRUE(Recorder->Texts.empty()) << Recorder->Texts[0].toStdString();
    EXPECT_EQ(suffixes, (QStringList{"png", "pdf", "csv"}));

    const QImage png(QString::fromStdU16String((Folder.Path / "диаграмма.png").u16string()));
    EXPECT_EQ(png.size(), QSize(1000, 700));
    EXPECT_EQ(ReadAll(Folder.Path / "диаграмма.pdf").substr(0, 5), "%PDF-");
    const std::string csv = ReadAll(Folder.Path / "таблица.csv");
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 9); // header and eight rates
    EXPECT_NE(csv.find("\r\n0.1,"), std::string::npos);

    // a folder that does not exist: the message, no file; a cancelled dialog writes nothing
    next = Folder.Path / "нет" / "x.png";
    QTest::mouseClick(window.SavePngBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].startsWith("Ошибка: ")) << Recorder->Texts[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(Folder.Path / "нет"));
    next.clear();
    QTest::mouseClick(window.SaveCsvBtn, Qt::LeftButton);
    EXPECT_EQ(Recorder->Texts.size(), 1u);
}

TEST_F(CctWindowTest, ChoicesLiveInTheSettingsFileAfterItsThirtySeventhLine) {
    // the defaults leave the file at its 37 lines
    Open();
    Form->close();
    const std::filesystem::path file = Folder.Path / SettingsFileName;
    const std::string plain = ReadAll(file);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 37);
    Form.reset();

    // choices made in the window follow the 37 lines
    TCctFrm& window = OpenComputed();
    window.chbDefaultAustenitize->setChecked(false);
    window.seAustenitize->setValue(900);
    window.seGrainSize->setValue(9.5);
    window.leRates->setText("0.5 5 50");
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    Form->close();
    const std::string text = ReadAll(file);
    EXPECT_EQ(text.substr(0, plain.size()), plain);
    EXPECT_EQ(text.substr(plain.size()),
              "CoolAustenitize = 900\r\nCoolGrainSize = 9.5\r\nCoolRates = 0.5 5 50\r\n");
    Form.reset();

    // and come back in the next session's window
    TCctFrm& again = OpenComputed();
    EXPECT_FALSE(again.chbDefaultAustenitize->isChecked());
    EXPECT_EQ(again.seAustenitize->value(), 900);
    EXPECT_EQ(again.seGrainSize->value(), 9.5);
    EXPECT_EQ(again.leRates->text(), "0.5 5 50");
    EXPECT_EQ(again.sgResults->rowCount(), 3);
    EXPECT_EQ(again.Diagram().Austenitizing, 900);
    Form.reset();

    // a damaged cooling line is reported at start-up; the 37 lines still count (a width and a margin
    // other than the defaults come back), and so do the good cooling lines before the bad one
    std::string lines = ReadAll(file);
    const auto replaceLine = [&lines](const std::string& key, const std::string& line) {
        const std::size_t at = lines.find(key + " = ");
        ASSERT_NE(at, std::string::npos) << key;
        lines.replace(at, lines.find("\r\n", at) - at, line);
    };
    replaceLine("FormW", "FormW = 800");
    replaceLine("DeltaL", "DeltaL = 55");
    ASSERT_NE(WindowBounds().Width, 800);
    ASSERT_NE(TAnyGraph(500, 600).DeltaL, 55);
    std::ofstream(file, std::ios::binary) << lines << "CoolGrainSize = 99\r\n";
    Recorder->Texts.clear();
    Open();
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains("строка 41")) << Recorder->Texts[0].toStdString();
    EXPECT_EQ(Form->Bounds().Width, 800);
    EXPECT_EQ(Form->Graph->DeltaL, 55);
    CoolingSettings kept;
    kept.AustenitizeTemp = 900;
    kept.GrainSize = 9.5;
    kept.Rates = {0.5, 5, 50};
    EXPECT_EQ(Form->Cooling, kept);
    // closing writes the good choices back; the bad line is gone
    Form->close();
    EXPECT_EQ(ReadAll(file).substr(ReadAll(file).find("CoolAustenitize")),
              "CoolAustenitize = 900\r\nCoolGrainSize = 9.5\r\nCoolRates = 0.5 5 50\r\n");
}

// Remembered values finer than whole degrees or tenths of a grain number are shown by the boxes as
// read, and saved as shown.
TEST_F(CctWindowTest, RememberedValuesAreShownAndSavedAtTheSamePrecision) {
    TAnyGraph graph(500, 600);
    const std::filesystem::path file = Folder.Path / SettingsFileName;
    std::ofstream(file, std::ios::binary)
        << SettingsText(WindowBounds(), graph) << "CoolAustenitize = 870.25\r\nCoolGrainSize = 7.255\r\n";
    TCctFrm& window = OpenComputed();
    EXPECT_EQ(window.seAustenitize->value(), 870.3);
    EXPECT_EQ(window.seGrainSize->value(), 7.25);
    EXPECT_EQ(Form->Cooling.AustenitizeTemp, 870.3);
    EXPECT_EQ(Form->Cooling.GrainSize, 7.25);
    EXPECT_EQ(window.Diagram().Austenitizing, 870.3);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    Form->close();
    const std::string text = ReadAll(file);
    EXPECT_EQ(text.substr(text.find("CoolAustenitize")),
              "CoolAustenitize = 870.3\r\nCoolGrainSize = 7.25\r\nCoolRates = 0.1 0.3 1 3 10 30 100 300\r\n");
}

} // namespace
} // namespace kelvora
