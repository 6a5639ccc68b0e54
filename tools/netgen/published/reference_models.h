// Published metallurgical models the shipped network and table files are made from: critical-temperature
// formulas and the isothermal kinetics of Li et al. (1998) and Kirkaldy and Venugopalan (1983).
// Compositions in mass percent (element order of Composition), temperatures in °C, times in s.
#pragma once

#include "model/steel_data.h"

namespace kelvora::netgen {

// Element indices into a Composition.
enum Element { C = 0, Mn, Si, Cr, Ni, Mo, W, V, Al, Ti, Nb, Zr, Ta, Cu };

// Critical temperatures on heating and equilibrium, °C.
double AndrewsAc1(const Composition& c);
double AndrewsAc3(const Composition& c);         // basic form
double AndrewsAc3Extended(const Composition& c); // with the Mn, Cr, Cu, Al, Ti terms
double EldisAe1(const Composition& c);
double EldisAe3(const Composition& c);
double GrangeAe1(const Composition& c); // the formula is in °F; returned in °C
double GrangeAe3(const Composition& c);

// Martensite start, °C.
double MsAndrewsLinear(const Composition& c);
double MsAndrewsProduct(const Composition& c);
double MsKungRayment(const Composition& c); // no Co among our elements: Andrews linear − 7.5 Si
double MsStevenHaynes(const Composition& c);
double MsVanBohemen(const Composition& c);

// Bainite start, °C.
double BsStevenHaynes(const Composition& c);
double BsVanBohemen(const Composition& c);
double BsLi(const Composition& c);
double BsKirkaldy(const Composition& c);

// Sigmoidal fraction integrals: S of Li et al., I of Kirkaldy and Venugopalan, and I' (bainite, with the
// composition-dependent factor exp(x²(1.9C + 2.5Mn + 0.9Ni + 1.7Cr + 4Mo − 2.6)) in the integrand).
double LiS(double X);
double KirkaldyI(double X);
double KirkaldyIBainite(double X, const Composition& c);

enum class Phase { Ferrite, Pearlite, Bainite };

constexpr double GasConstant = 1.987; // cal/(mol K)
constexpr double Kelvin = 273.15;

// Li et al.: time (s) to transform the fraction X at T (°C) below the top temperature Top (Ae3, Ae1 or
// Bs, °C), ASTM grain size G. Infinite at or above Top.
double LiTime(Phase phase, const Composition& c, double Top, double T, double X, double G);

// The exponent n of the undercooling in Li's law (3 for ferrite and pearlite, 2 for bainite).
int LiExponent(Phase phase);

// Nose temperature (°C) of a curve whose time is proportional to 1/(ΔT^n exp(−Q/(R T_K))): the root of
// ΔT = n T_N² / (Q/R) with ΔT = Top − T_N. QOverR in kelvin.
double NoseTemperature(double Top, int n, double QOverR);

// Q/R of Li's law (27500 cal/mol over R), K.
constexpr double LiQOverR = 27500.0 / GasConstant;

// Kirkaldy and Venugopalan: time (s) to transform X at T (°C); Top is Ae3, Ae1 or Bs (°C).
double KirkaldyTime(Phase phase, const Composition& c, double Top, double T, double X, double G);

} // namespace kelvora::netgen
