// The window "Термокинетическая диаграмма": opened from the main window's menu on the last compute, its
// table, its files and its choices in the settings file.
#include "app/cct_window.h"

#include "app/help_window.h"
#include "diagram/cct_graph.h"
#include "main_window_fixture.h"
#include "model/cooling_curve_file.h"
#include "model/error_bands.h"
#include "model/steel_catalogue.h"
#include "report/cct_export.h"
#include "test_files.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>

#include <cmath>
#include <fstream>
#include <optional>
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
    // a window of its own, named after the steel
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.parentWidget(), nullptr);
    const std::string grade = SteelCatalogue()[0].Grade;
    EXPECT_EQ(window.Steel().Grade, grade);
    EXPECT_EQ(window.Steel().Comp, form.Graph->CalcComp);
    EXPECT_TRUE(window.windowTitle().startsWith(
        QString::fromStdString("Термокинетическая диаграмма — " + grade + ":  C ")))
        << window.windowTitle().toStdString();
    EXPECT_TRUE(Recorder->Texts.empty()) << Recorder->Texts[0].toStdString();
    EXPECT_TRUE(window.chbDefaultAustenitize->isChecked());
    EXPECT_EQ(window.seAustenitize->value(), form.Graph->CalcTemp[2] + 50);
    EXPECT_EQ(window.seGrainSize->value(), 7);
    EXPECT_EQ(window.leRates->text(), "0.1 0.3 1 3 10 30 100 300");
    ASSERT_EQ(window.sgResults->rowCount(), 8);
    EXPECT_EQ(window.sgResults->horizontalHeaderItem(0)->text(), "Скорость,\n°C/с");
    // two short lines, as the other phases, so that it is not cut at 1366 pixels
    EXPECT_EQ(window.sgResults->horizontalHeaderItem(5)->text(), "Аустенит\n(Аост), %");
    for (int row = 0; row < 8; ++row) {
        int sum = 0;
        for (int column = 1; column <= 5; ++column) {
            sum += Cell(window, row, column).toInt();
        }
        EXPECT_EQ(sum, 100) << row; // whole percent of shares that add up to 100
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

TEST_F(CctWindowTest, WithTheErrorsShownHardnessHasItsPlusMinusAndStartLinesTheirBands) {
    TCctFrm& window = OpenComputed();
    const QImage plain = window.Picture();
    ASSERT_FALSE(plain.isNull());
    std::vector<QString> hardness;
    for (int row = 0; row < window.sgResults->rowCount(); ++row) {
        hardness.push_back(Cell(window, row, 6));
        EXPECT_FALSE(hardness.back().contains(QStringLiteral("±"))) << row;
    }

    ErrorBands bands;
    bands.Scale = {0.6, 1.8, 1.9, 3.5, 4.5, 1, 1, 0.3, 0.1};
    bands.Centres = {{0.4, 0.65, 0.27, 1.05, 0, 0, 0, 0, 0}};
    bands.DistanceSlope = 1;
    bands.FarDistance = 0.5;
    for (int k = 1; k <= CurveCount; ++k)
        bands.Curves[static_cast<std::size_t>(k)] = {{1.0, {0.6, 1.2}}, {0.0, {0.3, 0.6}}};
    for (int j = 1; j <= TempCount; ++j)
        bands.Temperatures[static_cast<std::size_t>(j)] = {{8, 16}, {1, 2}};
    bands.CctHardness = {{0, {20, 45}}, {3, {50, 90}}};
    bands.CctStartTemperature = {{1, {25, 55}}};
    std::ofstream(Folder.Path / "Nets" / ErrorBandsFileName) << ErrorBandsText(bands);
    TDemoFrm& form = *Form;
    form.Graph->ShowErrorBands = true;
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    form.CctItem->trigger();
    ASSERT_EQ(window.sgResults->rowCount(), static_cast<int>(hardness.size()));
    for (int row = 0; row < window.sgResults->rowCount(); ++row) {
        const double rate = DefaultCoolingRates[static_cast<std::size_t>(row)];
        const double band = ErrorBands::CctHalfWidth(bands.CctHardness, 300 / rate, 0);
        EXPECT_EQ(Cell(window, row, 6), hardness[static_cast<std::size_t>(row)] + QStringLiteral(" ± ") +
                                            QString::number(std::lround(band)))
            << row;
    }
    // The picture: light bands in the tints of the start lines' colours, none without the errors shown.
    const QImage shown = window.Picture();
    ASSERT_EQ(shown.size(), plain.size());
    const auto count = [](const QImage& image, ColorValue color) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == qRgb(RedOf(color), GreenOf(color), BlueOf(color)) ? 1 : 0;
        return n;
    };
    // (a few pixels of the plain picture's smoothed text may happen to have a tint's colour)
    int tinted = 0, before = 0;
    for (const int k : {1, 2, 4})
        for (int level = 0; level < BandLevelCount; ++level) {
            const ColorValue tint = BandTint(form.Graph->Color[static_cast<std::size_t>(k)][1], level);
            before += count(plain, tint);
            tinted += count(shown, tint);
        }
    EXPECT_LT(before, 30);
    EXPECT_GT(tinted, before + 500);
}

TEST_F(CctWindowTest, NewRatesRecomputeTheTableAndBadOnesAreReported) {
    TCctFrm& window = OpenComputed();
    const auto curves = Form->Graph->CalcCurve;

    // the grain size from the austenitizing temperature by default; the box shows the one in force
    EXPECT_TRUE(window.chbGrainFromAustenitize->isChecked());
    EXPECT_FALSE(window.seGrainSize->isEnabled());
    EXPECT_TRUE(window.Diagram().GrainSizeFromAustenitizing == false); // the fixture's coefficients: no law
    EXPECT_EQ(window.seGrainSize->value(), window.Diagram().GrainSize);

    // two rates, a coarse grain given explicitly and boron
    window.leRates->setText("1; 10");
    window.chbGrainFromAustenitize->click();
    EXPECT_TRUE(window.seGrainSize->isEnabled());
    window.seGrainSize->setValue(3);
    window.seBoron->setValue(0.002);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    EXPECT_TRUE(Recorder->Texts.empty());
    ASSERT_EQ(window.sgResults->rowCount(), 2);
    EXPECT_EQ(Cell(window, 0, 0), "1");
    EXPECT_EQ(Cell(window, 1, 0), "10");
    EXPECT_EQ(window.Diagram().GrainSize, 3);
    EXPECT_EQ(Form->Cooling.Rates, (std::vector<double>{1, 10}));
    EXPECT_EQ(Form->Cooling.GrainSize, 3);
    EXPECT_FALSE(Form->Cooling.GrainFromAustenitize);
    EXPECT_EQ(window.Diagram().Boron, 0.002);
    EXPECT_EQ(Form->Cooling.Boron, 0.002);
    EXPECT_EQ(Form->Graph->CalcCurve, curves); // the isothermal diagram sees neither grain size nor boron

    // a rate that is not a number: the message, the diagram and the table kept, the last good choices kept
    window.leRates->setText("1 x");
    QTest::keyClick(window.leRates, Qt::Key_Return);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains("\"x\" не является числом")) << Recorder->Texts[0].toStdString();
    EXPECT_EQ(window.sgResults->rowCount(), 2);
    EXPECT_EQ(Form->Cooling.Rates, (std::vector<double>{1, 10}));

    // an austenitizing temperature below A3: the model's message, as an error; the diagram stays
    Recorder->Texts.clear();
    window.leRates->setText("1");
    window.chbDefaultAustenitize->setChecked(false);
    window.seAustenitize->setValue(700);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].startsWith("Ошибка: ")) << Recorder->Texts[0].toStdString();
    EXPECT_TRUE(Recorder->Texts[0].contains("аустенитизации")) << Recorder->Texts[0].toStdString();
    EXPECT_TRUE(window.Diagram().Valid);
    EXPECT_EQ(window.sgResults->rowCount(), 2);
}

// Bad choices bring an error in the program's style and leave the diagram, the table and the remembered
// choices as they were; numbers in the messages carry the window's decimal separator.
TEST_F(CctWindowTest, BadChoicesKeepTheDiagramAndSayWhatIsWrong) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TCctFrm& window = OpenComputed();
    ASSERT_EQ(window.sgResults->rowCount(), 8);
    const QString hardness = Cell(window, 3, 6);
    const CoolingSettings remembered = Form->Cooling;
    struct Case {
        const char* Rates;
        double GrainSize;
        const char* Expected; // part of the message
    };
    window.chbGrainFromAustenitize->click(); // a grain size given explicitly is checked
    const Case cases[] = {
        {"abc", 7, "Скорость охлаждения \"abc\" не является числом."},
        {"-5", 7, "Скорость охлаждения -5 °C/с вне допустимых пределов (от 0,001 до 10000 °C/с)."},
        {"", 7, "Не задано ни одной скорости охлаждения."},
        {"1e9", 7, "Скорость охлаждения 1e9 °C/с вне допустимых пределов (от 0,001 до 10000 °C/с)."},
        {"1 10", 20, "Номер зерна 20 вне пределов от 0 до 14."},
        {"1 10", 14.5, "Номер зерна 14,5 вне пределов от 0 до 14."},
    };
    for (const Case& c : cases) {
        Recorder->Texts.clear();
        window.leRates->setText(QString::fromUtf8(c.Rates));
        window.seGrainSize->setValue(c.GrainSize);
        EXPECT_EQ(window.seGrainSize->value(), c.GrainSize) << "the box takes what is typed";
        QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
        ASSERT_EQ(Recorder->Texts.size(), 1u) << c.Rates;
        EXPECT_EQ(Recorder->Texts[0], QStringLiteral("Ошибка: ") + QString::fromUtf8(c.Expected));
        EXPECT_EQ(window.sgResults->rowCount(), 8) << c.Rates;
        EXPECT_EQ(Cell(window, 3, 6), hardness) << c.Rates;
        EXPECT_TRUE(window.Diagram().Valid) << c.Rates;
        EXPECT_EQ(window.Diagram().Paths.size(), 8u) << c.Rates;
        EXPECT_FALSE(window.Picture().isNull());
        EXPECT_EQ(Form->Cooling, remembered) << c.Rates;
    }
    // boron beyond its range, with the window's decimal separator
    Recorder->Texts.clear();
    window.leRates->setText("1 10");
    window.seGrainSize->setValue(7);
    window.seBoron->setValue(0.006);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_EQ(Recorder->Texts[0],
              QStringLiteral("Ошибка: Содержание бора 0,006 % вне пределов от 0 до 0,005 %."));
    EXPECT_EQ(Form->Cooling, remembered);
    window.seBoron->setValue(0);
    // a good list builds again
    Recorder->Texts.clear();
    window.leRates->setText("0,5 1e2");
    window.seGrainSize->setValue(7);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    EXPECT_TRUE(Recorder->Texts.empty());
    EXPECT_EQ(window.sgResults->rowCount(), 2);
    EXPECT_EQ(Cell(window, 1, 0), "100");
}

// A remembered choice that the steel cannot take (an austenitizing temperature below its A3) builds
// nothing: the error, an empty table, nothing to save.
TEST_F(CctWindowTest, NothingBuiltNothingToSave) {
    std::ofstream(Folder.Path / SettingsFileName, std::ios::binary)
        << SettingsText(WindowBounds(), TAnyGraph(500, 600)) << "CoolAustenitize = 700\r\n";
    TDemoFrm& form = Open();
    SelectSteel(1);
    QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
    Recorder->Texts.clear();
    form.CctItem->trigger();
    ASSERT_NE(form.CctFrm, nullptr);
    TCctFrm& window = *form.CctFrm;
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].startsWith("Ошибка: Температура аустенитизации"))
        << Recorder->Texts[0].toStdString();
    EXPECT_FALSE(window.Diagram().Valid);
    EXPECT_EQ(window.sgResults->rowCount(), 0);
    window.ChooseSaveFile = [](const QString&, const QString&, const QString&) -> QString {
        ADD_FAILURE() << "file dialog";
        return {};
    };
    for (QPushButton* button : {window.SavePngBtn, window.SavePdfBtn, window.SaveCsvBtn}) {
        Recorder->Texts.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(Recorder->Texts.size(), 1u);
        EXPECT_EQ(Recorder->Texts[0], "Диаграмма не построена: сохранять нечего.");
    }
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

    // no start curve built (a steel whose noses lie beyond the time axis): martensite and retained
    // austenite at every rate, with a note that nothing else forms in the diagram's time
    for (const char* name : {"1-Fs_T03.nts", "2-Ps_T03.nts", "4-Bs_T03.nts"}) {
        std::filesystem::remove(Folder.Path / "Nets" / name);
    }
    QTest::mouseClick(Form->ComputeBtn, Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    // the main window says which network files it could not read; the cooling window has nothing to add
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains("4-Bs_T03.nts")) << Recorder->Texts[0].toStdString();
    ASSERT_TRUE(window.Diagram().Valid);
    ASSERT_EQ(window.sgResults->rowCount(), 8);
    for (int row = 0; row < 8; ++row) {
        for (int column = 1; column <= 3; ++column) {
            EXPECT_EQ(Cell(window, row, column), "0") << row << " " << column;
        }
        EXPECT_EQ(Cell(window, row, 4).toInt() + Cell(window, row, 5).toInt(), 100) << row;
        EXPECT_GT(Cell(window, row, 4).toInt(), 50) << row; // Ms 350 °C: mostly martensite
    }
    EXPECT_EQ(window.lNotes->text(), QString::fromStdString(CctNoDiffusionNote));
    for (const auto& line : window.Diagram().Lines) {
        EXPECT_TRUE(line.empty());
    }
}

// Changing the composition in the main window marks the diagram as one of the previous composition; a
// compute brings the window up to date, and a compute that fails leaves it marked.
TEST_F(CctWindowTest, ADiagramOfAnotherCompositionIsMarked) {
    TCctFrm& window = OpenComputed();
    EXPECT_FALSE(window.OutOfDate());
    EXPECT_FALSE(window.lOutOfDate->isVisible());

    Form->leC->setText("0.5");
    EXPECT_TRUE(window.OutOfDate());
    EXPECT_TRUE(window.lOutOfDate->isVisible());
    EXPECT_TRUE(window.lOutOfDate->text().startsWith("Хим.состав в главном окне изменён."))
        << window.lOutOfDate->text().toStdString();
    EXPECT_TRUE(window.windowTitle().endsWith(" (устарела)")) << window.windowTitle().toStdString();
    EXPECT_TRUE(window.Diagram().Valid); // still shown

    QTest::mouseClick(Form->ComputeBtn, Qt::LeftButton);
    EXPECT_FALSE(window.OutOfDate());
    EXPECT_EQ(window.Steel().Comp[0], 0.5);
    EXPECT_EQ(window.Steel().Grade, ""); // no longer the catalogue steel
    EXPECT_FALSE(window.windowTitle().contains("устарела"));

    // a composition that cannot be read: the main window's message, the window marked
    Recorder->Texts.clear();
    Form->leMn->setText("");
    Form->leMn->insert("x");
    QTest::mouseClick(Form->ComputeBtn, Qt::LeftButton);
    EXPECT_FALSE(Recorder->Texts.empty());
    EXPECT_TRUE(window.OutOfDate());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(CctWindowTest, F1AndHelpOpenTheGuideAtTheWindowsSection) {
    TCctFrm& window = OpenComputed();
    int shown = 0;
    window.OnHelp = [&] { ++shown; };
    QTest::keyClick(&window, Qt::Key_F1);
    QTest::mouseClick(window.HelpBtn, Qt::LeftButton);
    EXPECT_EQ(shown, 2);

    // the guide has the section, and the help window finds it
    THelpFrm help;
    help.WorkDir = KELVORA_SOURCE_DIR "/data";
    help.DocKind = 0;
    ASSERT_TRUE(help.LoadDocument());
    ASSERT_TRUE(help.ShowSection(CctHelpSection));
    EXPECT_EQ(help.RichMemo1->textCursor().block().text().simplified(), CctHelpSection);
    EXPECT_FALSE(help.ShowSection(QStringLiteral("Нет такого раздела")));
}

// On a 1366 x 768 screen the window opens beside the main window, whole: its controls need no more
// room than the place it gets, so every button and table row is on the screen.
TEST_F(CctWindowTest, FitsASmallScreenBesideTheMainWindow) {
    TCctFrm& window = OpenComputed();
    const QRect screen(0, 0, 1366, 768);
    const QRect main(100, 80, 783, 534);
    const QSize needed = window.ScrollBox->widget()->minimumSizeHint();
    const QRect place = CctWindowPlace(main, screen, 1, 20, needed.width(), 190);
    EXPECT_TRUE(screen.contains(place.adjusted(-1, -20, 1, 1))) << place.x() << " " << place.y();
    EXPECT_GE(place.left(), main.left() + 190); // the composition and «Рассчитать» stay in sight
    EXPECT_LE(needed.width(), place.width());
    EXPECT_LE(needed.height(), place.height());
    EXPECT_GE(place.height(), 700);
    // the table shows all eight rates without scrolling
    const QTableWidget& table = *window.sgResults;
    EXPECT_GE(table.height(), table.horizontalHeader()->sizeHint().height() + 8 * table.rowHeight(0));
    // 1280 x 720: still on the screen; the window scrolls where it must
    const QRect small = CctWindowPlace(main, QRect(0, 0, 1280, 720), 1, 20);
    EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(small.adjusted(-1, -20, 1, 1)));
}

// Boron belongs to the steel it was given for: another composition starts without it (with a note), the
// composition file keeps it, and the table file names it.
TEST_F(CctWindowTest, BoronFollowsItsSteel) {
    TCctFrm& window = OpenComputed();
    window.leRates->setText("100");
    window.seBoron->setValue(0.002);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    ASSERT_EQ(window.Diagram().Boron, 0.002);
    const QString withBoron = Cell(window, 0, 4);

    // kept with the composition in its file, and in the table file
    const std::filesystem::path cps = Folder.Path / "steel.cps";
    ASSERT_TRUE(Form->SaveComposition(QString::fromStdString(cps.string())));
    EXPECT_NE(ReadAll(cps).find("\n# B = 0.002\n"), std::string::npos) << ReadAll(cps);
    EXPECT_NE(CctTableCsv(window.Diagram(), window.Steel()).find("\"Бор (свободный), %\",0.0020\r\n"),
              std::string::npos);

    // another steel: its boron dropped when it is chosen, computed without it, and the window says why
    SelectSteel(3);
    EXPECT_EQ(Form->Cooling.Boron, 0);
    QTest::mouseClick(Form->ComputeBtn, Qt::LeftButton);
    EXPECT_EQ(window.Diagram().Boron, 0);
    EXPECT_EQ(window.seBoron->value(), 0);
    EXPECT_TRUE(
        window.lNotes->text().startsWith(QStringLiteral("Бор 0.002 % сброшен: он был задан для другого "
                                                        "состава (")))
        << window.lNotes->text().toStdString();

    // the first steel again from its file: its boron comes back with it
    ASSERT_TRUE(Form->OpenComposition(QString::fromStdString(cps.string())));
    QTest::mouseClick(Form->ComputeBtn, Qt::LeftButton);
    EXPECT_EQ(window.Diagram().Boron, 0.002);
    EXPECT_EQ(Cell(window, 0, 4), withBoron);
}

// The warnings the model gives for a composition stand in the window over the table, in the picture and in
// the table file.
TEST_F(CctWindowTest, WarningsShowInTheWindowThePictureAndTheTable) {
    TCctFrm& window = OpenComputed();
    EXPECT_TRUE(window.lWarnings->isHidden());
    EXPECT_TRUE(window.Warnings().empty());
    // a carbon the model was not checked on
    Form->leC->setText("0.05");
    QTest::mouseClick(Form->ComputeBtn, Qt::LeftButton);
    Recorder->Texts.clear();
    ASSERT_FALSE(window.Warnings().empty());
    EXPECT_FALSE(window.lWarnings->isHidden());
    EXPECT_TRUE(window.lWarnings->text().contains(QStringLiteral("углерод 0.05 %")))
        << window.lWarnings->text().toStdString();
    const std::string csv = CctTableCsv(window.Diagram(), window.Steel(), '.', nullptr, window.Warnings());
    EXPECT_NE(csv.find("Внимание,\"" + window.Warnings()[0]), std::string::npos) << csv;
    // the picture's heading grows by the warning's line
    const int plain = CctHeadingHeight(TAnyGraph(500, 600), true);
    EXPECT_GT(CctHeadingHeight(TAnyGraph(500, 600), true, 1), plain);
}

// Fields the user emptied or gave a negative value are refused, naming the field; a rate given twice is
// built once with a note.
TEST_F(CctWindowTest, EmptyOrNegativeFieldsAreRefusedAndRepeatedRatesDropped) {
    TCctFrm& window = OpenComputed();
    window.leRates->setText("1 1 10 1");
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    EXPECT_TRUE(Recorder->Texts.empty());
    EXPECT_EQ(window.sgResults->rowCount(), 2);
    EXPECT_TRUE(window.lNotes->text().contains(QStringLiteral("Повторённые скорости (1 °C/с)")))
        << window.lNotes->text().toStdString();

    window.seBoron->setValue(-0.5);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains(QStringLiteral("бора -0.5 %")))
        << Recorder->Texts[0].toStdString();
    window.seBoron->setValue(0);

    Recorder->Texts.clear();
    QLineEdit* boron = window.seBoron->findChild<QLineEdit*>();
    boron->selectAll();
    QTest::keyClick(boron, Qt::Key_Delete);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains(QStringLiteral("«Бор» не заполнено")))
        << Recorder->Texts[0].toStdString();
}

TEST(CctWindowPlace, StandsBesideTheMainWindowAndInsideTheScreen) {
    struct Case {
        QRect Main;
        QRect Screen;
        QRect Expected;
    };
    const Case cases[] = {
        // room on the right of the main window
        {{0, 30, 783, 534}, {0, 0, 1920, 1080}, {783 + 6, 30, 1120, 780}},
        // none on the right, room on the left
        {{1130, 30, 783, 534}, {0, 0, 1920, 1080}, {1130 - 6 - 1120, 30, 1120, 780}},
        // none on either side: over the main window right of its composition column, narrower, no lower
        // than the screen lets the whole window stand
        {{300, 200, 783, 534}, {0, 0, 1366, 768}, {300 + 190 + 6, 20, 1366 - 1 - 496, 768 - 21}},
        // where even that is too narrow: at the screen's right edge
        {{600, 200, 783, 534}, {0, 0, 1366, 768}, {1366 - 1 - 1120, 20, 1120, 768 - 21}},
    };
    for (const Case& c : cases) {
        const QRect place = CctWindowPlace(c.Main, c.Screen, 1, 20, 800, 190);
        EXPECT_EQ(place, c.Expected) << place.x() << " " << place.y() << " " << place.width() << " "
                                     << place.height();
    }
    // a remembered place off the screen comes back onto it, title bar included
    EXPECT_EQ(FitOnScreen(QRect(-500, -300, 800, 600), QRect(0, 0, 1366, 768), 1, 20),
              QRect(1, 20, 800, 600));
    EXPECT_EQ(FitOnScreen(QRect(5000, 5000, 800, 600), QRect(0, 0, 1366, 768), 1, 20),
              QRect(1366 - 1 - 800, 768 - 1 - 600, 800, 600));
}

TEST(CctWindowPlace, BothWindowsSideBySideWhereTheScreenIsWideEnough) {
    struct Case {
        const char* Name;
        QRect Main;
        QRect Screen;
        std::optional<QRect> Main2; // where the main window goes; nullopt: they do not fit side by side
        QRect Cct;
    };
    const Case cases[] = {
        // the main window centred on 1920 x 1080 moves left just enough for the designed width
        {"1920 x 1080",
         {568, 273, 783, 534},
         {0, 0, 1920, 1080},
         QRect(10, 273, 783, 534),
         {10 + 783 + 6, 273, 1120, 780}},
        // already room: the main window stays
        {"room",
         {10, 30, 783, 534},
         {0, 0, 1920, 1080},
         QRect(10, 30, 783, 534),
         {10 + 783 + 6, 30, 1120, 780}},
        // 1366 x 768: a cooling window of at least 800 pixels does not fit beside
        {"1366 x 768", {300, 200, 783, 534}, {0, 0, 1366, 768}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto place = SideBySidePlace(c.Main, c.Screen, 1, 20, 800);
        ASSERT_EQ(place.has_value(), c.Main2.has_value()) << c.Name;
        if (!place) {
            continue;
        }
        EXPECT_EQ(place->Main, *c.Main2) << c.Name;
        EXPECT_EQ(place->Cct, c.Cct) << c.Name << ": " << place->Cct.x() << " " << place->Cct.width();
        EXPECT_FALSE(place->Main.adjusted(-1, -20, 1, 1).intersects(place->Cct.adjusted(-1, -20, 1, 1)))
            << c.Name;
        EXPECT_TRUE(c.Screen.contains(place->Main.adjusted(-1, -20, 1, 1))) << c.Name;
        EXPECT_TRUE(c.Screen.contains(place->Cct.adjusted(-1, -20, 1, 1))) << c.Name;
    }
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
    // the steel, the temperature, the grain size, A1 A3 Ms, an empty line, the header and eight rates
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 14);
    EXPECT_NE(csv.find("Сталь," + SteelCatalogue()[0].Grade + ":"), std::string::npos);
    EXPECT_EQ(ReadAll(Folder.Path / "диаграмма.pdf").find("/Subtype /Image"), std::string::npos);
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
    window.chbGrainFromAustenitize->click();
    window.seGrainSize->setValue(9.5);
    window.seBoron->setValue(0.002);
    window.leRates->setText("0.5 5 50");
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    window.setGeometry(40, 60, 600, 450);
    Form->close();
    EXPECT_FALSE(window.isVisible()); // it goes with the main window
    const std::string text = ReadAll(file);
    EXPECT_EQ(text.substr(0, plain.size()), plain);
    EXPECT_EQ(text.substr(plain.size()),
              "CoolAustenitize = 900\r\nCoolGrainSize = 9.5\r\nCoolRates = 0.5 5 50\r\n"
              "CoolGrainFromAustenitize = 0\r\nCoolBoron = 0.002\r\nCoolWindow = 40 60 600 450 0\r\n");
    Form.reset();

    // and come back in the next session's window
    TCctFrm& again = OpenComputed();
    EXPECT_FALSE(again.chbDefaultAustenitize->isChecked());
    EXPECT_EQ(again.seAustenitize->value(), 900);
    EXPECT_EQ(again.seGrainSize->value(), 9.5);
    EXPECT_FALSE(again.chbGrainFromAustenitize->isChecked());
    // boron belongs to a steel; the file does not say which, so the next session starts without it, and
    // says so
    EXPECT_EQ(again.seBoron->value(), 0);
    EXPECT_TRUE(again.lNotes->text().startsWith(QStringLiteral("Бор 0.002 % сброшен")))
        << again.lNotes->text().toStdString();
    EXPECT_EQ(again.leRates->text(), "0.5 5 50");
    EXPECT_EQ(again.sgResults->rowCount(), 3);
    EXPECT_EQ(again.Diagram().Austenitizing, 900);
    EXPECT_EQ(again.geometry(), QRect(40, 60, 600, 450)); // where it was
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
    EXPECT_TRUE(Recorder->Texts[0].contains("строка 44")) << Recorder->Texts[0].toStdString();
    EXPECT_EQ(Form->Bounds().Width, 800);
    EXPECT_EQ(Form->Graph->DeltaL, 55);
    CoolingSettings kept;
    kept.AustenitizeTemp = 900;
    kept.GrainSize = 9.5;
    kept.GrainFromAustenitize = false;
    kept.Boron = 0.002; // the last session that wrote the file never opened the cooling window
    kept.Rates = {0.5, 5, 50};
    kept.Window = CctWindowPlacement{40, 60, 600, 450, false};
    EXPECT_EQ(Form->Cooling, kept);
    // closing writes the good choices back; the bad line is gone
    Form->close();
    EXPECT_EQ(ReadAll(file).substr(ReadAll(file).find("CoolAustenitize")),
              "CoolAustenitize = 900\r\nCoolGrainSize = 9.5\r\nCoolRates = 0.5 5 50\r\n"
              "CoolGrainFromAustenitize = 0\r\nCoolBoron = 0.002\r\nCoolWindow = 40 60 600 450 0\r\n");
}

// Remembered values finer than whole degrees or tenths of a grain number are shown by the boxes as
// read, and saved as shown.
TEST_F(CctWindowTest, RememberedValuesAreShownAndSavedAtTheSamePrecision) {
    TAnyGraph graph(500, 600);
    const std::filesystem::path file = Folder.Path / SettingsFileName;
    std::ofstream(file, std::ios::binary)
        << SettingsText(WindowBounds(), graph)
        << "CoolAustenitize = 870.25\r\nCoolGrainSize = 7.255\r\nCoolGrainFromAustenitize = 0\r\n";
    TCctFrm& window = OpenComputed();
    EXPECT_EQ(window.seAustenitize->value(), 870.3);
    EXPECT_EQ(window.seGrainSize->value(), 7.25);
    EXPECT_EQ(Form->Cooling.AustenitizeTemp, 870.3);
    EXPECT_EQ(Form->Cooling.GrainSize, 7.25);
    EXPECT_EQ(window.Diagram().Austenitizing, 870.3);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    Form->close();
    const std::string text = ReadAll(file);
    const std::string tail = text.substr(text.find("CoolAustenitize"));
    EXPECT_EQ(tail.substr(0, tail.find("CoolWindow")),
              "CoolAustenitize = 870.3\r\nCoolGrainSize = 7.25\r\nCoolRates = 0.1 0.3 1 3 10 30 100 300\r\n"
              "CoolGrainFromAustenitize = 0\r\n");
}

// A diagram that cannot be built for the next compute (a tempering temperature above A1 typed but not
// built): the message, and the previous diagram kept and marked as the previous composition's.
TEST_F(CctWindowTest, ADiagramThatCannotBeBuiltKeepsThePreviousOne) {
    std::filesystem::copy_file(std::filesystem::path(KELVORA_SOURCE_DIR) / "data" / "Nets" /
                                   TemperingModelFileName,
                               Folder.Path / "Nets" / TemperingModelFileName);
    TCctFrm& window = OpenComputed();
    window.chbTemper->setChecked(true);
    window.seTemperT->setValue(window.Diagram().A1 - 5);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    ASSERT_TRUE(Recorder->Texts.empty()) << Recorder->Texts[0].toStdString();
    const CctSteel before = window.Steel();
    const QString hardness = Cell(window, 0, CctTableColumns);

    window.seTemperT->setValue(window.Diagram().A1 + 10);
    Form->leC->setText("0.6");
    QTest::mouseClick(Form->ComputeBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains(QStringLiteral("не ниже A1")))
        << Recorder->Texts[0].toStdString();
    EXPECT_TRUE(window.OutOfDate());
    EXPECT_TRUE(window.lOutOfDate->text().startsWith("Диаграмма нового состава не построена"))
        << window.lOutOfDate->text().toStdString();
    EXPECT_TRUE(window.Diagram().Valid);
    EXPECT_EQ(window.Steel().Comp, before.Comp);
    EXPECT_EQ(Cell(window, 0, CctTableColumns), hardness);
}

TEST_F(CctWindowTest, TemperingAddsAColumnOnlyWhenAskedAndRefusesAboveA1) {
    TCctFrm& window = OpenComputed();
    window.SetTempering(TemperingCoefficients{});
    ASSERT_EQ(window.sgResults->columnCount(), CctTableColumns);
    EXPECT_FALSE(window.chbTemper->isChecked());
    // asked for: one more column, never harder than as cooled
    window.chbTemper->setChecked(true);
    window.seTemperT->setValue(600);
    window.seTemperHours->setValue(1);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    EXPECT_TRUE(Recorder->Texts.empty()) << Recorder->Texts[0].toStdString();
    ASSERT_EQ(window.sgResults->columnCount(), CctTableColumns + 1);
    ASSERT_EQ(window.TemperedHardness().size(), window.Diagram().Paths.size());
    for (std::size_t i = 0; i < window.TemperedHardness().size(); ++i) {
        EXPECT_LE(window.TemperedHardness()[i], window.Diagram().Paths[i].Hardness + 1e-9);
        EXPECT_FALSE(Cell(window, static_cast<int>(i), CctTableColumns).isEmpty());
    }
    // above A1: the Russian message, the table as it was
    window.seTemperT->setValue(window.Diagram().A1 + 10);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains(QStringLiteral("не ниже A1")))
        << Recorder->Texts[0].toStdString();
    EXPECT_EQ(window.sgResults->columnCount(), CctTableColumns + 1);
    // not asked for: the table as before
    Recorder->Texts.clear();
    window.chbTemper->setChecked(false);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    EXPECT_EQ(window.sgResults->columnCount(), CctTableColumns);
    EXPECT_TRUE(window.TemperedHardness().empty());
}

// Besides rates: t8/5 times and measured curves from files, named in the table, the picture and the CSV;
// a bad file or a curve the steel cannot take changes nothing and names the file.
TEST_F(CctWindowTest, T85TimesAndMeasuredCurvesAreBuiltAndNamed) {
    TCctFrm& window = OpenComputed();
    const double top = window.Diagram().Austenitizing;
    // given: a Newtonian path of t8/5 = 12 s logged every 0.1 s, a slower one, a bad file and a warm one
    const auto write = [this](const std::string& name, const std::string& text) {
        std::ofstream(Folder.Path / name, std::ios::binary) << text;
        return QString::fromStdU16String((Folder.Path / name).u16string());
    };
    const auto logged = [top](double t85) {
        const double tau = t85 / std::log(780.0 / 480.0);
        std::vector<PathPoint> points;
        for (double t = 0; points.empty() || points.back().T > RoomTemperature + 1; t += t85 / 120) {
            points.push_back({t, RoomTemperature + (top - RoomTemperature) * std::exp(-t / tau)});
        }
        return CoolingCurveText(points);
    };
    const QString weld = write("сварка.csv", logged(12));
    const QString slow = write("slow.csv", logged(200));
    const QString bad = write("bad.csv", "t_s,T_C\n0,900\n5,x\n");
    const QString warm = write("warm.csv", "t_s,T_C\n0,900\n100,600\n");

    // do: a rate, a t8/5 time and two curves
    window.leRates->setText("10");
    window.leT85->setText("12");
    window.ChooseCurveFiles = [&] { return QStringList{weld, slow}; };
    QTest::mouseClick(window.AddCurveBtn, Qt::LeftButton);

    // check: four paths in their order, each named; the logged curve cools as its t8/5 path
    ASSERT_TRUE(Recorder->Texts.empty()) << Recorder->Texts[0].toStdString();
    ASSERT_EQ(window.sgResults->rowCount(), 4);
    EXPECT_EQ(window.sgResults->horizontalHeaderItem(0)->text(), "Охлаждение");
    EXPECT_EQ(Cell(window, 0, 0), "10");
    EXPECT_EQ(Cell(window, 1, 0), "t8/5 12 с");
    EXPECT_EQ(Cell(window, 2, 0), "сварка");
    EXPECT_EQ(Cell(window, 3, 0), "slow");
    EXPECT_NEAR(Cell(window, 2, 6).toInt(), Cell(window, 1, 6).toInt(), 3);
    ASSERT_EQ(window.lbCurves->count(), 2);
    EXPECT_EQ(window.lbCurves->item(0)->text(), "сварка");
    const CctPicture picture = MakeCctPicture(window.Diagram(), '.');
    ASSERT_EQ(picture.Curves.size(), 4u);
    EXPECT_EQ(picture.Curves[2].Label, "сварка");
    EXPECT_NE(CctTableCsv(window.Diagram(), window.Steel()).find("\r\nсварка,"), std::string::npos);
    EXPECT_EQ(Form->Cooling.T85, std::vector<double>{12});
    EXPECT_FALSE(window.Picture().isNull());

    // a malformed file and a curve that stops above Ms: the message names the file; nothing changes
    for (const auto& [file, expected] :
         {std::pair{bad, QStringLiteral("bad.csv», строка 3")},
          std::pair{warm, QStringLiteral("«warm»: Путь охлаждения кончается")}}) {
        Recorder->Texts.clear();
        window.ChooseCurveFiles = [file = file] { return QStringList{file}; };
        QTest::mouseClick(window.AddCurveBtn, Qt::LeftButton);
        ASSERT_EQ(Recorder->Texts.size(), 1u);
        EXPECT_TRUE(Recorder->Texts[0].contains(expected)) << Recorder->Texts[0].toStdString();
        EXPECT_EQ(window.sgResults->rowCount(), 4);
        EXPECT_EQ(window.Diagram().Paths.size(), 4u);
        EXPECT_EQ(window.lbCurves->count(), 2);
    }

    // removing the selected curve builds again; only rates give the plain header back
    Recorder->Texts.clear();
    window.lbCurves->item(0)->setSelected(true);
    QTest::mouseClick(window.RemoveCurveBtn, Qt::LeftButton);
    ASSERT_EQ(window.sgResults->rowCount(), 3);
    EXPECT_EQ(Cell(window, 2, 0), "slow");
    window.leT85->clear();
    QTest::mouseClick(window.RemoveCurveBtn, Qt::LeftButton);
    EXPECT_TRUE(Recorder->Texts.empty());
    ASSERT_EQ(window.sgResults->rowCount(), 1);
    EXPECT_EQ(window.sgResults->horizontalHeaderItem(0)->text(), "Скорость,\n°C/с");
}

} // namespace
} // namespace kelvora
