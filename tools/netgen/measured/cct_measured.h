// Measured continuous-cooling (CCT) diagrams from a dilatometer laboratory (read from the training data
// folder, never shipped): per diagram the heat analysis, free boron, austenitizing conditions and measured
// critical points; per cooling curve its t8/5, the final hardness and the temperature of the first
// transformation dot. Steels of one family share a cross-validation group.
#pragma once

#include "model/steel_data.h"

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace kelvora::netgen {

constexpr double NotMeasured = std::numeric_limits<double>::quiet_NaN();

struct MeasuredCoolingCurve {
    std::string Id;
    double T85 = NotMeasured;        // s, time from 800 to 500 °C
    double Hardness = NotMeasured;   // HV at the curve's end
    double FirstStart = NotMeasured; // °C, the highest transformation dot (any phase, Ms included)
    // Percent of ferrite and pearlite: the printed shares along the curve above van Bohemen's Bs of the
    // steel (0 when every printed share lies below it); NotMeasured on a curve without printed shares.
    double FerritePearlite = NotMeasured;
    // Percent of bainite and of martensite (with retained austenite) where the source gives every share
    // (the atlas); NotMeasured otherwise.
    double Bainite = NotMeasured;
    double Martensite = NotMeasured;
};

struct MeasuredCctDiagram {
    std::string Id;
    std::string Designation;
    Composition Comp{};     // mass %, blank contents as 0
    double Boron = 0;       // mass %, as analysed
    double FreeBoron = 0;   // mass %, what nitrogen left free after titanium took its share (TiN, then BN)
    double Niobium = 0;     // mass %, as analysed
    double FreeNiobium = 0; // mass %, in solution at the austenitizing temperature (FreeNiobiumOf)
    double Austenitizing = NotMeasured;                            // °C
    double Hold = NotMeasured;                                     // s
    double Ac1 = NotMeasured, Ac3 = NotMeasured, Ms = NotMeasured; // °C, measured
    bool InDomain = false;   // flagged inside the networks' composition domain by the data set
    bool NearDomain = false; // every content within a quarter of its range outside the domain
    std::size_t Group = 0;   // one steel family: same designation stem or nearly the same composition
    bool Atlas = false;      // from the CCT atlas (second source), not the dilatometer laboratory
    std::vector<MeasuredCoolingCurve> Curves; // the curves with a t8/5 and a hardness or a first dot
};

struct MeasuredCctSummary {
    int Diagrams = 0;       // rows of the steel table
    int Used = 0;           // with a composition, austenitizing temperature and usable curves
    int NoComposition = 0;  // no carbon content or no austenitizing temperature
    int Curves = 0;         // usable curves
    int HardnessValues = 0; // of them with a hardness
    int FirstStarts = 0;    // of them with a first transformation dot
    int SkippedCurves = 0;  // curves without a t8/5 (starting left of the plot) or with nothing to score
    int Groups = 0;
    int BoronDiagrams = 0; // free boron at least 5 ppm
};

// Free boron (mass %): titanium binds nitrogen as TiN (Ti/N = 47.87/14.01 by mass), the nitrogen left binds
// boron as BN (B/N = 10.81/14.01). Nitrogen not analysed (NaN) is taken as bound, leaving all boron free.
double FreeBoronOf(double boron, double titanium, double nitrogen);

// Niobium in solution (mass %) at the austenitizing temperature (°C): titanium binds nitrogen as TiN first,
// the carbon and the nitrogen left bind niobium as Nb(C,N) up to the solubility product of Irvine,
// Llewellyn and Pickering (1967), log10([Nb][C + 12/14 N]) = 2.26 - 6770 / T (T in K), the precipitate
// taking carbon with its niobium (12/92.91 by mass). Titanium or nitrogen not analysed (NaN) count as 0.
double FreeNiobiumOf(double niobium, double carbon, double titanium, double nitrogen, double austenitizing);

// Reads cct_train_steels.csv and cct_train_curves.csv from dataDir. Throws std::runtime_error naming the
// file when one is missing or malformed.
std::vector<MeasuredCctDiagram> ReadMeasuredCct(const std::filesystem::path& dataDir,
                                                MeasuredCctSummary& summary);

} // namespace kelvora::netgen
