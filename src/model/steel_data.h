// The data of both curve sets: the experimental set of a known steel and the calculated set.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kelvora {

constexpr int ElementCount = 14;  // C, Mn, Si, Cr, Ni, Mo, W, V, Al, Ti, Nb, Zr, Ta, Cu
constexpr int UiElementCount = 9; // the elements the window and the catalogue deal with
constexpr int CurveCount = 5;     // Fs, Ps, Pf, Bs, Bf: curve index k = 1 .. 5
constexpr int TempCount = 3;      // A1, A3, Ms: temperature index j = 1 .. 3
constexpr int MaxExpPoints = 25;  // drawn points of an experimental curve, besides the lead point 0

// A composition in mass percent, in element order (index 0 = C ... 13 = Cu).
using Composition = std::array<double, ElementCount>;

// Input names by which a network file names its inputs, in element order.
extern const std::array<std::string, ElementCount> NetInputNames;

// Two-letter names: 0 "XY", 1..5 the curves, 6..8 the temperatures A1, A3, Ms.
extern const std::array<std::string, 9> CurveNames;

// A computed curve point. Solid is +1 on the curve's main part and -1 beyond a crossing.
struct CurvePoint {
    double T = 0;     // °C
    double Tau = 0;   // s
    double Solid = 1; // +1 or -1
    bool operator==(const CurvePoint&) const = default;
};

using Curve = std::vector<CurvePoint>;

// Per computed curve k: [0] Tmax °C, [1] Tnose °C, [2] TauNose s; all 0 for a curve not built.
using CurveParamTable = std::array<std::array<double, 3>, CurveCount + 1>;

// Both curve sets. Arrays indexed by curve k or temperature j leave slot 0 unused so that the
// established 1-based indices read as they are written.
struct SteelData {
    std::array<int, CurveCount + 1> ExpCount{}; // points of experimental curve k; 0 = no curve
    // ExpCurve[k][0][i] time s, ExpCurve[k][1][i] temperature °C; i = 1 .. ExpCount[k], 0 = lead point
    std::array<std::array<std::array<double, MaxExpPoints + 1>, 2>, CurveCount + 1> ExpCurve{};
    std::array<int, TempCount + 1> ExpTemp{};  // A1, A3, Ms of the selected steel, °C
    std::array<int, TempCount + 1> CalcTemp{}; // A1, A3, Ms computed, whole °C
    Composition ExpComp{};
    Composition SelComp{};
    Composition CalcComp{};
    Composition EditComp{};
    std::array<Curve, CurveCount + 1> CalcCurve; // points from the highest temperature down
    // CrossPt[m][0] °C, [m][1] s; m = 1 Fs/Ps, 2 Fs/Bs, 3 Ps/Bs, 5 Pf/Bf; (0, 0) = none
    std::array<std::array<double, 2>, CurveCount + 1> CrossPt{};
    int ExpShown = 0;  // 1 when the experimental set is drawn
    int CalcShown = 0; // 1 when the calculated set is drawn

    // Empties both sets and both display flags.
    void ClearData();
    // Empties the calculated set.
    void ClearCalc();
};

} // namespace kelvora
