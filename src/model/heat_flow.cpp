/*
 * Cools a one-dimensional line of nodes step by step and records temperatures against time.
 * CoolSection and CoolEndQuenchBar check their input, turn millimetres into metres and fill a
 * NodeLine with volumes, faces and cooled surfaces; Run then does the time stepping for both. Each
 * step takes its coefficients at the old temperatures, solves a tridiagonal system for the new
 * ones and adapts its length to the largest change. Run itself checks nothing, so the checks must
 * come before it. Path and RateThrough read the resulting history.
 */
#include "model/heat_flow.h"
#include "model/number_text.h"

#include "model/errors.h"
#include "model/messages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

namespace kelvora {

namespace {

constexpr double StefanBoltzmann = 5.670374419e-8; // W/(m² K⁴)
constexpr double Kelvin = 273.15;
constexpr double PropertyStep = 5;   // °C between the rows of the steel's table
constexpr double PropertyTop = 1400; // °C, the table's last row
constexpr double MinSizeMm = 0.1;
constexpr double MaxSizeMm = 5000;
constexpr int MaxNodes = 2001;
constexpr double MaxHtc = 1e7; // W/(m² K)

// Eurocode 3 (EN 1993-1-2) thermal elongation of carbon steel, ΔL/L at T (°C).
double Elongation(double T) {
    // The three pieces meet closely: at 750 °C this one gives 0.01101 against the plateau's 0.011,
    // and at 860 °C the last line gives 0.011 again.
    if (T < 750) {
        return 1.2e-5 * T + 0.4e-8 * T * T - 2.416e-4;
    }
    if (T < 860) {
        return 1.1e-2;
    }
    return 2e-5 * T - 6.2e-3;
}

// The elongation on cooling from austenite: austenite's line down to 750 °C, the ferritic line below
// 700 °C, linear between (the step of the transformation spread over where it happens on cooling).
double ElongationOnCooling(double T) {
    if (T >= 750) {
        return 2e-5 * T - 6.2e-3;
    }
    if (T <= 700) {
        return Elongation(T);
    }
    // Cooling through this range lengthens the steel: the elongation goes from 0.0088 at 750 °C to
    // about 0.0101 at 700 °C, with 0.0095 halfway.
    const double u = (T - 700) / 50;
    return (1 - u) * Elongation(700) + u * (2e-5 * 750 - 6.2e-3);
}

// Austenite above AusteniteFrom, the ferritic structure below FerriteTo, linear between.
constexpr double AusteniteFrom = 450; // °C
constexpr double FerriteTo = 350;     // °C

// Between the two limits both laws are evaluated at T itself and weighted, so the curve has no
// jump. At 400 °C the weights are equal: ferritic 40.68 and austenite 19.68 give 30.18 W/(m K).
double SteelConductivity(double T) {
    const auto ferritic = [](double t) { return t < 800 ? 54 - 3.33e-2 * std::max(t, 20.0) : 27.3; };
    const auto austenite = [](double t) { return 14.6 + 1.27e-2 * t; };
    if (T >= AusteniteFrom) {
        return austenite(T);
    }
    if (T <= FerriteTo) {
        return ferritic(T);
    }
    const double u = (T - FerriteTo) / (AusteniteFrom - FerriteTo);
    return (1 - u) * ferritic(T) + u * austenite(T);
}

// The blend runs between two fixed end values, not between two curves: the polynomial's 759.9 at
// 600 °C and 650 at 650 °C, so 625 °C gives about 705 J/(kg K). Below 20 °C the value at 20 °C is
// kept.
double SteelHeatCapacity(double T) {
    const auto ferritic = [](double t) { return 425 + 7.73e-1 * t - 1.69e-3 * t * t + 2.22e-6 * t * t * t; };
    if (T <= 600) {
        return ferritic(std::max(T, 20.0));
    }
    if (T >= 650) {
        return 650;
    }
    const double u = (T - 600) / 50;
    return (1 - u) * ferritic(600) + u * 650;
}

// Solves the tridiagonal system a[i] x[i-1] + b[i] x[i] + c[i] x[i+1] = d[i] in place (x in d).
void SolveTridiagonal(const std::vector<double>& a, std::vector<double>& b, const std::vector<double>& c,
                      std::vector<double>& d) {
    // Forward elimination followed by back substitution, without pivoting, so no b[i] may become
    // zero; Run's rows ensure this by their dominant diagonal. b is overwritten and must be
    // refilled before another call. a[0] and the last c are not read, and d must not be empty.
    const std::size_t n = d.size();
    for (std::size_t i = 1; i < n; ++i) {
        const double m = a[i] / b[i - 1];
        b[i] -= m * c[i - 1];
        d[i] -= m * d[i - 1];
    }
    d[n - 1] /= b[n - 1];
    // Testing before decrementing lets the unsigned index run from n - 2 down to 0 and stop there.
    for (std::size_t i = n - 1; i-- > 0;) {
        d[i] = (d[i] - c[i] * d[i + 1]) / b[i];
    }
}

// A line of nodes: what each holds and how it is joined to the next and to the surroundings.
struct NodeLine {
    std::vector<double> Position; // m
    std::vector<double> Volume;   // m³ (or per unit area or length, consistently)
    // Multiplied by a conductivity this gives a conductance; there is one entry fewer than there
    // are nodes.
    std::vector<double> Face;     // [i]: area between node i and i + 1 over their distance, m
    // Surfaces: node index, area, cooling.
    struct Surface {
        std::size_t Node = 0;
        double Area = 0;
        SurfaceCooling Cooling;
    };
    std::vector<Surface> Surfaces;
    // Left empty for plates and round sections, which lose heat through Surfaces alone.
    std::vector<double> Side; // per node: area of the side (end-quench bar), m²
    SurfaceCooling SideCooling;
};

// Where a recorded point lies between nodes.
struct Probe {
    std::size_t Node = 0;
    double Weight = 0; // of the next node
};

// Needs at least two increasing positions. The interval index is held at size - 2 so that Node + 1
// exists: with nodes at 0, 0.5 and 1 mm, x = 1 mm gives node 1 with weight 1. Points beyond either
// end take the end node's temperature.
Probe ProbeAt(const std::vector<double>& position, double x) {
    const auto it = std::upper_bound(position.begin(), position.end(), x);
    std::size_t j = it == position.begin() ? 0 : static_cast<std::size_t>(it - position.begin()) - 1;
    j = std::min(j, position.size() - 2);
    const double w = std::clamp((x - position[j]) / (position[j + 1] - position[j]), 0.0, 1.0);
    return {j, w};
}

// Advances all nodes together until every probe is below the stop temperature or a limit on time
// or steps is reached; in the latter case Finished stays false. Properties and surface
// coefficients are frozen at the start of a step, which keeps the system linear.
TemperatureHistory Run(const NodeLine& line, const ThermalProperties& properties,
                       const std::vector<double>& recordAt, const HeatFlowOptions& options) {
    const std::size_t n = line.Position.size();
    std::vector<double> T(n, options.Initial);
    // A fixed node still starts at the initial temperature and takes the medium's from the first
    // step on.
    std::vector<bool> fixed(n, false);
    for (const auto& s : line.Surfaces) {
        if (s.Cooling.Fixed) {
            fixed[s.Node] = true;
        }
    }
    std::vector<Probe> probes;
    TemperatureHistory history;
    for (const double x : recordAt) {
        probes.push_back(ProbeAt(line.Position, x));
        history.Positions.push_back(x * 1000);
    }
    history.T.resize(probes.size());
    // Stores one sample per probe and tells whether all of them are strictly below the stop
    // temperature. A hot probe must not end the loop early, since each row of T needs as many
    // entries as Times.
    const auto record = [&](double time) {
        history.Times.push_back(time);
        bool allBelow = true;
        for (std::size_t p = 0; p < probes.size(); ++p) {
            const Probe& probe = probes[p];
            const double value = (1 - probe.Weight) * T[probe.Node] + probe.Weight * T[probe.Node + 1];
            history.T[p].push_back(value);
            allBelow = allBelow && value < options.StopTemperature;
        }
        return allBelow;
    };
    // The result is not used here, so at least one step follows even when the start is already
    // below the stop temperature, provided the limits allow one.
    record(0);

    std::vector<double> capacity(n);
    std::vector<double> conductance(n > 0 ? n - 1 : 0);
    std::vector<double> loss(n);   // W/K to the surroundings
    std::vector<double> source(n); // W from the surroundings at their temperature
    std::vector<double> a(n);
    std::vector<double> b(n);
    std::vector<double> c(n);
    std::vector<double> d(n);
    std::vector<double> next(n);
    double time = 0;
    double dt = options.FirstStep;
    for (std::size_t step = 0; step < options.MaxSteps && time < options.MaxTime; ++step) {
        for (std::size_t i = 0; i < n; ++i) {
            const ThermalRow row = properties.At(T[i]);
            double heatCapacity = row.HeatCapacity;
            // Releases are matched to nodes by index, and nodes beyond the list get none. For
            // example, 80000 J/kg between 600 and 500 °C adds 800 J/(kg K) while the node is
            // inside that range.
            if (i < options.Releases.size()) {
                const HeatRelease& release = options.Releases[i];
                if (release.Top > release.Bottom && T[i] > release.Bottom && T[i] < release.Top) {
                    heatCapacity += release.Energy / (release.Top - release.Bottom);
                }
            }
            capacity[i] = row.Density * heatCapacity * line.Volume[i];
            // Both sums restart here because the side and then the surfaces add to them; an end
            // node of the end-quench bar receives both.
            loss[i] = 0;
            source[i] = 0;
            if (!line.Side.empty() && line.Side[i] > 0) {
                const double h = line.SideCooling.CoefficientAt(T[i]) * line.Side[i];
                loss[i] += h;
                source[i] += h * line.SideCooling.Medium;
            }
        }
        for (std::size_t i = 0; i + 1 < n; ++i) {
            // Conductivity is taken at the mean of the two nodes, so one value serves both and the
            // heat leaving one node equals the heat entering the other.
            conductance[i] = properties.At((T[i] + T[i + 1]) / 2).Conductivity * line.Face[i];
        }
        for (const auto& s : line.Surfaces) {
            // A fixed node needs no loss term, as its equation is replaced below.
            if (!s.Cooling.Fixed) {
                const double h = s.Cooling.CoefficientAt(T[s.Node]) * s.Area;
                loss[s.Node] += h;
                source[s.Node] += h * s.Cooling.Medium;
            }
        }
        double change = 0;
        // None of the coefficients above depend on dt, so a retry with a shorter step only has to
        // rebuild and solve the system.
        for (int attempt = 0; attempt < 30; ++attempt) {
            for (std::size_t i = 0; i < n; ++i) {
                // This row reads x[i] = Medium; the zero neighbours keep the equation free of
                // conduction, while the nodes beside it still see the held temperature.
                if (fixed[i]) {
                    a[i] = 0;
                    c[i] = 0;
                    b[i] = 1;
                    for (const auto& s : line.Surfaces) {
                        if (s.Node == i) {
                            d[i] = s.Cooling.Medium;
                        }
                    }
                    continue;
                }
                // An end node has no neighbour on one side, and the zero there means no heat
                // crosses. At the centre of a section this is the symmetry condition.
                const double left = i > 0 ? conductance[i - 1] : 0;
                const double right = i + 1 < n ? conductance[i] : 0;
                const double storage = capacity[i] / dt;
                // Heat balance with the new temperatures on the left: stored heat plus exchange
                // with neighbours and surroundings. The diagonal exceeds the sum of the
                // off-diagonals by storage + loss, which is what the solver relies on.
                a[i] = -left;
                c[i] = -right;
                b[i] = storage + left + right + loss[i];
                d[i] = storage * T[i] + source[i];
            }
            // Solving in a copy leaves T as it was, so a rejected step can start again from the
            // same temperatures.
            next = d;
            SolveTridiagonal(a, b, c, next);
            change = 0;
            for (std::size_t i = 0; i < n; ++i) {
                // The jump of a fixed node to the medium's temperature does not shrink with dt;
                // counting it would force pointless halving.
                if (!fixed[i]) {
                    change = std::max(change, std::abs(next[i] - T[i]));
                }
            }
            // A step may overshoot the target twofold before it is repeated: with the default 2
            // °C, a change of 4 °C is accepted and 5 °C halves dt. The lower bound on dt stops
            // endless refinement.
            if (change <= 2 * options.StepTemperature || dt <= 1e-9) {
                break;
            }
            dt /= 2;
        }
        T.swap(next);
        time += dt;
        if (record(time)) {
            history.Finished = true;
            break;
        }
        // Aims the next step at the target change, but by no more than a factor of two either way:
        // a change of 0.5 °C against 2 °C asks for four times the length and gets twice. When
        // nothing moved, the step doubles.
        const double ratio = change > 0 ? options.StepTemperature / change : 2;
        dt *= std::clamp(ratio, 0.5, 2.0);
    }
    return history;
}

// The coefficient is not examined for a fixed surface, where it plays no part; medium and
// emissivity are checked in both cases. `what` is the surface's name as inserted in the message.
void CheckSurface(const SurfaceCooling& s, const std::string& what) {
    if (!s.Fixed && (!std::isfinite(s.Htc) || !(s.Htc > 0) || s.Htc > MaxHtc)) {
        throw KelvoraError(
            Say("Коэффициент теплоотдачи {} {} Вт/(м² К) вне пределов от 0 (не включая) до {}.", what, s.Htc,
                MaxHtc));
    }
    if (!std::isfinite(s.Medium) || s.Medium < -200 || s.Medium > 1000 || !std::isfinite(s.Emissivity) ||
        s.Emissivity < 0 || s.Emissivity > 1) {
        throw KelvoraError(Say("Среда охлаждения {} задана неверно.", what));
    }
}

// Conditions written as !(x > 0) also reject NaN, which x <= 0 would let through.
void CheckOptions(const HeatFlowOptions& options) {
    if (!std::isfinite(options.Initial) || options.Initial < 0 || options.Initial > 1600 ||
        !std::isfinite(options.StopTemperature) || !(options.StepTemperature > 0) ||
        !(options.FirstStep > 0) || !(options.MaxTime > 0)) {
        throw KelvoraError(Say("Условия расчёта теплопроводности заданы неверно."));
    }
}

} // namespace

// Rows must not be empty. A single row is returned for any T, which also avoids a zero spacing
// below, and a NaN temperature takes the first row.
ThermalRow ThermalProperties::At(double T) const {
    if (Rows.size() == 1 || !(T > Rows.front().T)) {
        return Rows.front();
    }
    if (!(T < Rows.back().T)) {
        return Rows.back();
    }
    // rows evenly spaced when made by LowAlloySteel: index directly, else search
    const double spacing = (Rows.back().T - Rows.front().T) / static_cast<double>(Rows.size() - 1);
    // With rows every 5 °C from 0, T = 852 gives j = 170, the row at 850 °C, and a weight of 0.4
    // for the row at 855 °C.
    auto j = static_cast<std::size_t>((T - Rows.front().T) / spacing);
    j = std::min(j, Rows.size() - 2);
    // For unevenly spaced rows, or when rounding lands one row off, the guess does not enclose T
    // and a search finds the interval. T lies strictly inside the table here, so both neighbours
    // exist.
    if (!(Rows[j].T <= T && T <= Rows[j + 1].T)) {
        const auto it = std::upper_bound(Rows.begin(), Rows.end(), T,
                                         [](double t, const ThermalRow& row) { return t < row.T; });
        j = static_cast<std::size_t>(it - Rows.begin()) - 1;
    }
    const ThermalRow& p = Rows[j];
    const ThermalRow& q = Rows[j + 1];
    const double u = (T - p.T) / (q.T - p.T);
    return {T, p.Conductivity + u * (q.Conductivity - p.Conductivity),
            p.HeatCapacity + u * (q.HeatCapacity - p.HeatCapacity), p.Density + u * (q.Density - p.Density)};
}

ThermalProperties ThermalProperties::LowAlloySteel() {
    ThermalProperties properties;
    // The small margin makes sure the last row, at 1400 °C, is included. The density falls with
    // the cube of the stretch because all three dimensions grow while the mass stays.
    for (double T = 0; T <= PropertyTop + 1e-9; T += PropertyStep) {
        const double stretch = 1 + ElongationOnCooling(std::max(T, 20.0));
        properties.Rows.push_back(
            {T, SteelConductivity(T), SteelHeatCapacity(T), 7850 / (stretch * stretch * stretch)});
    }
    return properties;
}

ThermalProperties ThermalProperties::Constant(double conductivity, double heatCapacity, double density) {
    // One row is enough, since At returns it whatever the temperature.
    return {{{0, conductivity, heatCapacity, density}}};
}

double SurfaceCooling::CoefficientAt(double Ts) const {
    double h = Htc;
    if (Emissivity > 0) {
        // Radiation depends on absolute temperatures. Written as a coefficient, it can be added to
        // Htc and multiplied by the same difference Ts - Medium in Run.
        const double a = Ts + Kelvin;
        const double b = Medium + Kelvin;
        // σ (a⁴ - b⁴) / (a - b), exact at a = b
        h += Emissivity * StefanBoltzmann * (a * a + b * b) * (a + b);
    }
    return h;
}

double HtcOfSeverity(double severity) {
    // For H = 1 this is 2 · 30 / 0.0254, about 2362 W/(m² K).
    return 2 * SeverityConductivity * severity / MetresPerInch;
}

double SeverityOfHtc(double htc) {
    // The exact inverse of HtcOfSeverity; both must use the same conductivity for a value to
    // survive the round trip.
    return htc * MetresPerInch / (2 * SeverityConductivity);
}

const std::vector<QuenchMedium>& QuenchMedia() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<QuenchMedium> media = [] {
        const std::vector<std::pair<std::pair<const char*, const char*>, double>> table = {
            {{"air", "still air"}, 0.02},
            {{"oil", "still oil"}, 0.3},
            {{"oil-agitated", "moderately agitated oil"}, 0.4},
            {{"oil-strong", "strongly agitated oil"}, 0.6},
            {{"polymer", "polymer solution, moderately agitated"}, 0.8},
            {{"water", "still water"}, 1.0},
            {{"water-agitated", "moderately agitated water"}, 1.3},
            {{"water-strong", "strongly agitated water"}, 2.0},
            {{"brine", "still brine"}, 2.0},
            {{"brine-agitated", "agitated brine"}, 5.0},
        };
        std::vector<QuenchMedium> out;
        for (const auto& [names, severity] : table) {
            out.push_back({names.first, names.second, severity, HtcOfSeverity(severity)});
        }
        return out;
    }();
    return media;
}

// Only the short name is compared, and as a whole: "Oil" finds "oil", while "still oil", a
// description, finds nothing.
std::optional<QuenchMedium> FindQuenchMedium(const std::string& name) {
    std::string lower = name;
    for (char& ch : lower) {
        // std::tolower is undefined for negative values other than EOF, which a plain char outside
        // ASCII may have; hence the cast.
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    for (const QuenchMedium& medium : QuenchMedia()) {
        if (medium.Name == lower) {
            return medium;
        }
    }
    return std::nullopt;
}

// With at least one recorded time, an index i beyond the recorded points throws std::out_of_range.
// The scale stretches the times and leaves the temperatures alone.
std::vector<PathPoint> TemperatureHistory::Path(std::size_t i, double timeScale) const {
    std::vector<PathPoint> path;
    path.reserve(Times.size());
    for (std::size_t j = 0; j < Times.size(); ++j) {
        path.push_back({Times[j] * timeScale, T.at(i)[j]});
    }
    return path;
}

TemperatureHistory CoolSection(SectionShape shape, double sizeMm, const SurfaceCooling& surface,
                               const ThermalProperties& properties, int nodes,
                               const HeatFlowOptions& options) {
    if (!std::isfinite(sizeMm) || sizeMm < MinSizeMm || sizeMm > MaxSizeMm) {
        throw KelvoraError(
            Say("Размер сечения {} мм вне пределов от {} до {} мм.", sizeMm, MinSizeMm, MaxSizeMm));
    }
    if (nodes < 2 || nodes > MaxNodes) {
        throw KelvoraError(Say("Число узлов {} вне пределов от 2 до {}.", nodes, MaxNodes));
    }
    CheckSurface(surface, Say("поверхности"));
    CheckOptions(options);
    // Halving and the change from millimetres to metres in one division: 30 mm gives 0.015 m.
    const double half = sizeMm / 2000; // m
    const auto count = static_cast<std::size_t>(nodes);
    const double dx = half / static_cast<double>(count - 1);
    NodeLine line;
    for (std::size_t i = 0; i < count; ++i) {
        line.Position.push_back(static_cast<double>(i) * dx);
    }
    // Removes the rounding of the multiplication, so the last node sits exactly on the surface.
    line.Position.back() = half;
    // The outermost cells end at the centre and at the surface, so they are half as wide: four
    // nodes over 15 mm have edges at 0, 2.5, 7.5, 12.5 and 15 mm.
    const auto edge = [&](std::size_t i) { // boundary between node i - 1 and i
        return i == 0 ? 0.0 : (i >= count ? half : (line.Position[i - 1] + line.Position[i]) / 2);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const double inner = edge(i);
        const double outer = edge(i + 1);
        // A plate is counted per square metre of face and a bar per metre of length; the faces and
        // the surface area below must keep the same basis.
        line.Volume.push_back(shape == SectionShape::Plate
                                  ? outer - inner
                                  : std::numbers::pi * (outer * outer - inner * inner));
        if (i + 1 < count) {
            const double face = shape == SectionShape::Plate ? 1 : 2 * std::numbers::pi * outer;
            line.Face.push_back(face / (line.Position[i + 1] - line.Position[i]));
        }
    }
    // Only the outer node is cooled. The centre gets no surface, which stands for the mirrored
    // other half.
    line.Surfaces.push_back(
        {count - 1, shape == SectionShape::Plate ? 1 : 2 * std::numbers::pi * half, surface});
    // Since every node is recorded, the run goes on until the slowest one is below the stop
    // temperature.
    return Run(line, properties, line.Position, options);
}

TemperatureHistory CoolEndQuenchBar(const EndQuenchBar& bar, const ThermalProperties& properties,
                                    const std::vector<double>& distancesMm, const HeatFlowOptions& options) {
    if (!(bar.LengthMm > 0) || !(bar.DiameterMm > 0) || !(bar.NodeSpacingMm > 0) ||
        bar.LengthMm / bar.NodeSpacingMm > MaxNodes) {
        throw KelvoraError(Say("Торцовый образец задан неверно."));
    }
    CheckSurface(bar.Jet, Say("торца"));
    CheckSurface(bar.Air, Say("боковой поверхности"));
    CheckOptions(options);
    for (const double d : distancesMm) {
        if (!std::isfinite(d) || d < 0 || d > bar.LengthMm) {
            throw KelvoraError(Say(DistanceOutsideBarMessage, d, bar.LengthMm));
        }
    }
    const double length = bar.LengthMm / 1000;
    const double radius = bar.DiameterMm / 2000;
    const double area = std::numbers::pi * radius * radius;
    // Rounding up makes the requested spacing an upper limit: 10 mm at 3 mm gives 4 cells of 2.5
    // mm. At least one cell results, so the line has the two nodes ProbeAt needs.
    const auto cells = static_cast<std::size_t>(std::ceil(bar.LengthMm / bar.NodeSpacingMm));
    const double dx = length / static_cast<double>(cells);
    NodeLine line;
    for (std::size_t i = 0; i <= cells; ++i) {
        // End nodes own half a cell, so the volumes and side areas add up to those of the whole
        // bar.
        const double cell = (i == 0 || i == cells) ? dx / 2 : dx;
        line.Position.push_back(static_cast<double>(i) * dx);
        line.Volume.push_back(area * cell);
        line.Side.push_back(2 * std::numbers::pi * radius * cell);
        if (i < cells) {
            line.Face.push_back(area / dx);
        }
    }
    line.SideCooling = bar.Air;
    // The jet acts on node 0 and air on the far end; the side's losses at these nodes come on top
    // unless the end is held fixed.
    line.Surfaces.push_back({0, area, bar.Jet});
    line.Surfaces.push_back({cells, area, bar.Air});
    std::vector<double> at;
    for (const double d : distancesMm) {
        at.push_back(d / 1000);
    }
    return Run(line, properties, at, options);
}

// Uses the mean slope of the recorded interval in which the temperature crosses T: from 701 to 699
// °C in 0.5 s the rate through 700 °C is 4 °C/s. A sample equal to T still counts as not yet
// passed, and a history that starts below T and stays there gives 0.
double RateThrough(const TemperatureHistory& history, std::size_t i, double T) {
    const auto& values = history.T.at(i);
    for (std::size_t j = 1; j < values.size(); ++j) {
        if (values[j - 1] >= T && values[j] < T) {
            const double dt = history.Times[j] - history.Times[j - 1];
            return dt > 0 ? (values[j - 1] - values[j]) / dt : 0;
        }
    }
    return 0;
}

} // namespace kelvora
