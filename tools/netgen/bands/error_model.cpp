/*
 * Turns the errors of the grouped cross-validation into half-widths around the computed curves and
 * temperatures, and measures how often those half-widths hold. FitErrorModel goes through the
 * folds and gathers, in one shared ErrorModel, the errors of each fold's steels under the model of
 * that fold and their distance from the centres of the other folds' steels. Only when all folds
 * are in can the distance slope be chosen, the coverage be counted and the final bands be fitted,
 * in that order. Choice and coverage both go through CheckNested, which fits with the same
 * FitBands as the final bands.
 */
#include "netgen/bands/error_model.h"

#include "netgen/fit/logistic_net.h"
#include "netgen/fit/statistics.h"
#include "netgen/isothermal/curve_scores.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

// Indexed by level together with SpreadMultiplier and the Base, Spread, HalfWidth and Inside
// arrays: 0 is the 68 % band, 1 the 95 % band.
constexpr std::array<double, BandLevelCount> Targets = {0.68, 0.95};
constexpr std::array<double, BandLevelCount> SpreadMultiplier = {1.0, 2.0}; // of the estimates' deviation
constexpr double MinKnotWeight = 15.0; // points a knot needs for its own quantile
// An upper limit only: the clustering stops in the first round after the opening one in which no
// steel changes its cluster.
constexpr int KMeansRounds = 100;
constexpr double CentreRounding = 1000.0; // centres kept to 0.001 mass %

using Scaled = std::array<double, UiElementCount>;

// The width of the domain per element, by which contents are divided so that an element with a
// wide range does not outweigh one with a narrow range. DomainHigh must lie above DomainLow for
// every element, because ToScaled divides by the difference.
Scaled ScaleOf() {
    Scaled s{};
    for (std::size_t e = 0; e < UiElementCount; ++e)
        s[e] = DomainHigh[e] - DomainLow[e];
    return s;
}

// Divides without first subtracting DomainLow. The offset would cancel in the differences Squared
// takes, and leaving it out lets SteelCentres return to mass % by a multiplication alone.
Scaled ToScaled(const Composition& c) {
    const Scaled s = ScaleOf();
    Scaled x{};
    for (std::size_t e = 0; e < UiElementCount; ++e)
        x[e] = c[e] / s[e];
    return x;
}

// The root is left out because the callers only compare distances with each other or with zero.
double Squared(const Scaled& a, const Scaled& b) {
    double d2 = 0;
    for (std::size_t e = 0; e < UiElementCount; ++e)
        d2 += (a[e] - b[e]) * (a[e] - b[e]);
    return d2;
}

// Sample deviation, divided by n - 1 = 4. For 718, 720, 722, 724 and 726 the mean is 722, the
// squares sum to 40 and the result is the root of 10, about 3.2.
double StandardDeviation(const std::array<double, 5>& v) {
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / 5.0;
    double ss = 0;
    for (double x : v)
        ss += (x - mean) * (x - mean);
    return std::sqrt(ss / 4.0);
}

// Scale and slope are set before any fitting because FitCurveKnots already divides by
// DistanceFactor. The centres are left to the caller: the held-out points carry their distance
// with them, so a fit needs none.
ErrorBands EmptyBands(double slope) {
    ErrorBands b;
    b.Scale = ScaleOf();
    b.DistanceSlope = slope;
    return b;
}

// The knots of every curve from the points (their errors divided by the distance factor).
void FitCurveKnots(ErrorBands& bands, const std::vector<const HeldOutPoint*>& points,
                   const std::vector<double>& knots) {
    // Curves are numbered from 1, so element 0 of bands.Curves is not filled here.
    for (int k = 1; k <= CurveCount; ++k) {
        std::vector<std::pair<double, double>> scaled; // position, |error| / distance factor
        for (const HeldOutPoint* p : points)
            if (p->K == k)
                scaled.emplace_back(p->Position, std::fabs(p->Error) / bands.DistanceFactor(p->Distance));
        auto& out = bands.Curves[static_cast<std::size_t>(k)];
        out.clear();
        for (std::size_t i = 0; i < knots.size(); ++i) {
            CurveBandKnot knot;
            knot.Position = knots[i];
            // Rounded to the nearest 0.001 decade: a quantile of 0.12345 becomes 123.45, then 123,
            // then 0.123.
            for (std::size_t l = 0; l < BandLevelCount; ++l)
                knot.HalfWidth[l] =
                    std::nearbyint(gen::KnotQuantile(knots, i, scaled, MinKnotWeight, Targets[l]) * 1000.0) /
                    1000.0;
            out.push_back(knot);
        }
    }
}

// The share of the temperatures J = j whose absolute error is within the band, an error equal to
// the half-width counting as inside. It reads the half-width from bands, so Base and Spread of
// that level must be set before the call. With no points it gives 1, which makes
// FitTemperatureBands leave the base at 0.
double TemperatureShare(const ErrorBands& bands, int j, const std::vector<const HeldOutTemperature*>& points,
                        int level) {
    int inside = 0, n = 0;
    for (const HeldOutTemperature* p : points)
        if (p->J == j) {
            ++n;
            inside += std::fabs(p->Error) <= bands.TemperatureHalfWidth(j, p->Spread, p->Distance, level);
        }
    return n > 0 ? static_cast<double>(inside) / n : 1.0;
}

// The base half-widths of every temperature: the smallest (to 0.1 °C) that hold the target share.
void FitTemperatureBands(ErrorBands& bands, const std::vector<const HeldOutTemperature*>& points) {
    for (int j = 1; j <= TempCount; ++j) {
        TemperatureBand& t = bands.Temperatures[static_cast<std::size_t>(j)];
        for (std::size_t l = 0; l < BandLevelCount; ++l) {
            // The multiplier is fixed, and only the base is searched. It has to be stored before
            // the first TemperatureShare call, which measures the band as it stands in bands.
            t.Spread[l] = SpreadMultiplier[l];
            // 300 °C is the cap. It is not tested itself, so when no smaller base reaches the
            // target the result is 300.
            double lo = 0, hi = 300;
            t.Base[l] = lo;
            // The steels' spread alone already holds the share, or there are no points: the base
            // stays 0.
            if (TemperatureShare(bands, j, points, static_cast<int>(l)) >= Targets[l])
                continue;
            // Bisection: lo is a base that falls short of the target, hi one that reaches it or
            // the untested cap. It relies on the share not falling as the base grows. From 300 it
            // takes 13 halvings to get below 0.05 (300 / 8192 is about 0.037).
            while (hi - lo > 0.05) {
                t.Base[l] = 0.5 * (lo + hi);
                (TemperatureShare(bands, j, points, static_cast<int>(l)) >= Targets[l] ? hi : lo) = t.Base[l];
            }
            // Rounded up, not to the nearest, so that rounding cannot push the share back under
            // the target: 12.34 becomes 12.4.
            t.Base[l] = std::ceil(hi * 10.0) / 10.0;
        }
        // The 95 % level has twice the spread multiplier, so its search can end at a smaller base
        // than the 68 % level's. Raising it keeps the wider band from starting narrower.
        if (t.Base[1] < t.Base[0])
            t.Base[1] = t.Base[0];
    }
}

// Used for the nested checks and for the final bands alike, so the coverage reported is that of
// the procedure which makes the final bands.
ErrorBands FitBands(const std::vector<const HeldOutPoint*>& points,
                    const std::vector<const HeldOutTemperature*>& temperatures, double slope,
                    const ErrorModelOptions& options) {
    ErrorBands b = EmptyBands(slope);
    FitCurveKnots(b, points, options.Knots);
    FitTemperatureBands(b, temperatures);
    return b;
}

// What one held-out value showed: which levels contained it, and the half-width of the 68 % band
// at its place.
struct Check {
    std::array<bool, BandLevelCount> Inside{};
    double HalfWidth = 0;
};

// Every point checked against bands fitted without its fold.
struct NestedChecks {
    std::vector<Check> Points;
    std::vector<Check> Temperatures;
};

// Results are stored under the index of the value in m.Points and m.Temperatures, so callers can
// pair the two by position. Each fold needs one fit on the other folds' values, and a value is
// checked only in the round of its own fold. Fold numbers must lie in 0 .. folds - 1, otherwise
// the entry keeps its defaults.
NestedChecks CheckNested(const ErrorModel& m, int folds, double slope, const ErrorModelOptions& options) {
    NestedChecks out;
    out.Points.resize(m.Points.size());
    out.Temperatures.resize(m.Temperatures.size());
    for (int f = 0; f < folds; ++f) {
        std::vector<const HeldOutPoint*> points;
        std::vector<const HeldOutTemperature*> temperatures;
        for (const auto& p : m.Points)
            if (p.Fold != f)
                points.push_back(&p);
        for (const auto& t : m.Temperatures)
            if (t.Fold != f)
                temperatures.push_back(&t);
        // The slope is the same in all folds; only the knots and the temperature bases are fitted
        // anew.
        const ErrorBands b = FitBands(points, temperatures, slope, options);
        for (std::size_t i = 0; i < m.Points.size(); ++i) {
            const HeldOutPoint& p = m.Points[i];
            if (p.Fold != f)
                continue;
            for (int l = 0; l < BandLevelCount; ++l)
                out.Points[i].Inside[static_cast<std::size_t>(l)] =
                    std::fabs(p.Error) <= b.CurveHalfWidthAt(p.K, p.Position, p.Distance, l);
            out.Points[i].HalfWidth = b.CurveHalfWidthAt(p.K, p.Position, p.Distance, 0);
        }
        for (std::size_t i = 0; i < m.Temperatures.size(); ++i) {
            const HeldOutTemperature& t = m.Temperatures[i];
            if (t.Fold != f)
                continue;
            for (int l = 0; l < BandLevelCount; ++l)
                out.Temperatures[i].Inside[static_cast<std::size_t>(l)] =
                    std::fabs(t.Error) <= b.TemperatureHalfWidth(t.J, t.Spread, t.Distance, l);
            out.Temperatures[i].HalfWidth = b.TemperatureHalfWidth(t.J, t.Spread, t.Distance, 0);
        }
    }
    return out;
}

// Inside first collects counts (a bool adds 0 or 1) and is turned into shares afterwards. An empty
// group gives zeros, with Count 0 to tell it from bands that held nothing.
Coverage Summarise(const std::vector<const Check*>& checks) {
    Coverage c;
    c.Count = static_cast<int>(checks.size());
    std::vector<double> widths;
    for (const Check* ch : checks) {
        for (std::size_t l = 0; l < BandLevelCount; ++l)
            c.Inside[l] += ch->Inside[l];
        widths.push_back(ch->HalfWidth);
    }
    for (double& s : c.Inside)
        s = checks.empty() ? 0.0 : s / static_cast<double>(checks.size());
    c.MedianHalfWidth = widths.empty() ? 0.0 : MedianOf(widths);
    return c;
}

// Distance tertiles of the held-out points: the two inner boundaries.
std::array<double, 2> Tertiles(const std::vector<HeldOutPoint>& points) {
    // Taken over points, not steels, so a steel with many measured points weighs more in where the
    // thirds are cut.
    std::vector<double> d;
    for (const auto& p : points)
        d.push_back(p.Distance);
    return gen::Tertiles(std::move(d));
}

} // namespace

// Works in scaled contents throughout and uses no random numbers: the same steels in the same
// order give the same centres. It can return fewer than count centres, since seeding stops at
// duplicates and small clusters are dropped, but at least one whenever there is a steel.
std::vector<std::array<double, UiElementCount>> SteelCentres(const std::vector<Composition>& steels,
                                                             int count, int minMembers) {
    std::vector<Scaled> x;
    for (const auto& c : steels)
        x.push_back(ToScaled(c));
    std::vector<std::array<double, UiElementCount>> out;
    if (x.empty())
        return out;
    // Serves twice: as the reference for the first seed and as the single centre returned when no
    // cluster is large enough.
    Scaled mean{};
    for (const auto& v : x)
        for (std::size_t e = 0; e < UiElementCount; ++e)
            mean[e] += v[e] / static_cast<double>(x.size());
    std::vector<Scaled> centres;
    {
        std::size_t first = 0;
        // The strict comparison lets the earlier steel win a tie.
        for (std::size_t i = 1; i < x.size(); ++i)
            if (Squared(x[i], mean) < Squared(x[first], mean))
                first = i;
        centres.push_back(x[first]);
    }
    // Each further seed is the steel whose nearest centre is farthest away. With steels at 0, 1
    // and 5 on a line and a first centre at 0, the squared distances 0, 1 and 25 pick 5; then 1 is
    // the only one left at a distance.
    while (static_cast<int>(centres.size()) < count && centres.size() < x.size()) {
        std::size_t far = 0;
        double farD = -1;
        for (std::size_t i = 0; i < x.size(); ++i) {
            double d = 1e300;
            for (const auto& c : centres)
                d = std::min(d, Squared(x[i], c));
            if (d > farD) {
                farD = d;
                far = i;
            }
        }
        // Every steel coincides with a centre, so another seed would only repeat one and leave an
        // empty cluster.
        if (farD <= 0)
            break;
        centres.push_back(x[far]);
    }
    std::vector<std::size_t> member(x.size(), 0);
    for (int round = 0; round < KMeansRounds; ++round) {
        bool moved = false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            std::size_t best = 0;
            for (std::size_t c = 1; c < centres.size(); ++c)
                if (Squared(x[i], centres[c]) < Squared(x[i], centres[best]))
                    best = c;
            // Round 0 always counts as a move. Without this, steels that all belong to cluster 0,
            // the starting value of member, would end the loop before the centre had moved from
            // its seed to the mean.
            moved |= best != member[i] || round == 0;
            member[i] = best;
        }
        // Leaving before the update keeps member and centres in step: the centres are still those
        // the steels were just assigned to.
        if (!moved)
            break;
        for (std::size_t c = 0; c < centres.size(); ++c) {
            Scaled sum{};
            int n = 0;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (member[i] == c) {
                    for (std::size_t e = 0; e < UiElementCount; ++e)
                        sum[e] += x[i][e];
                    ++n;
                }
            // A cluster that lost all its steels keeps its old centre, which avoids a division by
            // zero.
            if (n > 0)
                for (std::size_t e = 0; e < UiElementCount; ++e)
                    centres[c][e] = sum[e] / n;
        }
    }
    const Scaled scale = ScaleOf();
    for (std::size_t c = 0; c < centres.size(); ++c) {
        const auto n = std::count(member.begin(), member.end(), c);
        if (n < minMembers)
            continue;
        // Back from scaled contents to mass %, rounded to three decimals: 0.41237 becomes 0.412.
        std::array<double, UiElementCount> massPercent{};
        for (std::size_t e = 0; e < UiElementCount; ++e)
            massPercent[e] = std::nearbyint(centres[c][e] * scale[e] * CentreRounding) / CentreRounding;
        out.push_back(massPercent);
    }
    // Too few steels for any cluster of minMembers: their mean stands for them all.
    if (out.empty()) {
        std::array<double, UiElementCount> massPercent{};
        for (std::size_t e = 0; e < UiElementCount; ++e)
            massPercent[e] = std::nearbyint(mean[e] * scale[e] * CentreRounding) / CentreRounding;
        out.push_back(massPercent);
    }
    return out;
}

namespace {

// The held-out points of the measured diagrams of fold f: their errors under the fold's model and their
// distance from the centres of the fold's training steels.
void AddDiagramErrors(const std::vector<MeasuredDiagram>& diagrams, const std::vector<int>& fold, int f,
                      const CalibratedModel& model, const ErrorBands& near,
                      const std::function<double(const Composition&)>& ms,
                      const std::function<double(const Composition&)>& msSpread, ErrorModel& m,
                      std::vector<double>& steelDistances) {
    for (const auto& d : diagrams) {
        // Folds are assigned by group, so diagrams of one group are held out together and none of
        // them is among the steels near was built from.
        if (fold[d.Group] != f)
            continue;
        const Composition& c = d.Comp;
        const double distance = near.Distance(c);
        // Recorded once per diagram, before any point is filtered out, so ShippedBands takes its
        // far distance over steels and not over points.
        steelDistances.push_back(distance);
        CurveSetParams s;
        for (int k = 1; k <= 5; ++k) {
            const auto p = model.Params(k, c);
            // The third parameter is a base-10 logarithm, while the curve set takes the plain
            // value: 2 becomes 100.
            s.P[static_cast<std::size_t>(k)] = {p[0], p[1], std::pow(10.0, p[2])};
        }
        // The three temperatures are rounded to whole degrees before the curves are drawn. The
        // rounded Ms is also the lower limit for the points and the value compared with the
        // measured Ms below.
        s.A1 = std::nearbyint(model.Critical.MeanA1(c));
        s.A3 = std::nearbyint(model.Critical.MeanA3(c));
        s.Ms = std::nearbyint(ms(c));
        const auto drawn = DrawCurves(s);
        for (std::size_t k = 1; k <= 5; ++k) {
            const DrawnCurve& dc = drawn[k];
            if (!dc.Built)
                continue;
            for (const auto& [T, logt] : d.Points[k]) {
                // Only points between Ms and the top of the computed curve can be compared in
                // time; a measured point outside that range is left out, not counted as an error.
                if (T > dc.Top || T < s.Ms)
                    continue;
                // A positive error means the computed curve is late: a computed 100 s against a
                // measured log10 t of 1.7 gives 2 - 1.7 = 0.3 decades, about a factor of two.
                m.Points.push_back({static_cast<int>(k), ErrorBands::CurvePosition(T, dc.Top, dc.Tnose),
                                    distance, std::log10(dc.Law.CurveTime(T)) - logt, f});
            }
        }
        // A value that is not finite stands for no measured Ms; the points of the diagram count
        // all the same.
        if (std::isfinite(d.Ms))
            m.Temperatures.push_back({3, distance, msSpread(c), s.Ms - d.Ms, f});
    }
}

// The held-out measured Ac1 and Ac3 of fold f against the fold's calibrated formulas.
void AddCriticalErrors(const std::vector<MeasuredCritical>& critical, const std::vector<int>& fold, int f,
                       const CalibratedModel& model, const ErrorBands& near, ErrorModel& m) {
    // The distances are measured from the centres of the diagrams' training steels here too, but
    // they are not added to steelDistances, so these steels do not influence the far distance.
    for (const auto& r : critical) {
        if (fold[r.Group] != f)
            continue;
        const double distance = near.Distance(r.Comp);
        // The five formulas are evaluated one by one only for their spread; the error itself uses
        // the rounded mean.
        std::array<double, 5> a1{}, a3{};
        for (std::size_t i = 0; i < 5; ++i) {
            a1[i] = model.Critical.A1[i](r.Comp);
            a3[i] = model.Critical.A3[i](r.Comp);
        }
        // Ac1 and Ac3 are tested separately, so a record with only one of them still contributes
        // that one.
        if (std::isfinite(r.Ac1))
            m.Temperatures.push_back({1, distance, StandardDeviation(a1),
                                      std::nearbyint(model.Critical.MeanA1(r.Comp)) - r.Ac1, f});
        if (std::isfinite(r.Ac3))
            m.Temperatures.push_back({2, distance, StandardDeviation(a3),
                                      std::nearbyint(model.Critical.MeanA3(r.Comp)) - r.Ac3, f});
    }
}

// The slope of the distance factor: the one whose bands hold their share best in each third of the
// distances, fitted and checked on different folds (m.SlopeLoss).
double ChooseSlope(ErrorModel& m, const std::array<double, 2>& bounds, const ErrorModelOptions& options,
                   std::ostream& log) {
    // Tries each slope with a full nested fit and sums the squared misses of six shares, two
    // levels in three thirds. A third holding 0.70 and 0.93 adds 0.02² + 0.02² = 0.0008. Only
    // curve points enter the loss; the temperatures are fitted along with them but not judged. The
    // slope stays 0 when options.Slopes is empty.
    double bestLoss = 1e300, slope = 0;
    for (double candidate : options.Slopes) {
        const NestedChecks checks = CheckNested(m, m.Folds, candidate, options);
        std::array<std::array<double, BandLevelCount>, 3> inside{};
        std::array<int, 3> n{};
        for (std::size_t i = 0; i < m.Points.size(); ++i) {
            const int t = gen::TertileOf(m.Points[i].Distance, bounds);
            ++n[static_cast<std::size_t>(t)];
            for (std::size_t l = 0; l < BandLevelCount; ++l)
                inside[static_cast<std::size_t>(t)][l] += checks.Points[i].Inside[l];
        }
        double loss = 0;
        for (std::size_t t = 0; t < 3; ++t)
            for (std::size_t l = 0; l < BandLevelCount; ++l) {
                // A third without points counts as exactly on target, so it does not sway the
                // choice.
                const double share = n[t] > 0 ? inside[t][l] / n[t] : Targets[l];
                loss += (share - Targets[l]) * (share - Targets[l]);
            }
        m.SlopeLoss.emplace_back(candidate, loss);
        log << "  error bands, distance slope " << candidate << ": calibration loss " << loss << "\n";
        // The margin keeps rounding noise from deciding: of equal losses the earlier candidate
        // wins, which in the ascending default list is the smaller slope.
        if (loss < bestLoss - 1e-12) {
            bestLoss = loss;
            slope = candidate;
        }
    }
    return slope;
}

// Calibration of the chosen bands on held-out folds (m.CurveCoverage, m.ByDistance, m.TemperatureCoverage).
void CheckCoverage(ErrorModel& m, const std::array<double, 2>& bounds, double slope,
                   const ErrorModelOptions& options) {
    // Repeats the nested fit for the chosen slope, since ChooseSlope keeps only the losses. The
    // groups below hold pointers into checks, which therefore has to stay unchanged until they are
    // summarised.
    const NestedChecks checks = CheckNested(m, m.Folds, slope, options);
    std::array<std::vector<const Check*>, 6> perCurve;
    std::array<std::vector<const Check*>, 3> perTertile;
    for (std::size_t i = 0; i < m.Points.size(); ++i) {
        perCurve[static_cast<std::size_t>(m.Points[i].K)].push_back(&checks.Points[i]);
        // Slot 0 collects every point again, for the figure over all curves.
        perCurve[0].push_back(&checks.Points[i]);
        perTertile[static_cast<std::size_t>(gen::TertileOf(m.Points[i].Distance, bounds))].push_back(
            &checks.Points[i]);
    }
    for (std::size_t k = 0; k <= 5; ++k)
        m.CurveCoverage[k] = Summarise(perCurve[k]);
    // The outer edges are 0 and the largest distance seen. Bounds of 0.2 and 0.5 with a largest
    // distance of 1.3 give the ranges 0 to 0.2, 0.2 to 0.5 and 0.5 to 1.3.
    std::array<double, 4> edges = {0, bounds[0], bounds[1], 0};
    for (const auto& p : m.Points)
        edges[3] = std::max(edges[3], p.Distance);
    for (std::size_t t = 0; t < 3; ++t)
        m.ByDistance.push_back({{edges[t], edges[t + 1]}, Summarise(perTertile[t])});
    std::array<std::vector<const Check*>, 4> perTemperature;
    for (std::size_t i = 0; i < m.Temperatures.size(); ++i)
        perTemperature[static_cast<std::size_t>(m.Temperatures[i].J)].push_back(&checks.Temperatures[i]);
    for (std::size_t j = 1; j <= 3; ++j)
        m.TemperatureCoverage[j] = Summarise(perTemperature[j]);
}

// The shipped bands: every held-out point, the centres of every measured steel, kept exactly as the file
// gives them back.
ErrorBands ShippedBands(const ErrorModel& m, const std::vector<MeasuredDiagram>& diagrams,
                        std::vector<double> steelDistances, double slope, const ErrorModelOptions& options) {
    // No fold is left out here, so the coverage already in m belongs to bands fitted on fewer
    // points than these.
    std::vector<const HeldOutPoint*> points;
    for (const auto& p : m.Points)
        points.push_back(&p);
    std::vector<const HeldOutTemperature*> temperatures;
    for (const auto& t : m.Temperatures)
        temperatures.push_back(&t);
    ErrorBands bands = FitBands(points, temperatures, slope, options);
    std::vector<Composition> all;
    for (const auto& d : diagrams)
        all.push_back(d.Comp);
    bands.Centres = SteelCentres(all, options.Centres, options.MinMembers);
    std::sort(steelDistances.begin(), steelDistances.end());
    if (!steelDistances.empty()) {
        // The index is cut down to a whole number: for 25 steels and a share of 0.9, 0.9 * 24 =
        // 21.6 gives 21, the 22nd smallest distance. With no steels FarDistance keeps its default.
        const auto i =
            static_cast<std::size_t>(options.FarShare * static_cast<double>(steelDistances.size() - 1));
        bands.FarDistance = std::nearbyint(steelDistances[i] * 1000.0) / 1000.0;
    }
    // Writing and parsing back gives the caller the values a reader of the file gets, at the
    // precision the text keeps. The dereference depends on ParseErrorBands accepting what
    // ErrorBandsText writes, so the two have to change together.
    bands = *ParseErrorBands(ErrorBandsText(bands), ErrorBandsFileName).Bands;
    return bands;
}

} // namespace

// validation must hold one model per fold, in fold order; a missing one makes at() throw. The
// points are appended fold by fold, and nothing is fitted from them until the loop is done.
ErrorModel FitErrorModel(const std::vector<MeasuredDiagram>& diagrams,
                         const std::vector<MeasuredCritical>& critical, const CurveValidation& validation,
                         const std::function<double(const Composition&)>& ms,
                         const std::function<double(const Composition&)>& msSpread,
                         const ErrorModelOptions& options, std::ostream& log) {
    ErrorModel m;
    m.Folds = validation.Folds;
    m.Diagrams = static_cast<int>(diagrams.size());
    // The split is worked out again here, not taken from validation. It must be the one the fold
    // models were fitted with, or steels a model has seen would be counted as held out.
    const auto fold = ValidationFolds(diagrams, critical, validation.Folds);
    std::vector<double> steelDistances;
    for (int f = 0; f < validation.Folds; ++f) {
        const CalibratedModel& model = validation.FoldModels.at(static_cast<std::size_t>(f));
        std::vector<Composition> train;
        for (const auto& d : diagrams)
            if (fold[d.Group] != f)
                train.push_back(d.Comp);
        // Used only for Distance, which needs the scale and the centres; the slope plays no part,
        // hence 0.
        ErrorBands near = EmptyBands(0);
        near.Centres = SteelCentres(train, options.Centres, options.MinMembers);
        AddDiagramErrors(diagrams, fold, f, model, near, ms, msSpread, m, steelDistances);
        AddCriticalErrors(critical, fold, f, model, near, m);
    }
    // The thirds are cut once from the points of all folds, so every slope and the final coverage
    // are judged on the same groups.
    const auto bounds = Tertiles(m.Points);
    const double slope = ChooseSlope(m, bounds, options, log);
    CheckCoverage(m, bounds, slope, options);
    m.Bands = ShippedBands(m, diagrams, std::move(steelDistances), slope, options);
    log << "  error bands: slope " << slope << ", 68 % band holds " << 100.0 * m.CurveCoverage[0].Inside[0]
        << " %, 95 % band " << 100.0 * m.CurveCoverage[0].Inside[1] << " % of the held-out points\n";
    return m;
}

} // namespace kelvora::netgen
