/*
 * Checks a cooling model against expected trends on a fixed series of made-up steels. For each
 * steel the temperatures and curves are computed from the network files, cooled along the same
 * list of t8/5, and the paths are compared with each other. Then the steel is changed in one
 * respect at a time and its hardness is compared path by path with the unchanged diagram. Broken
 * trends are gathered as text lines rather than stopping the run.
 */
#include "netgen/cooling/cooling_trends.h"
#include "netgen/published/reference_models.h"

#include "model/continuous_cooling.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/model_host.h"

#include <algorithm>
#include <cmath>

namespace kelvora::netgen {

namespace {

constexpr double HardnessTolerance = 0.5; // HV: rounding of the shown hardness
// HV: a coarser grain slows ferrite more than pearlite and bainite, which on the slowest paths can shift a
// few per cent between constituents of nearly equal hardness.
constexpr double GrainTolerance = 5;
constexpr double ShareTolerance = 0.05; // percent
constexpr double Austenitizing = 1000;  // °C
constexpr double HotAustenitizing = 1150;
constexpr double Boron = 0.002; // mass %

// Must stay ascending: CheckCoolingTrends takes path p - 1 as the faster neighbour of path p, and
// Where looks the t8/5 up by path index.
const std::vector<double> T85 = {1, 3, 10, 30, 100, 300, 1000, 3000, 10000};

CctInput InputOf(const Composition& c, const std::filesystem::path& netsDir,
                 const CoolingCoefficients& coefficients) {
    SteelData data;
    data.CalcComp = c;
    CurveParamTable params{};
    SilentHost host;
    ComputeTemperatures(data, netsDir, host);
    for (int k = 1; k <= CurveCount; ++k)
        ComputeCurve(k, data, params, netsDir, host);
    return MakeCctInput(data, params, coefficients);
}

CctDiagram Cooled(const CctInput& input, double austenitizing, double boron) {
    CctOptions options;
    // Without the rates, the only paths asked for are those of T85, so path p of the diagram
    // belongs to T85[p].
    options.Rates.clear();
    options.T85 = T85;
    options.Austenitizing = austenitizing;
    options.Boron = boron;
    return ComputeCct(input, options);
}

std::string Where(const std::string& what, int steel, std::size_t path) {
    return what + ", steel " + std::to_string(steel) + ", t8/5 " +
           std::to_string(static_cast<int>(T85[path])) + " s";
}

std::string Whole(double value) {
    return std::to_string(static_cast<long>(std::lround(value)));
}

} // namespace

Composition TrendSteel(int i) {
    // Fractional part of 0.5 + a (i + 1), so each steel depends on its index alone. Steel 0 has
    // frac(0.618) = 0.118 and so 0.159 % C. Elements not set below stay at 0.
    const auto frac = [i](double a) { return std::fmod(0.5 + a * (i + 1), 1.0); };
    Composition c{};
    c[C] = 0.1 + 0.5 * frac(0.618);
    c[Mn] = 0.3 + 1.5 * frac(0.414);
    c[Si] = 0.2 + 1.0 * frac(0.732);
    c[Cr] = 2.0 * frac(0.302);
    c[Ni] = 2.5 * frac(0.236);
    c[Mo] = 0.5 * frac(0.162);
    return c;
}

TrendCheck CheckCoolingTrends(const std::filesystem::path& netsDir, const CoolingCoefficients& coefficients,
                              int steels) {
    TrendCheck check;
    auto& out = check.Violations;
    for (int i = 0; i < steels; ++i) {
        const Composition base = TrendSteel(i);
        const CctInput input = InputOf(base, netsDir, coefficients);
        const CctDiagram d = Cooled(input, Austenitizing, 0);
        // A base steel without a diagram is left out and not counted, whereas a changed steel
        // without one is reported by neverSofter.
        if (!d.Valid)
            continue;
        ++check.Diagrams;
        for (std::size_t p = 0; p < d.Paths.size(); ++p) {
            const PhaseFractions& f = d.Paths[p].Fractions;
            // The negated comparison also reports a NaN sum.
            if (!(std::fabs(f.Sum() - 100) <= 1e-9))
                out.push_back(Where("shares do not add up to 100", i, p));
            if (p == 0)
                continue;
            const PhaseFractions& faster = d.Paths[p - 1].Fractions;
            if (d.Paths[p].Hardness > d.Paths[p - 1].Hardness + HardnessTolerance)
                out.push_back(Where("slower cooling harder", i, p));
            // Martensite and austenite are taken together, so a shift between the two alone is not
            // reported.
            if (f.Martensite + f.Austenite > faster.Martensite + faster.Austenite + ShareTolerance)
                out.push_back(Where("slower cooling more martensitic", i, p));
        }
        // Compares by index, which works because both diagrams come from Cooled with the same list
        // of t8/5.
        const auto neverSofter = [&](const CctDiagram& more, const std::string& what, double tolerance) {
            if (!more.Valid) {
                out.push_back(what + ", steel " + std::to_string(i) + ": no diagram (" + more.Message + ")");
                return;
            }
            for (std::size_t p = 0; p < d.Paths.size(); ++p)
                if (more.Paths[p].Hardness < d.Paths[p].Hardness - tolerance)
                    out.push_back(Where(what + " softer (" + Whole(more.Paths[p].Hardness) + " HV against " +
                                            Whole(d.Paths[p].Hardness) + ")",
                                        i, p));
        };
        const struct {
            Element E;
            const char* Name;
            double Step;
            double High;
        } raises[] = {{C, "more C", 0.05, 0.7},
                      {Mn, "more Mn", 0.2, 2.0},
                      {Cr, "more Cr", 0.3, 3.5},
                      {Ni, "more Ni", 0.3, 4.5},
                      {Mo, "more Mo", 0.1, 1.0}};
        for (const auto& r : raises) {
            Composition more = base;
            // Each cap lies above the largest content TrendSteel can give (0.7 against just under
            // 0.6 % C), so a raise never turns into a cut.
            more[r.E] = std::min(more[r.E] + r.Step, r.High);
            neverSofter(Cooled(InputOf(more, netsDir, coefficients), Austenitizing, 0), r.Name,
                        HardnessTolerance);
        }
        // Boron and austenitizing are options of the cooling step, so the input of the unchanged
        // steel is used again; a changed composition needs its curves computed anew.
        neverSofter(Cooled(input, Austenitizing, Boron), "boron", HardnessTolerance);
        neverSofter(Cooled(input, HotAustenitizing, 0), "austenitizing 1150 °C", GrainTolerance);
    }
    return check;
}

} // namespace kelvora::netgen
