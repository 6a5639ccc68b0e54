// The generator of the shipped data: fits the network files, computes the catalogue tables and writes
// the accuracy report.
#pragma once

#include "netgen/calibrated_model.h"
#include "netgen/logistic_net.h"
#include "netgen/reference_models.h"
#include "netgen/training_data.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvora::netgen {

struct GeneratorOptions {
    std::filesystem::path DataDir = "../shared/data"; // ms_train.csv and bs_train.csv
    std::filesystem::path OutDir = "data";            // Nets/ and Table/ are written below it
    std::filesystem::path ReportFile;                 // the accuracy report; empty = none
    bool Small = false;                               // a small budget for tests: quick, rough networks
    bool ValidateOnly =
        false;                // stop after the cross-validation of the curve models against measured diagrams
    bool CoolingOnly = false; // only calibrate the continuous-cooling model on the networks already in OutDir
    // docs/continuous-cooling.md: its "Against measured diagrams" section is written anew; empty = none
    std::filesystem::path CoolingReportFile;
    // Only the band file and the report's section on it, from the cross-validation and the network files
    // already in OutDir/Nets.
    bool BandsOnly = false;
    // The cooling calibration fits the CCT atlas (cct_atlas_train.csv) beside the laboratory's diagrams; off,
    // the laboratory's alone, as the shipped coefficient file was made.
    bool CoolingAtlas = false;
};

// Calibrates the continuous-cooling model on the measured CCT diagrams with the networks in
// options.OutDir / "Nets", writes its coefficient file there and, when asked, its report section.
void RunCoolingCalibration(const GeneratorOptions& options, std::ostream& log);

// Runs the whole generation. Progress goes to log. Throws std::runtime_error with a clear message when
// the measured data is missing or a written network does not read back through the program's reader.
void RunGenerator(const GeneratorOptions& options, std::ostream& log);

// The published formulas the A1 and A3 networks learnt before they were calibrated to measured Ac1/Ac3
// (row 0 the single files 0-A1/0-A3, rows 1 .. 4 the files 0-ttt1 .. 0-ttt4); kept as the baseline of the
// accuracy report. The networks now learn CriticalModel.
struct TemperatureMember {
    const char* A1Name;
    double (*A1)(const Composition&);
    const char* A3Name;
    double (*A3)(const Composition&);
};
extern const std::array<TemperatureMember, 5> TemperatureMembers;

// Mean of the five published formulas above: the tops of Li's curves before the calibration.
double EnsembleA1(const Composition& c);
double EnsembleA3(const Composition& c);

// Bs as van Bohemen's formula plus a ridge-regularised linear correction in C, Mn, Si, Cr, Ni, Mo fitted to
// measured Bs.
struct BsModel {
    std::array<double, 7> Coef{}; // intercept, then per element (contents scaled by the domain range)
    double operator()(const Composition& c) const;
    static BsModel Fit(const std::vector<MeasuredPoint>& points, double ridge);
};

// The reference values of one transformation curve: the calibrated model's Tmax, Tnose and nose time.
struct CurveDefinition {
    int K;            // 1 Fs .. 5 Bf
    const char* Name; // "Fs" ...
    Phase Kind;
    double X; // transformed fraction
};
extern const std::array<CurveDefinition, 5> CurveDefinitions;

struct CurveReference {
    double Tmax = 0;   // °C
    double Tnose = 0;  // °C
    double LogTau = 0; // log10 of the nose time, s
};
CurveReference ReferenceCurve(const CurveDefinition& curve, const Composition& c,
                              const CalibratedModel& model);

constexpr double CurveGrainSize = 7.0;
constexpr int TimeKTau = 7;          // time outputs cover 0.1 s .. 1e7 s
constexpr double LabelLogMin = -0.9; // shortest time label, log10 s (0.126 s)
constexpr double LabelLogMax = 6.5;  // saturated label of curves that do not form in practical times

} // namespace kelvora::netgen
