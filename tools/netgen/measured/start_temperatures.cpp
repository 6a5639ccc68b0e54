#include "netgen/measured/start_temperatures.h"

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

std::vector<std::string> SplitCsv(const std::string& line, bool quoted) {
    std::vector<std::string> out;
    std::string cell;
    bool inQuotes = false;
    for (char ch : line) {
        if (quoted && ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ',' && !inQuotes) {
            out.push_back(cell);
            cell.clear();
        } else if (ch != '\r') {
            cell += ch;
        }
    }
    out.push_back(cell);
    return out;
}

double ParseNumber(const std::string& text, const std::filesystem::path& file, int lineNo) {
    if (text.empty())
        return 0.0;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v))
        throw std::runtime_error(file.string() + ", line " + std::to_string(lineNo) + ": \"" + text +
                                 "\" is not a number");
    return v;
}

CsvTable ReadCsv(const std::filesystem::path& file, const std::vector<std::string>& required, bool quoted) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("the measured data file " + file.string() +
                                 " is missing or unreadable (the training data is kept outside the project, "
                                 "see docs/model-accuracy.md; give its folder with --data)");
    CsvTable t;
    std::string line;
    if (!std::getline(in, line))
        throw std::runtime_error(file.string() + " is empty");
    const auto header = SplitCsv(line, quoted);
    for (std::size_t i = 0; i < header.size(); ++i)
        t.Columns[header[i]] = i;
    for (const auto& name : required)
        if (!t.Columns.count(name))
            throw std::runtime_error(file.string() + " has no column \"" + name + "\"");
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line == "\r")
            continue;
        auto cells = SplitCsv(line, quoted);
        if (cells.size() < header.size())
            throw std::runtime_error(file.string() + ", line " + std::to_string(lineNo) +
                                     ": too few columns");
        t.Rows.push_back(std::move(cells));
        t.LineNumbers.push_back(lineNo);
    }
    return t;
}

double Cell(const CsvTable& t, std::size_t row, const std::string& name, const std::filesystem::path& file) {
    return ParseNumber(t.Rows[row][t.Columns.at(name)], file, t.LineNumbers[row]);
}

namespace {

const std::vector<std::string> UsedElements = {"C", "Mn", "Si", "Cr", "Ni", "Mo", "W", "V", "Al"};

bool InBox(const Composition& c, double siLow) {
    double sum = 0;
    for (std::size_t k = 0; k < NetInputCount; ++k) {
        const double lo = k == Si ? siLow : DomainLow[k];
        if (c[k] < lo - 1e-9 || c[k] > DomainHigh[k] + 1e-9)
            return false;
        sum += c[k];
    }
    return sum <= DomainMaxSum + 1e-9;
}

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

bool InModelDomain(const Composition& c) {
    return InBox(c, DomainLow[Si]);
}

std::vector<MeasuredPoint> ReadMsData(const std::filesystem::path& file, DataSummary& summary) {
    std::vector<std::string> required = UsedElements;
    for (const char* e : {"Co", "Cu", "Nb", "Ti", "B", "N", "Ms_C", "source"})
        required.emplace_back(e);
    const CsvTable t = ReadCsv(file, required);
    summary = DataSummary{};
    summary.Rows = static_cast<int>(t.Rows.size());
    std::vector<MeasuredPoint> points;
    for (std::size_t r = 0; r < t.Rows.size(); ++r) {
        MeasuredPoint p;
        for (std::size_t k = 0; k < UsedElements.size(); ++k)
            p.Comp[k] = Cell(t, r, UsedElements[k], file);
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
        if (Cell(t, r, "Co", file) != 0.0 || !InBox(p.Comp, 0.0)) {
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

std::vector<Composition> SampleRealistic(const std::vector<Composition>& bases, int count,
                                         std::uint64_t seed) {
    Random rng(seed);
    std::vector<Composition> out;
    if (bases.empty())
        return out;
    while (static_cast<int>(out.size()) < count) {
        const Composition& b = bases[rng.Index(bases.size())];
        Composition c{};
        for (std::size_t k = 0; k < NetInputCount; ++k) {
            const double sd = 0.10 * b[k] + 0.02 * (DomainHigh[k] - DomainLow[k]);
            c[k] = std::clamp(b[k] + sd * rng.Normal(), DomainLow[k], DomainHigh[k]);
        }
        if (InModelDomain(c))
            out.push_back(c);
    }
    return out;
}

std::vector<Composition> SampleUniform(int count, std::uint64_t seed) {
    Random rng(seed);
    std::vector<Composition> out;
    while (static_cast<int>(out.size()) < count) {
        Composition c{};
        for (std::size_t k = 0; k < NetInputCount; ++k)
            c[k] = DomainLow[k] + (DomainHigh[k] - DomainLow[k]) * rng.Uniform();
        if (InModelDomain(c))
            out.push_back(c);
    }
    return out;
}

} // namespace kelvora::netgen
