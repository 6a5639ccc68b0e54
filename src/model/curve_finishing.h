// Reconciles the five computed curves once they are built: finish curves move behind their start
// curves, and where two curves cross the part of a curve beyond the crossing is marked (Solid = -1) and
// the crossing point stored in CrossPt. Crossings are found in the pixels of the screen diagram.
#pragma once

#include "model/pixel_mapping.h"
#include "model/steel_data.h"

namespace kelvora {

// Runs KeepFinishAfterStart for Pf and Bf, then the crossings Fs/Ps (slot 1), Fs/Bs (2), Ps/Bs (3) and
// Pf/Bf (5), hiding the parts beyond them. params holds TauNose of Ps and Bs. No point outside a curve
// is read or written, whatever the curves.
void FinishCurves(SteelData& data, const CurveParamTable& params, const PixelMapping& mapping);

// Moves finish curve k (3 = Pf or 5 = Bf) behind start curve k - 1: at every shared temperature the
// finish time becomes at least the start time plus half the decade of the start curve's nose time
// (0.5 s below 10 s, 5 s from 10 s, 50 s from 100 s ...). Any other k, an empty curve or a nose time
// that is not finite changes nothing.
void KeepFinishAfterStart(SteelData& data, const CurveParamTable& params, int k);

// Looks for the point where curve a, scanned down from the top, comes to lie at or to the right of
// curve b (a's time at least b's at the same temperature). On entry r selects the mode: 0 scans from
// the top of the temperatures both curves share; any other value first skips the part where a lies to
// the right of b. On true, r is the index in a of the first point at or beyond the crossing and point c
// of a shares its temperature with point c - q of b; unless the crossing lies at the first point of
// either curve, CrossPt[m] (m = 1 .. 5) receives it. On false r and q are unchanged.
bool FindCrossing(SteelData& data, const PixelMapping& mapping, int m, int a, int b, int& r, int& q);

} // namespace kelvora
