#include "netgen/measured/start_temperatures.h"

#include "netgen/fit/composition_domain.h"
#include "netgen/fit/logistic_net.h"
#include "netgen/measured/csv_table.h"
#include "netgen/published/reference_models.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

std::string Key(const Composition& c) {
    std::string key;
    for (std::size_t k = 0; k < NetInputCount; ++k) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f;", c[k]);
        key += buf;
    }
    return key;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Merges points of equal composition (to 0.001 %) into one with the median value, in first-seen order.
std::vector<MeasuredPoint> Merge(const std::vector<MeasuredPoint>& points, int& duplicates) {
    std::map<std::string, std::size_t> index;
    std::vector<MeasuredPoint> merged;
    std::vector<std::vector<double>> values;
    for (const auto& p : points) {
        const auto key = Key(p.Comp);
        auto it = index.find(key);
        if (it == index.end()) {
            index.emplace(key, merged.size());
            merged.push_back(p);
            values.push_back({p.Value});
        } else {
            values[it->second].push_back(p.Value);
            ++duplicates;
        }
    }
    for (std::size_t i = 0; i < merged.size(); ++i)
        merged[i].Value = Median(values[i]);
    return merged;
}

std::string Describe(const MeasuredPoint& p) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "C %.2f Mn %.2f Si %.2f Cr %.2f Ni %.2f Mo %.2f W %.2f V %.2f: %.0f °C (%s)", p.Comp[C],
                  p.Comp[Mn], p.Comp[Si], p.Comp[Cr], p.Comp[Ni], p.Comp[Mo], p.Comp[W], p.Comp[V], p.Value,
                  p.Source.c_str());
    return buf;
}

} // namespace

std::vector<MeasuredPoint> ReadMsData(const std::filesystem::path& file, DataSummary& summary) {
    std::vector<std::string> required = ElementColumns;
    for (const char* e : {"Co", "Cu", "Nb", "Ti", "B", "N", "Ms_C", "source"})
        required.emplace_back(e);
    const CsvTable t = ReadCsv(file, required);
    summary = DataSummary{};
    summary.Rows = static_cast<int>(t.Rows.size());
    std::vector<MeasuredPoint> points;
    for (std::size_t r = 0; r < t.Rows.size(); ++r) {
        MeasuredPoint p;
        for (std::size_t k = 0; k < ElementColumns.size(); ++k)
            p.Comp[k] = Cell(t, r, ElementColumns[k], file);
        p.Value = Cell(t, r, "Ms_C", file);
        p.Source = t.Rows[r][t.Columns.at("source")];
        // Elements the networks cannot see must be absent or at trace levels.
        const bool clean = Cell(t, r, "Co", file) == 0.0 && Cell(t, r, "Nb", file) <= 0.05 &&
                           Cell(t, r, "Ti", file) <= 0.05 && Cell(t, r, "Cu", file) <= 0.3 &&
                           Cell(t, r, "B", file) <= 0.01 && Cell(t, r, "N", file) <= 0.05;
        if (!clean || !InModelDomain(p.Comp)) {
            ++summary.OutsideDomain;
            continue;
        }
        points.push_back(p);
    }
    auto merged = Merge(points, summary.Duplicates);
    std::vector<MeasuredPoint> kept;
    for (const auto& p : merged) {
        const double formulas[] = {MsAndrewsLinear(p.Comp), MsAndrewsProduct(p.Comp), MsStevenHaynes(p.Comp),
                                   MsVanBohemen(p.Comp)};
        double nearest = 1e9;
        for (double f : formulas)
            nearest = std::min(nearest, std::fabs(p.Value - f));
        if (nearest > 100.0) {
            ++summary.Outliers;
            summary.OutlierLines.push_back(Describe(p));
            continue;
        }
        kept.push_back(p);
    }
    summary.Kept = static_cast<int>(kept.size());
    if (kept.size() < 20)
        throw std::runtime_error(file.string() + " holds too few usable Ms rows (" +
                                 std::to_string(kept.size()) + ")");
    return kept;
}

std::vector<MeasuredPoint> ReadBsData(const std::filesystem::path& file, DataSummary& summary) {
    std::vector<std::string> required = {"C", "Mn", "Si", "Cr",   "Ni",        "Mo",
                                         "V", "Co", "Al", "Bs_C", "source_ref"};
    const CsvTable t = ReadCsv(file, required);
    summary = DataSummary{};
    summary.Rows = static_cast<int>(t.Rows.size());
    std::vector<MeasuredPoint> points;
    for (std::size_t r = 0; r < t.Rows.size(); ++r) {
        MeasuredPoint p;
        for (const auto& [name, k] : std::vector<std::pair<std::string, std::size_t>>{
                 {"C", C}, {"Mn", Mn}, {"Si", Si}, {"Cr", Cr}, {"Ni", Ni}, {"Mo", Mo}, {"V", V}, {"Al", Al}})
            p.Comp[k] = Cell(t, r, name, file);
        p.Value = Cell(t, r, "Bs_C", file);
        p.Source = "ref. " + t.Rows[r][t.Columns.at("source_ref")];
        if (Cell(t, r, "Co", file) != 0.0 || !InModelBox(p.Comp, 0.0)) {
            ++summary.OutsideDomain;
            continue;
        }
        points.push_back(p);
    }
    auto merged = Merge(points, summary.Duplicates);
    summary.Kept = static_cast<int>(merged.size());
    if (merged.size() < 10)
        throw std::runtime_error(file.string() + " holds too few usable Bs rows (" +
                                 std::to_string(merged.size()) + ")");
    return merged;
}

} // namespace kelvora::netgen
