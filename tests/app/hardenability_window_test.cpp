// The window "Прокаливаемость": opened from the main window's menu on the last compute, its curve and
// section, its hardenability band, its files and its place in the settings file.
#include "app/hardenability_window.h"

#include "main_window_fixture.h"
#include "model/cooling_model.h"
#include "model/hardness_band.h"
#include "model/steel_catalogue.h"
#include "model/tempering.h"
#include "test_files.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <fstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

// Tests the hardenability window the way a user reaches it: a steel is computed in the main
// window, the menu item opens THardenFrm, and its buttons rebuild, load a band and save. The curve
// is compared with a HardenabilityModel built from the main window's own graph, refused input is
// checked to leave the earlier state whole, and saved files are read back from disk. The callbacks
// ChooseOpenFile and ChooseSaveFile stand in for the file dialogs. Messages collect in the
// fixture's Recorder, so Texts has to be empty before a step whose messages are counted. Paths
// reach the window through UTF-16, which keeps Cyrillic file names intact.
QString NameOf(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

class HardenabilityWindowTest : public test::MainWindowFixture {
protected:
    // The main window with steel 1 computed and the window opened from the menu, tempering offered.
    THardenFrm& OpenComputed() {
        // The stream is a temporary, closed at the end of this statement, so the coefficients are
        // complete on disk before the windows are opened.
        std::ofstream(Folder.Path / "Nets" / TemperingModelFileName, std::ios::binary)
            << TemperingCoefficientsText({});
        TDemoFrm& form = Open();
        SelectSteel(1);
        QTest::mouseClick(form.ComputeBtn, Qt::LeftButton);
        // Drops whatever the compute reported, so that later counts cover only the hardenability
        // window's own messages.
        Recorder->Texts.clear();
        form.HardenItem->trigger();
        // An ASSERT cannot be used in a function that returns a value, so a missing window is only
        // recorded as a failure here.
        EXPECT_NE(form.HardenFrm, nullptr);
        return *form.HardenFrm;
    }
    // Joins the recorded messages for failure output, so that a failed check shows what the window
    // said.
    std::string Messages() const {
        std::string text;
        for (const QString& t : Recorder->Texts) {
            text += t.toStdString() + "\n";
        }
        return text;
    }
};

TEST_F(HardenabilityWindowTest, ComputesTheEndQuenchCurveAndTheSectionOfTheMainWindowsSteel) {
    TDemoFrm& form = Open();
    ASSERT_NE(form.HardenItem, nullptr);
    EXPECT_EQ(form.HardenItem->text(), "Прокаливаемость");
    form.HardenItem->trigger(); // nothing computed: a message instead of the window
    EXPECT_EQ(form.HardenFrm, nullptr);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_EQ(Recorder->Texts[0], HardenabilityNothingComputedText);
    // The reference form is invalid from here on, which is why the rest of the test goes through
    // Form. Resetting first also destroys the old main window before Open() builds the next one;
    // the assignment there would do it only afterwards.
    Form.reset();
    Recorder->Texts.clear();

    THardenFrm& window = OpenComputed();
    EXPECT_TRUE(Recorder->Texts.empty()) << Messages();
    EXPECT_TRUE(window.isVisible());
    // Having no parent, it is a top-level window that Qt does not hide along with the main one;
    // its hiding on close is checked at the end.
    EXPECT_EQ(window.parentWidget(), nullptr);
    // Catalogue entry 0 is the steel SelectSteel(1) picked, as that helper counts rows from 1.
    const std::string grade = SteelCatalogue()[0].Grade;
    EXPECT_TRUE(window.windowTitle().startsWith(QString::fromStdString("Прокаливаемость — " + grade + ":")))
        << window.windowTitle().toStdString();
    EXPECT_LE(window.width(), 1366);
    EXPECT_LE(window.height(), 768);

    // the curve is the model's at the ISO distances for the main window's steel
    const HardenabilityModel model(
        MakeCctInput(*Form->Graph, Form->Graph->CurveParams, ReadCoolingCoefficients(Form->Graph->NetsDir)),
        CctOptions{}, nullptr);
    const std::vector<HardnessPoint> expected = model.EndQuench(IsoEndQuenchDistances);
    ASSERT_EQ(window.Curve().size(), expected.size());
    ASSERT_EQ(window.sgCurve->rowCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(window.Curve()[i].Position, IsoEndQuenchDistances[i]);
        // Exact equality is intended: the window and this model start from the same input and
        // should go through the same calculation.
        EXPECT_EQ(window.Curve()[i].Hardness.HV, expected[i].Hardness.HV) << i;
        if (i > 0) {
            // Hardness may stay level or fall away from the quenched end; the 1e-9 only absorbs
            // rounding between equal neighbours.
            EXPECT_LE(window.Curve()[i].Hardness.HV, window.Curve()[i - 1].Hardness.HV + 1e-9) << i;
        }
    }
    EXPECT_TRUE(window.lDiameters->text().contains("DI")) << window.lDiameters->text().toStdString();
    // the section: 21 nodes of a 50 mm bar in still oil, never harder at the centre than at the surface
    ASSERT_EQ(window.Profile().size(), 21u);
    EXPECT_EQ(window.sgProfile->rowCount(), 21);
    // The profile runs from the centre (front) to the surface (back).
    EXPECT_LE(window.Profile().front().Hardness.HV, window.Profile().back().Hardness.HV + 1e-9);

    // tempering: beside the as-quenched hardness, never harder at 600 °C; above A1 refused, nothing changed
    window.chbTemper->setChecked(true);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    EXPECT_TRUE(Recorder->Texts.empty()) << Messages();
    // The two vectors are read with one index below, so their sizes have to agree first.
    ASSERT_EQ(window.TemperedCurve().size(), window.Curve().size());
    ASSERT_EQ(window.TemperedProfile().size(), window.Profile().size());
    for (std::size_t i = 0; i < window.Curve().size(); ++i) {
        EXPECT_LE(window.TemperedCurve()[i].HV, window.Curve()[i].Hardness.HV + 1e-9) << i;
    }
    EXPECT_EQ(window.sgCurve->horizontalHeaderItem(4)->text(), "Отпуск HRC (HV)");
    // A copy, not a reference: it has to keep the values from before the refused build for the
    // comparison below.
    const std::vector<TemperedHardness> tempered = window.TemperedCurve();
    window.seTemperT->setValue(1200);
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    // The refusal comes from the build, and it must be the only message, as none had been recorded
    // before the click.
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains("A1")) << Messages();
    ASSERT_EQ(window.TemperedCurve().size(), tempered.size());
    for (std::size_t i = 0; i < tempered.size(); ++i) {
        EXPECT_EQ(window.TemperedCurve()[i].HV, tempered[i].HV) << i;
        // The first build used the temperature box's starting value, 600. The refused 1200 must
        // not appear in the results even though the box now holds it.
        EXPECT_EQ(window.TemperedCurve()[i].Temperature, 600);
    }

    // the place goes into the settings file after its 37th line
    window.setGeometry(30, 50, 900, 600);
    Form->close();
    EXPECT_FALSE(window.isVisible());
    const std::string settings = ReadAll(Folder.Path / SettingsFileName);
    // The first four numbers are left, top, width and height as passed to setGeometry. The line
    // breaks on both sides make sure the entry is a whole line, not part of another one.
    EXPECT_NE(settings.find("\r\nHardenWindow = 30 50 900 600 0\r\n"), std::string::npos) << settings;
}

TEST_F(HardenabilityWindowTest, AHardenabilityBandIsDrawnAndABadOneKeepsWhatWasShown) {
    THardenFrm& window = OpenComputed();
    const std::vector<HardnessPoint> curve = window.Curve();
    ASSERT_EQ(curve.size(), IsoEndQuenchDistances.size());
    // HRC is optional in a hardness, so its presence is checked before it is dereferenced.
    ASSERT_TRUE(curve[0].Hardness.HRC.has_value());
    const double near = *curve[0].Hardness.HRC;         // at 1.5 mm
    const double far = BandRockwell(curve[8].Hardness); // at 20 mm

    // 1.5 mm inside; 20 mm with a minimum above the curve; J16 4 (6.35 mm) a new distance, no limit broken
    const fs::path good = Folder.Path / "band.csv";
    // J16 distances count sixteenths of an inch, 25.4 / 16 = 1.5875 mm: 0.94488… gives 1.5 mm,
    // 12.598… gives 20 mm and 4 gives 6.35 mm. The file also exercises semicolons, decimal commas
    // and a row with no maximum, where only the minimum limits.
    std::ofstream(good, std::ios::binary) << "J16;HRC_min;HRC_max\r\n"
                                          << "0,944881889763779;" << near - 2 << ";" << near + 2 << "\r\n"
                                          << "12,5984251968504;" << far + 3 << ";\r\n4;0;100\r\n";
    window.LoadBand(NameOf(good));
    EXPECT_TRUE(Recorder->Texts.empty()) << Messages();
    ASSERT_EQ(window.Band().size(), 3u);
    // 1.5 and 20 mm are already among the ISO distances, so only 6.35 mm adds a point.
    EXPECT_EQ(window.Curve().size(), curve.size() + 1); // 6.35 mm computed as well
    const std::vector<std::size_t> outside = PointsOutsideBand(window.Curve(), window.Band());
    ASSERT_EQ(outside.size(), 1u);
    // PointsOutsideBand returns indices into the curve, not into the band. The position is
    // compared with a tolerance because 20 mm was converted from a rounded J16 figure.
    EXPECT_NEAR(window.Curve()[outside[0]].Position, 20, 1e-9);
    const HardnessChart chart = window.Chart(0);
    EXPECT_EQ(chart.BandPositions.size(), 3u);
    EXPECT_EQ(chart.Outside.size(), 1u);
    EXPECT_TRUE(window.lBand->text().startsWith("Вне полосы: 1 из 3")) << window.lBand->text().toStdString();

    // malformed files: a clear message with the line, the band and the curve as they were
    const std::vector<HardnessPoint> shown = window.Curve();
    struct Case {
        std::string Text;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {"distance_mm,HRC_min,HRC_max\n1.5,50,60\n3,abc,58\n", "строка 3"},
        {"distance_mm,HRC_min,HRC_max\n1.5,60,50\n", "строка 2"},
        {"1.5,50,60\n120,40,50\n", "строка 2"},
        {"mm,low,high\n1.5,50,60\n", "строка 1"},
        {"", "нет ни одной строки"},
    };
    for (const Case& c : cases) {
        Recorder->Texts.clear();
        const fs::path bad = Folder.Path / "bad.csv";
        // Truncation keeps the remains of a longer earlier case out of this one, and the temporary
        // stream has closed the file before the button is clicked.
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << c.Text;
        // Set anew in each round because the lambda refers to this round's own path.
        window.ChooseOpenFile = [&](const QString&, const QString&) { return NameOf(bad); };
        QTest::mouseClick(window.LoadBandBtn, Qt::LeftButton);
        ASSERT_EQ(Recorder->Texts.size(), 1u) << c.Text;
        EXPECT_TRUE(Recorder->Texts[0].contains(QString::fromStdString(c.Expected))) << Messages();
        EXPECT_EQ(window.Band().size(), 3u) << c.Text;
        EXPECT_EQ(window.Curve().size(), shown.size()) << c.Text;
    }
    // a typed row with the minimum above the maximum names the table's row
    Recorder->Texts.clear();
    // Table row index 1 is reported to the user as row 2. Columns 1 and 2 hold the minimum and the
    // maximum, and the edit counts only once it is applied, so the old band of three points stays.
    window.sgBand->setItem(1, 1, new QTableWidgetItem("70"));
    window.sgBand->setItem(1, 2, new QTableWidgetItem("60"));
    QTest::mouseClick(window.ApplyBandBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains("строка таблицы 2")) << Messages();
    EXPECT_EQ(window.Band().size(), 3u);

    QTest::mouseClick(window.ClearBandBtn, Qt::LeftButton);
    EXPECT_TRUE(window.Band().empty());
    // The extra 6.35 mm point belonged to the band and goes with it.
    EXPECT_EQ(window.Curve().size(), curve.size()); // back to the ISO distances
}

TEST_F(HardenabilityWindowTest, SavesChartsAndTablesUnderNamesOfTheSteelAndTheConditions) {
    THardenFrm& window = OpenComputed();
    const std::string grade = SteelCatalogue()[0].Grade;
    const fs::path folder = Folder.Path / "out";
    fs::create_directory(folder);
    QStringList offered;
    // The third argument is the name the window proposes. It is recorded and then used unchanged
    // inside the test folder, so one callback checks the naming and also directs the output.
    window.ChooseSaveFile = [&](const QString&, const QString&, const QString& name) {
        offered << name;
        return NameOf(folder / name.toStdU16String());
    };
    // The names carry whole degrees, so the box's value is rounded in the same way here.
    const std::string austenitize = std::to_string(std::lround(window.seAustenitize->value()));
    QTest::mouseClick(window.SavePngBtn, Qt::LeftButton);
    QTest::mouseClick(window.SavePdfBtn, Qt::LeftButton);
    QTest::mouseClick(window.SaveCsvBtn, Qt::LeftButton);
    // The table saved is that of the page in front; page 1 holds the section, so the second CSV is
    // named after the bar.
    window.Pages->setCurrentIndex(1);
    window.chbTemper->setChecked(true);
    // Ticking the box is followed by a build so that tempered values exist before the table is
    // saved.
    QTest::mouseClick(window.BuildBtn, Qt::LeftButton);
    QTest::mouseClick(window.SaveCsvBtn, Qt::LeftButton);
    EXPECT_TRUE(Recorder->Texts.empty()) << Messages();
    const QString curve = QString::fromStdString(grade + " торец " + austenitize + " C");
    const QString section =
        QString::fromStdString(grade + " пруток 50 мм oil " + austenitize + " C отпуск 600 C 1 ч");
    // An ASSERT, since the four names are used by index below.
    ASSERT_EQ(offered, (QStringList{curve + ".png", curve + ".pdf", curve + ".csv", section + ".csv"}));

    // exactly these files, no temporary one left beside them
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so both lists are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const QString& name : offered) {
        expected.push_back(name.toStdString());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // An unreadable picture loads as a null image of size 0 × 0, so this also shows that the PNG
    // can be decoded.
    EXPECT_EQ(QImage(NameOf(folder / offered[0].toStdU16String())).size(),
              QSize(DefaultHardnessChartWidth, DefaultHardnessChartHeight));
    const std::string pdf = ReadAll(folder / offered[1].toStdU16String());
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos); // vectors, not a picture
    const std::string table = ReadAll(folder / offered[2].toStdU16String());
    // The UTF-8 byte order mark, by which spreadsheets recognise the encoding of the Cyrillic
    // headings.
    EXPECT_EQ(table.substr(0, 3), "\xEF\xBB\xBF");
    const std::size_t header = table.find("\"Расстояние от торца, мм\",HRC,HV,");
    ASSERT_NE(header, std::string::npos) << table;
    const std::string rows = table.substr(header);
    // Counted from the heading onwards, because other lines may stand before it: one heading plus
    // one row for each ISO distance, the last of them also ending in a line break.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'),
              static_cast<long>(1 + IsoEndQuenchDistances.size()));
    const std::string tempered = ReadAll(folder / offered[3].toStdU16String());
    EXPECT_NE(tempered.find("После отпуска, HV"), std::string::npos);

    // a folder that does not exist: the message, nothing written
    window.ChooseSaveFile = [&](const QString&, const QString&, const QString&) {
        return NameOf(folder / "нет" / "x.csv");
    };
    QTest::mouseClick(window.SaveCsvBtn, Qt::LeftButton);
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].startsWith("Ошибка: ")) << Messages();
    // The missing folder must not be created on the way to the failure either.
    EXPECT_FALSE(fs::exists(folder / "нет"));
}

} // namespace
} // namespace kelvora
