/*
 * Keeps a fixed table of four steels and converts between it and the model's data: a list row
 * gives an entry, an entry fills part of the experimental set, and a composition leads back to a
 * grade. Compositions are stored as integers, so 36 becomes 0.36 on the way out and is rounded
 * back for comparison.
 */
#include "model/steel_catalogue.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

const TCatalogue& SteelCatalogue() {
    static const TCatalogue catalogue = {{
        {"35 (1 вар)", "35-1.txt", {36, 66, 27, 21, 20, 2, 0, 0, 0}, 735, 810, 360},
        {"20Х", "20H.txt", {20, 72, 30, 79, 27, 2, 0, 0, 0}, 740, 815, 390},
        {"45Г2С", "45G2S.txt", {45, 150, 134, 3, 2, 10, 0, 4, 0}, 760, 815, 290},
        {"12Х2Н2 (1 вар)", "12H2N2-1.txt", {13, 51, 31, 150, 155, 6, 0, 1, 0}, 735, 820, 440},
    }};
    return catalogue;
}

const TTableStr& CatalogueEntry(int row) {
    // Row 0 is clamped to 1 and row 9 to 4 before the shift to a zero-based index.
    return SteelCatalogue()[static_cast<std::size_t>(std::clamp(row, 1, CatalogueSize) - 1)];
}

void TakeCatalogueEntry(const TTableStr& entry, SteelData& data) {
    data.ExpTemp[1] = entry.A1;
    data.ExpTemp[2] = entry.A3;
    data.ExpTemp[3] = entry.Ms;
    for (int i = 0; i < UiElementCount; ++i) {
        data.SelComp[i] = entry.Comp[static_cast<std::size_t>(i)] / 100.0;
    }
}

std::string CatalogueGrade(const Composition& composition) {
    for (const TTableStr& entry : SteelCatalogue()) {
        bool same = true;
        for (int i = 0; i < UiElementCount; ++i) {
            same = same && std::nearbyint(composition[static_cast<std::size_t>(i)] * 100) ==
                               entry.Comp[static_cast<std::size_t>(i)];
        }
        // Elements the catalogue has no column for must be exactly 0.
        for (int i = UiElementCount; i < ElementCount; ++i) {
            same = same && composition[static_cast<std::size_t>(i)] == 0;
        }
        if (same) {
            return entry.Grade;
        }
    }
    return {};
}

std::string CatalogueTemperatureLine(const TTableStr& entry) {
    return std::to_string(entry.A3) + "  " + std::to_string(entry.A1) + "  " + std::to_string(entry.Ms);
}

} // namespace kelvora
