// The continuous-cooling model against the numbers it gave over a sample of the composition domain:
// tests/model/data/cooling_sample.txt holds 30 steels as the shipped networks computed them (A1, A3,
// Ms and the five curves' parameters, two with Pf or Bf left out), each cooled along the eight default
// rates and four t8/5 paths under one of three option sets, and what the model gave for each path.
// The sample was written by the model that integrated every path in 1 °C steps with the exact power
// functions at every step (its ferrite and pearlite since split by the carbon balance, as the model
// splits them); the model may take its steps more cheaply, but no start or finish may move
// by more than 0.5 °C or 1 % of its time, no share by more than 0.5 percentage points and no hardness
// by more than 1 HV (in practice the differences are far smaller: the test prints the largest).
//
// With KELVORA_WRITE_COOLING_SAMPLE set to a file name the test writes the sample anew there from the
// model as it is (the inputs read from the present file), for a deliberate change of the model.
#include "model/continuous_cooling.h"
#include "model/curve_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvora {
namespace {

const std::string SampleFile = std::string(KELVORA_TEST_DATA_DIR) + "/cooling_sample.txt";

// How far the model may move from the sample (see above).
constexpr double EventTemperatureTolerance = 0.5; // °C
constexpr double EventTimeTolerance = 0.01;       // relative
constexpr double ShareTolerance = 0.5;            // percentage points
constexpr double HardnessTolerance = 1;           // HV

struct SampleSteel {
    int Index = 0;
    CctInput Input;
};

struct SamplePath {
    int Steel = 0;
    CoolingPath Path;
    std::array<CctEvent, CurveCount + 1> Events;
    PhaseFractions Fractions;
    double Hardness = 0;
};

struct Sample {
    std::vector<SampleSteel> Steels;
    std::vector<SamplePath> Paths;
};

// Coefficients of the calibrated option set: every correction in force.
CoolingCoefficients Calibrated() {
    CoolingCoefficients c;
    c.TopUndercooling = {60, 70, 10};
    c.LogIncubation = {0.1, -0.3, -0.2};
    c.LogBoron = {1.5, 1.5, 0.2};
    c.GrainGrowthLogRate = 16.8;
    c.GrainActivation = 20000;
    c.FerriteTopAr3 = 1;
    c.Ar3Shift = 10;
    c.BainiteFromTop = 1;
    c.HardnessOffset = {-25, -25, 30};
    return c;
}

// Steel i is cooled under option set i % 3: plain (no coefficients, default options), calibrated with
// boron and the grain size from the austenitizing, and plain from 1000 °C with a fine grain.
CctOptions OptionsOf(int steel, CctInput& input) {
    CctOptions options;
    options.T85 = {3, 30, 300, 3000};
    switch (steel % 3) {
    case 1:
        input.Coefficients = Calibrated();
        options.Boron = 0.002;
        break;
    case 2:
        options.Austenitizing = 1000;
        options.GrainSize = 9;
        break;
    default:
        break;
    }
    return options;
}

Sample ReadSample(const std::string& path) {
    std::ifstream in(path);
    Sample sample;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "steel") {
            SampleSteel steel;
            CctInput& input = steel.Input;
            fields >> steel.Index;
            for (double& v : input.Comp) {
                fields >> v;
            }
            fields >> input.A1 >> input.A3 >> input.Ms;
            for (std::size_t k = 1; k <= CurveCount; ++k) {
                CctCurve& curve = input.Curves[k];
                int built = 0;
                fields >> built >> curve.Tmax >> curve.Tnose >> curve.TauNose >> curve.Top;
                curve.Built = built != 0;
                if (curve.Built) {
                    curve.Law = CurveLaw::Prepare(curve.Tmax, curve.Tnose, curve.TauNose);
                }
            }
            if (fields) {
                sample.Steels.push_back(steel);
            }
        } else if (kind == "path") {
            SamplePath p;
            int newtonian = 0;
            fields >> p.Steel >> newtonian >> p.Path.Value;
            p.Path.Kind = newtonian != 0 ? CoolingKind::Newtonian : CoolingKind::ConstantRate;
            for (std::size_t k = 1; k <= CurveCount; ++k) {
                int reached = 0;
                fields >> reached >> p.Events[k].Time >> p.Events[k].T;
                p.Events[k].Reached = reached != 0;
            }
            PhaseFractions& f = p.Fractions;
            fields >> f.Ferrite >> f.Pearlite >> f.Bainite >> f.Martensite >> f.Austenite >> p.Hardness;
            if (fields) {
                sample.Paths.push_back(p);
            }
        }
    }
    return sample;
}

void WriteSample(const Sample& sample, const std::string& path) {
    std::ofstream out(path);
    char buffer[64];
    const auto real = [&](double v) {
        std::snprintf(buffer, sizeof buffer, " %.17g", v);
        out << buffer;
    };
    for (const SampleSteel& steel : sample.Steels) {
        out << "steel " << steel.Index;
        for (const double v : steel.Input.Comp) {
            real(v);
        }
        real(steel.Input.A1);
        real(steel.Input.A3);
        real(steel.Input.Ms);
        for (std::size_t k = 1; k <= CurveCount; ++k) {
            const CctCurve& curve = steel.Input.Curves[k];
            out << ' ' << (curve.Built ? 1 : 0);
            real(curve.Tmax);
            real(curve.Tnose);
            real(curve.TauNose);
            real(curve.Top);
        }
        out << '\n';
        CctInput input = steel.Input;
        const CctDiagram diagram = ComputeCct(input, OptionsOf(steel.Index, input));
        for (const CoolingResult& r : diagram.Paths) {
            out << "path " << steel.Index << ' ' << (r.Path.Kind == CoolingKind::Newtonian ? 1 : 0);
            real(r.Path.Value);
            for (std::size_t k = 1; k <= CurveCount; ++k) {
                out << ' ' << (r.Events[k].Reached ? 1 : 0);
                real(r.Events[k].Time);
                real(r.Events[k].T);
            }
            const PhaseFractions& f = r.Fractions;
            for (const double v : {f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite, r.Hardness}) {
                real(v);
            }
            out << '\n';
        }
    }
}

TEST(CoolingSample, EveryPathKeepsItsStartsSharesAndHardness) {
    const Sample sample = ReadSample(SampleFile);
    ASSERT_EQ(sample.Steels.size(), 30u);
    if (const char* target = std::getenv("KELVORA_WRITE_COOLING_SAMPLE")) {
        WriteSample(sample, target);
        GTEST_SKIP() << "sample written to " << target;
    }
    ASSERT_EQ(sample.Paths.size(), 30u * 12u);

    double worstT = 0;
    double worstTime = 0;
    double worstShare = 0;
    double worstHardness = 0;
    std::size_t next = 0;
    int events = 0;
    for (const SampleSteel& steel : sample.Steels) {
        CctInput input = steel.Input;
        const CctDiagram diagram = ComputeCct(input, OptionsOf(steel.Index, input));
        ASSERT_TRUE(diagram.Valid) << steel.Index << ": " << diagram.Message;
        for (const CoolingResult& r : diagram.Paths) {
            ASSERT_LT(next, sample.Paths.size());
            const SamplePath& expected = sample.Paths[next++];
            ASSERT_EQ(expected.Steel, steel.Index);
            ASSERT_EQ(expected.Path, r.Path);
            const std::string where = "steel " + std::to_string(steel.Index) + " path " +
                                      (r.Path.Kind == CoolingKind::Newtonian ? "t8/5 " : "rate ") +
                                      std::to_string(r.Path.Value);
            for (std::size_t k = 1; k <= CurveCount; ++k) {
                const CctEvent& e = expected.Events[k];
                ASSERT_EQ(r.Events[k].Reached, e.Reached) << where << " curve " << k;
                if (!e.Reached) {
                    continue;
                }
                ++events;
                worstT = std::max(worstT, std::abs(r.Events[k].T - e.T));
                worstTime = std::max(worstTime, std::abs(r.Events[k].Time - e.Time) / e.Time);
                EXPECT_NEAR(r.Events[k].T, e.T, EventTemperatureTolerance) << where << " curve " << k;
                EXPECT_NEAR(r.Events[k].Time, e.Time, EventTimeTolerance * e.Time) << where << " curve " << k;
            }
            const PhaseFractions& f = r.Fractions;
            const PhaseFractions& g = expected.Fractions;
            const std::array<double, 5> shares = {f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite};
            const std::array<double, 5> expectedShares = {g.Ferrite, g.Pearlite, g.Bainite, g.Martensite,
                                                          g.Austenite};
            for (std::size_t i = 0; i < shares.size(); ++i) {
                worstShare = std::max(worstShare, std::abs(shares[i] - expectedShares[i]));
                EXPECT_NEAR(shares[i], expectedShares[i], ShareTolerance) << where << " share " << i;
            }
            // The constituents' hardness is another model's (and recalibrated on its own): the sample's
            // shares mixed with today's constituents give the hardness the sample stands for.
            const double hardness = MixedHardness(r.Constituents, expected.Fractions);
            worstHardness = std::max(worstHardness, std::abs(r.Hardness - hardness));
            EXPECT_NEAR(r.Hardness, hardness, HardnessTolerance) << where;
        }
    }
    EXPECT_EQ(next, sample.Paths.size());
    EXPECT_GT(events, 250);
    RecordProperty("worst_event_T", std::to_string(worstT));
    RecordProperty("worst_event_time", std::to_string(worstTime));
    RecordProperty("worst_share", std::to_string(worstShare));
    RecordProperty("worst_hardness", std::to_string(worstHardness));
    std::printf("largest deviation: event %.3g °C, %.3g of its time, share %.3g pp, hardness %.3g HV\n", worstT,
                worstTime, worstShare, worstHardness);
}

} // namespace
} // namespace kelvora
