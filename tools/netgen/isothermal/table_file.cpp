/*
 * Builds the text of a table file with calculated isothermal curves for a catalogue steel.
 * TableFileText asks KirkaldyCurve for curves 1 to 5; that function searches between the limit
 * given by Top and the steel's Ms, then samples the model time. Temperatures are cut to tenths
 * before the time is computed, so a printed pair belongs together.
 */
#include "netgen/isothermal/table_file.h"

#include "model/atomic_file.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

Composition Comp(std::array<int, 9> hundredths) {
    Composition c{};
    for (std::size_t k = 0; k < hundredths.size(); ++k)
        c[k] = hundredths[k] / 100.0;
    return c;
}

struct CurveKind {
    const char* Name;
    Phase Kind;
    double X;
};

// Row 0 is a placeholder, so the curve numbers 1 to 5 index the table directly.
constexpr std::array<CurveKind, 6> Kinds = {{{"", Phase::Ferrite, 0},
                                             {"Fs", Phase::Ferrite, TableStartFraction},
                                             {"Ps", Phase::Pearlite, TableStartFraction},
                                             {"Pf", Phase::Pearlite, TableFinishFraction},
                                             {"Bs", Phase::Bainite, TableStartFraction},
                                             {"Bf", Phase::Bainite, TableFinishFraction}}};

double Top(const CatalogueSteel& s, int k) {
    switch (Kinds[static_cast<std::size_t>(k)].Kind) {
    case Phase::Ferrite:
        return s.A3;
    case Phase::Pearlite:
        return s.A1;
    case Phase::Bainite:
        return BsKirkaldy(s.Comp);
    }
    return 0;
}

// Rounds down; the 1e-9 keeps a product such as 7348.9999999999 from giving 734.8 instead of
// 734.9.
double Tenth(double T) {
    return std::floor(T * 10.0 + 1e-9) / 10.0;
}

// The decimals are chosen before rounding: 45.678 prints as 45.68, but 9.9996 as 10.000.
std::string FormatTime(double t) {
    char buf[32];
    const int decimals = t < 10 ? 3 : t < 100 ? 2 : t < 1000 ? 1 : 0;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, t);
    return buf;
}

std::string FormatTemp(double T) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", T);
    return buf;
}

} // namespace

const std::array<CatalogueSteel, 4> CatalogueSteels = {{
    {"35 (1 вар)", "35-1.txt", Comp({36, 66, 27, 21, 20, 2, 0, 0, 0}), 735, 810, 360},
    {"20Х", "20H.txt", Comp({20, 72, 30, 79, 27, 2, 0, 0, 0}), 740, 815, 390},
    {"45Г2С", "45G2S.txt", Comp({45, 150, 134, 3, 2, 10, 0, 4, 0}), 760, 815, 290},
    {"12Х2Н2 (1 вар)", "12H2N2-1.txt", Comp({13, 51, 31, 150, 155, 6, 0, 1, 0}), 735, 820, 440},
}};

std::vector<TablePoint> KirkaldyCurve(const CatalogueSteel& steel, int k) {
    const CurveKind& kind = Kinds[static_cast<std::size_t>(k)];
    const double top = Top(steel, k);
    const double ms = steel.Ms;
    const auto tau = [&](double T) {
        return KirkaldyTime(kind.Kind, steel.Comp, top, T, kind.X, TableGrainSize);
    };
    // The temperatures where the curve lies within the time range: from just below the top, where the
    // time falls under 1e6 s, down to Ms or to where the time rises above 1e6 s again.
    double hi = Tenth(top - 0.1);
    // The negated test also steps past a NaN time, which would otherwise end the search. Rounding
    // again after each step stops the errors of 0.1 adding up.
    while (hi >= ms && !(tau(hi) <= TableMaxTime))
        hi = Tenth(hi - 0.1);
    if (hi < ms)
        return {};
    double lo = hi;
    while (lo - 0.1 >= ms && tau(Tenth(lo - 0.1)) <= TableMaxTime)
        lo = Tenth(lo - 0.1);
    std::vector<TablePoint> points;
    const int n = TableMaxPoints;
    for (int i = 0; i < n; ++i) {
        // Denser near the top, where the curve bends most.
        const double share = std::pow(static_cast<double>(i) / (n - 1), 1.5);
        // With hi 700 and lo 400, an index halfway along gives share 0.354 and T 593.9, so half
        // the points fall in the top 106 degrees. The last index takes lo itself.
        const double T = i == n - 1 ? lo : Tenth(hi - (hi - lo) * share);
        // In a short range neighbours can round to the same tenth; skipping them keeps the
        // temperatures strictly falling.
        if (!points.empty() && T >= points.back().T)
            continue;
        const double t = tau(T);
        // Times below the minimum drop out here, so the list can hold fewer than n points, or
        // none.
        if (t >= TableMinTime && t <= TableMaxTime)
            points.push_back({T, t});
    }
    return points;
}

std::string TableFileText(const CatalogueSteel& steel) {
    std::string t;
    const auto line = [&t](const std::string& s) { t += s + "\r\n"; };
    char buf[400];
    line("Сталь " + steel.Grade + ": РАСЧЁТНАЯ изотермическая диаграмма распада переохлаждённого аустенита.");
    line("Это не результаты измерений: кривые вычислены по модели Кирколди и Венугопалана (1983).");
    // The grain size and fractions here are literal text, while the points use the Table
    // constants; change both together.
    line("Балл зерна аустенита G = 7 (ASTM). Начало превращения: 1 % (X = 0,01), конец: 99 % (X = 0,99).");
    std::snprintf(buf, sizeof buf,
                  "Ae3 = %d °C и Ae1 = %d °C взяты из справочных A3 и A1 этой стали, Bs = %.0f °C по формуле "
                  "Кирколди и Венугопалана, кривые доведены до справочной Ms = %d °C.",
                  steel.A3, steel.A1, BsKirkaldy(steel.Comp), steel.Ms);
    line(buf);
    line("Температура в °C, время в секундах; оставлены точки со временем от 0,5 до 1000000 с.");
    line("Файл создан программой kelvora-netgen.");
    for (int k = 1; k <= 5; ++k) {
        const auto points = KirkaldyCurve(steel, k);
        // The count precedes the points, so the curve is computed first. An empty curve leaves
        // only this line, for example Pf/0, without the dash.
        line(std::string(Kinds[static_cast<std::size_t>(k)].Name) + "/" + std::to_string(points.size()));
        if (points.empty())
            continue;
        line("-");
        for (const auto& p : points)
            line(FormatTemp(p.T) + " " + FormatTime(p.Tau));
    }
    return t;
}

void WriteTextFile(const std::filesystem::path& file, const std::string& text) {
    WriteFileAtomically(file, text);
}

// Needs points ordered from hot to cold, as KirkaldyCurve returns them. An empty list gives the
// default summary; among equal shortest times the hotter point stays, because the comparison is
// strict.
TableCurveSummary SummarizeTableCurve(const std::vector<TablePoint>& points) {
    TableCurveSummary s;
    if (points.empty())
        return s;
    s.Points = points.size();
    s.TopT = points.front().T;
    s.BottomT = points.back().T;
    s.ShortestTau = points.front().Tau;
    s.ShortestT = points.front().T;
    for (const auto& p : points)
        if (p.Tau < s.ShortestTau) {
            s.ShortestTau = p.Tau;
            s.ShortestT = p.T;
        }
    return s;
}

} // namespace kelvora::netgen
