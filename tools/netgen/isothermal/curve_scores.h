// The scores of a curve model at the measured points of the isothermal diagrams: how far the curves as
// the program draws them lie from the measured times.
#pragma once

#include "model/curve_synthesis.h"
#include "netgen/measured/ttt_diagrams.h"

#include <array>
#include <vector>

namespace kelvora::netgen {

// The three parameters of each curve as a model gives them (before the pearlite and bainite finish tops
// are lowered), with the critical temperatures the program would use.
struct CurveSetParams {
    std::array<std::array<double, 3>, 6> P{}; // per k: Tmax, Tnose (°C), TauNose (s)
    double A1 = 0, A3 = 0, Ms = 0;            // as the program computes them (whole degrees)
};

// One curve as the program draws it.
struct DrawnCurve {
    bool Built = false;
    CurveLaw Law;
    double Top = 0;   // the capped top temperature
    double Tnose = 0; // the law's nose temperature
};

// Acceptance, the lowering of the finish tops and the caps of the program's curve synthesis.
std::array<DrawnCurve, 6> DrawCurves(const CurveSetParams& s);

// Scores of one curve over many diagrams.
struct CurveScore {
    std::vector<double> AbsError;  // |Δlog10 t| at the covered points
    int Points = 0;                // measured points
    int Covered = 0;               // of them between Ms and the drawn top of a built curve
    std::vector<double> NoseError; // drawn nose temperature − measured nose temperature, °C
};
using CurveScores = std::array<CurveScore, 6>;

// Adds the scores of the drawn curves at the measured points of one diagram. The measured nose is the
// point of shortest time when it lies inside the measured temperature range (not at its ends); the drawn
// nose is the law's nose held between Ms and the drawn top.
void AddScores(const MeasuredDiagram& d, const std::array<DrawnCurve, 6>& drawn, double Ms,
               CurveScores& scores);

// How far the measured curves of neighbouring steels lie apart, per curve: every diagram is compared with
// the nearest diagram of another group that has the same curve, when their contents (divided by the
// domain range) lie within maxDistance of each other; |Δlog10 t| is taken at the first diagram's points
// inside the temperature range both curves cover, the second curve interpolated linearly in temperature.
// Steels this close differ mostly in what the composition does not say (heat, grain size, austenitizing,
// digitizing), which no model of the composition can follow.
struct NeighbourSpread {
    std::array<std::vector<double>, 6> AbsDiff;
    std::array<int, 6> Pairs{}; // diagrams compared
};
NeighbourSpread MeasuredNeighbourSpread(const std::vector<MeasuredDiagram>& diagrams, double maxDistance);

// Fits the curve law on its own to every measured curve (Tmax above the highest measured point) and
// scores it: the floor any model of the three parameters can reach.
void AddFloorScores(const MeasuredDiagram& d, CurveScores& scores);

double MeanOf(const std::vector<double>& v);
// The absolute errors of all five curves together.
std::vector<double> AllAbsErrors(const CurveScores& s);
double MedianOf(std::vector<double> v);
double MeanAbsOf(const std::vector<double>& v);

} // namespace kelvora::netgen
