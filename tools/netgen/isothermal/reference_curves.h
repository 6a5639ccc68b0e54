// The reference values the shipped networks learn: the published A1/A3 members kept as the baseline, the
// corrected Bs model of the bainite top, and the three numbers of each transformation curve from the
// calibrated model.
#pragma once

#include "netgen/isothermal/calibrated_model.h"
#include "netgen/measured/start_temperatures.h"
#include "netgen/published/reference_models.h"

#include <array>
#include <vector>

namespace kelvora::netgen {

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
