// The continuous-cooling model calibrated to measured CCT diagrams: each measured diagram computed as the
// program computes it (networks, then the cooling model along the t8/5 path of each measured curve from
// the measured austenitizing temperature), the coefficients fitted with a robust loss on the first
// transformation temperature and the final hardness, their number chosen by grouped cross-validation, and
// the reference models the report compares with.
#pragma once

#include "model/continuous_cooling.h"
#include "netgen/cooling/cct_repeats.h"
#include "netgen/measured/cct_measured.h"

#include <array>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kelvora::netgen {

// One measured diagram as the program sees it.
struct CctCase {
    const MeasuredCctDiagram* Diagram = nullptr;
    CctInput Input;           // from the networks; the coefficients are set per evaluation
    double Austenitizing = 0; // °C, measured, raised to the program's upper critical temperature where lower
    bool Valid = false;       // the program gives this steel a diagram
};

// Computes every diagram's input from the network files in netsDir (the model layer, as the program does).
std::vector<CctCase> PrepareCctCases(const std::vector<MeasuredCctDiagram>& diagrams,
                                     const std::filesystem::path& netsDir);

// What a model predicts for one measured cooling curve.
struct CurveOutcome {
    const MeasuredCctDiagram* Diagram = nullptr;
    const MeasuredCoolingCurve* Measured = nullptr;
    double Hardness = NotMeasured;   // HV
    double FirstStart = NotMeasured; // °C: the highest start (ferrite, pearlite, bainite or Ms)
    int FirstCurve = 0;              // curve k of that start (1 Fs, 2 Ps, 4 Bs), 0 for Ms
    // Shares (percent) and Maynier's hardness of the constituents at the path's rate: for fitting the
    // hardness coefficients.
    PhaseFractions Fractions;
    ConstituentHardness Constituents;
    double Rate700PerHour = 0; // °C/h, the path's cooling rate at 700 °C
};

// How a case is cooled: grain size from the coefficients' growth law (or 7 without one) and free boron.
struct CoolingRun {
    bool UseBoron = true;
    bool ExplicitGrainSeven = false; // today's model: grain size 7 whatever the austenitizing
};

// The program's predictions along the t8/5 path of every measured curve of the valid cases.
std::vector<CurveOutcome> PredictCases(const std::vector<const CctCase*>& cases,
                                       const CoolingCoefficients& coefficients, const CoolingRun& run = {});

// The plain 1998 model of Li, Niebuhr, Meekisho and Atteridge along the same paths: its isothermal law with
// Andrews' Ae3 (extended) and Ac1, Li's Bs, Andrews' linear Ms, ASTM grain size 7, additivity of the
// transformed fractions, Koistinen–Marburger martensite and Maynier's hardness.
std::vector<CurveOutcome> PredictPlainLi(const std::vector<const CctCase*>& cases);

// Which coefficients a fit may move.
struct CoolingVariant {
    std::string Name;
    bool Incubation = false;    // LogIncubation per transformation
    bool Undercooling = false;  // TopUndercooling per transformation
    bool Boron = false;         // LogBoron: ferrite and pearlite together, bainite
    bool Grain = false;         // GrainGrowthLogRate
    bool HardnessScale = false; // scale and offset per constituent (otherwise offsets only)
    bool BainiteTop = false;    // bainite read from the top of its curves, not from 520 °C
    bool Ar3Top = false;        // ferrite no higher than Ouchi's Ar3 plus a fitted shift (its undercooling 0)
    bool GrainSensitivity = false;  // the grain size's exponents: ferrite and pearlite together, bainite
    bool Hardenability = false;     // LogHardenability: ferrite and pearlite together
    bool GrowthSpread = false;      // LogGrowthSpread per transformation
    bool SiliconLimit = false;      // HardnessSiliconLimit
    bool MartensiteCeiling = false; // martensite saturating with carbon
    bool OwnAustenite = false;      // retained austenite of its own hardness (with MartensiteCeiling)
    bool BainiteSteel = false;      // BainiteIncubationSteel: bainite incubation following carbon and alloy
    bool MartensiteLaw = false; // MartensiteCarbonLaw: martensite saturating with carbon (with HardnessScale)
    // Ferrite and pearlite start on cooling no earlier than the additivity of their isothermal incubation
    // says (LogIncubation at least 0): the incubation is less than additive on cooling.
    bool DiffusionalNotEarlier = false;
    bool CarbonDelay = false; // FerritePearliteCarbonDelay: ferrite and pearlite delayed on cooling by carbon
};

struct CoolingFitOptions {
    double TemperatureScale = 40; // °C, one unit of the robust loss
    double HardnessScale = 30;    // HV
    double HuberWidth = 1.5;      // in those units: beyond it the loss grows linearly (slips, a wrong dot)
    int Evaluations = 600;        // Nelder–Mead evaluations of the kinetic coefficients
    double HardnessRidge = 1.0;   // pull of the hardness scale towards 1 and offsets towards 0
    double ShareScale = 15;       // percentage points of the measured shares (atlas), one unit of the loss
};

// Fits the coefficients the variant frees to the cases.
CoolingCoefficients FitCooling(const std::vector<const CctCase*>& cases, const CoolingVariant& variant,
                               const CoolingFitOptions& options);

// Error figures of predictions against the measured values.
struct CctErrors {
    double HardnessMae = 0, HardnessBias = 0;
    double StartMae = 0, StartBias = 0;
    int Hardness = 0, Starts = 0;
    // Ferrite and pearlite share (percentage points) against the printed shares, where there are any.
    double ShareMae = 0, ShareBias = 0;
    int Shares = 0;
};
CctErrors ScoreOutcomes(const std::vector<CurveOutcome>& outcomes,
                        const std::function<bool(const CurveOutcome&)>& keep = {});

// The combined robust loss of predictions (the fit's objective without its ridge): the hardness and the
// first start each averaged over their own values, the two means weighted alike and multiplied by the
// mean count of values.
double OutcomeLoss(const std::vector<CurveOutcome>& outcomes, const CoolingFitOptions& options);

// The cross-validated run of the calibration: held-out predictions of every variant and reference.
struct CoolingValidation {
    std::vector<CoolingVariant> Variants;
    std::vector<std::vector<CurveOutcome>> HeldOut; // per variant
    std::vector<double> Loss;                       // per variant, held-out
    std::size_t Chosen = 0; // the lowest held-out loss; the calibration may pass over it (BrokeTrends)
    // Variants passed over because their fit on all diagrams breaks a physical trend, with the first broken.
    std::vector<std::pair<std::size_t, std::string>> BrokeTrends;
    std::vector<CurveOutcome> Today;        // the plain cooling model of the shipped networks
    std::vector<CurveOutcome> PlainLi;      // the plain 1998 model
    std::vector<CurveOutcome> MeanHardness; // the training folds' mean hardness
    int Folds = 0;
    int Cases = 0, Groups = 0;
};

// The variants a study on both sources compares: the one shipped from the laboratory's diagrams alone, and
// it with each physical term added.
std::vector<CoolingVariant> StudyVariants();

// The held-out predictions of one variant: fitted on the other folds' groups (GroupFolds, seed 4711, as
// ValidateCooling), predicted on each fold's valid cases.
std::vector<CurveOutcome> CrossValidateVariant(const std::vector<CctCase>& cases,
                                               const CoolingVariant& variant,
                                               const CoolingFitOptions& options, int folds);

CoolingValidation ValidateCooling(const std::vector<CctCase>& cases, const CoolingFitOptions& options,
                                  int folds, std::ostream& log);

// The bainite start on cooling: the highest measured first start of the paths whose first transformation
// the calibrated model finds to be bainite, per diagram, against the program's bainite top and van
// Bohemen's Bs (sums over the diagrams of the absolute and signed differences, °C).
struct BainiteStartCheck {
    int Diagrams = 0;
    double ProgramSum = 0, ProgramBias = 0;
    double FormulaSum = 0, FormulaBias = 0;
};
BainiteStartCheck CheckBainiteStart(const std::vector<CctCase>& cases,
                                    const CoolingCoefficients& coefficients);

} // namespace kelvora::netgen
