#include "netgen/measured/ttt_diagrams.h"

#include "netgen/fit/logistic_net.h"
#include "netgen/fit/minimize.h"
#include "netgen/measured/start_temperatures.h"
#include "netgen/published/reference_models.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

const std::vector<std::string> DiagramElements = {"C", "Mn", "Si", "Cr", "Ni", "Mo", "W", "V", "Al"};

double OptionalCell(const CsvTable& t, std::size_t row, const std::string& name,
                    const std::filesystem::path& file) {
    const std::string& text = t.Rows[row][t.Columns.at(name)];
    if (text.empty())
        return std::numeric_limits<double>::quiet_NaN();
    return ParseNumber(text, file, t.LineNumbers[row]);
}

std::string Lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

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

double SmoothAbs(double x) {
    return std::sqrt(x * x + 1e-4);
}

} // namespace

double MeanOf(const std::vector<double>& v) {
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

std::vector<double> AllAbsErrors(const CurveScores& s) {
    std::vector<double> all;
    for (std::size_t k = 1; k <= 5; ++k)
        all.insert(all.end(), s[k].AbsError.begin(), s[k].AbsError.end());
    return all;
}

double MedianOf(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double MeanAbsOf(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += std::fabs(x);
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
}

std::vector<MeasuredDiagram> ReadMeasuredDiagrams(const std::filesystem::path& dataDir,
                                                  MeasuredCurveSummary& summary) {
    const auto diagramFile = dataDir / "ttt_train.csv";
    const auto pointFile = dataDir / "ttt_train_points.csv";
    std::vector<std::string> required = DiagramElements;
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
        groups.Join(groups.Of("id:" + id), groups.Of("steel:" + Lower(steel)));
        if (Cell(t, r, "in_domain", diagramFile) != 1.0)
            continue;
        MeasuredDiagram d;
        d.Id = id;
        d.Steel = steel;
        for (std::size_t k = 0; k < DiagramElements.size(); ++k)
            d.Comp[k] = Cell(t, r, DiagramElements[k], diagramFile);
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

std::vector<MeasuredCritical> ReadMeasuredCritical(const std::filesystem::path& dataDir,
                                                   const std::vector<MeasuredDiagram>& diagrams,
                                                   CriticalSummary& summary) {
    const auto file = dataDir / "critical_train.csv";
    std::vector<std::string> required = DiagramElements;
    for (const char* e : {"steel", "Ac1", "Ac3", "in_domain"})
        required.emplace_back(e);
    const CsvTable t = ReadCsv(file, required);
    summary = CriticalSummary{};
    summary.Rows = static_cast<int>(t.Rows.size());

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
        summary.Ac1 += std::isfinite(m.Ac1);
        summary.Ac3 += std::isfinite(m.Ac3);
        return std::isfinite(m.Ac1) || std::isfinite(m.Ac3);
    };

    std::vector<MeasuredCritical> out;
    std::map<std::string, std::size_t> groupOfSteel;
    std::size_t nextGroup = 0;
    for (const auto& d : diagrams) {
        groupOfSteel.emplace(Lower(d.Steel), d.Group);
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
        for (std::size_t k = 0; k < DiagramElements.size(); ++k)
            m.Comp[k] = Cell(t, r, DiagramElements[k], file);
        m.Ac1 = OptionalCell(t, r, "Ac1", file);
        m.Ac3 = OptionalCell(t, r, "Ac3", file);
        const std::string steel = Lower(t.Rows[r][t.Columns.at("steel")]);
        auto it = groupOfSteel.find(steel);
        if (it == groupOfSteel.end())
            it = groupOfSteel.emplace(steel, nextGroup++).first;
        m.Group = it->second;
        if (screen(m))
            out.push_back(m);
    }
    return out;
}

std::vector<int> GroupFolds(std::size_t groups, int folds, std::uint64_t seed) {
    std::vector<std::size_t> order(groups);
    std::iota(order.begin(), order.end(), std::size_t{0});
    Random rng(seed);
    for (std::size_t i = groups; i > 1; --i)
        std::swap(order[i - 1], order[rng.Index(i)]);
    std::vector<int> fold(groups);
    for (std::size_t i = 0; i < groups; ++i)
        fold[order[i]] = static_cast<int>(i % static_cast<std::size_t>(folds));
    return fold;
}

std::array<DrawnCurve, 6> DrawCurves(const CurveSetParams& s) {
    std::array<DrawnCurve, 6> out{};
    std::array<double, 6> storedTmax{};
    for (std::size_t k = 1; k <= 5; ++k) {
        double Tmax = s.P[k][0];
        const double Tnose = s.P[k][1];
        const double tau = s.P[k][2];
        if (!(Tmax > Tnose && tau < NoTransformationTime))
            continue;
        if ((k == 3 || k == 5) && storedTmax[k - 1] < Tmax)
            Tmax = storedTmax[k - 1] - 1;
        storedTmax[k] = Tmax;
        if (!(tau > 0) || !(Tmax > Tnose) || std::fabs(Tmax) < 1e-5 || std::fabs(Tnose) < 1e-5 ||
            std::fabs(Tnose - Tmax) < 1e-4)
            continue;
        DrawnCurve& d = out[k];
        d.Built = true;
        d.Law = CurveLaw::Prepare(Tmax, Tnose, tau);
        d.Tnose = Tnose;
        d.Top = CurveTopTemperature(static_cast<int>(k), Tmax, s.A1, s.A3);
    }
    return out;
}

void AddScores(const MeasuredDiagram& d, const std::array<DrawnCurve, 6>& drawn, double Ms,
               CurveScores& scores) {
    for (std::size_t k = 1; k <= 5; ++k) {
        const auto& pts = d.Points[k];
        if (pts.empty())
            continue;
        CurveScore& sc = scores[k];
        const DrawnCurve& c = drawn[k];
        for (const auto& [T, logt] : pts) {
            ++sc.Points;
            if (!c.Built || T > c.Top || T < Ms)
                continue;
            ++sc.Covered;
            sc.AbsError.push_back(std::fabs(std::log10(c.Law.CurveTime(T)) - logt));
        }
        if (pts.size() >= 4 && c.Built) {
            std::size_t best = 0;
            for (std::size_t i = 1; i < pts.size(); ++i)
                if (pts[i].second < pts[best].second)
                    best = i;
            if (best > 0 && best + 1 < pts.size()) {
                const double drawnNose = std::clamp(c.Tnose, std::min(Ms, c.Top), c.Top);
                sc.NoseError.push_back(drawnNose - pts[best].first);
            }
        }
    }
}

NeighbourSpread MeasuredNeighbourSpread(const std::vector<MeasuredDiagram>& diagrams, double maxDistance) {
    const auto distance = [](const Composition& a, const Composition& b) {
        const NetInput x = ToNetInput(a), y = ToNetInput(b);
        double d2 = 0;
        for (std::size_t e = 0; e < x.size(); ++e) {
            const double d = (x[e] - y[e]) / (DomainHigh[e] - DomainLow[e]);
            d2 += d * d;
        }
        return std::sqrt(d2);
    };
    const auto sortedByTemperature = [](std::vector<std::pair<double, double>> pts) {
        std::sort(pts.begin(), pts.end());
        return pts;
    };
    NeighbourSpread out;
    for (std::size_t k = 1; k <= 5; ++k)
        for (const MeasuredDiagram& a : diagrams) {
            if (a.Points[k].size() < 2)
                continue;
            const MeasuredDiagram* nearest = nullptr;
            double best = maxDistance;
            for (const MeasuredDiagram& b : diagrams) {
                if (b.Group == a.Group || b.Points[k].size() < 2)
                    continue;
                const double d = distance(a.Comp, b.Comp);
                if (d <= best) {
                    best = d;
                    nearest = &b;
                }
            }
            if (nearest == nullptr)
                continue;
            const auto pa = sortedByTemperature(a.Points[k]);
            const auto pb = sortedByTemperature(nearest->Points[k]);
            const double low = std::max(pa.front().first, pb.front().first);
            const double high = std::min(pa.back().first, pb.back().first);
            if (high - low < 10)
                continue;
            ++out.Pairs[k];
            for (const auto& [T, logt] : pa) {
                if (T < low || T > high)
                    continue;
                auto hi = std::lower_bound(pb.begin(), pb.end(), std::make_pair(T, -1e300));
                if (hi == pb.begin())
                    ++hi;
                if (hi == pb.end())
                    --hi;
                const auto lo = hi - 1;
                const double w = hi->first > lo->first ? (T - lo->first) / (hi->first - lo->first) : 0.5;
                out.AbsDiff[k].push_back(std::fabs(logt - (lo->second + w * (hi->second - lo->second))));
            }
        }
    return out;
}

void AddFloorScores(const MeasuredDiagram& d, CurveScores& scores) {
    for (std::size_t k = 1; k <= 5; ++k) {
        const auto& pts = d.Points[k];
        if (pts.size() < 3)
            continue;
        double hi = -1e9, lo = 1e9;
        std::size_t best = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            hi = std::max(hi, pts[i].first);
            lo = std::min(lo, pts[i].first);
            if (pts[i].second < pts[best].second)
                best = i;
        }
        // Parameters: log(Tmax − highest point), nose temperature, log10 nose time.
        const auto law = [&](const std::vector<double>& x) {
            const double Tmax = hi + std::exp(x[0]);
            const double Tnose = std::min(x[1], Tmax - 1.0);
            return CurveLaw::Prepare(Tmax, Tnose, std::pow(10.0, std::min(x[2], 5.9)));
        };
        const auto loss = [&](const std::vector<double>& x) {
            const CurveLaw l = law(x);
            double s = 0;
            for (const auto& [T, logt] : pts)
                s += SmoothAbs(std::log10(l.CurveTime(T)) - logt);
            return s;
        };
        std::vector<double> bestX;
        double bestLoss = 1e300;
        for (double gap : {5.0, 30.0, 100.0}) {
            std::vector<double> x0 = {std::log(gap), std::min(pts[best].first, hi - 1.0), pts[best].second};
            MinimizeOptions o;
            o.MaxIterations = 200;
            o.Step = 1e-4;
            auto x = Minimize(loss, x0, o);
            const double v = loss(x);
            if (v < bestLoss) {
                bestLoss = v;
                bestX = x;
            }
        }
        const CurveLaw l = law(bestX);
        CurveScore& sc = scores[k];
        for (const auto& [T, logt] : pts) {
            ++sc.Points;
            ++sc.Covered;
            sc.AbsError.push_back(std::fabs(std::log10(l.CurveTime(T)) - logt));
        }
        if (pts.size() >= 4 && best > 0 && best + 1 < pts.size()) {
            const double Tmax = hi + std::exp(bestX[0]);
            sc.NoseError.push_back(std::clamp(std::min(bestX[1], Tmax - 1.0), lo, hi) - pts[best].first);
        }
    }
}

} // namespace kelvora::netgen
