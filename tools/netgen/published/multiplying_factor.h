// Grossmann's multiplying-factor method for the end-quench curve as ASTM A255 (calculation part) gives it:
// the ideal critical diameter from a carbon factor at grain size 7 times one factor per alloying element
// (and a boron factor), the quenched end's hardness from carbon, and the hardness along the bar as that
// hardness divided by a distance-dividing factor of the ideal diameter. A reference beside the model.
#pragma once

#include "model/steel_data.h"

namespace kelvora::netgen {

// DI, mm, of a composition (mass %, element order C Mn Si Cr Ni Mo W V …; W and Al have no factor);
// boron: the steel is a boron grade (the boron factor 1 + 1.5 (0.9 - C)).
double MultiplyingFactorDi(const Composition& c, bool boron);

// HRC at the quenched end (martensite of that carbon).
double MultiplyingFactorInitialHardness(double carbon);

// Distance-dividing factor at distanceMm from the quenched end (1 at 1.5 mm and nearer) for DI (mm).
double DistanceDividingFactor(double distanceMm, double diMm);

// The reference's HRC at distanceMm.
double MultiplyingFactorHardness(const Composition& c, bool boron, double distanceMm);

} // namespace kelvora::netgen
