// The window "Прокаливаемость": the end-quench curve of the main window's last compute with its bands, a
// hardenability band to hold it against, the ideal and real critical diameters, and the hardness and
// phase profile across a quenched round bar or plate; optionally the hardness after tempering beside the
// as-quenched one. The chart is the diagram layer's hardness chart, the files the report layer's.
#pragma once

#include "diagram/cct_graph.h"
#include "diagram/hardness_chart.h"
#include "diagram/settings_file.h"
#include "model/continuous_cooling.h"
#include "model/error_bands.h"
#include "model/hardenability.h"
#include "model/hardenability_calibration.h"
#include "model/hardness_band.h"
#include "model/tempering.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace kelvora {

class TPaintBox;

// The heading of the guide's section on the window (F1).
inline const QString HardenabilityHelpSection = QStringLiteral("Прокаливаемость");

// The message shown instead of the window when the main window holds no computed diagram.
inline const QString HardenabilityNothingComputedText =
    QStringLiteral("Прокаливаемость рассчитывается по рассчитанной диаграмме изотермического распада. "
                   "Задайте хим.состав и нажмите «Рассчитать».");

// The window's designed client size, pixels: it fits a 1366 x 768 screen with its frame and task bar.
constexpr int HardenabilityWindowWidth = 1180;
constexpr int HardenabilityWindowHeight = 690;

// The name a saved file is offered: the steel, then the conditions, then the extension (suffix without
// its point); characters a file name cannot hold are left out or replaced ("40Х торец 850 C отпуск 600 C
// 1 ч.png").
QString HardenabilityFileName(const std::string& steel, const std::string& conditions, const QString& suffix);

// The Russian name of a quenching medium with its severity H ("масло, спокойное (H = 0,3)").
QString QuenchMediumText(const QuenchMedium& medium, char separator);

// A window of its own beside the main window: composition from the main window's last compute.
class THardenFrm : public QWidget {
    Q_OBJECT
public:
    explicit THardenFrm(QWidget* parent = nullptr);
    ~THardenFrm() override;

    // The conditions.
    QCheckBox* chbDefaultAustenitize = nullptr; // "A3 + 50 °C"
    QDoubleSpinBox* seAustenitize = nullptr;    // °C
    QDoubleSpinBox* seGrainSize = nullptr;      // ASTM number
    QCheckBox* chbGrainFromAustenitize = nullptr;
    QDoubleSpinBox* seBoron = nullptr;       // mass %, free boron
    QCheckBox* chbTemper = nullptr;          // the hardness after tempering beside the as-quenched one
    QDoubleSpinBox* seTemperT = nullptr;     // °C
    QDoubleSpinBox* seTemperHours = nullptr; // h
    QPushButton* BuildBtn = nullptr;
    QTabWidget* Pages = nullptr; // 0: the end-quench curve, 1: the section
    // The end-quench curve.
    TPaintBox* pbCurve = nullptr;
    QLabel* lDiameters = nullptr; // DI and the critical diameters in water and oil
    QTableWidget* sgCurve = nullptr;
    QTableWidget* sgBand = nullptr; // the hardenability band the user types: distance, HRC min, HRC max
    QPushButton* ApplyBandBtn = nullptr;
    QPushButton* LoadBandBtn = nullptr;
    QPushButton* ClearBandBtn = nullptr;
    QLabel* lBand = nullptr; // how many points lie outside the band
    // The section.
    QComboBox* cbShape = nullptr;     // round bar (its diameter) or plate (its thickness)
    QDoubleSpinBox* seSize = nullptr; // mm
    QComboBox* cbMedium = nullptr;    // the named media, then "коэффициент теплоотдачи"
    QDoubleSpinBox* seHtc = nullptr;  // W/(m² K), when the last item is chosen
    QSpinBox* seNodes = nullptr;
    TPaintBox* pbProfile = nullptr;
    QTableWidget* sgProfile = nullptr;
    // Both pages.
    QLabel* lWarnings = nullptr;
    QLabel* lOutOfDate = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QPushButton* SavePngBtn = nullptr;
    QPushButton* SavePdfBtn = nullptr;
    QPushButton* SaveCsvBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // Asks for the name of a file to write (caption, filter, offered name); empty cancels. A file dialog
    // unless a test replaces it.
    std::function<QString(const QString&, const QString&, const QString&)> ChooseSaveFile;
    // Asks for a file to read (caption, filter); empty cancels.
    std::function<QString(const QString&, const QString&)> ChooseOpenFile;
    // Lets the user set up the printer; false cancels. The print dialog unless a test replaces it.
    std::function<bool(QPrinter&)> ChoosePrinter;
    // Opens the guide at the window's section (F1 too).
    std::function<void()> OnHelp;

    // Takes the main window's computed steel: the cooling model's input, the steel's name and
    // composition, the boron given for it, the band file as read and the tempering coefficients (none:
    // tempering is offered disabled) and the end-quench calibration, and computes both pages.
    void SetSource(const CctInput& input, const CctSteel& steel, double boron, const ErrorBandsOutcome& bands,
                   std::optional<TemperingCoefficients> tempering,
                   const HardenabilityCalibration& calibration = {});
    // Marks what is shown as belonging to a composition the main window no longer holds.
    void MarkOutOfDate(const QString& why);
    bool OutOfDate() const;
    const CctSteel& Steel() const { return Steel_; }

    // The window's place, as the settings file keeps it.
    CctWindowPlacement Placement() const;
    void ApplyPlacement(const CctWindowPlacement& placement);

    // What is shown.
    const std::vector<HardnessPoint>& Curve() const { return Curve_; }
    const std::vector<HardnessPoint>& Profile() const { return Profile_; }
    const std::vector<TemperedHardness>& TemperedCurve() const { return TemperedCurve_; }
    const std::vector<TemperedHardness>& TemperedProfile() const { return TemperedProfile_; }
    const std::vector<HardnessBandPoint>& Band() const { return Band_; }
    const CriticalDiameters& Diameters() const { return Diameters_; }
    // The chart of a page (0 the curve, 1 the section) as it is drawn and saved.
    HardnessChart Chart(int page) const;

    // Handlers.
    void BuildBtnClick();
    void ApplyBandBtnClick();
    void LoadBandBtnClick();
    void ClearBandBtnClick();
    void SavePngBtnClick();
    void SavePdfBtnClick();
    void SaveCsvBtnClick();
    void PrintBtnClick();
    void HelpBtnClick();
    // Reads a band file and shows it; a file that cannot be read or parsed is refused with its message
    // and the band shown stays.
    void LoadBand(const QString& file);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Conditions; // what one computation takes from the controls
    Conditions ReadConditions() const;
    void ShowConditions();
    void FillCurveTable();
    void FillProfileTable();
    void FillBandTable();
    void ShowBand(std::vector<HardnessBandPoint> band);
    void UpdateTitle();
    void UpdateLabels();
    double DefaultAustenitizing() const;
    // The steel and the conditions of a page: the chart's heading and the files' names.
    std::vector<std::string> Heading(int page) const;
    std::string FileConditions(int page) const;
    std::string TemperingText() const;
    QString AskFile(const QString& caption, const QString& filter, const QString& name);
    void SavePicture(const QString& filter, const QString& suffix);
    bool HasResult() const;

    CctInput Input_;
    CctSteel Steel_;
    bool HasSource_ = false;
    ErrorBandsOutcome Bands_;
    std::optional<TemperingCoefficients> Tempering_;
    HardenabilityCalibration Calibration_;      // the network folder's end-quench calibration
    std::unique_ptr<HardenabilityModel> Model_; // of the last computation
    std::optional<TemperingSchedule> Schedule_; // of the last computation
    std::vector<HardnessPoint> Curve_;
    std::vector<HardnessPoint> Profile_;
    std::vector<TemperedHardness> TemperedCurve_;
    std::vector<TemperedHardness> TemperedProfile_;
    std::vector<HardnessBandPoint> Band_;
    CriticalDiameters Diameters_;
    SectionShape Shape_ = SectionShape::Bar;
    double SizeMm_ = 0;
    QString MediumText_; // the section's medium as the heading names it
    double ExplicitGrainSize_ = DefaultGrainSize;
};

} // namespace kelvora
