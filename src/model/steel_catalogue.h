// The built-in steel catalogue: four known steels with their composition, measured critical
// temperatures and experimental table file.
#pragma once

#include "model/steel_data.h"

#include <array>
#include <string>

namespace kelvora {

// One catalogue entry.
struct TTableStr {
    std::string Grade;                    // grade name as listed, UTF-8
    std::string TableFile;                // experimental table in the Table folder
    std::array<int, UiElementCount> Comp; // mass percent x 100: C, Mn, Si, Cr, Ni, Mo, W, V, Al
    int A1 = 0;                           // measured, °C
    int A3 = 0;                           // °C
    int Ms = 0;                           // °C
};

constexpr int CatalogueSize = 4;

// The entries of rows 1 .. 4 of the steel list, at indices 0 .. 3.
using TCatalogue = std::array<TTableStr, CatalogueSize>;
const TCatalogue& SteelCatalogue();

// The entry of list row `row` (1 .. 4); a row above 4 gives row 4, one below 1 gives row 1.
const TTableStr& CatalogueEntry(int row);

// Copies an entry into the experimental set: ExpTemp (A1, A3, Ms) and SelComp[0 .. 8] = Comp / 100.
void TakeCatalogueEntry(const TTableStr& entry, SteelData& data);

// The grade of the catalogue steel whose composition (hundredths of a percent) a computed composition
// is; "" when it is none of them.
std::string CatalogueGrade(const Composition& composition);

// First results line of a selection.
inline const std::string CatalogueResultsTitle = "A3,A1,Ms из базы:";
// Second results line: A3, A1 and Ms joined by two blanks ("810  735  360").
std::string CatalogueTemperatureLine(const TTableStr& entry);

} // namespace kelvora
