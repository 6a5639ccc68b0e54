// The physical trends a continuous-cooling model must keep over the networks' domain, checked on a fixed
// spread of low-alloy steels: slower cooling never harder or more martensitic, more carbon, manganese,
// chromium, nickel, molybdenum or boron never softer on the same path, a hotter austenitizing (coarser
// grain) never softer, and shares that add up to 100.
#pragma once

#include "model/cooling_model.h"
#include "model/steel_data.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::netgen {

// Steel i of the spread through the domain (a low-discrepancy sequence over C, Mn, Si, Cr, Ni, Mo).
Composition TrendSteel(int i);

struct TrendCheck {
    std::vector<std::string> Violations; // one line per broken trend: steel, path and what
    int Diagrams = 0;                    // steels of the spread that have a diagram
};

// The trends of the cooling model with these coefficients and the network files in netsDir over the first
// `steels` steels of the spread.
TrendCheck CheckCoolingTrends(const std::filesystem::path& netsDir, const CoolingCoefficients& coefficients,
                              int steels = 24);

} // namespace kelvora::netgen
