/*
 * Turns the rows of the atlas table into diagrams of cooling curves, then screens the curves'
 * shares. A first pass over the rows finds or creates the diagram a row belongs to and appends its
 * curve. A second pass walks each diagram from fast to slow cooling and blanks shares that jump
 * back. Screening waits until the whole table is read, because the rows of one diagram need be
 * neither adjacent nor in order of cooling time.
 */
#include "netgen/measured/cct_atlas.h"

#include "netgen/common/text_format.h"
#include "netgen/fit/composition_domain.h"
#include "netgen/measured/csv_table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

constexpr double ShareJump = 0.10; // fraction: a share jumping back by more is a digitizing slip

} // namespace

// At 980 °C and t500 = 100 s the logarithms are ln(780/480) = 0.486 and ln(960/480) = 0.693, so
// t8/5 is 70 s. The divisor reaches zero at 500 °C, so the austenitizing temperature must lie
// above that.
double AtlasT85(double t500, double austenitizing) {
    return t500 * std::log(780.0 / 480.0) / std::log((austenitizing - 20) / 480.0);
}

std::vector<MeasuredCctDiagram> ReadAtlasCct(const std::filesystem::path& dataDir, std::size_t firstGroup,
                                             AtlasSummary& summary) {
    const auto file = dataDir / AtlasFileName;
    const CsvTable t = ReadCsv(file, {"C", "Si", "Mn", "Cr", "Mo", "Ni", "T_aust_C", "t_aust_min", "t500_s",
                                      "f_FP", "f_B", "f_M", "steel", "HV"});
    summary = AtlasSummary{};
    summary.Rows = static_cast<int>(t.Rows.size());
    std::vector<MeasuredCctDiagram> diagrams;
    std::map<std::string, std::size_t> groupOf;
    std::map<std::string, std::size_t> diagramOf;
    struct Shares {
        double FP, B, M, T500;
    };
    // Runs parallel to diagrams and their Curves: shares[d][i] holds the fractions of curve i of
    // diagram d, so both must grow together.
    std::vector<std::vector<Shares>> shares;
    for (std::size_t r = 0; r < t.Rows.size(); ++r) {
        const auto number = [&](const char* name) { return Cell(t, r, name, file); };
        const std::string grade = t.Rows[r][t.Columns.at("steel")];
        Composition c{};
        c[0] = number("C");
        c[1] = number("Mn");
        c[2] = number("Si");
        c[3] = number("Cr");
        c[4] = number("Ni");
        c[5] = number("Mo");
        const double austenitizing = number("T_aust_C");
        const double t500 = number("t500_s");
        // A blank cell reads as 0 and is refused here too. The lower limit keeps the logarithm in
        // AtlasT85 positive.
        if (!(austenitizing > 520) || !(t500 > 0))
            throw std::runtime_error(file.string() + ", line " + std::to_string(t.LineNumbers[r]) +
                                     ": austenitizing temperature or t500 out of range");
        // The temperature enters the key as its text, so "850" and "850.0" would make two
        // diagrams; the contents enter as numbers with six decimals.
        std::string key = grade + "|" + t.Rows[r][t.Columns.at("T_aust_C")];
        for (std::size_t k = 0; k < 6; ++k)
            key += "|" + std::to_string(c[k]);
        auto [it, added] = diagramOf.try_emplace(key, diagrams.size());
        if (added) {
            MeasuredCctDiagram d;
            d.Id = "atlas:" + grade + "@" + t.Rows[r][t.Columns.at("T_aust_C")];
            d.Designation = grade;
            d.Comp = c;
            d.Austenitizing = austenitizing;
            d.Hold = 60 * number("t_aust_min");
            d.InDomain = InModelDomain(c);
            d.NearDomain = true;
            d.Atlas = true;
            // The map's size is read before the insertion, so new grades get firstGroup,
            // firstGroup + 1 and so on, while a known grade keeps its number.
            d.Group = groupOf.try_emplace(grade, firstGroup + groupOf.size()).first->second;
            diagrams.push_back(d);
            shares.emplace_back();
        }
        MeasuredCoolingCurve curve;
        curve.Id = diagrams[it->second].Id + "#" + std::to_string(diagrams[it->second].Curves.size() + 1);
        curve.T85 = AtlasT85(t500, austenitizing);
        curve.Hardness = number("HV");
        curve.FerritePearlite = 100 * number("f_FP");
        curve.Bainite = 100 * number("f_B");
        curve.Martensite = 100 * number("f_M");
        diagrams[it->second].Curves.push_back(curve);
        shares[it->second].push_back({number("f_FP"), number("f_B"), number("f_M"), t500});
    }
    // Screening: along a diagram from fast to slow, martensite never grows and ferrite and pearlite never
    // shrink by more than a digitizing slip against the last kept curve.
    for (std::size_t d = 0; d < diagrams.size(); ++d) {
        auto& curves = diagrams[d].Curves;
        std::vector<std::size_t> order(curves.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return curves[a].T85 < curves[b].T85; });
        const Shares* kept = nullptr;
        for (const std::size_t i : order) {
            const Shares& s = shares[d][i];
            // After a kept martensite share of 0.60, a slower curve with 0.68 passes and one with
            // 0.75 is screened out.
            if (kept && (s.M > kept->M + ShareJump || s.FP < kept->FP - ShareJump)) {
                curves[i].FerritePearlite = curves[i].Bainite = curves[i].Martensite = NotMeasured;
                ++summary.ScreenedShares;
                summary.Screened.push_back(diagrams[d].Designation + gen::Fmt(" %.0f °C, t500 %.0f s",
                                                                              diagrams[d].Austenitizing,
                                                                              s.T500));
                // Skipping the update of kept stops a mis-digitized curve from becoming the
                // reference for the slower ones.
                continue;
            }
            kept = &s;
        }
    }
    summary.Diagrams = static_cast<int>(diagrams.size());
    summary.Grades = static_cast<int>(groupOf.size());
    return diagrams;
}

} // namespace kelvora::netgen
