/*
 * Defines the shared name tables and resets the curve data, either the calculated set alone or, by
 * way of that same reset, both sets.
 */
#include "model/steel_data.h"

namespace kelvora {

const std::array<std::string, ElementCount> NetInputNames = {"C100",  "Mn100", "Si100", "Cr100", "Ni100",
                                                             "Mo100", "W100",  "V100",  "Al100", "Ti100",
                                                             "Nb100", "Zr100", "Ta100", "Cu100"};

const std::array<std::string, 9> CurveNames = {"XY", "Fs", "Ps", "Pf", "Bs", "Bf", "A1", "A3", "Ms"};

void SteelData::ClearData() {
    ExpCount.fill(0);
    for (auto& curve : ExpCurve) {
        for (auto& row : curve) {
            row.fill(0);
        }
    }
    ExpTemp.fill(0);
    ExpComp.fill(0);
    SelComp.fill(0);
    ExpShown = 0;
    ClearCalc();
}

void SteelData::ClearCalc() {
    for (auto& point : CrossPt) {
        point = {0, 0};
    }
    for (auto& curve : CalcCurve) {
        Curve().swap(curve); // empties the list and releases its storage
    }
    CalcTemp.fill(0);
    CalcComp.fill(0);
    // EditComp is reset with the calculated set, so a caller that wants to keep it must copy it
    // before this call.
    EditComp.fill(0);
    CalcShown = 0;
}

} // namespace kelvora
