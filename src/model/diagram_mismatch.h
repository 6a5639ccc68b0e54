// How far the computed diagram lies from the known diagram shown beside it, curve by curve: the number a
// metallurgist would otherwise judge by eye.
#pragma once

#include "model/steel_data.h"

#include <string>
#include <vector>

namespace kelvora {

// One curve both diagrams have.
struct CurveMismatch {
    int K = 0;
    int Points = 0;            // known points at temperatures the computed curve covers
    double MeanAbsLog = 0;     // mean |log10 t computed - log10 t known| at those points, decades
    bool HasNose = false;      // both curves have points
    double NoseTimeFactor = 1; // computed nose time / known nose time
    double NoseShift = 0;      // computed nose temperature - known nose temperature, °C
    bool operator==(const CurveMismatch&) const = default;
};

// Whether two compositions are the same steel: equal in hundredths of a percent in the nine entered
// elements (as the catalogue keeps them) and equal in the others.
bool SameSteel(const Composition& a, const Composition& b);

// The results line said instead of the mismatch when the known diagram belongs to another steel.
inline const std::string OtherSteelMismatchLine =
    "известный график другой стали (состав отличается): с расчётом не сравнивается";

// The curves of the experimental set (ExpCurve, points 1 .. ExpCount) that the calculated set
// (CalcCurve) has too. A computed time at a known point's temperature is interpolated linearly in
// log10 t between the computed points around it; the noses are each curve's point of shortest time.
std::vector<CurveMismatch> KnownMismatch(const SteelData& data);

// "Fs: от известной |Δlg t| 0.42; нос: время ×2.5, T +15 °C", decimalSeparator for the point. Without
// common temperatures the first part is left out.
std::string MismatchResultLine(const CurveMismatch& m, char decimalSeparator);

} // namespace kelvora
