#include "model/heat_flow.h"

#include "model/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kelvora {
namespace {

// Constant properties of the analytic checks: k 30 W/(m K), c 600 J/(kg K), ρ 7800 kg/m³.
constexpr double K = 30;
constexpr double C = 600;
constexpr double Rho = 7800;
constexpr double Alpha = K / (Rho * C); // m²/s

const ThermalProperties Constant = ThermalProperties::Constant(K, C, Rho);

// Temperature of a history's point i at time t (s), linear between the recorded times.
double TemperatureAt(const TemperatureHistory& h, std::size_t i, double t) {
    for (std::size_t j = 1; j < h.Times.size(); ++j) {
        if (h.Times[j] >= t) {
            const double u = (t - h.Times[j - 1]) / (h.Times[j] - h.Times[j - 1]);
            return h.T[i][j - 1] + u * (h.T[i][j] - h.T[i][j - 1]);
        }
    }
    return h.T[i].back();
}

HeatFlowOptions Options(double stop) {
    HeatFlowOptions options;
    options.Initial = 800;
    options.StopTemperature = stop;
    options.StepTemperature = 0.5;
    return options;
}

TEST(HeatFlow, SemiInfiniteSolidWithItsSurfaceHeldFollowsTheErrorFunction) {
    // given a plate thick enough that its middle does not feel the surfaces in the time looked at
    SurfaceCooling fixed;
    fixed.Fixed = true;
    fixed.Medium = 20;
    HeatFlowOptions options = Options(-1);
    options.MaxTime = 20;
    const double sizeMm = 200;
    const TemperatureHistory h = CoolSection(SectionShape::Plate, sizeMm, fixed, Constant, 401, options);
    // then T = Ts + (Ti - Ts) erf(x / (2 sqrt(α t))) with x the depth below the surface
    for (const double t : {2.0, 10.0, 20.0}) {
        for (const std::size_t i : {std::size_t{395}, std::size_t{390}, std::size_t{385}}) {
            const double depth = (sizeMm / 2 - h.Positions[i]) / 1000;
            const double exact = 20 + 780 * std::erf(depth / (2 * std::sqrt(Alpha * t)));
            EXPECT_NEAR(TemperatureAt(h, i, t), exact, 3) << "t " << t << " depth " << depth;
        }
    }
}

TEST(HeatFlow, SmallBiotBarCoolsAsOneLump) {
    // given a thin bar in a gentle medium: Bi = h R / k = 10 * 0.005 / 30 < 0.002
    SurfaceCooling gentle;
    gentle.Htc = 10;
    gentle.Medium = 20;
    const TemperatureHistory h = CoolSection(SectionShape::Bar, 10, gentle, Constant, 11, Options(50));
    // then T = Tm + (Ti - Tm) exp(-h (2 / R) t / (ρ c)) at the centre and the surface alike
    const double rate = 10 * (2 / 0.005) / (Rho * C);
    for (const double t : {300.0, 1000.0, 2000.0}) {
        const double exact = 20 + 780 * std::exp(-rate * t);
        EXPECT_NEAR(TemperatureAt(h, 0, t), exact, 0.005 * (exact - 20)) << t;
        EXPECT_NEAR(TemperatureAt(h, 10, t), exact, 0.005 * (exact - 20)) << t;
    }
}

// Roots of ζ J1(ζ) = Bi J0(ζ), the eigenvalues of a cylinder cooled at its surface.
std::vector<double> CylinderRoots(double biot, int count) {
    std::vector<double> roots;
    const auto f = [biot](double z) {
        return z * std::cyl_bessel_j(1.0, z) - biot * std::cyl_bessel_j(0.0, z);
    };
    double a = 1e-6;
    for (double b = 0.05; static_cast<int>(roots.size()) < count; b += 0.05) {
        if (f(a) * f(b) < 0) {
            double lo = a;
            double hi = b;
            for (int i = 0; i < 80; ++i) {
                const double m = (lo + hi) / 2;
                (f(lo) * f(m) <= 0 ? hi : lo) = m;
            }
            roots.push_back((lo + hi) / 2);
        }
        a = b;
    }
    return roots;
}

TEST(HeatFlow, CylinderFollowsTheSeriesSolution) {
    // given a 50 mm bar with Bi = h R / k = 1
    const double radius = 0.025;
    SurfaceCooling surface;
    surface.Htc = K / radius;
    surface.Medium = 20;
    const TemperatureHistory h = CoolSection(SectionShape::Bar, 50, surface, Constant, 51, Options(100));
    // then θ / θ0 = Σ 2 J1(ζ) / (ζ (J0² + J1²)) exp(-ζ² Fo) J0(ζ r / R)
    const std::vector<double> roots = CylinderRoots(1, 30);
    for (const double fourier : {0.1, 0.3, 0.8}) {
        const double t = fourier * radius * radius / Alpha;
        for (const std::size_t i : {std::size_t{0}, std::size_t{25}, std::size_t{50}}) {
            const double r = h.Positions[i] / 1000 / radius;
            double theta = 0;
            for (const double z : roots) {
                const double j0 = std::cyl_bessel_j(0.0, z);
                const double j1 = std::cyl_bessel_j(1.0, z);
                theta += 2 * j1 / (z * (j0 * j0 + j1 * j1)) * std::exp(-z * z * fourier) *
                         std::cyl_bessel_j(0.0, z * r);
            }
            EXPECT_NEAR(TemperatureAt(h, i, t), 20 + 780 * theta, 2) << "Fo " << fourier << " r/R " << r;
        }
    }
}

TEST(HeatFlow, IdealQuenchScalesWithTheSquareOfTheDiameter) {
    SurfaceCooling fixed;
    fixed.Fixed = true;
    const ThermalProperties steel = ThermalProperties::LowAlloySteel();
    const TemperatureHistory small = CoolSection(SectionShape::Bar, 20, fixed, steel, 21, Options(60));
    const TemperatureHistory large = CoolSection(SectionShape::Bar, 60, fixed, steel, 21, Options(60));
    // (exactly but for the first step's length, which is not scaled)
    for (const double t : {0.5, 1.5, 3.0}) {
        EXPECT_NEAR(TemperatureAt(small, 0, t), TemperatureAt(large, 0, 9 * t), 0.05) << t;
    }
}

TEST(HeatFlow, EndQuenchBarMatchesTheCoolingRateScale) {
    // cooling rates at 704 °C of the end-quench bar printed under hardenability charts (°F/s converted),
    // within 15 % (the measured scales differ by some per cent among themselves; docs/hardenability.md)
    const std::vector<double> distances = {7.94, 15.88, 23.81, 31.75, 42.86};
    const std::vector<double> scale = {30.6, 13.9, 6.67, 3.89, 2.69};
    HeatFlowOptions options;
    options.Initial = 850;
    options.StopTemperature = 600;
    const TemperatureHistory h = CoolEndQuenchBar({}, ThermalProperties::LowAlloySteel(), distances, options);
    ASSERT_TRUE(h.Finished);
    for (std::size_t i = 0; i < distances.size(); ++i) {
        EXPECT_NEAR(RateThrough(h, i, 704) / scale[i], 1, 0.15) << distances[i];
    }
}

TEST(HeatFlow, RefusesWhatNoSectionIs) {
    SurfaceCooling water;
    water.Htc = 3000;
    const ThermalProperties steel = ThermalProperties::LowAlloySteel();
    for (const double size : {0.0, -5.0, 1e5, std::nan("")}) {
        EXPECT_THROW(CoolSection(SectionShape::Bar, size, water, steel, 11, {}), KelvoraError) << size;
    }
    EXPECT_THROW(CoolSection(SectionShape::Bar, 20, water, steel, 1, {}), KelvoraError);
    water.Htc = 0;
    EXPECT_THROW(CoolSection(SectionShape::Plate, 20, water, steel, 11, {}), KelvoraError);
    EXPECT_THROW(CoolEndQuenchBar({}, steel, {101}, {}), KelvoraError);
}

TEST(QuenchMedia, SeverityAndCoefficientAgree) {
    ASSERT_TRUE(FindQuenchMedium("Water"));
    EXPECT_DOUBLE_EQ(FindQuenchMedium("water")->Severity, 1.0);
    EXPECT_FALSE(FindQuenchMedium("mercury"));
    for (const QuenchMedium& m : QuenchMedia()) {
        EXPECT_NEAR(SeverityOfHtc(m.Htc), m.Severity, 1e-12) << m.Name;
    }
}

} // namespace
} // namespace kelvora
