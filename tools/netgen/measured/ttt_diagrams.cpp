#include "netgen/measured/ttt_diagrams.h"

#include "netgen/measured/csv_table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

// Union-find over names.
struct Groups {
    std::map<std::string, std::size_t> Index;
    std::vector<std::size_t> Parent;
    std::size_t Of(const std::string& name) {
        auto it = Index.find(name);
        if (it != Index.end())
            return it->second;
        Index.emplace(name, Parent.size());
        Parent.push_back(Parent.size());
        return Parent.size() - 1;
    }
    std::size_t Root(std::size_t i) {
        while (Parent[i] != i)
            i = Parent[i] = Parent[Parent[i]];
        return i;
    }
    void Join(std::size_t a, std::size_t b) {
        a = Root(a);
        b = Root(b);
        if (a != b)
            Parent[std::max(a, b)] = std::min(a, b);
    }
};

int CurveIndex(const std::string& name) {
    static const char* names[] = {"", "Fs", "Ps", "Pf", "Bs", "Bf"};
    for (int k = 1; k <= 5; ++k)
        if (name == names[k])
            return k;
    return 0;
}

} // namespace

std::vector<MeasuredDiagram> ReadMeasuredDiagrams(const std::filesystem::path& dataDir,
                                                  MeasuredCurveSummary& summary) {
    const auto diagramFile = dataDir / "ttt_train.csv";
    const auto pointFile = dataDir / "ttt_train_points.csv";
    std::vector<std::string> required = ElementColumns;
    for (const char* e : {"id", "steel", "Ac1", "Ac3", "curves", "near_duplicate_of", "in_domain"})
        required.emplace_back(e);
    const CsvTable t = ReadCsv(diagramFile, required);
    const CsvTable pts = ReadCsv(pointFile, {"id", "curve", "T_C", "t_s"});
    summary = MeasuredCurveSummary{};
    summary.Diagrams = static_cast<int>(t.Rows.size());

    std::vector<MeasuredDiagram> out;
    std::map<std::string, std::size_t> byId;
    Groups groups;
    std::vector<std::pair<std::string, std::string>> links;
    for (std::size_t r = 0; r < t.Rows.size(); ++r) {
        const std::string id = t.Rows[r][t.Columns.at("id")];
        const std::string steel = t.Rows[r][t.Columns.at("steel")];
        const std::string dup = t.Rows[r][t.Columns.at("near_duplicate_of")];
        if (!dup.empty())
            links.emplace_back(id, dup);
        groups.Join(groups.Of("id:" + id), groups.Of("steel:" + LowerCase(steel)));
        if (Cell(t, r, "in_domain", diagramFile) != 1.0)
            continue;
        MeasuredDiagram d;
        d.Id = id;
        d.Steel = steel;
        for (std::size_t k = 0; k < ElementColumns.size(); ++k)
            d.Comp[k] = Cell(t, r, ElementColumns[k], diagramFile);
        d.Ac1 = OptionalCell(t, r, "Ac1", diagramFile);
        d.Ac3 = OptionalCell(t, r, "Ac3", diagramFile);
        if (t.Columns.count("Ms") != 0)
            d.Ms = OptionalCell(t, r, "Ms", diagramFile);
        byId.emplace(id, out.size());
        out.push_back(std::move(d));
    }
    for (const auto& [a, b] : links)
        groups.Join(groups.Of("id:" + a), groups.Of("id:" + b));

    for (std::size_t r = 0; r < pts.Rows.size(); ++r) {
        auto it = byId.find(pts.Rows[r][pts.Columns.at("id")]);
        if (it == byId.end())
            continue;
        const int k = CurveIndex(pts.Rows[r][pts.Columns.at("curve")]);
        if (k == 0) {
            ++summary.DroppedPoints;
            continue;
        }
        const double T = Cell(pts, r, "T_C", pointFile);
        const double ts = Cell(pts, r, "t_s", pointFile);
        if (!(ts > 0.0))
            throw std::runtime_error(pointFile.string() + ", line " + std::to_string(pts.LineNumbers[r]) +
                                     ": the time is not positive");
        out[it->second].Points[static_cast<std::size_t>(k)].emplace_back(T, std::log10(ts));
    }

    // Group numbers in order of first appearance among the kept diagrams.
    std::map<std::size_t, std::size_t> renumber;
    for (auto& d : out) {
        const std::size_t root = groups.Root(groups.Of("id:" + d.Id));
        auto it = renumber.emplace(root, renumber.size()).first;
        d.Group = it->second;
        d.HasFerrite = !d.Points[1].empty();
        summary.NoFerrite += !d.HasFerrite;
        for (std::size_t k = 1; k <= 5; ++k) {
            std::sort(d.Points[k].begin(), d.Points[k].end());
            summary.Points[k] += static_cast<int>(d.Points[k].size());
        }
    }
    summary.InDomain = static_cast<int>(out.size());
    summary.Groups = static_cast<int>(renumber.size());
    if (out.size() < 10)
        throw std::runtime_error(diagramFile.string() + " holds too few diagrams inside the domain");
    return out;
}

} // namespace kelvora::netgen
