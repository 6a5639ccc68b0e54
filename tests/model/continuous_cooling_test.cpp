#include "model/continuous_cooling.h"
#include "model/curve_synthesis.h"
#include "model/errors.h"
#include "model_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kelvora {
namespace {

using test::FakeHost;

// A 0.4 % C chromium steel as a compute leaves it: A1 730, A3 790, Ms 340 °C and five C-curves
// built by BuildCurve.
struct ComputedSteel {
    SteelData Data;
    CurveParamTable Params{};
    FakeHost Host;

    ComputedSteel() {
        Data.CalcComp[0] = 0.4;
        Data.CalcComp[1] = 0.65;
        Data.CalcComp[2] = 0.27;
        Data.CalcComp[3] = 1.05;
        Data.CalcTemp = {0, 730, 790, 340};
        Build(1, 805.5, 620, 4); // Fs, top capped at A3
        Build(2, 745, 600, 9);   // Ps, top capped at A1
        Build(3, 744, 590, 70);  // Pf
        Build(4, 565, 450, 2.5); // Bs, top capped at 520 °C
        Build(5, 564, 430, 30);  // Bf
    }
    void Build(int k, double Tmax, double Tnose, double TauNose) {
        Params[static_cast<std::size_t>(k)] = {Tmax, Tnose, TauNose};
        BuildCurve(k, Tmax, Tnose, TauNose, Data, Host);
    }
    CctInput Input() const { return MakeCctInput(Data, Params); }
};

std::vector<PathPoint> ConstantRatePath(double from, double to, double rate) {
    return {{0, from}, {(from - to) / rate, to}};
}

bool Finite(const CoolingResult& r) {
    const PhaseFractions& f = r.Fractions;
    bool finite = std::isfinite(f.Ferrite) && std::isfinite(f.Pearlite) && std::isfinite(f.Bainite) &&
                  std::isfinite(f.Martensite) && std::isfinite(f.Austenite) && std::isfinite(r.Hardness) &&
                  std::isfinite(r.Rate700);
    for (const CctEvent& e : r.Events) {
        finite = finite && std::isfinite(e.Time) && std::isfinite(e.T);
    }
    for (const PathPoint& p : r.Samples) {
        finite = finite && std::isfinite(p.Time) && std::isfinite(p.T);
    }
    return finite;
}

TEST(MakeCctInput, CurvesReadAsBuildCurveBuiltThem) {
    ComputedSteel steel;
    const CctInput input = steel.Input();
    EXPECT_EQ(input.A1, 730);
    EXPECT_EQ(input.A3, 790);
    EXPECT_EQ(input.Ms, 340);
    EXPECT_EQ(input.Comp, steel.Data.CalcComp);
    for (int k = 1; k <= CurveCount; ++k) {
        const CctCurve& curve = input.Curves[static_cast<std::size_t>(k)];
        const Curve& points = steel.Data.CalcCurve[static_cast<std::size_t>(k)];
        ASSERT_TRUE(curve.Built) << k;
        EXPECT_EQ(curve.Top, points.front().T) << k;
        for (const CurvePoint& point : points) {
            EXPECT_EQ(curve.Time(point.T), point.Tau) << k << " " << point.T;
        }
    }
    EXPECT_EQ(input.Curves[1].Top, 790);
    EXPECT_EQ(input.Curves[2].Top, 730);
    EXPECT_EQ(input.Curves[4].Top, BainiteTopTemperature);

    steel.Data.CalcCurve[3].clear(); // a curve without points is not built
    EXPECT_FALSE(steel.Input().Curves[3].Built);
}

TEST(GrainSizeFactor, OneAtSevenAndLiExponentsElsewhere) {
    const double a[] = {0, 0.41, 0.32, 0.32, 0.29, 0.29};
    for (int k = 1; k <= CurveCount; ++k) {
        EXPECT_EQ(GrainSizeFactor(k, 7), 1.0) << k;
        EXPECT_NEAR(GrainSizeFactor(k, 9), std::pow(2.0, -2 * a[k]), 1e-15) << k;
        EXPECT_NEAR(GrainSizeFactor(k, 3), std::pow(2.0, 4 * a[k]), 1e-13) << k;
    }
    EXPECT_THROW(GrainSizeFactor(0, 7), KelvoraError);
}

TEST(AdditivityStart, HeldTemperatureStartsExactlyAtTheIsothermalTime) {
    ComputedSteel steel;
    const CctInput input = steel.Input();
    for (int k = 1; k <= CurveCount; ++k) {
        for (const CurvePoint& point : steel.Data.CalcCurve[static_cast<std::size_t>(k)]) {
            if ((k == 2 || k == 3) && point.T < BainiteTopTemperature) {
                continue; // pearlite is read above the bainite range only
            }
            const CctEvent start = AdditivityStart(input, k, {{0, point.T}, {2e6, point.T}});
            ASSERT_TRUE(start.Reached) << k << " " << point.T;
            EXPECT_EQ(start.Time, point.Tau) << k << " " << point.T;
            EXPECT_EQ(start.T, point.T);
            // coarser grain: the same sum with times longer by the grain-size factor
            const CctEvent coarse = AdditivityStart(input, k, {{0, point.T}, {1e8, point.T}}, 4);
            EXPECT_NEAR(coarse.Time, point.Tau * GrainSizeFactor(k, 4), point.Tau * 1e-12);
        }
    }
}

TEST(AdditivityStart, StepwisePathMatchesTheHandSum) {
    ComputedSteel steel;
    const CctInput input = steel.Input();
    const double tau700 = input.Curves[2].Time(700);
    const double tau600 = input.Curves[2].Time(600);
    const double tau650 = input.Curves[2].Time(650);
    // 40 % of the pearlite incubation at 700 °C, a quench to 600 °C (no time), 30 % there, a step to
    // 650 °C; the rest, 30 % of the time at 650 °C, is spent there:
    // t = 0.4 tau700 + 0.3 tau600 + 0.3 tau650.
    const double t1 = 0.4 * tau700;
    const double t2 = t1 + 0.3 * tau600;
    const std::vector<PathPoint> path = {{0, 900},  {0, 700},  {t1, 700},      {t1, 600},
                                         {t2, 600}, {t2, 650}, {t2 + 1e6, 650}};
    const CctEvent start = AdditivityStart(input, 2, path);
    ASSERT_TRUE(start.Reached);
    EXPECT_NEAR(start.Time, t2 + 0.3 * tau650, 1e-9 * start.Time);
    EXPECT_EQ(start.T, 650);

    // time above the curve's top (A1) or below its range adds nothing
    const std::vector<PathPoint> delayed = {{0, 760},   {500, 760}, {500, 300},
                                            {900, 300}, {900, 600}, {900 + 2e6, 600}};
    EXPECT_NEAR(AdditivityStart(input, 2, delayed).Time, 900 + tau600, 1e-9 * tau600);
    EXPECT_FALSE(AdditivityStart(input, 2, {{0, 760}, {1e9, 760}}).Reached);
    EXPECT_THROW(AdditivityStart(input, 2, {{5, 700}, {4, 700}}), KelvoraError);
}

TEST(CoolPath, StartsAgreeWithTheAdditivitySumOfTheSamePath) {
    ComputedSteel steel;
    const CctInput input = steel.Input();
    CctOptions options;
    for (const double rate : {0.3, 3.0, 30.0}) {
        const CoolingResult result = CoolPath(input, {CoolingKind::ConstantRate, rate}, options);
        const auto path = ConstantRatePath(840, 20, rate);
        for (int k = 1; k <= CurveCount; ++k) {
            const CctEvent& event = result.Events[static_cast<std::size_t>(k)];
            if (!event.Reached) {
                continue;
            }
            const CctEvent sum = AdditivityStart(input, k, path);
            ASSERT_TRUE(sum.Reached) << rate << " " << k;
            EXPECT_NEAR(event.Time, sum.Time, 2e-3 * sum.Time) << rate << " " << k;
            EXPECT_NEAR(event.T, sum.T, 0.5) << rate << " " << k;
        }
    }
}

// The networks may put a finish curve left of its start; the finish is then shown at the start, never
// before it and never left out.
TEST(CoolPath, AFinishLawLeftOfItsStartFinishesWithTheStart) {
    ComputedSteel steel;
    steel.Build(3, 744, 600, 5); // Pf: nose 5 s, left of Ps (9 s) at every temperature
    const CctInput input = steel.Input();
    const CctDiagram diagram = ComputeCct(input, {});
    ASSERT_TRUE(diagram.Valid) << diagram.Message;
    int started = 0;
    for (const CoolingResult& r : diagram.Paths) {
        const CctEvent& ps = r.Events[2];
        const CctEvent& pf = r.Events[3];
        if (!ps.Reached) {
            EXPECT_FALSE(pf.Reached) << r.Path.Value;
            continue;
        }
        ++started;
        ASSERT_TRUE(pf.Reached) << r.Path.Value;
        EXPECT_EQ(pf.Time, ps.Time) << r.Path.Value;
        EXPECT_EQ(pf.T, ps.T) << r.Path.Value;
    }
    EXPECT_GT(started, 1);
    EXPECT_EQ(diagram.Lines[3].size(), diagram.Lines[2].size());
}

TEST(ComputeCct, DefaultDiagramIsCompleteAndSumsToOneHundred) {
    ComputedSteel steel;
    const CctDiagram diagram = ComputeCct(steel.Input(), {});
    ASSERT_TRUE(diagram.Valid) << diagram.Message;
    EXPECT_EQ(diagram.Message, "");
    EXPECT_TRUE(diagram.Notes.empty());
    EXPECT_EQ(diagram.Austenitizing, 840);
    EXPECT_EQ(diagram.GrainSize, 7);
    ASSERT_EQ(diagram.Paths.size(), DefaultCoolingRates.size());
    for (std::size_t i = 0; i < diagram.Paths.size(); ++i) {
        const CoolingResult& r = diagram.Paths[i];
        EXPECT_EQ(r.Path, (CoolingPath{CoolingKind::ConstantRate, DefaultCoolingRates[i]}));
        EXPECT_TRUE(Finite(r)) << i;
        EXPECT_NEAR(r.Fractions.Sum(), 100, 1e-9) << i;
        EXPECT_EQ(r.Rate700, DefaultCoolingRates[i]);
        EXPECT_EQ(r.Samples.front(), (PathPoint{0, 840}));
        EXPECT_EQ(r.Samples.back().T, RoomTemperature);
        EXPECT_NEAR(r.Samples.back().Time, 820 / DefaultCoolingRates[i], 1e-9 * r.Samples.back().Time);
        EXPECT_TRUE(r.MsCrossing.Reached);
        EXPECT_NEAR(r.MsCrossing.Time, 500 / DefaultCoolingRates[i], 1e-9 * r.MsCrossing.Time);
    }
    // the slowest path is ferrite and pearlite, the fastest martensite with some retained austenite
    const PhaseFractions& slow = diagram.Paths.front().Fractions;
    EXPECT_GT(slow.Ferrite + slow.Pearlite, 99);
    EXPECT_GT(slow.Ferrite, 10);
    EXPECT_LE(slow.Ferrite, 100 * (0.77 - 0.4) / (0.77 - 0.02) + 1e-9); // lever rule at A1
    const PhaseFractions& fast = diagram.Paths.back().Fractions;
    EXPECT_NEAR(fast.Martensite + fast.Austenite, 100, 1);
    EXPECT_NEAR(fast.Austenite / (fast.Martensite + fast.Austenite), std::exp(-0.011 * (340 - 20)), 1e-9);
    // something bainitic between them
    double bainite = 0;
    for (const CoolingResult& r : diagram.Paths) {
        bainite = std::max(bainite, r.Fractions.Bainite);
    }
    EXPECT_GT(bainite, 20);

    // lines run from the fastest path to the slowest: later and later along each line
    for (int k = 1; k <= CurveCount; ++k) {
        const auto& line = diagram.Lines[static_cast<std::size_t>(k)];
        EXPECT_FALSE(line.empty()) << k;
        for (std::size_t i = 1; i < line.size(); ++i) {
            EXPECT_GT(line[i].Time, line[i - 1].Time) << k;
        }
    }
    // a start lies before its finish, and ferrite starts before pearlite and bainite, on every path
    for (const CoolingResult& r : diagram.Paths) {
        for (const int k : {2, 4}) {
            if (r.Events[1].Reached && r.Events[static_cast<std::size_t>(k)].Reached) {
                EXPECT_LT(r.Events[1].Time, r.Events[static_cast<std::size_t>(k)].Time);
            }
        }
        for (const int k : {3, 5}) {
            if (r.Events[static_cast<std::size_t>(k)].Reached) {
                EXPECT_LT(r.Events[static_cast<std::size_t>(k) - 1].Time,
                          r.Events[static_cast<std::size_t>(k)].Time);
            }
        }
    }
}

// Ferrite + pearlite never falls and hardness never rises as the cooling gets slower, over constant
// rates and over Newtonian paths, for several grain sizes.
TEST(ComputeCct, SlowerCoolingMeansMoreFerritePearliteAndLessHardness) {
    ComputedSteel steel;
    for (const double grain : {3.0, 7.0, 11.0}) {
        CctOptions options;
        options.GrainSize = grain;
        options.Rates.clear();
        for (double rate = 1000; rate >= 0.005; rate /= 1.4) {
            options.Rates.push_back(rate);
        }
        for (double t85 = 0.5; t85 <= 20000; t85 *= 1.4) {
            options.T85.push_back(t85);
        }
        const CctDiagram diagram = ComputeCct(steel.Input(), options);
        ASSERT_TRUE(diagram.Valid) << diagram.Message;
        const std::size_t rates = options.Rates.size();
        for (std::size_t i = 1; i < diagram.Paths.size(); ++i) {
            if (i == rates) {
                continue; // the first Newtonian path follows the slowest constant rate
            }
            const CoolingResult& faster = diagram.Paths[i - 1];
            const CoolingResult& slower = diagram.Paths[i];
            EXPECT_TRUE(Finite(slower));
            EXPECT_NEAR(slower.Fractions.Sum(), 100, 1e-9);
            EXPECT_GE(slower.Fractions.Ferrite + slower.Fractions.Pearlite + 1e-9,
                      faster.Fractions.Ferrite + faster.Fractions.Pearlite)
                << grain << " " << i;
            EXPECT_LE(slower.Hardness, faster.Hardness + 1e-9) << grain << " " << i;
        }
    }
}

// Whatever the ferrite reaction leaves, pearlite holds no more carbon than the steel: where ferrite grows
// slowly and the pearlite reaction takes most of the austenite, what it forms below the eutectoid carbon
// is part ferrite. A fully ferritic-pearlitic structure splits by the lever rule.
TEST(ComputeCct, PearliteHoldsNoMoreCarbonThanTheSteel) {
    for (const double carbon : {0.1, 0.25, 0.4, 0.6}) {
        for (const double spread : {0.0, 2.5}) {
            ComputedSteel steel;
            steel.Data.CalcComp[0] = carbon;
            CctInput input = steel.Input();
            input.Coefficients.LogGrowthSpread[0] = spread; // 2.5: ferrite hardly grows before pearlite
            CctOptions options;
            options.Rates = {0.001, 0.01, 0.1, 1, 10, 100};
            const CctDiagram diagram = ComputeCct(input, options);
            ASSERT_TRUE(diagram.Valid) << diagram.Message;
            const double lever = 100 * (carbon - FerriteCarbon) / (EutectoidCarbon - FerriteCarbon);
            for (const CoolingResult& r : diagram.Paths) {
                EXPECT_LE(r.Fractions.Pearlite, lever + 1e-9) << carbon << " " << spread << " " << r.Rate700;
                EXPECT_NEAR(r.Fractions.Sum(), 100, 1e-9);
            }
            const PhaseFractions& slowest = diagram.Paths.front().Fractions;
            ASSERT_GT(slowest.Ferrite + slowest.Pearlite, 99.9) << carbon << " " << spread;
            EXPECT_NEAR(slowest.Pearlite, lever, 0.1) << carbon << " " << spread;
        }
    }
}

TEST(ComputeCct, CoarserGrainHardensAndFinerGrainSoftens) {
    ComputedSteel steel;
    CctOptions options;
    options.Rates = {3};
    const CoolingResult standard = ComputeCct(steel.Input(), options).Paths.at(0);
    options.GrainSize = 3;
    const CoolingResult coarse = ComputeCct(steel.Input(), options).Paths.at(0);
    options.GrainSize = 11;
    const CoolingResult fine = ComputeCct(steel.Input(), options).Paths.at(0);
    EXPECT_GT(coarse.Hardness, standard.Hardness);
    EXPECT_LT(fine.Hardness, standard.Hardness);
    EXPECT_GT(coarse.Events[4].Time, standard.Events[4].Time);
}

TEST(ComputeCct, NewtonianPathTakesItsT85BetweenEightHundredAndFiveHundred) {
    ComputedSteel steel;
    CctOptions options;
    options.Rates.clear();
    options.T85 = {12};
    const CctDiagram diagram = ComputeCct(steel.Input(), options);
    ASSERT_TRUE(diagram.Valid);
    const CoolingResult& r = diagram.Paths.at(0);
    EXPECT_EQ(r.Path.Kind, CoolingKind::Newtonian);
    double t800 = -1;
    double t500 = -1;
    for (const PathPoint& p : r.Samples) {
        t800 = p.T == 800 ? p.Time : t800;
        t500 = p.T == 500 ? p.Time : t500;
    }
    EXPECT_NEAR(t500 - t800, 12, 1e-9);
    // dT/dt = (T - 20) / tau with tau = t8/5 / ln(780 / 480)
    EXPECT_NEAR(r.Rate700, 680 * std::log(780.0 / 480.0) / 12, 1e-12);
    EXPECT_NEAR(r.Samples.back().T, RoomTemperature + 1, 1e-12);
    EXPECT_NEAR(r.Fractions.Sum(), 100, 1e-9);
}

// Constant rates and t8/5 paths together: the lines run through the constant-rate paths alone, each
// later than the one before (no zig-zag between the two kinds); t8/5 paths alone give their own lines.
TEST(ComputeCct, LinesJoinPathsOfOneKind) {
    ComputedSteel steel;
    CctOptions options;
    options.T85 = {2, 6, 20, 60, 200, 600};
    const CctDiagram mixed = ComputeCct(steel.Input(), options);
    ASSERT_TRUE(mixed.Valid) << mixed.Message;
    options.T85.clear();
    const CctDiagram rates = ComputeCct(steel.Input(), options);
    options.Rates.clear();
    options.T85 = {2, 6, 20, 60, 200, 600};
    const CctDiagram newtonian = ComputeCct(steel.Input(), options);
    ASSERT_TRUE(newtonian.Valid) << newtonian.Message;
    for (int k = 1; k <= CurveCount; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        EXPECT_EQ(mixed.Lines[kk], rates.Lines[kk]) << k;
        for (const CctDiagram* d : {&mixed, &newtonian}) {
            for (std::size_t i = 1; i < d->Lines[kk].size(); ++i) {
                EXPECT_GT(d->Lines[kk][i].Time, d->Lines[kk][i - 1].Time) << k;
            }
        }
    }
    EXPECT_FALSE(newtonian.Lines[4].empty());
}

TEST(ComputeCct, WrongInputGivesAMessageAndNoPaths) {
    struct Case {
        const char* What;
        void (*Change)(CctInput&, CctOptions&);
        const char* MessageStart;
    };
    const Case cases[] = {
        {"no temperatures", [](CctInput& in, CctOptions&) { in.A1 = in.A3 = in.Ms = 0; },
         "Критические температуры A1, A3, Ms не рассчитаны"},
        {"Ms above A1", [](CctInput& in, CctOptions&) { in.Ms = 740; },
         "Критические температуры несовместимы"},
        {"no curves",
         [](CctInput& in, CctOptions&) {
             for (CctCurve& c : in.Curves) {
                 c.Built = false;
             }
         },
         "Кривые начала превращения Fs, Ps и Bs не построены"},
        {"no start curves",
         [](CctInput& in, CctOptions&) {
             in.Curves[1].Built = in.Curves[2].Built = in.Curves[4].Built = false;
         },
         "Кривые начала превращения Fs, Ps и Bs не построены"},
        {"NaN nose time", [](CctInput& in, CctOptions&) { in.Curves[2].TauNose = std::nan(""); },
         "Кривая Ps задана неверно"},
        {"tiny nose time",
         [](CctInput& in, CctOptions&) {
             in.Curves[4].TauNose = 1e-30;
             in.Curves[4].Law = CurveLaw::Prepare(in.Curves[4].Tmax, in.Curves[4].Tnose, 1e-30);
         },
         "Время в носу кривой Bs 1e-30 с вне пределов от 0.0001 до 1e10 с"},
        {"huge nose time",
         [](CctInput& in, CctOptions&) {
             in.Curves[1].TauNose = 1e12;
             in.Curves[1].Law = CurveLaw::Prepare(in.Curves[1].Tmax, in.Curves[1].Tnose, 1e12);
         },
         "Время в носу кривой Fs 1e+12 с вне пределов"},
        {"austenitizing below A3", [](CctInput&, CctOptions& o) { o.Austenitizing = 700; },
         "Температура аустенитизации 700 °C вне пределов"},
        {"austenitizing NaN", [](CctInput&, CctOptions& o) { o.Austenitizing = std::nan(""); },
         "Температура аустенитизации"},
        {"grain size", [](CctInput&, CctOptions& o) { o.GrainSize = 20; }, "Номер зерна 20 вне пределов"},
        {"boron below zero", [](CctInput&, CctOptions& o) { o.Boron = -1e-9; },
         "Содержание бора -1e-09 % вне пределов от 0 до 0.005"},
        {"boron above its range", [](CctInput&, CctOptions& o) { o.Boron = 0.006; },
         "Содержание бора 0.006 % вне пределов"},
        {"boron NaN", [](CctInput&, CctOptions& o) { o.Boron = std::nan(""); }, "Содержание бора nan"},
        {"negative hold", [](CctInput&, CctOptions& o) { o.Hold = -1; },
         "Выдержка при аустенитизации -1 с вне пределов"},
        {"zero rate",
         [](CctInput&, CctOptions& o) {
             o.Rates = {1, 0};
         },
         "Скорость охлаждения 0 °C/с вне"},
        {"infinite rate", [](CctInput&, CctOptions& o) { o.Rates = {INFINITY}; }, "Скорость охлаждения inf"},
        {"negative t8/5", [](CctInput&, CctOptions& o) { o.T85 = {-3}; }, "Время охлаждения t8/5 -3 с вне"},
        {"no paths", [](CctInput&, CctOptions& o) { o.Rates.clear(); }, "Не задано ни одной скорости"},
        {"too many paths", [](CctInput&, CctOptions& o) { o.Rates.assign(101, 1.0); }, "Задано 101 путей"},
    };
    ComputedSteel steel;
    for (const Case& c : cases) {
        CctInput input = steel.Input();
        CctOptions options;
        c.Change(input, options);
        const CctDiagram diagram = ComputeCct(input, options);
        EXPECT_FALSE(diagram.Valid) << c.What;
        EXPECT_EQ(diagram.Message.rfind(c.MessageStart, 0), 0u) << c.What << ": " << diagram.Message;
        EXPECT_TRUE(diagram.Paths.empty()) << c.What;
        const CoolingPath path = options.Rates.empty()
                                     ? CoolingPath{}
                                     : CoolingPath{CoolingKind::ConstantRate, options.Rates.back()};
        if (diagram.Message.rfind("Не задано", 0) != 0 && diagram.Message.rfind("Задано", 0) != 0) {
            try {
                CoolPath(input,
                         options.T85.empty() ? path : CoolingPath{CoolingKind::Newtonian, options.T85[0]},
                         options);
                ADD_FAILURE() << c.What << ": CoolPath did not throw";
            } catch (const KelvoraError& e) {
                EXPECT_EQ(e.what(), diagram.Message) << c.What;
            }
        }
    }
}

TEST(CheckCctOptions, RefusesWhatNoSteelTakesWithComputeCctsMessage) {
    struct Case {
        const char* What;
        void (*Change)(CctOptions&);
        bool Refused;
    };
    const Case cases[] = {
        {"defaults", [](CctOptions&) {}, false},
        {"austenitizing below A3 (left to the steel)", [](CctOptions& o) { o.Austenitizing = 700; }, false},
        {"grain size", [](CctOptions& o) { o.GrainSize = 20; }, true},
        {"boron", [](CctOptions& o) { o.Boron = 0.006; }, true},
        {"hold", [](CctOptions& o) { o.Hold = -1; }, true},
        {"zero rate",
         [](CctOptions& o) {
             o.Rates = {1, 0};
         },
         true},
        {"negative t8/5", [](CctOptions& o) { o.T85 = {-3}; }, true},
        {"no paths", [](CctOptions& o) { o.Rates.clear(); }, true},
        {"too many paths", [](CctOptions& o) { o.Rates.assign(101, 1.0); }, true},
    };
    ComputedSteel steel;
    for (const Case& c : cases) {
        CctOptions options;
        c.Change(options);
        const std::string message = CheckCctOptions(options);
        EXPECT_EQ(!message.empty(), c.Refused) << c.What << ": " << message;
        if (c.Refused) {
            EXPECT_EQ(message, ComputeCct(steel.Input(), options).Message) << c.What;
        }
    }
    CctOptions hot;
    hot.Austenitizing = 1500;
    EXPECT_EQ(CheckCctOptions(hot).rfind("Температура аустенитизации 1500 °C вне пределов", 0), 0u);
    hot.Austenitizing = std::nan("");
    EXPECT_FALSE(CheckCctOptions(hot).empty());
}

// Nose times at the ends of the accepted range, every curve at once, on the slowest and fastest
// paths and the finest and coarsest grain: every share and event is a number.
TEST(ComputeCct, NoseTimesAtTheirLimitsGiveFiniteShares) {
    ComputedSteel steel;
    for (const double tau : {1e-4, 1e10}) {
        CctInput input = steel.Input();
        for (std::size_t k = 1; k <= CurveCount; ++k) {
            CctCurve& c = input.Curves[k];
            c.TauNose = tau;
            c.Law = CurveLaw::Prepare(c.Tmax, c.Tnose, tau);
        }
        for (const double grain : {0.0, 14.0}) {
            CctOptions options;
            options.GrainSize = grain;
            options.Rates = {1e-3, 1e4};
            options.T85 = {1e5};
            const CctDiagram diagram = ComputeCct(input, options);
            ASSERT_TRUE(diagram.Valid) << tau << " " << diagram.Message;
            for (const CoolingResult& r : diagram.Paths) {
                EXPECT_TRUE(Finite(r)) << tau << " " << grain << " " << r.Path.Value;
                EXPECT_NEAR(r.Fractions.Sum(), 100, 1e-9) << tau << " " << grain << " " << r.Path.Value;
            }
        }
    }
}

// Near the eutectoid the networks may put A3 a little below A1: A1 is then the upper critical
// temperature.
TEST(ComputeCct, AnA1AboveA3TakesItsPlaceForTheAustenitizing) {
    ComputedSteel steel;
    CctInput input = steel.Input();
    input.A3 = 725;
    const CctDiagram diagram = ComputeCct(input, {});
    ASSERT_TRUE(diagram.Valid) << diagram.Message;
    EXPECT_EQ(diagram.Austenitizing, 780);
    CctOptions options;
    options.Austenitizing = 727;
    EXPECT_EQ(ComputeCct(input, options)
                  .Message.rfind("Температура аустенитизации 727 °C вне пределов от A1 = 730", 0),
              0u);
}

TEST(ComputeCct, CurvesNotBuiltLeaveTheirPhaseOutWithANote) {
    ComputedSteel steel;
    CctInput input = steel.Input();
    input.Curves[1].Built = false; // no ferrite
    input.Curves[5].Built = false; // bainite finish estimated
    const CctDiagram diagram = ComputeCct(input, {});
    ASSERT_TRUE(diagram.Valid) << diagram.Message;
    ASSERT_EQ(diagram.Notes.size(), 2u);
    EXPECT_EQ(diagram.Notes[0], "Кривая Fs не построена: феррит не образуется.");
    EXPECT_EQ(diagram.Notes[1].rfind("Кривая Bf не построена", 0), 0u);
    EXPECT_TRUE(diagram.Lines[1].empty());
    for (const CoolingResult& r : diagram.Paths) {
        EXPECT_EQ(r.Fractions.Ferrite, 0);
        EXPECT_FALSE(r.Events[5].Reached);
        EXPECT_TRUE(Finite(r));
        EXPECT_NEAR(r.Fractions.Sum(), 100, 1e-9);
    }

    // a bainite curve built wholly below Ms (its law undefined at Ms) forms no bainite
    input = steel.Input();
    input.Curves[4].Tmax = input.Curves[4].Top = 335;
    input.Curves[4].Tnose = 300;
    input.Curves[4].TauNose = 2;
    input.Curves[4].Law = CurveLaw::Prepare(335, 300, 2);
    const CctDiagram belowMs = ComputeCct(input, {});
    ASSERT_TRUE(belowMs.Valid) << belowMs.Message;
    for (const CoolingResult& r : belowMs.Paths) {
        EXPECT_EQ(r.Fractions.Bainite, 0);
        EXPECT_TRUE(Finite(r));
    }
}

// Whatever a compute leaves (curves in any order, tops below noses, Ms near room temperature, extreme
// nose times) and whatever the options, the diagram is either refused with a message or complete
// and finite.
TEST(ComputeCct, AnyComputedSetGivesAMessageOrFiniteSharesSummingToOneHundred) {
    std::mt19937 random(14);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto between = [&](double low, double high) { return low + (high - low) * unit(random); };
    int valid = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SteelData data;
        CurveParamTable params{};
        data.CalcComp[0] = between(0, 1.2);
        data.CalcComp[1] = between(0, 3);
        data.CalcComp[2] = between(0, 2.5);
        data.CalcComp[3] = between(0, 5);
        const int A1 = static_cast<int>(between(500, 850));
        data.CalcTemp = {0, A1, A1 + static_cast<int>(between(-20, 150)),
                         static_cast<int>(between(-50, A1 + 20))};
        for (std::size_t k = 1; k <= CurveCount; ++k) {
            params[k] = {between(300, 950), between(200, 900), std::pow(10.0, between(-3, 7))};
            if (unit(random) < 0.8) {
                data.CalcCurve[k].push_back({params[k][0], 1, 1}); // built
            }
        }
        CctOptions options;
        options.GrainSize = between(-1, 15);
        if (unit(random) < 0.5) {
            options.Austenitizing = between(500, 1500);
        }
        options.Rates = {between(-1, 2000), std::pow(10.0, between(-4, 5))};
        options.T85 = {std::pow(10.0, between(-3, 6))};
        const CctDiagram diagram = ComputeCct(MakeCctInput(data, params), options);
        if (!diagram.Valid) {
            EXPECT_FALSE(diagram.Message.empty());
            EXPECT_TRUE(diagram.Paths.empty());
            continue;
        }
        ++valid;
        ASSERT_EQ(diagram.Paths.size(), 3u);
        for (const CoolingResult& r : diagram.Paths) {
            EXPECT_TRUE(Finite(r)) << trial;
            EXPECT_NEAR(r.Fractions.Sum(), 100, 1e-9) << trial;
            for (const double share : {r.Fractions.Ferrite, r.Fractions.Pearlite, r.Fractions.Bainite,
                                       r.Fractions.Martensite, r.Fractions.Austenite}) {
                EXPECT_GE(share, 0) << trial;
            }
        }
    }
    EXPECT_GT(valid, 50); // the cases reach the computation, not only the checks
}

} // namespace
} // namespace kelvora

namespace kelvora {
namespace {

// The calibrated corrections, one at a time, on the 0.4 % C steel: each moves the diagram the way its
// physics says, and the default coefficients leave it as the isothermal curves give it.
TEST(CoolingCoefficients, EachCorrectionMovesTheDiagramItsOwnWay) {
    ComputedSteel steel;
    const auto run = [&](const CoolingCoefficients& c, double boron, std::optional<double> grain = 7.0,
                         double austenitizing = 850) {
        CctOptions options;
        options.Rates = {0.3, 10}; // a ferrite-pearlite path and a mixed one
        options.Austenitizing = austenitizing;
        options.GrainSize = grain;
        options.Boron = boron;
        return ComputeCct(MakeCctInput(steel.Data, steel.Params, c), options);
    };
    const CctDiagram plain = run({}, 0);
    ASSERT_TRUE(plain.Valid) << plain.Message;
    const CoolingResult& base = plain.Paths[0];
    const double baseHardness = plain.Paths[1].Hardness;
    ASSERT_TRUE(base.Events[1].Reached);

    // Boron does nothing without its coefficient.
    EXPECT_EQ(run({}, 0.003).Paths[1].Hardness, baseHardness);

    CoolingCoefficients undercooled;
    undercooled.TopUndercooling = {40, 40, 40};
    const CoolingResult lowered = run(undercooled, 0).Paths[0];
    EXPECT_LE(lowered.Events[1].T, steel.Data.CalcTemp[2] - 40); // no ferrite above A3 - 40
    EXPECT_LT(lowered.Events[1].T, base.Events[1].T);

    CoolingCoefficients later;
    later.LogIncubation = {0.5, 0.5, 0.5};
    const CctDiagram delayed = run(later, 0);
    EXPECT_LT(delayed.Paths[0].Events[1].T, base.Events[1].T);
    EXPECT_GT(delayed.Paths[1].Hardness, baseHardness);

    CoolingCoefficients boron;
    boron.LogBoron = {1, 1, 0.3};
    const CctDiagram a = run(boron, 0.0005), b = run(boron, 0.003);
    EXPECT_LT(a.Paths[0].Events[1].T, base.Events[1].T);
    EXPECT_LT(b.Paths[0].Events[1].T, a.Paths[0].Events[1].T);
    EXPECT_GT(b.Paths[1].Hardness, a.Paths[1].Hardness);
    EXPECT_GT(a.Paths[1].Hardness, baseHardness);

    CoolingCoefficients harder;
    harder.HardnessOffset = {50, 30, 10};
    const CoolingResult h = run(harder, 0).Paths[1];
    EXPECT_NEAR(h.Constituents.Martensite, plain.Paths[1].Constituents.Martensite + 50, 1e-9);
    EXPECT_NEAR(h.Constituents.FerritePearlite, plain.Paths[1].Constituents.FerritePearlite + 10, 1e-9);
    EXPECT_GT(h.Hardness, baseHardness);

    // Grain size from the austenitizing temperature: in force only without an explicit number, coarser
    // from a hotter austenitizing, and the diagram says which one it used.
    CoolingCoefficients growth;
    growth.GrainGrowthLogRate = 16.9;
    growth.GrainActivation = 20000;
    const CctDiagram explicitGrain = run(growth, 0, 7.0);
    EXPECT_FALSE(explicitGrain.GrainSizeFromAustenitizing);
    EXPECT_EQ(explicitGrain.GrainSize, 7);
    const CctDiagram cool = run(growth, 0, std::nullopt, 850), hot = run(growth, 0, std::nullopt, 1200);
    EXPECT_TRUE(cool.GrainSizeFromAustenitizing);
    EXPECT_GT(cool.GrainSize, hot.GrainSize);
    EXPECT_GT(hot.Paths[1].Hardness, cool.Paths[1].Hardness);
    EXPECT_EQ(run({}, 0, std::nullopt).GrainSize, DefaultGrainSize); // no growth law: 7

    // A stronger grain-size effect delays a coarse grain more and leaves grain size 7 alone; the
    // hardenability correction delays an alloyed steel.
    CoolingCoefficients sensitive;
    sensitive.GrainSensitivity = {2, 2, 2};
    EXPECT_EQ(run(sensitive, 0, 7.0).Paths[1].Hardness, baseHardness);
    const CctDiagram coarse = run({}, 0, 4.0), coarser = run(sensitive, 0, 4.0);
    EXPECT_LT(coarser.Paths[0].Events[1].T, coarse.Paths[0].Events[1].T);
    EXPECT_GT(coarser.Paths[1].Hardness, coarse.Paths[1].Hardness);
    CoolingCoefficients hardenable;
    hardenable.LogHardenability = {0.5, 0.5, 0};
    ASSERT_GT(HardenabilityAlloyFactor(steel.Data.CalcComp), 1.5);
    const CctDiagram slower = run(hardenable, 0);
    EXPECT_LT(slower.Paths[0].Events[1].T, base.Events[1].T);
    EXPECT_GT(slower.Paths[1].Hardness, baseHardness);

    // A longer time from start to finish leaves the starts where they were and grows less ferrite and
    // pearlite on the mixed path.
    CoolingCoefficients spread;
    spread.LogGrowthSpread = {1, 1, 1};
    const CctDiagram slowGrowth = run(spread, 0);
    EXPECT_EQ(slowGrowth.Paths[0].Events[1].T, base.Events[1].T);
    EXPECT_LT(slowGrowth.Paths[1].Fractions.Ferrite + slowGrowth.Paths[1].Fractions.Pearlite,
              plain.Paths[1].Fractions.Ferrite + plain.Paths[1].Fractions.Pearlite);
    EXPECT_GT(slowGrowth.Paths[1].Hardness, baseHardness);
}

} // namespace
} // namespace kelvora

namespace kelvora {
namespace {

TEST(ComputeCct, AnMsBelowRoomTemperatureLeavesAusteniteWithANote) {
    ComputedSteel steel;
    CctInput input = steel.Input();
    input.Ms = 15;
    CctOptions options;
    options.Rates = {100};
    const CctDiagram diagram = ComputeCct(input, options);
    ASSERT_TRUE(diagram.Valid) << diagram.Message;
    EXPECT_EQ(diagram.Paths[0].Fractions.Martensite, 0);
    EXPECT_GT(diagram.Paths[0].Fractions.Austenite, 0);
    ASSERT_FALSE(diagram.Notes.empty());
    EXPECT_NE(diagram.Notes.back().find("не доходит до Ms, мартенсит не образуется"), std::string::npos);
}

// The note that no martensite forms and the martensite of the paths agree, on both sides of room
// temperature and of the point where a Newtonian path is cut off.
TEST(ComputeCct, TheNoMartensiteNoteGoesWithNoMartensite) {
    ComputedSteel steel;
    for (const double ms : {19.0, 20.0, 20.5, 21.0, 22.0}) {
        SCOPED_TRACE(ms);
        CctInput input = steel.Input();
        input.Ms = ms;
        CctOptions options;
        options.Rates = {100};
        options.T85 = {5};
        const CctDiagram diagram = ComputeCct(input, options);
        ASSERT_TRUE(diagram.Valid) << diagram.Message;
        bool noted = false;
        for (const std::string& note : diagram.Notes) {
            noted = noted || note.find("мартенсит не образуется") != std::string::npos;
        }
        for (const CoolingResult& path : diagram.Paths) {
            EXPECT_EQ(noted, path.Fractions.Martensite == 0) << path.Fractions.Martensite;
        }
    }
}

} // namespace
} // namespace kelvora

namespace kelvora {
namespace {

// A ferrite curve capped at A3 below its own nose has only its lower branch; lowering its top on cooling
// keeps the law it is drawn with and every share a number.
TEST(CoolingCoefficients, ATopBelowTheNoseKeepsItsLaw) {
    ComputedSteel steel;
    steel.Data.CalcTemp[2] = 610; // A3 below the Fs nose at 620 °C
    steel.Data.CalcTemp[1] = 600;
    steel.Build(1, 805.5, 620, 4);
    CoolingCoefficients c;
    c.TopUndercooling = {30, 30, 30};
    CctOptions options;
    options.Rates = {0.1, 10};
    const CctDiagram diagram = ComputeCct(MakeCctInput(steel.Data, steel.Params, c), options);
    ASSERT_TRUE(diagram.Valid) << diagram.Message;
    for (const CoolingResult& r : diagram.Paths) {
        EXPECT_TRUE(Finite(r));
        EXPECT_NEAR(r.Fractions.Sum(), 100, 1e-9);
        EXPECT_FALSE(r.Events[1].Reached && r.Events[1].T > 580) << r.Events[1].T; // A3 610 - 30
    }
}

} // namespace
} // namespace kelvora
