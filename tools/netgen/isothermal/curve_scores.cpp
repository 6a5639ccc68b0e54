#include "netgen/isothermal/curve_scores.h"

#include "netgen/fit/logistic_net.h"
#include "netgen/fit/minimize.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelvora::netgen {

namespace {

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
