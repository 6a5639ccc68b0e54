#include "model/hardenability.h"
#include "model/number_text.h"

#include "model/errors.h"
#include "model/hardness_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

namespace kelvora {

const std::vector<double> IsoEndQuenchDistances = {1.5, 3, 5, 7, 9, 11, 13, 15, 20, 25, 30, 35, 40, 45, 50};

namespace {

constexpr double QuenchBath = 20;        // °C, the bath of a section's quench
constexpr double IdealReferenceMm = 100; // mm, the diameter whose ideal quench is scaled to others
constexpr int IdealNodes = 41;           // nodes of that bar
constexpr int CriticalNodes = 21;        // nodes of a bar in a search for a critical diameter
constexpr double MinDiameterMm = 1;      // the searches for a critical diameter stay within
constexpr double MaxDiameterMm = 1000;   //   1 .. 1000 mm
constexpr double SearchPrecision = 1e-3; // relative, of a critical diameter or rate
constexpr double SlowestRate = 0.01;     // °C/s, the searches for a critical rate stay within
constexpr double FastestRate = 1e4;      //   0.01 .. 10⁴ °C/s
constexpr double ShortestT85 = 0.01;     // s
constexpr double LongestT85 = 1e5;       // s
constexpr double DiffusionEndRoom = 21;  // °C, the cooling model's lowest end of the diffusional range
constexpr double StopAboveMs = 5;        // °C: a section is cooled to this far below min(Ms, StopCeiling)
constexpr double StopCeiling = 100;      // °C

// The temperature (°C) a section is cooled to: below where the cooling model's diffusional range ends.
double StopTemperature(const CctInput& input) {
    return std::max(std::min(input.Ms, StopCeiling) - StopAboveMs, DiffusionEndRoom - 0.5);
}

// A path that stops above the end of the diffusional range (a bath warmer than it) is continued by one
// long segment down to just below that end: nothing more happens while the point sits in the bath.
std::vector<PathPoint> Closed(std::vector<PathPoint> path, double diffusionEnd) {
    if (!path.empty() && path.back().T > diffusionEnd) {
        const double time = std::max(path.back().Time * 10, path.back().Time + 3600);
        path.push_back({time, diffusionEnd - 0.5});
    }
    return path;
}

// Shared histories: the end-quench bar and the ideally quenched reference bar depend on the composition
// only through their start and stop temperatures, and a batch meets the same ones again and again.
struct HistoryKey {
    int Kind = 0;       // 0 end-quench bar, 1 ideal reference bar
    double Initial = 0; // °C
    double Stop = 0;    // °C
    double Jet = 0;     // W/(m² K)
    double Air = 0;     // W/(m² K)
    double Emissivity = 0;
    double LengthMm = 0;
    double DiameterMm = 0;
    double JetMedium = 0; // °C
    double AirMedium = 0; // °C
    auto operator<=>(const HistoryKey&) const = default;
};

constexpr std::size_t MaxCachedHistories = 512;

std::shared_ptr<const TemperatureHistory> CachedHistory(const HistoryKey& key,
                                                        const std::function<TemperatureHistory()>& make) {
    static std::mutex guard;
    static std::map<HistoryKey, std::shared_ptr<const TemperatureHistory>> cache;
    {
        const std::lock_guard lock(guard);
        const auto it = cache.find(key);
        if (it != cache.end()) {
            return it->second;
        }
    }
    auto history = std::make_shared<const TemperatureHistory>(make());
    const std::lock_guard lock(guard);
    if (cache.size() >= MaxCachedHistories) {
        cache.clear();
    }
    return cache.emplace(key, std::move(history)).first->second;
}

// Distances (mm) at which the end-quench bar's history is kept: every 0.5 mm up to 100 mm; a point in
// between is read linearly between its neighbours.
constexpr double EndQuenchRecordStep = 0.5;
// °C, the most a node of the end-quench bar moves in one step: against 2 °C it moves the curves of eight
// steels (carbon, boron, Cr, CrMo, NiMo, NiCrMo grades) at the ISO distances by at most 0.09 HRC and runs
// about a third faster; 4 °C moves them by up to 0.15 HRC, and 1 mm nodes in place of 0.5 mm by up to 4 HRC.
constexpr double EndQuenchStepTemperature = 3;

// The path at distance d from a history recorded every EndQuenchRecordStep.
std::vector<PathPoint> PathBetween(const TemperatureHistory& history, double d, double timeScale) {
    const double x = d / EndQuenchRecordStep;
    auto j = static_cast<std::size_t>(std::floor(x));
    j = std::min(j, history.T.size() - 1);
    if (x == static_cast<double>(j) || j + 1 >= history.T.size()) {
        return history.Path(j, timeScale);
    }
    const double w = x - static_cast<double>(j);
    std::vector<PathPoint> path;
    path.reserve(history.Times.size());
    for (std::size_t i = 0; i < history.Times.size(); ++i) {
        path.push_back({history.Times[i] * timeScale, (1 - w) * history.T[j][i] + w * history.T[j + 1][i]});
    }
    return path;
}

double Martensitic(const PhaseFractions& f) {
    return f.Martensite + f.Austenite;
}

// Smallest x in [low, high] (searched on a log scale) where hardened(x) holds, given that it holds
// from some x up (increasing) or down (decreasing): the edge between the two, within SearchPrecision.
template <typename F>
std::optional<double> Edge(double low, double high, bool increasing, bool& allHold, bool& noneHold,
                           const F& hardened) {
    const bool atLow = hardened(low);
    const bool atHigh = hardened(high);
    allHold = atLow && atHigh;
    noneHold = !atLow && !atHigh;
    if (allHold || noneHold || atLow == increasing) {
        return std::nullopt;
    }
    double a = std::log(low);
    double b = std::log(high);
    while (b - a > SearchPrecision) {
        const double m = (a + b) / 2;
        (hardened(std::exp(m)) == increasing ? b : a) = m;
    }
    return std::exp((a + b) / 2);
}

} // namespace

std::vector<HeatRelease> TransformationHeat(const CoolingRunner& runner, const TemperatureHistory& history,
                                            double diffusionEnd, double timeScale) {
    const double ms = runner.Input().Ms;
    std::vector<HeatRelease> releases(history.T.size());
    for (std::size_t i = 0; i < history.T.size(); ++i) {
        const CoolingResult r =
            runner.Cool(TabulatedPath(Closed(history.Path(i, timeScale), diffusionEnd)), false);
        double top = -1;
        double bottom = std::numeric_limits<double>::infinity();
        for (const std::size_t k : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
            if (r.Events[k].Reached) {
                top = std::max(top, r.Events[k].T);
            }
        }
        for (const std::size_t k : {std::size_t{3}, std::size_t{5}}) {
            if (r.Events[k].Reached) {
                bottom = std::min(bottom, r.Events[k].T);
            }
        }
        if (!(bottom < top)) {
            bottom = std::min(ms, top - 20);
        }
        const double diffusional = (r.Fractions.Ferrite + r.Fractions.Pearlite + r.Fractions.Bainite) / 100;
        const double martensite = r.Fractions.Martensite / 100;
        if (top > 0 && diffusional >= martensite) {
            releases[i] = {top, bottom, LatentHeat * diffusional};
        } else if (ms > RoomTemperature) {
            releases[i] = {ms, ms - MartensiteReleaseRange, LatentHeat * martensite};
        }
    }
    return releases;
}

namespace {

// A history with the transformations' heat coupled: the history without it gives each node's heat, and
// the history is computed again with that heat (a further round moves the largest change by at most
// 0.2 HRC, see docs/hardenability.md).
template <typename Run>
TemperatureHistory Coupled(const CoolingRunner& runner, double diffusionEnd, bool latentHeat,
                           double timeScale, const Run& run) {
    TemperatureHistory plain = run(std::vector<HeatRelease>{});
    if (!latentHeat) {
        return plain;
    }
    return run(TransformationHeat(runner, plain, diffusionEnd, timeScale));
}

} // namespace

struct HardenabilityModel::State {
    std::unique_ptr<CoolingRunner> Runner;
    std::optional<ErrorBands> Bands;
    BandCloseness Closeness;
    EndQuenchBar Bar;
    ThermalProperties Properties = ThermalProperties::LowAlloySteel();
    double Stop = 0;         // °C, sections are cooled below it
    double DiffusionEnd = 0; // °C
    bool LatentHeat = true;
    HardenabilityCalibration Calibration;
    // the end-quench bar's history, every EndQuenchRecordStep, made on first use
    mutable std::once_flag BarMade;
    mutable std::shared_ptr<const TemperatureHistory> BarHistory;
};

HardenabilityModel::HardenabilityModel(const CctInput& input, const CctOptions& options,
                                       const ErrorBandsOutcome* bands, const EndQuenchBar& bar,
                                       bool latentHeat, const HardenabilityCalibration& calibration) {
    auto state = std::make_unique<State>();
    state->LatentHeat = latentHeat;
    state->Calibration = calibration;
    state->Runner = std::make_unique<CoolingRunner>(input, options);
    state->Bar = bar;
    if (calibration.JetHtc) {
        state->Bar.Jet.Htc = *calibration.JetHtc;
    }
    state->Stop = StopTemperature(input);
    state->DiffusionEnd = std::max(input.Ms, DiffusionEndRoom);
    if (bands != nullptr && bands->Bands) {
        const double distance = bands->Bands->Distance(input.Comp);
        state->Closeness.Distance = distance;
        state->Closeness.Far = distance > bands->Bands->FarDistance;
        if (bands->Bands->CctHardness.empty()) {
            state->Closeness.Problem = "the band file has no continuous-cooling bands";
        } else {
            state->Closeness.HasBands = true;
            state->Bands = bands->Bands;
        }
    } else if (bands != nullptr) {
        state->Closeness.Problem = bands->Problem;
    }
    State_ = std::move(state);
}

HardenabilityModel::~HardenabilityModel() = default;

double HardenabilityModel::Austenitizing() const {
    return State_->Runner->Austenitizing();
}

double HardenabilityModel::GrainSize() const {
    return State_->Runner->GrainSize();
}

const BandCloseness& HardenabilityModel::Closeness() const {
    return State_->Closeness;
}

HardnessPoint HardenabilityModel::Harden(const CoolingPath& path) const {
    const CoolingResult result = State_->Runner->Cool(path, false);
    HardnessPoint point;
    point.Rate700 = result.Rate700;
    point.T85 = PathT85(path);
    point.Fractions = result.Fractions;
    point.Constituents = result.Constituents;
    HardnessValue& h = point.Hardness;
    h.HV = result.Hardness;
    h.HRC = CalibratedRockwellC(State_->Calibration, h.HV);
    if (State_->Bands) {
        const CctPathIntervals bands = CctIntervalsOfPath(*State_->Bands, path, State_->Closeness.Distance);
        for (std::size_t l = 0; l < BandLevelCount; ++l) {
            h.HVBand[l] = {h.HV - bands.Hardness[l], h.HV + bands.Hardness[l]};
            h.HRCBand[l] = {CalibratedRockwellC(State_->Calibration, h.HVBand[l][0]),
                            CalibratedRockwellC(State_->Calibration, h.HVBand[l][1])};
        }
    }
    return point;
}

std::vector<PathPoint> HardenabilityModel::EndQuenchPath(double distanceMm) const {
    const EndQuenchBar& bar = State_->Bar;
    if (!std::isfinite(distanceMm) || distanceMm < 0 || distanceMm > bar.LengthMm) {
        throw KelvoraError("Расстояние от торца " + ShortestNumber(distanceMm) + " мм вне образца (от 0 до " +
                           ShortestNumber(bar.LengthMm) + " мм).");
    }
    std::call_once(State_->BarMade, [&] {
        // recorded at the nodes (the bar's node spacing is the record step), so that each node's path
        // gives that node's heat
        EndQuenchBar nodes = bar;
        nodes.NodeSpacingMm = EndQuenchRecordStep;
        std::vector<double> at;
        for (double d = 0; d <= bar.LengthMm + 1e-9; d += EndQuenchRecordStep) {
            at.push_back(d);
        }
        HeatFlowOptions options;
        options.Initial = Austenitizing();
        options.StopTemperature = State_->Stop;
        options.StepTemperature = EndQuenchStepTemperature;
        // the bar without the heat of transformation depends on the composition only through its start
        // and stop temperatures: shared between models
        HistoryKey key{0,           options.Initial, options.StopTemperature,
                       bar.Jet.Htc, bar.Air.Htc,     bar.Air.Emissivity};
        key.LengthMm = bar.LengthMm;
        key.DiameterMm = bar.DiameterMm;
        key.JetMedium = bar.Jet.Medium;
        key.AirMedium = bar.Air.Medium;
        const auto plain =
            CachedHistory(key, [&] { return CoolEndQuenchBar(nodes, State_->Properties, at, options); });
        if (!State_->LatentHeat) {
            State_->BarHistory = plain;
            return;
        }
        options.Releases = TransformationHeat(*State_->Runner, *plain, State_->DiffusionEnd,
                                              State_->Calibration.PathTimeScale);
        State_->BarHistory = std::make_shared<const TemperatureHistory>(
            CoolEndQuenchBar(nodes, State_->Properties, at, options));
    });
    return Closed(PathBetween(*State_->BarHistory, distanceMm, State_->Calibration.PathTimeScale),
                  State_->DiffusionEnd);
}

std::vector<HardnessPoint> HardenabilityModel::EndQuench(const std::vector<double>& distancesMm) const {
    std::vector<HardnessPoint> points;
    points.reserve(distancesMm.size());
    for (const double d : distancesMm) {
        HardnessPoint point = Harden(TabulatedPath(EndQuenchPath(d)));
        point.Position = d;
        points.push_back(point);
    }
    return points;
}

std::vector<HardnessPoint> HardenabilityModel::Section(SectionShape shape, double sizeMm,
                                                       const SurfaceCooling& surface, int nodes) const {
    HeatFlowOptions options;
    options.Initial = Austenitizing();
    options.StopTemperature = State_->Stop;
    const double timeScale = State_->Calibration.PathTimeScale;
    const TemperatureHistory history =
        Coupled(*State_->Runner, State_->DiffusionEnd, State_->LatentHeat, timeScale,
                [&](std::vector<HeatRelease> releases) {
                    options.Releases = std::move(releases);
                    return CoolSection(shape, sizeMm, surface, State_->Properties, nodes, options);
                });
    std::vector<HardnessPoint> points;
    for (std::size_t i = 0; i < history.Positions.size(); ++i) {
        HardnessPoint point = Harden(TabulatedPath(Closed(history.Path(i, timeScale), State_->DiffusionEnd)));
        point.Position = history.Positions[i];
        points.push_back(point);
    }
    return points;
}

namespace {

// The critical diameter where hardened(diameter) stops holding.
template <typename F> void SearchDiameter(CriticalDiameter& target, const F& hardened) {
    bool all = false;
    bool none = false;
    target.Diameter = Edge(MinDiameterMm, MaxDiameterMm, false, all, none, hardened);
    target.BelowRange = none;
}

} // namespace

CriticalDiameter HardenabilityModel::IdealDiameter() const {
    CriticalDiameter out;
    // Ideal quench: the surface at the bath's temperature has no length of its own, so a bar of
    // diameter D cools as the reference bar with its times scaled by (D / reference)².
    const double initial = Austenitizing();
    HistoryKey key;
    key.Kind = 1;
    key.Initial = initial;
    key.Stop = State_->Stop;
    const auto ideal = CachedHistory(key, [&] {
        HeatFlowOptions options;
        options.Initial = initial;
        options.StopTemperature = State_->Stop;
        SurfaceCooling fixed;
        fixed.Fixed = true;
        fixed.Medium = QuenchBath;
        return CoolSection(SectionShape::Bar, IdealReferenceMm, fixed, State_->Properties, IdealNodes,
                           options);
    });
    SearchDiameter(out, [&](double d) {
        const double scale =
            (d / IdealReferenceMm) * (d / IdealReferenceMm) * State_->Calibration.PathTimeScale;
        const CoolingPath path = TabulatedPath(Closed(ideal->Path(0, scale), State_->DiffusionEnd));
        return Martensitic(State_->Runner->Cool(path, false).Fractions) >= HalfMartensite;
    });
    return out;
}

CriticalDiameters HardenabilityModel::Diameters() const {
    CriticalDiameters out;
    out.Ideal = IdealDiameter();
    const double initial = Austenitizing();
    for (const auto& [target, name] :
         {std::pair{&out.Water, CriticalWaterMedium}, std::pair{&out.Oil, CriticalOilMedium}}) {
        const SurfaceCooling surface = QuenchSurface(name, std::nullopt);
        SearchDiameter(*target, [&](double d) {
            HeatFlowOptions options;
            options.Initial = initial;
            options.StopTemperature = State_->Stop;
            const TemperatureHistory history =
                Coupled(*State_->Runner, State_->DiffusionEnd, State_->LatentHeat,
                        State_->Calibration.PathTimeScale, [&](std::vector<HeatRelease> releases) {
                            options.Releases = std::move(releases);
                            return CoolSection(SectionShape::Bar, d, surface, State_->Properties,
                                               CriticalNodes, options);
                        });
            const CoolingPath path = TabulatedPath(
                Closed(history.Path(0, State_->Calibration.PathTimeScale), State_->DiffusionEnd));
            return Martensitic(State_->Runner->Cool(path, false).Fractions) >= HalfMartensite;
        });
    }
    return out;
}

CriticalCooling HardenabilityModel::Critical() const {
    CriticalCooling out;
    for (const auto& [wanted, rate, t85] : {std::tuple{HalfMartensite, &out.Rate50, &out.T85For50},
                                            std::tuple{MostlyMartensite, &out.Rate90, &out.T85For90}}) {
        // a named copy: a structured binding cannot be captured by the lambdas below in C++17 compilers
        const double share = wanted;
        bool all = false;
        bool none = false;
        *rate = Edge(SlowestRate, FastestRate, true, all, none, [&](double r) {
            return Martensitic(State_->Runner->Cool({CoolingKind::ConstantRate, r}, false).Fractions) >=
                   share;
        });
        out.AlwaysHardens = out.AlwaysHardens || all;
        *t85 = Edge(ShortestT85, LongestT85, false, all, none, [&](double t) {
            return Martensitic(State_->Runner->Cool({CoolingKind::Newtonian, t}, false).Fractions) >= share;
        });
    }
    return out;
}

SurfaceCooling QuenchSurface(const std::string& medium, std::optional<double> htc) {
    SurfaceCooling surface;
    surface.Medium = QuenchBath;
    if (htc) {
        if (!std::isfinite(*htc) || !(*htc > 0) || *htc > 1e6) {
            throw KelvoraError("Коэффициент теплоотдачи " + ShortestNumber(*htc) +
                               " Вт/(м² К) вне пределов от 0 (не включая) до 1e6.");
        }
        surface.Htc = *htc;
        return surface;
    }
    const std::optional<QuenchMedium> found = FindQuenchMedium(medium);
    if (!found) {
        std::string known;
        for (const QuenchMedium& m : QuenchMedia()) {
            known += (known.empty() ? "" : ", ") + m.Name;
        }
        throw KelvoraError("Неизвестная среда охлаждения «" + medium + "»; известны: " + known + ".");
    }
    surface.Htc = found->Htc;
    return surface;
}

} // namespace kelvora
