/*
 * Merges the critical temperatures of the measured diagrams with those of the critical table into
 * one list of records. Both sources pass through the same screen, which blanks implausible values
 * and drops a record left with none. The diagrams go first and fix the group of each steel name,
 * so that table rows of the same steel join that group.
 */
#include "netgen/measured/critical_points.h"

#include "netgen/measured/csv_table.h"
#include "netgen/published/reference_models.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kelvora::netgen {

std::vector<MeasuredCritical> ReadMeasuredCritical(const std::filesystem::path& dataDir,
                                                   const std::vector<MeasuredDiagram>& diagrams,
                                                   CriticalSummary& summary) {
    const auto file = dataDir / "critical_train.csv";
    std::vector<std::string> required = ElementColumns;
    for (const char* e : {"steel", "Ac1", "Ac3", "in_domain"})
        required.emplace_back(e);
    const CsvTable t = ReadCsv(file, required);
    summary = CriticalSummary{};
    summary.Rows = static_cast<int>(t.Rows.size());

    // Blanks values in the record itself, updates the counters and returns whether a value is
    // left, so it must run exactly once per record.
    const auto screen = [&summary](MeasuredCritical& m) {
        const double andrews1 = AndrewsAc1(m.Comp);
        const double andrews3 = AndrewsAc3(m.Comp);
        const bool pair = std::isfinite(m.Ac1) && std::isfinite(m.Ac3);
        if (std::isfinite(m.Ac1) &&
            (m.Ac1 < 650 || m.Ac1 > 850 || std::fabs(m.Ac1 - andrews1) > 60 || (pair && m.Ac3 < m.Ac1 + 5))) {
            m.Ac1 = std::numeric_limits<double>::quiet_NaN();
            ++summary.Screened;
        }
        if (std::isfinite(m.Ac3) && (m.Ac3 < 700 || m.Ac3 > 1000 || std::fabs(m.Ac3 - andrews3) > 60 ||
                                     (pair && m.Ac3 < m.Ac1 + 5))) {
            m.Ac3 = std::numeric_limits<double>::quiet_NaN();
            ++summary.Screened;
        }
        // Counted after the screening, so these totals hold only the values kept.
        summary.Ac1 += std::isfinite(m.Ac1);
        summary.Ac3 += std::isfinite(m.Ac3);
        return std::isfinite(m.Ac1) || std::isfinite(m.Ac3);
    };

    std::vector<MeasuredCritical> out;
    std::map<std::string, std::size_t> groupOfSteel;
    std::size_t nextGroup = 0;
    for (const auto& d : diagrams) {
        // For names that differ only in case or repeat, emplace keeps the group of the first
        // diagram.
        groupOfSteel.emplace(LowerCase(d.Steel), d.Group);
        // Ends one above the highest group in use, or at 0 without diagrams, so new steels cannot
        // collide with existing groups.
        nextGroup = std::max(nextGroup, d.Group + 1);
    }
    for (const auto& d : diagrams) {
        if (!std::isfinite(d.Ac1) && !std::isfinite(d.Ac3))
            continue;
        ++summary.DiagramRows;
        MeasuredCritical m;
        m.Comp = d.Comp;
        m.Ac1 = d.Ac1;
        m.Ac3 = d.Ac3;
        m.Group = d.Group;
        m.FromDiagram = true;
        if (screen(m))
            out.push_back(m);
    }
    for (std::size_t r = 0; r < t.Rows.size(); ++r) {
        if (Cell(t, r, "in_domain", file) != 1.0)
            continue;
        ++summary.InDomain;
        MeasuredCritical m;
        for (std::size_t k = 0; k < ElementColumns.size(); ++k)
            m.Comp[k] = Cell(t, r, ElementColumns[k], file);
        // A blank must become NaN here; Cell would read it as 0, which the screen would count as
        // an implausible value.
        m.Ac1 = OptionalCell(t, r, "Ac1", file);
        m.Ac3 = OptionalCell(t, r, "Ac3", file);
        const std::string steel = LowerCase(t.Rows[r][t.Columns.at("steel")]);
        auto it = groupOfSteel.find(steel);
        // A new name takes its number before its row is screened, so a rejected row can leave a
        // gap in the numbering.
        if (it == groupOfSteel.end())
            it = groupOfSteel.emplace(steel, nextGroup++).first;
        m.Group = it->second;
        if (screen(m))
            out.push_back(m);
    }
    return out;
}

} // namespace kelvora::netgen
