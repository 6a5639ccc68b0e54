// Measured isothermal diagrams and critical temperatures (read from the training data folder, never
// shipped), grouped folds for cross-validation, and the scores of a curve model at the measured points:
// how far the curves as the program draws them lie from the measured times.
#pragma once

#include "model/curve_synthesis.h"
#include "model/steel_data.h"

#include <array>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace kelvora::netgen {

// One measured diagram inside the composition domain. Curves are kept under the program's curve index
// k (1 Fs, 2 Ps, 3 Pf, 4 Bs, 5 Bf): Fs, Ps, Pf, Bs and Bf map to their namesakes; the ferrite finish
// (Ff) and the bainite 50/90/95 % curves have no counterpart and are dropped.
struct MeasuredDiagram {
    std::string Id;
    std::string Steel;
    Composition Comp{};
    double Ac1 = std::numeric_limits<double>::quiet_NaN();
    double Ac3 = std::numeric_limits<double>::quiet_NaN();
    double Ms = std::numeric_limits<double>::quiet_NaN();         // the diagram's own Ms line
    std::array<std::vector<std::pair<double, double>>, 6> Points; // per k: (T °C, log10 t s)
    std::size_t Group = 0;   // steels of one grade and near-duplicates share a group
    bool HasFerrite = false; // the diagram has its own ferrite-start curve
};

struct MeasuredCurveSummary {
    int Diagrams = 0;
    int InDomain = 0;
    int Groups = 0;
    std::array<int, 6> Points{}; // used points per curve
    int DroppedPoints = 0;       // Ff, B50, B90, B95 points of the in-domain diagrams
    int NoFerrite = 0;           // in-domain diagrams without a ferrite-start curve
};

// Reads ttt_train.csv and ttt_train_points.csv; keeps the diagrams flagged in_domain. Throws
// std::runtime_error naming the file when one is missing or malformed.
std::vector<MeasuredDiagram> ReadMeasuredDiagrams(const std::filesystem::path& dataDir,
                                                  MeasuredCurveSummary& summary);

// A measured Ac1 and/or Ac3 of a steel inside the domain (NaN when not measured or screened out).
struct MeasuredCritical {
    Composition Comp{};
    double Ac1 = std::numeric_limits<double>::quiet_NaN();
    double Ac3 = std::numeric_limits<double>::quiet_NaN();
    std::size_t Group = 0;
    bool FromDiagram = false;
};

struct CriticalSummary {
    int Rows = 0;        // rows of critical_train.csv
    int InDomain = 0;    // of them inside the domain
    int DiagramRows = 0; // in-domain diagrams with a measured Ac1 or Ac3
    int Screened = 0;    // values screened out as implausible
    int Ac1 = 0, Ac3 = 0;
};

// The measured Ac1/Ac3 of the in-domain diagrams and the in-domain rows of critical_train.csv. A value is
// screened out when Ac1 is outside 650 .. 850 °C, Ac3 outside 700 .. 1000 °C, Ac3 is not at least 5 °C
// above Ac1, or it lies more than 60 °C from Andrews' formula (column shifts and typing slips).
// Groups continue the numbering of the diagrams by steel name.
std::vector<MeasuredCritical> ReadMeasuredCritical(const std::filesystem::path& dataDir,
                                                   const std::vector<MeasuredDiagram>& diagrams,
                                                   CriticalSummary& summary);

// The fold (0 .. folds-1) of each group, from a seeded shuffle of the groups.
std::vector<int> GroupFolds(std::size_t groups, int folds, std::uint64_t seed);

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
