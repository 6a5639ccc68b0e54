// The window "Термокинетическая диаграмма": the continuous-cooling diagram of the main window's last
// compute, its table of phase shares and hardness per cooling rate, and their files.
#pragma once

#include "diagram/any_graph.h"
#include "diagram/cct_graph.h"
#include "diagram/settings_file.h"
#include "model/continuous_cooling.h"
#include "model/steel_catalogue.h"
#include "model/tempering.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace kelvora {

class TPaintBox;
class TTemperChartFrm;

// The message shown instead of the window when the main window holds no computed diagram.
inline const QString CctNothingComputedText =
    QStringLiteral("Термокинетическая диаграмма строится по рассчитанной диаграмме изотермического распада. "
                   "Задайте хим.состав и нажмите «Рассчитать».");

// Columns of the table: the rate, the five shares in percent and the hardness.
constexpr int CctTableColumns = 7;

// The diagram the window shows: ComputeSteelCct (with CctNoDiffusionNote for a steel without start
// curves).
CctDiagram ComputeWindowCct(const CctInput& input, const CctOptions& options);

// Where the window stands when it has no remembered place: as large as fits the screen's free area
// (at most its designed 1120 x 780), right of the main window when it fits there, else left of it,
// else over the main window right of its first mainControlsWidth pixels (the composition and
// «Рассчитать» stay in sight) when minWidth pixels fit there, else at the screen's right edge; always
// inside the area. Client rectangles; frameWidth and titleHeight are the window manager's frame.
QRect CctWindowPlace(const QRect& mainWindow, const QRect& available, int frameWidth, int titleHeight,
                     int minWidth = 0, int mainControlsWidth = 0);
// Both windows side by side where the screen is wide enough for the main window and a cooling window of
// at least minWidth (at most its designed width): the main window moved left only as far as needed, the
// cooling window right of it, both whole on the screen; nullopt when they do not fit side by side.
// Client rectangles, as CctWindowPlace.
struct SideBySidePlaces {
    QRect Main;
    QRect Cct;
};
std::optional<SideBySidePlaces> SideBySidePlace(const QRect& mainWindow, const QRect& available,
                                                int frameWidth, int titleHeight, int minWidth);
// A remembered client rectangle moved and shrunk so that the whole window with its title bar lies in
// the screen's free area.
QRect FitOnScreen(const QRect& client, const QRect& available, int frameWidth, int titleHeight);

// The style of the window's picture: the main window's, its text grown with the picture beyond the size of
// a saved picture (DefaultCctWidth x DefaultCctHeight), at most twice.
TAnyGraph CctWindowStyle(const TAnyGraph& style, int width, int height);

// A window of its own beside the main window (not over it): the user edits the composition there,
// computes, and the diagram here follows.
class TCctFrm : public QWidget {
    Q_OBJECT
public:
    explicit TCctFrm(QWidget* parent = nullptr);

    // Controls.
    QCheckBox* chbDefaultAustenitize = nullptr; // "A3 + 50 °C"
    QDoubleSpinBox* seAustenitize = nullptr;    // °C
    QDoubleSpinBox* seGrainSize = nullptr;      // ASTM number
    QCheckBox* chbGrainFromAustenitize = nullptr; // "по аустенитизации": the grain-growth law gives it
    QDoubleSpinBox* seBoron = nullptr;            // mass %, free boron
    QLineEdit* leRates = nullptr;                 // °C/s, separated by blanks or semicolons
    QLineEdit* leT85 = nullptr;                   // s, t8/5 times of Newtonian paths, as the rates
    QListWidget* lbCurves = nullptr;              // the measured cooling curves by name, in path order
    QPushButton* AddCurveBtn = nullptr;
    QPushButton* RemoveCurveBtn = nullptr;
    QCheckBox* chbTemper = nullptr;          // "Отпуск": the table adds the hardness after tempering
    QDoubleSpinBox* seTemperT = nullptr;     // °C
    QDoubleSpinBox* seTemperHours = nullptr; // h
    QPushButton* BuildBtn = nullptr;
    TPaintBox* pbCct = nullptr;
    QLabel* lNotes = nullptr;
    QLabel* lWarnings = nullptr;      // what the numbers cannot be trusted for (CctWarnings)
    QLabel* lOutOfDate = nullptr;     // says that the main window's composition has changed since
    QScrollArea* ScrollBox = nullptr; // everything, with scroll bars on a screen too small for it
    QTableWidget* sgResults = nullptr;
    QPushButton* SavePngBtn = nullptr;
    QPushButton* SavePdfBtn = nullptr;
    QPushButton* SaveCsvBtn = nullptr;
    QPushButton* TemperChartBtn = nullptr; // «Отпуск...»: the tempering chart of the steel
    QPushButton* CloseBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    // Called after every build with valid choices, so that the main window keeps them for the settings
    // file.
    std::function<void(const CoolingSettings&)> OnSettingsChanged;
    // Asks for the name of a file to write (caption, filter, default suffix); an empty text cancels.
    // A file dialog unless a test replaces it.
    std::function<QString(const QString&, const QString&, const QString&)> ChooseSaveFile;
    // Asks for cooling curve files to open (CSV t_s,T_C); an empty list cancels. A file dialog unless a
    // test replaces it.
    std::function<QStringList()> ChooseCurveFiles;
    // Opens the guide at the window's section (F1 too); the application's help window unless a test
    // replaces it.
    std::function<void()> OnHelp;

    // Takes the computed set and the style of a diagram (not kept), the steel it belongs to, the last
    // choices, the cooling model's coefficients and, when the error bands are shown, the band file, and
    // builds. With bands the table and the picture give the hardness as "420 ± 25" and the picture draws
    // the bands of the start lines.
    void SetSource(const TAnyGraph& graph, const CurveParamTable& params, const CctSteel& steel,
                   const CoolingSettings& settings, const CoolingCoefficients& coefficients = {},
                   std::optional<ErrorBands> bands = std::nullopt, bool far = false,
                   const QString& note = {});
    // What the numbers cannot be trusted for, as the window, the picture and the table file say it.
    const std::vector<std::string>& Warnings() const { return Warnings_; }
    // The tempering coefficients of the network folder; none (the file is missing or malformed) turns the
    // tempering off.
    void SetTempering(std::optional<TemperingCoefficients> coefficients);
    // The hardness after tempering of each path of the last build (HV); empty when not asked for.
    const std::vector<double>& TemperedHardness() const { return Tempered_; }
    // Marks what is shown as belonging to a composition the main window no longer holds, with why.
    void MarkOutOfDate(const QString& why);
    bool OutOfDate() const;
    const CctSteel& Steel() const { return Steel_; }

    // The window's place: its client rectangle, or the one it returns to from maximised, and whether it is
    // maximised.
    CctWindowPlacement Placement() const;
    // Puts the window where a placement says, kept on the screen.
    void ApplyPlacement(const CctWindowPlacement& placement);

    // The choices the controls hold; throws ConversionError for a rate list that does not convert, or a
    // temperature or grain size outside the ranges (texts with the window's decimal separator).
    CoolingSettings Settings() const;
    const CctDiagram& Diagram() const { return Diagram_; }
    // The picture as shown (the paint box's size).
    QImage Picture() const;

    // Handlers.
    void BuildBtnClick();
    // Reads the chosen curve files, adds them after the curves shown (named by the file's stem) and
    // builds; a file that cannot be read or a curve the steel cannot take adds nothing and keeps what is
    // shown, with a message naming the file (and its line).
    void AddCurveBtnClick();
    void AddCurveFiles(const QStringList& files);
    // Removes the selected curves (the last one when none is selected) and builds.
    void RemoveCurveBtnClick();
    void SavePngBtnClick();
    void SavePdfBtnClick();
    void SaveCsvBtnClick();
    // Opens the tempering chart of the path selected in the table, or of full martensite when none is.
    void TemperChartBtnClick();
    // The tempering chart window, once opened.
    TTemperChartFrm* TemperChartWindow() const;
    void chbDefaultAustenitizeClick();
    void chbGrainFromAustenitizeClick();
    void HelpBtnClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowSettings(const CoolingSettings& settings);
    // The austenitizing temperature of the "A3 + 50 °C" choice, °C.
    double DefaultAustenitizing() const;
    void FillTable();
    // Asks for a file and writes the picture there (PNG or PDF by the chosen name's extension).
    void SavePicture(const QString& filter, const QString& suffix);
    void PaintCct(QPainter& painter);
    QString AskFile(const QString& caption, const QString& filter, const QString& suffix);

    void UpdateTitle();
    // The lines the picture prints under the steel and the conditions: the warnings, and what ± means.
    std::vector<std::string> PictureLines() const;
    // The settings the controls hold, checked; throws ConversionError with the window's decimal separator.
    CoolingSettings CheckedSettings() const;

    std::optional<TAnyGraph> Style_; // the main window's diagram style
    CctInput Input_;
    CctSteel Steel_;
    CctDiagram Diagram_;
    std::optional<ErrorBands> Bands_;             // the band file, while the error bands are shown
    double ExplicitGrainSize_ = DefaultGrainSize; // the grain size given, while the box shows the law's
    bool Far_ = false;                            // the composition lies far from the measured steels
    QString SourceNote_;                          // said with the diagram of this source (boron dropped)
    std::vector<std::string> Warnings_;
    std::map<const QDoubleSpinBox*, bool> Blank_; // fields the user emptied
    std::optional<TemperingCoefficients> Tempering_;
    // A measured cooling curve of the window.
    struct NamedCurve {
        std::string Name;              // the file's stem, made unique among the window's curves
        QString File;                  // where it was read from
        std::vector<PathPoint> Points; // as read
    };
    std::vector<NamedCurve> Curves_;
    // Shows `curves` and builds with them; on failure puts back the curves before and rethrows.
    void ChangeCurves(std::vector<NamedCurve> curves);
    void ShowCurves();
    std::vector<double> Tempered_; // HV per path after tempering, when chbTemper is checked
    QPointer<TTemperChartFrm> TemperChart_;
};

} // namespace kelvora
