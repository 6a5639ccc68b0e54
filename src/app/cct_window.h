// The window "Термокинетическая диаграмма": the continuous-cooling diagram of the main window's last
// compute, its table of phase shares and hardness per cooling rate, and their files.
#pragma once

#include "diagram/any_graph.h"
#include "diagram/settings_file.h"
#include "model/continuous_cooling.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kelvora {

class TPaintBox;

// The message shown instead of the window when the main window holds no computed diagram.
inline const QString CctNothingComputedText =
    QStringLiteral("Термокинетическая диаграмма строится по рассчитанной диаграмме изотермического распада. "
                   "Задайте хим.состав и нажмите «Рассчитать».");

// Columns of the table: the rate, the five shares in percent and the hardness.
constexpr int CctTableColumns = 7;

class TCctFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCctFrm(QWidget* parent = nullptr);

    // Controls.
    QCheckBox* chbDefaultAustenitize = nullptr; // "A3 + 50 °C"
    QDoubleSpinBox* seAustenitize = nullptr;    // °C
    QDoubleSpinBox* seGrainSize = nullptr;      // ASTM number
    QLineEdit* leRates = nullptr;               // °C/s, separated by blanks or semicolons
    QPushButton* BuildBtn = nullptr;
    TPaintBox* pbCct = nullptr;
    QLabel* lNotes = nullptr;
    QTableWidget* sgResults = nullptr;
    QPushButton* SavePngBtn = nullptr;
    QPushButton* SavePdfBtn = nullptr;
    QPushButton* SaveCsvBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    // Called after every build with valid choices, so that the main window keeps them for the settings
    // file.
    std::function<void(const CoolingSettings&)> OnSettingsChanged;
    // Asks for the name of a file to write (caption, filter, default suffix); an empty text cancels.
    // A file dialog unless a test replaces it.
    std::function<QString(const QString&, const QString&, const QString&)> ChooseSaveFile;
    // Opens the guide; the application's help window unless a test replaces it.
    std::function<void()> OnHelp;

    // Takes the computed set and the style of a diagram (not kept) and the last choices, and builds.
    void SetSource(const TAnyGraph& graph, const CurveParamTable& params, const CoolingSettings& settings,
                   const CoolingCoefficients& coefficients = {});

    // The choices the controls hold; throws ConversionError for a rate list that does not convert.
    CoolingSettings Settings() const;
    const CctDiagram& Diagram() const { return Diagram_; }
    // The picture as shown (the paint box's size).
    QImage Picture() const;

    // Handlers.
    void BuildBtnClick();
    void SavePngBtnClick();
    void SavePdfBtnClick();
    void SaveCsvBtnClick();
    void chbDefaultAustenitizeClick();
    void HelpBtnClick();

private:
    void ShowSettings(const CoolingSettings& settings);
    // The austenitizing temperature of the "A3 + 50 °C" choice, °C.
    double DefaultAustenitizing() const;
    void FillTable();
    // Asks for a file and writes the picture there (PNG or PDF by the chosen name's extension).
    void SavePicture(const QString& filter, const QString& suffix);
    void PaintCct(QPainter& painter);
    QString AskFile(const QString& caption, const QString& filter, const QString& suffix);

    std::optional<TAnyGraph> Style_; // the main window's diagram style
    CctInput Input_;
    CctDiagram Diagram_;
};

} // namespace kelvora
