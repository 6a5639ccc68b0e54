#include "netgen/measured/jominy_bands.h"

#include "netgen/measured/csv_table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

// The ranged elements of the file and their places in a composition (element order C Mn Si Cr Ni Mo W V).
const std::vector<std::pair<std::string, std::size_t>> RangedElements = {
    {"C", 0}, {"Mn", 1}, {"Si", 2}, {"Cr", 3}, {"Ni", 4}, {"Mo", 5}, {"V", 7}};

// The middle of a range; one limit alone stands for itself; neither gives 0.
double Middle(double low, double high) {
    if (std::isnan(low) && std::isnan(high)) {
        return 0;
    }
    if (std::isnan(low)) {
        return high;
    }
    if (std::isnan(high)) {
        return low;
    }
    return (low + high) / 2;
}

} // namespace

std::string BandSeries(const std::string& grade) {
    std::string g = grade;
    if (!g.empty() && g.back() == 'H') {
        g.pop_back();
    }
    const auto b = g.find('B');
    if (b != std::string::npos) {
        return g.substr(0, b + 1);
    }
    return g.substr(0, std::min<std::size_t>(2, g.size())) + "xx";
}

std::vector<JominyBandGrade> ReadJominyBands(const std::filesystem::path& dataDir,
                                             JominyBandsSummary& summary) {
    const std::filesystem::path file = dataDir / JominyBandsFileName;
    std::vector<std::string> required = {"grade",   "J16",   "distance_mm", "HRC_max",
                                         "HRC_min", "B_min", "B_max"};
    for (const auto& [name, index] : RangedElements) {
        required.push_back(name + "_min");
        required.push_back(name + "_max");
    }
    const CsvTable t = ReadCsv(file, required);
    std::vector<JominyBandGrade> grades;
    std::map<std::string, std::size_t> index;
    summary = {};
    for (std::size_t r = 0; r < t.Rows.size(); ++r) {
        const std::string& name = t.Rows[r][t.Columns.at("grade")];
        JominyBandGrade row;
        row.Grade = name;
        row.Series = BandSeries(name);
        for (const auto& [element, place] : RangedElements) {
            row.Middle[place] = Middle(OptionalCell(t, r, element + "_min", file),
                                       OptionalCell(t, r, element + "_max", file));
        }
        // the B of an SAE designation names a boron grade; some rows give its range, others not
        row.Boron = row.Series.back() == 'B' || !std::isnan(OptionalCell(t, r, "B_min", file)) ||
                    !std::isnan(OptionalCell(t, r, "B_max", file));
        auto [at, added] = index.emplace(name, grades.size());
        if (added) {
            grades.push_back(row);
        } else if (grades[at->second].Middle != row.Middle || grades[at->second].Boron != row.Boron) {
            throw std::runtime_error(file.string() + ", line " + std::to_string(t.LineNumbers[r]) +
                                     ": the composition ranges of " + name + " differ from its first row");
        }
        JominyBandPoint point;
        point.J16 = Cell(t, r, "J16", file);
        point.DistanceMm = Cell(t, r, "distance_mm", file);
        point.Min = OptionalCell(t, r, "HRC_min", file);
        point.Max = OptionalCell(t, r, "HRC_max", file);
        if (!(point.DistanceMm >= 0 && point.DistanceMm <= 100) ||
            (!std::isnan(point.Min) && !std::isnan(point.Max) && point.Min > point.Max)) {
            throw std::runtime_error(file.string() + ", line " + std::to_string(t.LineNumbers[r]) +
                                     ": a distance outside the bar or a minimum above its maximum");
        }
        if (std::isnan(point.Min) && std::isnan(point.Max)) {
            ++summary.Skipped;
            continue;
        }
        grades[at->second].Points.push_back(point);
        ++summary.Points;
    }
    std::set<std::string> series;
    for (JominyBandGrade& g : grades) {
        std::sort(g.Points.begin(), g.Points.end(), [](const JominyBandPoint& a, const JominyBandPoint& b) {
            return a.DistanceMm < b.DistanceMm;
        });
        series.insert(g.Series);
    }
    summary.Grades = static_cast<int>(grades.size());
    summary.Series = static_cast<int>(series.size());
    return grades;
}

} // namespace kelvora::netgen
