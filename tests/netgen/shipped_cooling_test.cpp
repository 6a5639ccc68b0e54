#include "netgen/reference_models.h"

#include "model/continuous_cooling.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/model_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelvora::netgen {
namespace {

const std::filesystem::path NetsDir = std::filesystem::path(KELVORA_SOURCE_DIR) / "data" / "Nets";

constexpr double HardnessTolerance = 0.5; // HV: rounding of the shown hardness
// HV: a coarser grain slows ferrite more than pearlite and bainite (Li's grain exponents), which on the
// slowest paths can shift a few per cent between constituents of nearly equal hardness.
constexpr double GrainTolerance = 5;
constexpr double ShareTolerance = 0.05; // percent

CctInput ShippedInput(const Composition& c) {
    SteelData data;
    data.CalcComp = c;
    CurveParamTable params{};
    SilentHost host;
    ComputeTemperatures(data, NetsDir, host);
    for (int k = 1; k <= CurveCount; ++k)
        ComputeCurve(k, data, params, NetsDir, host);
    return MakeCctInput(data, params, ReadCoolingCoefficients(NetsDir));
}

const std::vector<double> T85 = {1, 3, 10, 30, 100, 300, 1000, 3000, 10000};

CctDiagram Cooled(const CctInput& input, double austenitizing, double boron) {
    CctOptions options;
    options.Rates.clear();
    options.T85 = T85;
    options.Austenitizing = austenitizing;
    options.Boron = boron;
    return ComputeCct(input, options);
}

// Low-alloy steels spread through the networks' domain (a low-discrepancy sequence).
Composition SpreadSteel(int i) {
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

// The shipped networks and cooling coefficients over steels of the domain: slower cooling is never harder
// or more martensitic, more alloy or boron never softer, a hotter austenitizing (coarser grain) never
// softer, and the shares add up to 100.
TEST(ShippedCooling, PhysicalTrendsHoldOverTheDomain) {
    int diagrams = 0;
    for (int i = 0; i < 24; ++i) {
        const Composition base = SpreadSteel(i);
        const CctInput input = ShippedInput(base);
        const double austenitizing = 1000;
        const CctDiagram d = Cooled(input, austenitizing, 0);
        if (!d.Valid)
            continue;
        ++diagrams;
        for (std::size_t p = 0; p < d.Paths.size(); ++p) {
            const PhaseFractions& f = d.Paths[p].Fractions;
            EXPECT_NEAR(f.Sum(), 100, 1e-9) << i;
            if (p == 0)
                continue;
            const PhaseFractions& faster = d.Paths[p - 1].Fractions;
            EXPECT_LE(d.Paths[p].Hardness, d.Paths[p - 1].Hardness + HardnessTolerance)
                << "steel " << i << " t8/5 " << T85[p];
            EXPECT_LE(f.Martensite + f.Austenite, faster.Martensite + faster.Austenite + ShareTolerance)
                << "steel " << i << " t8/5 " << T85[p];
        }
        const auto neverSofter = [&](const CctDiagram& more, const std::string& what, double tolerance) {
            ASSERT_TRUE(more.Valid) << what << " steel " << i << ": " << more.Message;
            for (std::size_t p = 0; p < d.Paths.size(); ++p)
                EXPECT_GE(more.Paths[p].Hardness, d.Paths[p].Hardness - tolerance)
                    << what << " steel " << i << " t8/5 " << T85[p];
        };
        const struct {
            Element E;
            double Step;
            double High;
        } raises[] = {{C, 0.05, 0.7}, {Mn, 0.2, 2.0}, {Cr, 0.3, 3.5}, {Ni, 0.3, 4.5}, {Mo, 0.1, 1.0}};
        for (const auto& r : raises) {
            Composition more = base;
            more[r.E] = std::min(more[r.E] + r.Step, r.High);
            neverSofter(Cooled(ShippedInput(more), austenitizing, 0), "element " + std::to_string(r.E),
                        HardnessTolerance);
        }
        neverSofter(Cooled(input, austenitizing, 0.002), "boron", HardnessTolerance);
        neverSofter(Cooled(input, 1150, 0), "austenitizing 1150 °C", GrainTolerance);
    }
    EXPECT_GE(diagrams, 20);
}

} // namespace
} // namespace kelvora::netgen
