#include "model/continuous_cooling.h"
#include "model/number_text.h"

#include "model/errors.h"
#include "model/messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace kelvora {

namespace {

constexpr double StepT = 1;          // °C, temperature step of the integration along a path
constexpr double SampleStepT = 10;   // °C between the drawn samples of a path
constexpr double NewtonianEnd = 1;   // °C above room temperature where a Newtonian path is cut off
constexpr double StartShare = 0.01;  // share of a transformation at its start curve
constexpr double FinishShare = 0.99; // share of a transformation at its finish curve
constexpr double ReportShare = 0.01; // a start is shown only while this much austenite is left
// Ratio of the finish time to the start time where no finish curve gives it (n = 2.66).
constexpr double DefaultFinishRatio = 10;
constexpr double MinFinishRatio = 2; // a finish closer to its start is moved out to twice the start
constexpr double MinRate = 1e-3;     // °C/s
constexpr double MaxRate = 1e4;      // °C/s
constexpr double MinT85 = 1e-2;      // s
constexpr double MaxT85 = 1e5;       // s
constexpr double MinGrainSize = 0;
constexpr double MaxGrainSize = 14;
constexpr std::size_t MaxPaths = 100;
constexpr double Temperature700 = 700;    // °C, where the hardness equations take the cooling rate
constexpr double MaxAvramiProgress = 700; // -ln(1 - X): exp(-700) is below 1e-300
// Nose times a curve may have, s (the message below prints them): the networks give tenths of a second to
// days; times far outside are no steel's and would carry the additivity sums beyond what a double holds.
constexpr double MinTauNose = 1e-4;
constexpr double MaxTauNose = 1e10;

// Exponents a of the grain-size factor 2^(a (7 - G)) per curve k (Li et al. 1998).
constexpr std::array<double, CurveCount + 1> GrainExponent = {0, 0.41, 0.32, 0.32, 0.29, 0.29};

// The three diffusional transformations and their start and finish curves.
enum Phase { Ferrite = 0, Pearlite = 1, Bainite = 2 };
constexpr int PhaseCount = 3;
constexpr std::array<int, PhaseCount> StartCurve = {1, 2, 4};
constexpr std::array<int, PhaseCount> FinishCurve = {0, 3, 5};

// -ln(1 - 0.01): X = 1 - exp(-StartQ (t / t1)^n) gives 1 % at the start time t1.
const double StartQ = -std::log1p(-StartShare);
// ln(ln(1 - 0.99) / ln(1 - 0.01)) = n ln(t99 / t1).
const double AvramiLog = std::log(std::log1p(-FinishShare) / std::log1p(-StartShare));

void CheckCurveIndex(int k) {
    if (k < 1 || k > CurveCount) {
        throw KelvoraError(Say("номер кривой {} вне пределов от 1 до 5", k));
    }
}

struct Range {
    double Low = 0;
    double High = 0;
    bool Holds(double T) const { return T >= Low && T <= High; }
    bool Empty() const { return !(High > Low); }
};

// The transformation a curve belongs to.
CoolingPhase PhaseOfCurve(int k) {
    return k == 1 ? CoolingPhase::Ferrite : (k <= 3 ? CoolingPhase::Pearlite : CoolingPhase::Bainite);
}

// Smallest distance (°C) kept between a lowered top and the nose, so that the law stays defined.
constexpr double MinTopAboveNose = 1;

// A curve as cooling reads it: its law from the top lowered by the phase's undercooling, down to Ms
// (pearlite only above the bainite range, the unlowered top of a built Bs).
struct CoolingCurve {
    Range Where;
    CurveLaw Law;
    double Time(double T) const { return Law.CurveTime(T); }
};

CoolingCurve ReadOnCooling(const CctInput& input, int k) {
    const CctCurve& curve = input.Curves[static_cast<std::size_t>(k)];
    if (!curve.Built) {
        return {};
    }
    double low = input.Ms;
    if ((k == 2 || k == 3) && input.Curves[4].Built) {
        low = std::max(low, input.Curves[4].Top);
    }
    const double undercooling = input.Coefficients.TopUndercooling[static_cast<std::size_t>(PhaseOfCurve(k))];
    const double drawnTop = k >= 4 && input.Coefficients.BainiteFromTop > 0 ? curve.Tmax : curve.Top;
    double lowered = drawnTop - undercooling;
    if (k == 1 && input.Coefficients.FerriteTopAr3 > 0) {
        lowered = std::min(lowered, OuchiAr3(input.Comp) + input.Coefficients.Ar3Shift);
    }
    if (!(lowered < drawnTop) && drawnTop == curve.Top) {
        return {{low, curve.Top}, curve.Law};
    }
    const double top = std::max(lowered, std::min(drawnTop, curve.Tnose + MinTopAboveNose));
    if (!(top > curve.Tnose)) {
        // A curve whose top lies at or below its nose has only its lower branch: the law as drawn, read
        // from the lowered top down.
        return {{low, std::max(std::min(lowered, curve.Top), low)}, curve.Law};
    }
    return {{low, top}, CurveLaw::Prepare(top, curve.Tnose, curve.TauNose)};
}

// Where curve k is read on cooling.
Range CurveRange(const CctInput& input, int k) {
    return ReadOnCooling(input, k).Where;
}

// log10 of the factor on the times of phase that the steel's hardenability adds on cooling (0 without
// the correction).
double HardenabilityLogFactor(const CctInput& input, CoolingPhase phase) {
    const double weight = input.Coefficients.LogHardenability[static_cast<std::size_t>(phase)];
    return weight == 0 ? 0.0 : weight * std::log10(HardenabilityAlloyFactor(input.Comp));
}

// log10 of the factor on the bainite times on cooling that follows the steel's carbon and alloy (0 for the
// other phases and without the correction).
double BainiteSteelLogFactor(const CctInput& input, CoolingPhase phase) {
    const auto& slope = input.Coefficients.BainiteIncubationSteel;
    if (phase != CoolingPhase::Bainite || (slope[0] == 0 && slope[1] == 0)) {
        return 0;
    }
    return slope[0] * input.Comp[0] + slope[1] * std::log10(HardenabilityAlloyFactor(input.Comp));
}

// Factor on the times of curve k: grain size, the incubation on cooling and free boron.
double CoolingTimeFactor(const CctInput& input, int k, double grainSize, double boron) {
    const CoolingPhase phase = PhaseOfCurve(k);
    const double log10Factor =
        input.Coefficients.LogIncubation[static_cast<std::size_t>(phase)] +
        BoronLogFactor(input.Coefficients, phase, boron, input.Comp[0]) +
        HardenabilityLogFactor(input, phase) + BainiteSteelLogFactor(input, phase) +
        (phase == CoolingPhase::Bainite
             ? 0.0
             : input.Coefficients.FerritePearliteCarbonDelay * std::max(input.Comp[0], 0.0));
    return GrainSizeFactor(k, grainSize,
                           input.Coefficients.GrainSensitivity[static_cast<std::size_t>(phase)]) *
           std::pow(10.0, log10Factor);
}

// Equilibrium share of ferrite at T by the lever rule on carbon: the austenite's carbon runs linearly
// from the steel's at A3 to the eutectoid's at A1, ferrite holds FerriteCarbon.
double FerriteEquilibriumShare(const CctInput& input, double T) {
    const double C = input.Comp[0];
    if (!(C < EutectoidCarbon)) {
        return 0;
    }
    const double below = input.A3 > input.A1 ? std::clamp((input.A3 - T) / (input.A3 - input.A1), 0.0, 1.0)
                                             : (T < input.A1 ? 1.0 : 0.0);
    const double austeniteCarbon = C + (EutectoidCarbon - C) * below;
    if (!(austeniteCarbon > C)) {
        return 0;
    }
    return std::clamp((austeniteCarbon - C) / (austeniteCarbon - FerriteCarbon), 0.0, 1.0);
}

// The share of true pearlite in what the pearlite reaction forms, by the carbon balance: the reaction
// takes austenite as the ferrite left it, and what that austenite holds below the eutectoid carbon comes
// out as ferrite beside the pearlite (ferrite holding FerriteCarbon, pearlite EutectoidCarbon).
double PearliteInProduct(double carbon, double ferrite) {
    if (!(ferrite < 1)) {
        return 1;
    }
    const double austeniteCarbon = (carbon - FerriteCarbon * ferrite) / (1 - ferrite);
    return std::clamp((austeniteCarbon - FerriteCarbon) / (EutectoidCarbon - FerriteCarbon), 0.0, 1.0);
}

// Avrami exponent from the ratio of the finish to the start time.
double AvramiExponent(double ratio) {
    return AvramiLog / std::log(std::max(ratio, MinFinishRatio));
}

// The kinetics of one temperature step, the same for every path from the same austenitizing
// temperature.
struct StepKinetics {
    double Top = 0;                               // °C, the step runs from Top
    double Bottom = 0;                            // down to Bottom
    std::array<double, CurveCount + 1> InvTime{}; // 1/s: 1 / time of curve k at the midpoint; 0 outside
    std::array<double, PhaseCount> InvExponent{}; // 1 / n
    std::array<double, PhaseCount> Exponent{};    // n
    double FerriteShare = 0;                      // equilibrium share of ferrite at the midpoint
    // ln((Taust - 20) / (T - 20)) at Top and Bottom: a Newtonian path's time there over its tau
    // (only where the kinetics are made for Newtonian paths).
    double LogTop = 0;
    double LogBottom = 0;
};

// Steps of a block: a path takes a block at once where nothing starts or finishes in it and the phases
// grow little (see TakeAtOnce).
constexpr std::size_t BlockSteps = 16;

// What a block of steps sums up, the same for every path: a path's time in a step is its weight times
// 1 / rate (constant rate) or tau (Newtonian).
struct BlockKinetics {
    std::size_t First = 0;                          // index of its first step
    std::size_t Count = 0;                          // steps in it
    bool Active = false;                            // some curve holds in one of its steps
    std::array<double, CurveCount + 1> RateSum{};   // sum of (Top - Bottom) InvTime[k]
    std::array<double, CurveCount + 1> NewtonSum{}; // sum of (LogBottom - LogTop) InvTime[k]
    // Per phase: its first and last step in range (Count where none).
    std::array<std::size_t, PhaseCount> FirstActive{};
    std::array<std::size_t, PhaseCount> LastActive{};
    // Per phase: its Avrami exponent averaged over the steps in range, weighted by what each adds to
    // the start curve's sum on a constant-rate and on a Newtonian path, and how far it spreads there.
    std::array<double, PhaseCount> RateExponent{};
    std::array<double, PhaseCount> NewtonExponent{};
    std::array<double, PhaseCount> ExponentSpread{};
};

struct Kinetics {
    double Austenitizing = 0;
    double DiffusionEnd = 0; // °C, the diffusional transformations stop here (Ms)
    std::vector<StepKinetics> Steps;
    std::vector<BlockKinetics> Blocks;
};

std::string ValidateInput(const CctInput& input) {
    if (!(input.A1 > 0) || !(input.A3 > 0) || !(input.Ms > 0) || !std::isfinite(input.A1) ||
        !std::isfinite(input.A3) || !std::isfinite(input.Ms)) {
        return Say(
            "Критические температуры A1, A3, Ms не рассчитаны: термокинетическая диаграмма не строится.");
    }
    if (!(input.Ms < input.A1) || !(input.Ms < input.A3)) {
        return Say(
            "Критические температуры несовместимы (нужно Ms ниже A1 и A3): термокинетическая диаграмма "
            "не строится.");
    }
    for (int k = 1; k <= CurveCount; ++k) {
        const CctCurve& curve = input.Curves[static_cast<std::size_t>(k)];
        // the law is defined from Tmax down (Top at most Tmax) and gives finite times there; a curve
        // whose top lies below Ms is never read
        if (curve.Built && !(std::isfinite(curve.Tmax) && std::isfinite(curve.Tnose) &&
                             std::isfinite(curve.TauNose) && std::isfinite(curve.Top) && curve.TauNose > 0 &&
                             curve.Tmax > curve.Tnose && curve.Top <= curve.Tmax &&
                             (curve.Top <= input.Ms || (std::isfinite(curve.Time(curve.Top)) &&
                                                        std::isfinite(curve.Time(input.Ms)))))) {
            return Say("Кривая {} задана неверно: термокинетическая диаграмма не строится.",
                       CurveNames[static_cast<std::size_t>(k)]);
        }
        if (curve.Built && (curve.TauNose < MinTauNose || curve.TauNose > MaxTauNose)) {
            return Say("Время в носу кривой {} {} с вне пределов от 0.0001 до 1e10 с: термокинетическая "
                       "диаграмма не строится.",
                       CurveNames[static_cast<std::size_t>(k)], curve.TauNose);
        }
    }
    bool anyStart = false;
    for (const int k : StartCurve) {
        anyStart = anyStart || !CurveRange(input, k).Empty();
    }
    if (!anyStart) {
        return Say(
            "Кривые начала превращения Fs, Ps и Bs не построены: термокинетическая диаграмма не строится.");
    }
    return {};
}

// The conditions of a diagram once its options are checked.
struct Conditions {
    double Austenitizing = 0; // °C
    double Requested = 0;     // °C, as asked
    double GrainSize = DefaultGrainSize;
    bool GrainSizeFromAustenitizing = false;
    double Boron = 0; // mass %
};

std::string ValidateOptions(const CctInput& input, const CctOptions& options, Conditions& conditions) {
    // Fully austenitic above the upper critical temperature: A3, or A1 where the networks put A3 below
    // it (steels near the eutectoid).
    const double upper = std::max(input.A3, input.A1);
    const double requested = options.Austenitizing.value_or(upper + AustenitizingAboveA3);
    // Between A1 and A3 the start is raised to A3 (a note says so); below A1 there is no austenite to cool.
    if (!std::isfinite(requested) || requested < input.A1 || requested > MaxAustenitizingTemperature) {
        return Say("Температура аустенитизации {} °C вне пределов от A1 = {} до {} °C.", requested, input.A1,
                   MaxAustenitizingTemperature);
    }
    conditions.Requested = requested;
    const double austenitizing =
        requested < upper ? std::min(upper + IntercriticalRaiseAboveA3, MaxAustenitizingTemperature)
                          : requested;
    if (!std::isfinite(options.Hold) || options.Hold < MinAustenitizingHold ||
        options.Hold > MaxAustenitizingHold) {
        return Say("Выдержка при аустенитизации {} с вне пределов от {} до {} с.", options.Hold,
                   MinAustenitizingHold, MaxAustenitizingHold);
    }
    if (!std::isfinite(options.Boron) || options.Boron < 0 || options.Boron > MaxBoron) {
        return Say("Содержание бора {} % вне пределов от 0 до {} %.", options.Boron, MaxBoron);
    }
    if (options.GrainSize && (!std::isfinite(*options.GrainSize) || *options.GrainSize < MinGrainSize ||
                              *options.GrainSize > MaxGrainSize)) {
        return Say("Номер зерна {} вне пределов от {} до {}.", *options.GrainSize, MinGrainSize,
                   MaxGrainSize);
    }
    conditions.Austenitizing = austenitizing;
    conditions.Boron = options.Boron;
    if (options.GrainSize) {
        conditions.GrainSize = *options.GrainSize;
    } else if (input.Coefficients.HasGrainGrowth()) {
        conditions.GrainSize = std::clamp(GrainSizeAfterHold(input.Coefficients, austenitizing, options.Hold),
                                          MinGrainSize, MaxGrainSize);
        conditions.GrainSizeFromAustenitizing = true;
    }
    return {};
}

// A tabulated path: enough finite points, times not decreasing, reaching diffusionEnd (°C).
std::string ValidateTabulated(const CoolingPath& path, double diffusionEnd) {
    const auto& points = path.Points;
    if (points.size() < 2) {
        return Say("Путь охлаждения задан меньше чем двумя точками.");
    }
    double lowest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].Time) || !std::isfinite(points[i].T) || points[i].Time < 0) {
            return Say("Точка {} пути охлаждения не задана числами (время не меньше 0).", i + 1);
        }
        if (i > 0 && points[i].Time < points[i - 1].Time) {
            return Say("Время пути охлаждения убывает в точке {}.", i + 1);
        }
        lowest = std::min(lowest, points[i].T);
    }
    if (lowest > diffusionEnd) {
        return Say("Путь охлаждения кончается при {} °C, не дойдя до {} °C (Ms).", lowest, diffusionEnd);
    }
    return {};
}

std::string ValidatePath(const CoolingPath& path, double diffusionEnd) {
    if (path.Kind == CoolingKind::Tabulated) {
        return ValidateTabulated(path, diffusionEnd);
    }
    const bool rate = path.Kind == CoolingKind::ConstantRate;
    const double low = rate ? MinRate : MinT85;
    const double high = rate ? MaxRate : MaxT85;
    if (!std::isfinite(path.Value) || path.Value < low || path.Value > high) {
        return rate ? Say("Скорость охлаждения {} °C/с вне пределов от {} до {}.", path.Value, low, high)
                    : Say("Время охлаждения t8/5 {} с вне пределов от {} до {}.", path.Value, low, high);
    }
    return {};
}

// At least one path, at most MaxPaths, each inside its range (a tabulated one reaching diffusionEnd, °C).
std::string ValidatePaths(const std::vector<CoolingPath>& paths, double diffusionEnd) {
    if (paths.empty()) {
        return Say(NoCoolingPathMessage);
    }
    if (paths.size() > MaxPaths) {
        return Say("Задано {} путей охлаждения, а можно не больше {}.", paths.size(), MaxPaths);
    }
    for (const CoolingPath& path : paths) {
        if (std::string message = ValidatePath(path, diffusionEnd); !message.empty()) {
            return message;
        }
    }
    return {};
}

// The kinetics of every step and block; newtonian: with the logarithms Newtonian paths need.
Kinetics MakeKinetics(const CctInput& input, const Conditions& conditions, bool newtonian) {
    Kinetics kinetics;
    kinetics.Austenitizing = conditions.Austenitizing;
    kinetics.DiffusionEnd = std::max(input.Ms, RoomTemperature + NewtonianEnd);

    std::array<CoolingCurve, CurveCount + 1> curves;
    std::array<Range, CurveCount + 1> ranges;
    std::array<double, CurveCount + 1> factor{};
    for (int k = 1; k <= CurveCount; ++k) {
        curves[static_cast<std::size_t>(k)] = ReadOnCooling(input, k);
        ranges[static_cast<std::size_t>(k)] = curves[static_cast<std::size_t>(k)].Where;
        factor[static_cast<std::size_t>(k)] =
            CoolingTimeFactor(input, k, conditions.GrainSize, conditions.Boron);
    }
    // Ferrite has no finish curve: its finish lies as far behind its start as pearlite's does at the
    // pearlite nose.
    double ferriteRatio = DefaultFinishRatio;
    if (input.Curves[2].Built && input.Curves[3].Built && input.Curves[3].TauNose > input.Curves[2].TauNose) {
        ferriteRatio = input.Curves[3].TauNose / input.Curves[2].TauNose;
    }
    // On cooling each phase's finish-to-start ratio is its curves' ratio times its growth spread; where
    // a phase does not grow its exponent is that of the default ratio (not read).
    std::array<double, PhaseCount> spread{};
    std::array<double, PhaseCount> defaultExponent{};
    for (std::size_t p = 0; p < PhaseCount; ++p) {
        spread[p] = std::pow(10.0, input.Coefficients.LogGrowthSpread[p]);
        defaultExponent[p] = AvramiExponent(DefaultFinishRatio * spread[p]);
    }
    const double ferriteExponent = AvramiExponent(ferriteRatio * spread[Ferrite]);

    const double austenitizing = conditions.Austenitizing;
    const double span = austenitizing - kinetics.DiffusionEnd;
    const auto count = span > 0 ? static_cast<std::size_t>(std::ceil(span / StepT)) : 0;
    kinetics.Steps.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        StepKinetics& step = kinetics.Steps[i];
        step.Top = austenitizing - static_cast<double>(i) * StepT;
        step.Bottom = std::max(step.Top - StepT, kinetics.DiffusionEnd);
        const double T = (step.Top + step.Bottom) / 2;
        for (int k = 1; k <= CurveCount; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            if (ranges[kk].Holds(T)) {
                step.InvTime[kk] = 1 / (factor[kk] * curves[kk].Time(T));
            }
        }
        step.Exponent[Ferrite] = ferriteExponent;
        for (const Phase p : {Pearlite, Bainite}) {
            const auto start = static_cast<std::size_t>(StartCurve[p]);
            const auto finish = static_cast<std::size_t>(FinishCurve[p]);
            step.Exponent[p] = step.InvTime[start] > 0 && step.InvTime[finish] > 0
                                   ? AvramiExponent(step.InvTime[start] / step.InvTime[finish] * spread[p])
                                   : defaultExponent[p];
        }
        for (int p = 0; p < PhaseCount; ++p) {
            step.InvExponent[static_cast<std::size_t>(p)] = 1 / step.Exponent[static_cast<std::size_t>(p)];
        }
        step.FerriteShare = FerriteEquilibriumShare(input, T);
        if (newtonian) {
            step.LogTop = std::log((austenitizing - RoomTemperature) / (step.Top - RoomTemperature));
            step.LogBottom = std::log((austenitizing - RoomTemperature) / (step.Bottom - RoomTemperature));
        }
    }
    for (std::size_t first = 0; first < count; first += BlockSteps) {
        BlockKinetics block;
        block.First = first;
        block.Count = std::min(BlockSteps, count - first);
        block.FirstActive.fill(block.Count);
        block.LastActive.fill(block.Count);
        std::array<double, PhaseCount> rateWeight{};
        std::array<double, PhaseCount> newtonWeight{};
        std::array<double, PhaseCount> low;
        std::array<double, PhaseCount> high;
        low.fill(std::numeric_limits<double>::infinity());
        high.fill(-std::numeric_limits<double>::infinity());
        for (std::size_t i = 0; i < block.Count; ++i) {
            const StepKinetics& step = kinetics.Steps[first + i];
            for (std::size_t k = 1; k <= CurveCount; ++k) {
                const double inv = step.InvTime[k];
                if (inv > 0) {
                    block.Active = true;
                    block.RateSum[k] += (step.Top - step.Bottom) * inv;
                    block.NewtonSum[k] += (step.LogBottom - step.LogTop) * inv;
                }
            }
            for (std::size_t p = 0; p < PhaseCount; ++p) {
                const double inv = step.InvTime[static_cast<std::size_t>(StartCurve[p])];
                if (inv > 0) {
                    block.FirstActive[p] = block.FirstActive[p] < block.Count ? block.FirstActive[p] : i;
                    block.LastActive[p] = i;
                    rateWeight[p] += (step.Top - step.Bottom) * inv;
                    newtonWeight[p] += (step.LogBottom - step.LogTop) * inv;
                    block.RateExponent[p] += (step.Top - step.Bottom) * inv * step.Exponent[p];
                    block.NewtonExponent[p] += (step.LogBottom - step.LogTop) * inv * step.Exponent[p];
                    low[p] = std::min(low[p], step.Exponent[p]);
                    high[p] = std::max(high[p], step.Exponent[p]);
                }
            }
        }
        for (std::size_t p = 0; p < PhaseCount; ++p) {
            if (block.LastActive[p] < block.Count) {
                block.RateExponent[p] /= rateWeight[p];
                block.NewtonExponent[p] =
                    newtonWeight[p] > 0 ? block.NewtonExponent[p] / newtonWeight[p] : block.RateExponent[p];
                block.ExponentSpread[p] = high[p] - low[p];
            }
        }
        kinetics.Blocks.push_back(block);
    }
    return kinetics;
}

// The running minimum of a tabulated path: temperatures strictly falling, each with the first time the
// path reaches it.
struct Envelope {
    std::vector<double> T;    // °C, strictly decreasing
    std::vector<double> Time; // s

    explicit Envelope(const std::vector<PathPoint>& points) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            const PathPoint& p = points[i];
            if (T.empty()) {
                T.push_back(p.T);
                Time.push_back(p.Time);
                continue;
            }
            const double low = T.back();
            if (!(p.T < low)) {
                continue;
            }
            const PathPoint& before = points[i - 1];
            if (before.T > low) {
                // the segment falls through the minimum so far: the envelope resumes where it crosses it
                const double u = (before.T - low) / (before.T - p.T);
                const double crossing = before.Time + u * (p.Time - before.Time);
                if (crossing > Time.back()) {
                    // the plateau at the minimum lasts until the crossing
                    T.push_back(std::nextafter(low, -std::numeric_limits<double>::infinity()));
                    Time.push_back(crossing);
                }
            }
            T.push_back(p.T);
            Time.push_back(p.Time);
        }
    }
    // First time (s) the path reaches T: the start's time above it, the end's below it.
    double TimeAt(double temperature) const {
        if (!(temperature < T.front())) {
            return Time.front();
        }
        if (!(temperature > T.back())) {
            return Time.back();
        }
        const auto it = std::lower_bound(T.begin(), T.end(), temperature, std::greater<>());
        const auto j = static_cast<std::size_t>(it - T.begin());
        const double u = (T[j - 1] - temperature) / (T[j - 1] - T[j]);
        return Time[j - 1] + u * (Time[j] - Time[j - 1]);
    }
    // Cooling rate (°C/s) on the segment that holds T (the first or last segment beyond the path).
    double RateAt(double temperature) const {
        if (T.size() < 2) {
            return MinRate;
        }
        const auto it = std::lower_bound(T.begin(), T.end(), temperature, std::greater<>());
        const auto j = std::clamp<std::size_t>(static_cast<std::size_t>(it - T.begin()), 1, T.size() - 1);
        const double dt = Time[j] - Time[j - 1];
        return dt > 0 ? std::clamp((T[j - 1] - T[j]) / dt, MinRate, MaxRate) : MaxRate;
    }
};

// Time (s) at which a path from the austenitizing temperature reaches T.
struct PathClock {
    CoolingPath Path;
    double Austenitizing = 0;
    double Tau = 0;                // s, time constant of a Newtonian path
    std::optional<Envelope> Table; // of a tabulated path

    PathClock(const CoolingPath& path, double austenitizing) : Path(path), Austenitizing(austenitizing) {
        if (path.Kind == CoolingKind::Newtonian) {
            Tau = path.Value / std::log((800 - RoomTemperature) / (500 - RoomTemperature));
        } else if (path.Kind == CoolingKind::Tabulated) {
            Table.emplace(path.Points);
        }
    }
    double TimeAt(double T) const {
        if (Path.Kind == CoolingKind::ConstantRate) {
            return (Austenitizing - T) / Path.Value;
        }
        if (Table) {
            return Table->TimeAt(T);
        }
        return Tau * std::log((Austenitizing - RoomTemperature) / (T - RoomTemperature));
    }
    // The same at a step's top and bottom, from the step's logarithms for a Newtonian path.
    double TopTime(const StepKinetics& step) const {
        if (Table) {
            return Table->TimeAt(step.Top);
        }
        return Path.Kind == CoolingKind::ConstantRate ? (Austenitizing - step.Top) / Path.Value
                                                      : Tau * step.LogTop;
    }
    double BottomTime(const StepKinetics& step) const {
        if (Table) {
            return Table->TimeAt(step.Bottom);
        }
        return Path.Kind == CoolingKind::ConstantRate ? (Austenitizing - step.Bottom) / Path.Value
                                                      : Tau * step.LogBottom;
    }
    double EndTemperature() const {
        if (Table) {
            return std::min(Table->T.back(), Austenitizing);
        }
        return Path.Kind == CoolingKind::ConstantRate ? RoomTemperature : RoomTemperature + NewtonianEnd;
    }
    double RateAt(double T) const {
        if (Table) {
            return Table->RateAt(T);
        }
        return Path.Kind == CoolingKind::ConstantRate ? Path.Value : (T - RoomTemperature) / Tau;
    }
};

// The Avrami progress of one phase along a path: Q = -ln(1 - X), and the fictitious time (in units of
// the start time) that gives Q under the exponent of the last step that advanced it.
struct AvramiProgress {
    double Q = 0;
    double Time = 0;    // fictitious time
    double LogTime = 0; // its logarithm
    double Exponent = 0;

    // After progress more (time over the start time) at exponent n: the fictitious time that gives Q
    // under n, plus progress. Q is capped at MaxAvramiProgress, where 1 - X = exp(-Q) is below any share
    // that counts, so that it never overflows and Q - Q stays a number. Returns the drift
    // spread / n |ln t| t of the fictitious time t reached where the exponent of the steps taken at once
    // spreads over spread: how far taking them at once may move the progress to come.
    double Advance(double progress, double n, double invN, double spread) {
        double fictitious = 0;
        if (Time > 0) {
            fictitious = n == Exponent ? Time : std::exp(LogTime * Exponent * invN);
        }
        Time = fictitious + progress;
        LogTime = std::log(Time);
        Exponent = n;
        Q = std::min(StartQ * std::exp(n * LogTime), MaxAvramiProgress);
        return spread == 0 ? 0 : spread * invN * std::abs(LogTime) * Time;
    }
    // The same step by step over count steps lasting dt[i], each with its own exponent, for phase p.
    void AdvanceSteps(const StepKinetics* steps, std::size_t count, const double* dt, std::size_t p) {
        const auto start = static_cast<std::size_t>(StartCurve[p]);
        for (std::size_t i = 0; i < count; ++i) {
            const double inv = steps[i].InvTime[start];
            if (!(inv > 0)) {
                continue;
            }
            const double n = steps[i].Exponent[p];
            double fictitious = 0;
            if (Time > 0) {
                fictitious = n == Exponent ? Time : std::exp(LogTime * Exponent * steps[i].InvExponent[p]);
            }
            Time = fictitious + dt[i] * inv;
            LogTime = std::log(Time);
            Exponent = n;
        }
        Q = std::min(StartQ * std::exp(Exponent * LogTime), MaxAvramiProgress);
    }
    bool Saturated() const { return !(Q < MaxAvramiProgress); }
};

// Austenite share below which the phases grow no more (what is left of it stays).
constexpr double ExhaustedAustenite = 1e-12;

// What a path has reached after the steps taken so far.
struct PathState {
    std::array<double, CurveCount + 1> Scheil{};       // Scheil's sum of each curve
    std::array<AvramiProgress, PhaseCount> Progress{}; // of each phase
    std::array<double, PhaseCount> Share{};            // share of each phase
    double Austenite = 1;
    bool FerriteStopped = false;
};

// What the phases grow by in one step or in steps taken at once.
struct Growth {
    std::array<bool, PhaseCount> Active{};     // the phase's start curve holds
    std::array<double, PhaseCount> Progress{}; // what its start curve's sum gains
    std::array<double, PhaseCount> Exponent{}; // the Avrami exponent n
    std::array<double, PhaseCount> InvExponent{};
    std::array<double, PhaseCount> Spread{}; // how far n spreads over the steps taken at once
    double FerriteShare = 0;                 // equilibrium share of ferrite (at the last step)
    // Where given, the steps taken at once (Count of them, lasting Dt[i]): pearlite and bainite
    // progress through them step by step, each with its own exponent, and grow at once.
    const StepKinetics* Steps = nullptr;
    std::size_t Count = 0;
    const double* Dt = nullptr;
};

// Grows the phases (ferrite, then pearlite and bainite from the austenite left); keeps the largest share
// grown and the largest drift.
void Grow(const Growth& g, PathState& state, double& largestGrowth, double& largestDrift) {
    auto& share = state.Share;
    double& austenite = state.Austenite;
    if (austenite < ExhaustedAustenite) {
        return; // nothing left to grow from
    }
    if (!state.FerriteStopped && g.Active[Ferrite]) {
        AvramiProgress& x = state.Progress[Ferrite];
        if (!x.Saturated()) {
            largestDrift = std::max(largestDrift, x.Advance(g.Progress[Ferrite], g.Exponent[Ferrite],
                                                            g.InvExponent[Ferrite], g.Spread[Ferrite]));
        }
        const double target = -std::expm1(-x.Q) * g.FerriteShare;
        const double grown = std::clamp(target - share[Ferrite], 0.0, austenite);
        largestGrowth = std::max(largestGrowth, grown);
        share[Ferrite] += grown;
        austenite -= grown;
    }
    for (const Phase p : {Pearlite, Bainite}) {
        AvramiProgress& x = state.Progress[p];
        if (!g.Active[p] || x.Saturated()) {
            continue; // a phase whose progress is at its cap grows no more
        }
        const double before = x.Q;
        if (g.Steps != nullptr) {
            x.AdvanceSteps(g.Steps, g.Count, g.Dt, p);
        } else {
            largestDrift = std::max(largestDrift,
                                    x.Advance(g.Progress[p], g.Exponent[p], g.InvExponent[p], g.Spread[p]));
        }
        const double grown = austenite * -std::expm1(-(x.Q - before));
        largestGrowth = std::max(largestGrowth, grown);
        share[p] += grown;
        austenite -= grown;
    }
}

// One temperature step from t0 lasting dt: the sums, the starts and finishes they pass within it, and
// the phases grown.
void TakeStep(const StepKinetics& step, double t0, double dt, PathState& state, CoolingResult& result) {
    auto& scheil = state.Scheil;
    const double austeniteBefore = state.Austenite;

    // Where within the step each curve's sum reaches 1 (part of the step), -1 where it does not.
    std::array<double, CurveCount + 1> part;
    part.fill(-1);
    for (int k = 1; k <= CurveCount; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const double inv = step.InvTime[kk];
        if (!(inv > 0)) {
            continue;
        }
        const double before = scheil[kk];
        scheil[kk] += dt * inv;
        if (before < 1 && scheil[kk] >= 1) {
            part[kk] = (1 - before) / (dt * inv);
        }
    }
    const auto ahead = [&](std::size_t k, std::size_t other) {
        return part[other] < 0 || part[k] < part[other];
    };
    const auto crossing = [&](std::size_t k) {
        return CctEvent{true, t0 + part[k] * dt, step.Top - part[k] * (step.Top - step.Bottom)};
    };
    for (int k = 1; k <= CurveCount; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        if (k == 3 || k == 5) {
            // A finish is shown once both its sum and its start's have reached 1, never before its
            // start: where the finish law runs left of the start law, its sum passes 1 first and
            // the finish is put at the start.
            const CctEvent& start = result.Events[kk - 1];
            if (!result.Events[kk].Reached && start.Reached && scheil[kk] >= 1) {
                const CctEvent finish = part[kk] >= 0 ? crossing(kk) : start;
                result.Events[kk] = finish.Time >= start.Time ? finish : start;
            }
            continue;
        }
        if (part[kk] < 0) {
            continue;
        }
        const bool shown = k == 1 // ferrite starts only before pearlite and bainite do
                               ? !state.FerriteStopped && austeniteBefore >= ReportShare &&
                                     step.FerriteShare > 0 && ahead(1, 2) && ahead(1, 4)
                               : austeniteBefore >= ReportShare;
        if (shown) {
            result.Events[kk] = crossing(kk);
        }
    }

    Growth g;
    for (std::size_t p = 0; p < PhaseCount; ++p) {
        const double inv = step.InvTime[static_cast<std::size_t>(StartCurve[p])];
        g.Active[p] = inv > 0;
        g.Progress[p] = dt * inv;
    }
    g.Exponent = step.Exponent;
    g.InvExponent = step.InvExponent;
    g.FerriteShare = step.FerriteShare;
    double growth = 0;
    double drift = 0;
    Grow(g, state, growth, drift);
    // Ferrite stops growing once pearlite or bainite has started.
    state.FerriteStopped = state.FerriteStopped || scheil[2] >= 1 || scheil[4] >= 1;
}

// Largest share a phase may grow by in steps taken at once, and the largest drift of its fictitious
// time there (see AvramiProgress::Advance).
constexpr double MaxSpanGrowth = 3e-3;
constexpr double MaxSpanDrift = 1e-3;
// A sum added up over steps at once may differ from the step-by-step sum in its last digits: steps
// whose sum comes this close to 1 are taken one by one.
constexpr double SumMargin = 1e-9;

// Takes a block of steps at once (increments: what they add to each curve's sum; g: how the phases
// grow over them) where no sum passes 1 in it and the phases grow little: then nothing starts, finishes
// or stops in it, and each phase grows by the fictitious-time rule over the block's summed time with the
// exponent averaged over the block (weighted by the time each step adds) and the equilibrium ferrite
// share of its last step in range. Drifts (the state left as it was) where the exponent changes too
// much for that (g then to give the steps, see Growth); Refused where the steps are to be taken one by
// one.
enum class AtOnce { Taken, Drifts, Refused };

AtOnce TakeAtOnce(const std::array<double, CurveCount + 1>& increments, const Growth& g, PathState& state) {
    PathState next = state;
    for (std::size_t k = 1; k <= CurveCount; ++k) {
        const double before = next.Scheil[k];
        next.Scheil[k] += increments[k];
        if (before < 1 && next.Scheil[k] >= 1 - SumMargin) {
            return AtOnce::Refused;
        }
    }
    double growth = 0;
    double drift = 0;
    Grow(g, next, growth, drift);
    if (growth > MaxSpanGrowth) {
        return AtOnce::Refused;
    }
    if (!(drift <= MaxSpanDrift)) {
        return AtOnce::Drifts;
    }
    state = next;
    return AtOnce::Taken;
}

// What a block adds to each curve's sum on a tabulated path whose steps last dt[i], and each phase's
// exponent averaged over the steps in range weighted as the start curve's sum gains there.
void TabulatedBlock(const BlockKinetics& block, const StepKinetics* steps, const double* dt,
                    std::array<double, CurveCount + 1>& increments,
                    std::array<double, PhaseCount>& exponent) {
    std::array<double, PhaseCount> weight{};
    exponent.fill(0);
    for (std::size_t i = 0; i < block.Count; ++i) {
        for (std::size_t k = 1; k <= CurveCount; ++k) {
            increments[k] += dt[i] * steps[i].InvTime[k];
        }
        for (std::size_t p = 0; p < PhaseCount; ++p) {
            const double w = dt[i] * steps[i].InvTime[static_cast<std::size_t>(StartCurve[p])];
            weight[p] += w;
            exponent[p] += w * steps[i].Exponent[p];
        }
    }
    for (std::size_t p = 0; p < PhaseCount; ++p) {
        exponent[p] = weight[p] > 0 ? exponent[p] / weight[p] : block.RateExponent[p];
    }
}

CoolingResult RunPath(const CctInput& input, const Kinetics& kinetics, const CoolingPath& path,
                      bool withSamples = true) {
    const PathClock clock(path, kinetics.Austenitizing);
    CoolingResult result;
    result.Path = path;
    result.Rate700 = clock.RateAt(Temperature700);

    const bool rate = path.Kind == CoolingKind::ConstantRate;
    const bool tabulated = path.Kind == CoolingKind::Tabulated;
    PathState state;
    for (const BlockKinetics& block : kinetics.Blocks) {
        if (!block.Active) {
            continue; // no curve holds: nothing adds up, grows or starts
        }
        const StepKinetics* steps = &kinetics.Steps[block.First];
        std::array<double, BlockSteps> t0{};
        std::array<double, BlockSteps> dt{};
        std::array<double, CurveCount + 1> increments{};
        std::array<double, PhaseCount> tabulatedExponent{};
        if (tabulated) {
            for (std::size_t i = 0; i < block.Count; ++i) {
                t0[i] = clock.TopTime(steps[i]);
                dt[i] = clock.BottomTime(steps[i]) - t0[i];
            }
            TabulatedBlock(block, steps, dt.data(), increments, tabulatedExponent);
        } else {
            for (std::size_t k = 1; k <= CurveCount; ++k) {
                increments[k] = rate ? block.RateSum[k] / path.Value : clock.Tau * block.NewtonSum[k];
            }
        }
        Growth g;
        for (std::size_t p = 0; p < PhaseCount; ++p) {
            g.Active[p] = block.LastActive[p] < block.Count;
            if (g.Active[p]) {
                g.Progress[p] = increments[static_cast<std::size_t>(StartCurve[p])];
                g.Exponent[p] = tabulated ? tabulatedExponent[p]
                                          : (rate ? block.RateExponent[p] : block.NewtonExponent[p]);
                g.InvExponent[p] = 1 / g.Exponent[p];
                g.Spread[p] = block.ExponentSpread[p];
            }
        }
        if (g.Active[Ferrite]) {
            g.FerriteShare = steps[block.LastActive[Ferrite]].FerriteShare;
        }
        const AtOnce once = TakeAtOnce(increments, g, state);
        if (once == AtOnce::Taken) {
            continue;
        }
        if (!tabulated) {
            for (std::size_t i = 0; i < block.Count; ++i) {
                t0[i] = clock.TopTime(steps[i]);
                dt[i] = clock.BottomTime(steps[i]) - t0[i];
            }
        }
        if (once == AtOnce::Drifts) {
            // the exponent changes too much: the progress step by step, the growth at once
            g.Steps = steps;
            g.Count = block.Count;
            g.Dt = dt.data();
            if (TakeAtOnce(increments, g, state) == AtOnce::Taken) {
                continue;
            }
        }
        for (std::size_t i = 0; i < block.Count; ++i) {
            TakeStep(steps[i], t0[i], dt[i], state, result);
        }
    }
    double austenite = state.Austenite;
    const auto& share = state.Share;
    austenite = std::max(austenite, 0.0);

    double martensite = 0;
    if (input.Ms > RoomTemperature) {
        result.MsCrossing = {true, clock.TimeAt(input.Ms), input.Ms};
        // Koistinen–Marburger: the austenite left at Ms, cooled to room temperature.
        martensite = austenite * -std::expm1(-KoistinenMarburgerRate * (input.Ms - RoomTemperature));
    }
    result.Fractions.Ferrite = 100 * share[Ferrite];
    result.Fractions.Pearlite = 100 * share[Pearlite];
    result.Fractions.Bainite = 100 * share[Bainite];
    result.Fractions.Martensite = 100 * martensite;
    result.Fractions.Austenite = 100 * (austenite - martensite);

    result.Constituents = CalibratedHardness(input.Coefficients, input.Comp, result.Rate700 * 3600);
    result.Hardness = MixedHardness(result.Constituents, result.Fractions);
    // Ferrite and pearlite harden alike; the split between them follows the carbon balance. Without a
    // ferrite curve no ferrite forms: the pearlite then stays as formed (of less than eutectoid carbon).
    const double pearlite = input.Curves[1].Built
                                ? share[Pearlite] * PearliteInProduct(input.Comp[0], share[Ferrite])
                                : share[Pearlite];
    result.Fractions.Ferrite = 100 * (share[Ferrite] + (share[Pearlite] - pearlite));
    result.Fractions.Pearlite = 100 * pearlite;

    if (!withSamples) {
        return result;
    }
    const double end = clock.EndTemperature();
    for (double T = kinetics.Austenitizing; T > end; T -= SampleStepT) {
        result.Samples.push_back({clock.TimeAt(T), T});
    }
    result.Samples.push_back({clock.TimeAt(end), end});
    return result;
}

std::vector<std::string> CurveNotes(const CctInput& input) {
    std::vector<std::string> notes;
    const auto name = [](int k) { return CurveNames[static_cast<std::size_t>(k)]; };
    const std::array<std::string, PhaseCount> phases = {Say("феррит"), Say("перлит"), Say("бейнит")};
    for (int p = 0; p < PhaseCount; ++p) {
        const int start = StartCurve[static_cast<std::size_t>(p)];
        const int finish = FinishCurve[static_cast<std::size_t>(p)];
        if (!input.Curves[static_cast<std::size_t>(start)].Built) {
            notes.push_back(Say("Кривая {} не построена: {} не образуется.", name(start),
                                phases[static_cast<std::size_t>(p)]));
        } else if (finish != 0 && !input.Curves[static_cast<std::size_t>(finish)].Built) {
            notes.push_back(Say("Кривая {} не построена: конец превращения оценён по времени начала, "
                                "умноженному на {}.",
                                name(finish), DefaultFinishRatio));
        }
    }
    return notes;
}

} // namespace

std::vector<CoolingPath> CoolingPathsOf(const CctOptions& options) {
    std::vector<CoolingPath> paths;
    for (const double rate : options.Rates) {
        paths.push_back({CoolingKind::ConstantRate, rate});
    }
    for (const double t85 : options.T85) {
        paths.push_back({CoolingKind::Newtonian, t85});
    }
    for (std::size_t i = 0; i < options.Curves.size(); ++i) {
        paths.push_back(
            TabulatedPath(options.Curves[i], i < options.CurveNames.size() ? options.CurveNames[i] : ""));
    }
    return paths;
}

CctInput MakeCctInput(const SteelData& data, const CurveParamTable& params,
                      const CoolingCoefficients& coefficients) {
    CctInput input;
    input.Coefficients = coefficients;
    input.Comp = data.CalcComp;
    input.A1 = data.CalcTemp[1];
    input.A3 = data.CalcTemp[2];
    input.Ms = data.CalcTemp[3];
    for (int k = 1; k <= CurveCount; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        CctCurve& curve = input.Curves[kk];
        curve.Tmax = params[kk][0];
        curve.Tnose = params[kk][1];
        curve.TauNose = params[kk][2];
        curve.Built = !data.CalcCurve[kk].empty() && std::isfinite(curve.Tmax) &&
                      std::isfinite(curve.Tnose) && std::isfinite(curve.TauNose) && curve.TauNose > 0 &&
                      curve.Tmax > curve.Tnose;
        if (!curve.Built) {
            continue;
        }
        // The top BuildCurve starts the curve at.
        double top = curve.Tmax;
        if (k == 1) {
            top = std::min(top, input.A3);
        } else if (k == 2 || k == 3) {
            top = std::min(top, input.A1);
        } else {
            top = std::min(top, BainiteTopTemperature);
        }
        curve.Top = top;
        curve.Law = CurveLaw::Prepare(curve.Tmax, curve.Tnose, curve.TauNose);
    }
    return input;
}

double GrainSizeFactor(int k, double grainSize, double sensitivity) {
    CheckCurveIndex(k);
    return std::exp2(sensitivity *
                     (GrainExponent[static_cast<std::size_t>(k)] * (DefaultGrainSize - grainSize)));
}

CctEvent AdditivityStart(const CctInput& input, int k, const std::vector<PathPoint>& path, double grainSize) {
    CheckCurveIndex(k);
    const CoolingCurve curve = ReadOnCooling(input, k);
    const Range range = curve.Where;
    if (range.Empty() || path.size() < 2) {
        return {};
    }
    const double factor = CoolingTimeFactor(input, k, grainSize, 0);
    double sum = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const PathPoint& a = path[i - 1];
        const PathPoint& b = path[i];
        if (!(b.Time >= a.Time)) {
            throw KelvoraError(Say("времена пути охлаждения не должны убывать"));
        }
        if (a.T == b.T) {
            if (!range.Holds(a.T)) {
                continue;
            }
            const double time = factor * curve.Time(a.T);
            const double needed = (1 - sum) * time;
            if (b.Time - a.Time >= needed) {
                return {true, a.Time + needed, a.T};
            }
            sum += (b.Time - a.Time) / time;
            continue;
        }
        // The part of the segment inside the range, in parameters u from 0 at a to 1 at b.
        const double dT = b.T - a.T;
        const double uLow = (range.Low - a.T) / dT;
        const double uHigh = (range.High - a.T) / dT;
        const double u0 = std::clamp(std::min(uLow, uHigh), 0.0, 1.0);
        const double u1 = std::clamp(std::max(uLow, uHigh), 0.0, 1.0);
        if (!(u1 > u0)) {
            continue;
        }
        const auto steps = static_cast<int>(std::ceil(std::abs(dT) * (u1 - u0) / StepT));
        for (int s = 0; s < steps; ++s) {
            const double v0 = u0 + (u1 - u0) * s / steps;
            const double v1 = u0 + (u1 - u0) * (s + 1) / steps;
            const double dt = (b.Time - a.Time) * (v1 - v0);
            if (!(dt > 0)) {
                continue;
            }
            const double inv = 1 / (factor * curve.Time(a.T + dT * (v0 + v1) / 2));
            if (sum + dt * inv >= 1) {
                const double v = v0 + (v1 - v0) * (1 - sum) / (dt * inv);
                return {true, a.Time + (b.Time - a.Time) * v, a.T + dT * v};
            }
            sum += dt * inv;
        }
    }
    return {};
}

CoolingPath TabulatedPath(std::vector<PathPoint> points, std::string name) {
    CoolingPath path;
    path.Kind = CoolingKind::Tabulated;
    path.Value = 0;
    path.Points = std::move(points);
    path.Name = std::move(name);
    return path;
}

double PathT85(const CoolingPath& path) {
    if (path.Kind == CoolingKind::Newtonian) {
        return path.Value;
    }
    if (path.Kind == CoolingKind::ConstantRate) {
        return path.Value > 0 ? 300.0 / path.Value : std::numeric_limits<double>::infinity();
    }
    if (path.Points.size() < 2) {
        return std::numeric_limits<double>::infinity();
    }
    const Envelope envelope(path.Points);
    const double top = std::min(800.0, envelope.T.front());
    if (!(top > 500)) {
        return 300.0 / envelope.RateAt(envelope.T.front());
    }
    const double covered = envelope.TimeAt(500) - envelope.TimeAt(top);
    if (!(envelope.T.back() <= 500)) {
        // the path stops above 500 °C: its average rate over what it covers
        const double span = top - envelope.T.back();
        const double time = envelope.Time.back() - envelope.TimeAt(top);
        return span > 0 && time > 0 ? 300.0 * time / span : 300.0 / MaxRate;
    }
    return covered * 300.0 / (top - 500);
}

CoolingResult CoolPath(const CctInput& input, const CoolingPath& path, const CctOptions& options) {
    Conditions conditions;
    std::string message = ValidateInput(input);
    if (message.empty()) {
        message = ValidateOptions(input, options, conditions);
    }
    if (message.empty()) {
        message = ValidatePath(path, std::max(input.Ms, RoomTemperature + NewtonianEnd));
    }
    if (!message.empty()) {
        throw KelvoraError(message);
    }
    return RunPath(input, MakeKinetics(input, conditions, path.Kind == CoolingKind::Newtonian), path);
}

struct CoolingRunner::State {
    CctInput Input;
    Conditions Given;
    Kinetics Prepared;
};

CoolingRunner::CoolingRunner(const CctInput& input, const CctOptions& options) {
    auto state = std::make_unique<State>();
    state->Input = input;
    std::string message = ValidateInput(input);
    if (message.empty()) {
        message = ValidateOptions(input, options, state->Given);
    }
    if (!message.empty()) {
        throw KelvoraError(message);
    }
    state->Prepared = MakeKinetics(input, state->Given, true);
    State_ = std::move(state);
}

CoolingRunner::~CoolingRunner() = default;

CoolingResult CoolingRunner::Cool(const CoolingPath& path, bool withSamples) const {
    const std::string message = ValidatePath(path, State_->Prepared.DiffusionEnd);
    if (!message.empty()) {
        throw KelvoraError(message);
    }
    return RunPath(State_->Input, State_->Prepared, path, withSamples);
}

double CoolingRunner::Austenitizing() const {
    return State_->Given.Austenitizing;
}

double CoolingRunner::GrainSize() const {
    return State_->Given.GrainSize;
}

const CctInput& CoolingRunner::Input() const {
    return State_->Input;
}

CctDiagram ComputeCct(const CctInput& input, const CctOptions& options) {
    CctDiagram diagram;
    diagram.A1 = input.A1;
    diagram.A3 = input.A3;
    diagram.Ms = input.Ms;

    const std::vector<CoolingPath> paths = CoolingPathsOf(options);
    Conditions conditions;
    std::string message = ValidateInput(input);
    if (message.empty()) {
        message = ValidateOptions(input, options, conditions);
    }
    if (message.empty()) {
        message = ValidatePaths(paths, std::max(input.Ms, RoomTemperature + NewtonianEnd));
    }
    if (!message.empty()) {
        diagram.Message = message;
        return diagram;
    }

    diagram.Austenitizing = conditions.Austenitizing;
    diagram.GrainSize = conditions.GrainSize;
    diagram.GrainSizeFromAustenitizing = conditions.GrainSizeFromAustenitizing;
    diagram.Boron = conditions.Boron;
    diagram.RequestedAustenitizing = conditions.Requested;
    diagram.Notes = CurveNotes(input);
    if (conditions.Requested < conditions.Austenitizing) {
        diagram.Notes.push_back(
            Say(AustenitizingRaisedNote, conditions.Requested, input.A3, conditions.Austenitizing));
    }
    // the same condition as the martensite of every path (RunPath): none forms unless Ms lies above
    // room temperature
    if (!(input.Ms > RoomTemperature)) {
        diagram.Notes.push_back(Say("Ms = {} °C: охлаждение до {} °C не доходит до Ms, мартенсит не "
                                    "образуется, остаётся аустенит.",
                                    input.Ms, RoomTemperature));
    }
    const Kinetics kinetics = MakeKinetics(input, conditions, !options.T85.empty());
    diagram.Paths.reserve(paths.size());
    for (const CoolingPath& path : paths) {
        diagram.Paths.push_back(RunPath(input, kinetics, path));
    }

    // The lines join paths of one kind: a constant-rate path and a Newtonian one of about the same rate at
    // 700 °C meet a line at different points, and one polyline through both would zig-zag. The
    // constant-rate paths give the lines; only where there are none do the t8/5 paths.
    const CoolingKind lineKind = !options.Rates.empty() ? CoolingKind::ConstantRate
                                 : !options.T85.empty() ? CoolingKind::Newtonian
                                                        : CoolingKind::Tabulated;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < diagram.Paths.size(); ++i) {
        if (diagram.Paths[i].Path.Kind == lineKind) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return diagram.Paths[a].Rate700 > diagram.Paths[b].Rate700;
    });
    for (int k = 1; k <= CurveCount; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        for (const std::size_t i : order) {
            const CctEvent& event = diagram.Paths[i].Events[kk];
            if (event.Reached) {
                diagram.Lines[kk].push_back({event.Time, event.T});
            }
        }
    }
    diagram.Valid = true;
    return diagram;
}

std::string CheckCctOptions(const CctOptions& options) {
    if (options.Austenitizing &&
        !(std::isfinite(*options.Austenitizing) && *options.Austenitizing <= MaxAustenitizingTemperature)) {
        return Say("Температура аустенитизации {} °C вне пределов: не выше {} °C.", *options.Austenitizing,
                   MaxAustenitizingTemperature);
    }
    // a steel whose critical temperatures lie at the austenitizing temperature given (or at 0 °C): the
    // other options are checked as ComputeCct checks them
    CctInput input;
    input.A1 = input.A3 = options.Austenitizing.value_or(0);
    Conditions conditions;
    std::string message = ValidateOptions(input, options, conditions);
    if (message.empty()) {
        // how far down a tabulated path must reach depends on the steel's Ms: left to each composition
        message = ValidatePaths(CoolingPathsOf(options), std::numeric_limits<double>::infinity());
    }
    return message;
}

CctDiagram ComputeSteelCct(const CctInput& input, const CctOptions& options) {
    const auto built = [&input](int k) { return input.Curves[static_cast<std::size_t>(k)].Built; };
    if (built(1) || built(2) || built(4)) {
        return ComputeCct(input, options);
    }
    // No start curve at all: bainite that cannot start before MaxTauNose, from 520 °C down, stands for
    // transformations too late for the diagram; the model then gives martensite and retained austenite.
    CctInput late = input;
    CctCurve& bainite = late.Curves[4];
    bainite.Built = true;
    bainite.Tmax = 600;
    bainite.Tnose = 450;
    bainite.TauNose = MaxTauNose;
    bainite.Top = CurveTopTemperature(4, bainite.Tmax, input.A1, input.A3);
    bainite.Law = CurveLaw::Prepare(bainite.Tmax, bainite.Tnose, bainite.TauNose);
    CctDiagram diagram = ComputeCct(late, options);
    if (!diagram.Valid) {
        return ComputeCct(input, options); // the input's own problem, in the model's words
    }
    diagram.Lines = {};
    // the notes of the conditions (an austenitizing raised to A3) stay, those of the curves give way
    std::vector<std::string> notes = {Say(CctNoDiffusionNote)};
    for (const std::string& note : diagram.Notes) {
        if (IsAustenitizingRaisedNote(note)) {

            notes.push_back(note);
        }
    }
    diagram.Notes = std::move(notes);
    return diagram;
}

} // namespace kelvora

namespace kelvora {

bool IsAustenitizingRaisedNote(const std::string& note) {
    return MatchesTemplate(note, AustenitizingRaisedNote);
}

} // namespace kelvora
