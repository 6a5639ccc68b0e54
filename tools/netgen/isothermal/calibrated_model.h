// The calibrated reference models the shipped networks learn: A1 and A3 from heating and equilibrium
// formulas with a ridge correction fitted to measured Ac1/Ac3, and the five transformation curves from
// Li's kinetic law whose own coefficients (composition terms of ln F, activation energy, undercooling
// exponents, nose relation, top temperature) are refitted end to end to measured isothermal diagrams
// through the curve law the program draws with.
#pragma once

#include "netgen/measured/critical_points.h"
#include "netgen/published/reference_models.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kelvora::netgen {

// Contents divided by the domain range (from its low end): the scale of distances between compositions.
std::array<double, 9> ScaledComposition(const Composition& c);

// exp(−|a − b|² / (2 length²)), the kernel of the local corrections.
double SquaredExponentialKernel(std::span<const double> a, std::span<const double> b, double length);

// The smooth local correction of an estimate: kernel ridge regression of its remaining errors on the
// composition (contents divided by the domain range, squared-exponential kernel of the given length).
// It fades to zero away from the measured steels.
struct CriticalKernel {
    double Length = 0.1;
    double Ridge = 0; // 0: no local correction
};

// One estimate of A1 or A3: a published formula plus a linear correction in C, Mn, Si, Cr, Ni, Mo, V
// (contents divided by their domain range) fitted to measured values with an absolute-error loss (a few
// measured Ac values are far off) and a ridge pull to zero, plus the local correction of what remains.
struct CorrectedFormula {
    const char* Name = "";
    double (*Formula)(const Composition&) = nullptr;
    std::array<double, 8> Coef{}; // intercept, then per element
    double Length = 0.1;
    std::vector<std::array<double, 9>> Centres; // scaled compositions of the measured rows
    std::vector<double> Weights;
    double operator()(const Composition& c) const;
};

// Fits the correction of formula to the measured values (value(row) NaN = not measured); rows are
// taken with the given multiplicities (a bootstrap resample, or all ones).
CorrectedFormula FitCorrection(const char* name, double (*formula)(const Composition&),
                               const std::vector<MeasuredCritical>& rows, bool ac3,
                               const std::vector<int>& multiplicity, double ridge,
                               const CriticalKernel& kernel = {});

// The five estimates of A1 and A3 (rows of the temperature files): each a corrected formula.
struct CriticalModel {
    std::array<CorrectedFormula, 5> A1;
    std::array<CorrectedFormula, 5> A3;
    double MeanA1(const Composition& c) const;
    double MeanA3(const Composition& c) const;
    static CriticalModel Fit(const std::vector<MeasuredCritical>& rows, double ridge, std::uint64_t seed,
                             const CriticalKernel& kernelA1, const CriticalKernel& kernelA3);
};

constexpr double CriticalRidge = 0.3;

// Number of parameters of one calibrated curve (see CalibratedCurve).
constexpr std::size_t CurveParamCount = 36;

// One calibrated curve: Tmax = top + shift + linear terms; Tnose from the nose relation
// ΔT = n T_N² / (Q/R) of Li's law with a refitted n, plus a shift and linear terms; log10 TauNose from
// Li's law at the nose, ln τ = ln F − n' ln ΔT + Q'/(R T_K) + const, with ln F's composition coefficients,
// n' and Q' refitted. Parameters start at Li's values (then the curve is Li's at grain size 7).
struct CalibratedCurve {
    int K = 1;
    std::array<double, CurveParamCount> Theta{};
    static CalibratedCurve Prior(int k);
    // Tmax, Tnose (°C) and log10 TauNose from the composition and the curve's reference top (A3, A1 or
    // Bs, °C). Tmax is held at or below limit (a finish curve: 1 °C below its start curve's Tmax, so
    // that the program never lowers it) and the nose follows from the held Tmax.
    std::array<double, 3> Params(const Composition& c, double top, double limit = 1e9) const;

    // The refitted physical constants, for the report.
    struct Summary {
        double TmaxShift = 0;        // °C added to the top (before the composition terms)
        double NoseExponent = 0;     // n of the nose relation
        double TauExponent = 0;      // n' of the undercooling in the nose time
        double QOverR = 0;           // K
        std::array<double, 6> LnF{}; // C, Mn, Si, Cr, Ni, Mo (√Mo for pearlite) coefficients of ln F
    };
    Summary Describe() const;
};

// A smooth correction of the nose temperature and log10 nose time of one curve: kernel ridge regression
// of the offsets that fit each training diagram best, on the composition (contents divided by the domain
// range, squared-exponential kernel of the given length). It fades to zero away from the training steels.
// Fs and Ps get only the nose temperature correction.
struct KernelCorrection {
    double Length = 0.2;
    std::vector<std::array<double, 9>> Centres; // scaled compositions
    std::vector<std::array<double, 2>> Weights; // per centre: Tnose (°C), log10 TauNose
    std::array<double, 2> operator()(const Composition& c) const;
};

struct KernelOptions {
    double Length = 0.2;
    double Ridge = 1.0;
    // Corrects the nose times of Fs and Ps too, breaking the alloy-trend rule: only to measure, on the
    // folds, what holding to it costs.
    bool CorrectFerritePearliteTimes = false;
};

// The calibrated curve model with the top temperatures it is built on.
struct CalibratedModel {
    CriticalModel Critical;
    std::function<double(const Composition&)> Bs; // bainite top
    std::array<CalibratedCurve, 6> Curves;        // k = 1 .. 5
    std::array<KernelCorrection, 6> Residual;     // empty: no correction
    double Top(int k, const Composition& c) const;
    std::array<double, 3> Params(int k, const Composition& c) const; // Tmax, Tnose, log10 TauNose
};

// One diagram prepared for fitting: composition, program's A1/A3/Ms, measured points.
struct FitDiagram {
    const MeasuredDiagram* Diagram = nullptr;
    double A1 = 0, A3 = 0, Ms = 0;
};

struct CurveFitOptions {
    double Lambda = 0.03;      // strength of the pull towards Li's coefficients
    double HuberScale = 0.2;   // decades
    double MissDecades = 1.25; // a point the program does not draw costs as much as this error
    int Iterations = 300;
    // Compositions on which more C, Mn, Cr, Ni or Mo must not shorten the nose time of Fs and Ps: each
    // shortening costs TrendWeight × its square (decades²), averaged over the sample.
    std::vector<Composition> TrendSample;
    double TrendWeight = 1000.0;
};

// The raises of the alloy-trend rule: element and step (mass %), kept inside the domain.
struct AlloyRaise {
    std::size_t Element;
    const char* Name;
    double Step;
};
extern const std::array<AlloyRaise, 5> AlloyRaises;
Composition Raised(const Composition& c, const AlloyRaise& r);

// How often a raise of the alloy-trend rule shortens the nose time of Fs or Ps by more than 0.01 decade.
struct AlloyTrendCount {
    int Checks = 0;
    int Violations = 0;
    double Worst = 0; // largest such shortening, decades
};

// Fits the five curves in order (the pearlite and bainite finish curves after their start curves, whose
// top temperatures they may be lowered to).
void FitCurves(CalibratedModel& model, const std::vector<FitDiagram>& diagrams,
               const CurveFitOptions& options);

// The offsets of Tnose and log10 TauNose that fit each diagram's measured curve best on top of the model
// (per curve k: diagram index into diagrams, offsets). Same loss as the fit, with a light pull to zero.
struct CurveOffset {
    std::size_t Diagram;
    std::array<double, 2> Offset;
};
std::array<std::vector<CurveOffset>, 6> FitOffsets(const CalibratedModel& model,
                                                   const std::vector<FitDiagram>& diagrams,
                                                   const CurveFitOptions& options);

// Sets model.Residual from the offsets by kernel ridge regression.
void FitResiduals(CalibratedModel& model, const std::vector<FitDiagram>& diagrams,
                  const std::array<std::vector<CurveOffset>, 6>& offsets, const KernelOptions& options);

// The alloy-trend rule checked on the model over the compositions of the samples.
AlloyTrendCount CountAlloyTrendBreaks(const CalibratedModel& model,
                                      const std::vector<const std::vector<Composition>*>& samples);

// The prior model: Li's law with the given tops.
CalibratedModel PriorModel(const CriticalModel& critical, std::function<double(const Composition&)> bs);

} // namespace kelvora::netgen
