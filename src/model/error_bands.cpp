/*
 * Works out how wide the uncertainty around a computed diagram is, from band tables kept as text.
 * ReadErrorBands and ParseErrorBands turn the text into an ErrorBands value and ErrorBandsText
 * writes one out again. ComputeIntervals and ComputeCctIntervals start from the distance between
 * the steel and the nearest stored centre, look the half-widths up in the tables and widen them:
 * isothermal curves and temperatures by DistanceFactor, cooling results by CctDistance.Factor. The
 * lookups rely on the knot order that the parser enforces, so tables filled in any other way must
 * keep it too.
 */
#include "model/error_bands.h"
#include "model/messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kelvora {

namespace {

constexpr const char* Magic = "kelvora-error-bands";
constexpr int FormatVersion = 1;
// Largest growth of the continuous-cooling bands with the distance (per unit of distance, natural log).
constexpr double MaxCctGrowth = 10;
constexpr double BelowNoseUnit = 100.0; // °C per unit of position below the nose
constexpr std::size_t MaxCentres = 10000;
// Holds for each curve and for each of the two cct tables separately.
constexpr std::size_t MaxKnots = 100;

// Keeps six significant digits, so 0.123456789 becomes 0.123457 and a value read back may differ
// from the one written.
std::string Number(double v) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// The curve index 1 .. 5 of a two-letter name, or 0.
int CurveIndex(const std::string& name) {
    for (int k = 1; k <= CurveCount; ++k)
        if (CurveNames[static_cast<std::size_t>(k)] == name)
            return k;
    return 0;
}

// The temperature names follow the five curve names in CurveNames, hence 5 + j; 0 means the name
// is unknown.
int TemperatureIndex(const std::string& name) {
    for (int j = 1; j <= TempCount; ++j)
        if (CurveNames[static_cast<std::size_t>(5 + j)] == name)
            return j;
    return 0;
}

// Carries only the reason. ParseErrorBands catches it and adds the file name and, where there is
// one, the line number.
struct ParseFailure {
    std::string What;
};

// Takes the numbers of one line in order, starting after the key words. It refers to the caller's
// words rather than copying them, so they must outlive the reader. Callers finish with End, which
// refuses leftover words.
class LineReader {
public:
    LineReader(const std::vector<std::string>& words, std::size_t first) : Words_(words), Next_(first) {}

    double Real() {
        if (Next_ >= Words_.size())
            throw ParseFailure{Say("слишком мало чисел")};
        const std::string& w = Words_[Next_++];
        double v = 0;
        // The whole word must be a number: "1.5x" stops at the x and is refused. from_chars also
        // accepts "inf" and "nan", which the finiteness test turns away. The decimal point does
        // not depend on the locale.
        const auto result = std::from_chars(w.data(), w.data() + w.size(), v);
        if (result.ec != std::errc() || result.ptr != w.data() + w.size() || !std::isfinite(v))
            throw ParseFailure{Say("\"{}\" не является числом", w)};
        return v;
    }
    double NonNegative() {
        const double v = Real();
        if (v < 0)
            throw ParseFailure{Say("отрицательная ширина или множитель")};
        return v;
    }
    std::array<double, BandLevelCount> Widths() {
        std::array<double, BandLevelCount> w{};
        for (double& v : w)
            v = NonNegative();
        // Index 0 is the 68 % level and index 1 the 95 % level; equal widths pass.
        if (w[1] < w[0])
            throw ParseFailure{Say("ширина 95 % меньше ширины 68 %")};
        return w;
    }
    void End() const {
        if (Next_ != Words_.size())
            throw ParseFailure{Say("слишком много чисел")};
    }

private:
    const std::vector<std::string>& Words_;
    std::size_t Next_;
};

} // namespace

// Distance to the nearest centre, with each entered element measured in units of its own Scale.
// Being one unit off in one element and two in another gives sqrt(1 + 4), about 2.24. The elements
// after the first UiElementCount do not count, and without centres the distance is 0.
double ErrorBands::Distance(const Composition& c) const {
    if (Centres.empty())
        return 0;
    double best = INFINITY;
    for (const auto& centre : Centres) {
        double d2 = 0;
        for (std::size_t e = 0; e < UiElementCount; ++e) {
            const double d = (c[e] - centre[e]) / Scale[e];
            d2 += d * d;
        }
        // Squares are enough to find the nearest centre; the root is taken once at the end.
        best = std::min(best, d2);
    }
    return std::sqrt(best);
}

// With a slope of 0.2 a distance of 3 widens the bands 1.6 times; the factor never drops below 1
// while the slope is not negative.
double ErrorBands::DistanceFactor(double distance) const {
    return 1.0 + DistanceSlope * std::max(0.0, distance);
}

double CctWidening::Factor(double distance) const {
    if (Growth == 0)
        return 1.0;
    // The distance stops counting at Limit, and below Reference the factor falls under 1. With
    // Growth 0.5, Reference 1 and Limit 3, distance 0 gives 0.61, 2 gives 1.65, and 10 counts as 3
    // and gives 2.72. clamp needs a Limit of at least 0, which the parser ensures.
    const double d = std::clamp(distance, 0.0, Limit);
    return std::exp(Growth * (d - Reference));
}

// Returns a copy whose two cct tables already contain the widening for this distance; the
// isothermal curves and temperatures stay as they were.
ErrorBands ErrorBands::ForCoolingAt(double distance) const {
    ErrorBands out = *this;
    const double factor = CctDistance.Factor(distance);
    for (auto* knots : {&out.CctHardness, &out.CctStartTemperature})
        for (CctBandKnot& knot : *knots)
            for (double& w : knot.HalfWidth)
                w *= factor;
    // The widening is now in the widths themselves; keeping the rule as well would let it multiply
    // them a second time.
    out.CctDistance = {};
    return out;
}

// Maps a temperature to a scale that curves of different height share: 1 at the top, 0 at the
// nose, negative below it. With top 700 and nose 550, 625 °C gives 0.5 and 450 °C gives -1. A top
// not above the nose gives 0 instead of a division by zero.
double ErrorBands::CurvePosition(double T, double top, double Tnose) {
    if (T >= Tnose)
        return top > Tnose ? (T - Tnose) / (top - Tnose) : 0.0;
    return (T - Tnose) / BelowNoseUnit;
}

// Interpolates linearly between knots stored from the highest position to the lowest, and holds
// the end widths outside them. The curve must have at least one knot. With widths 0.6 at position
// 1 and 0.4 at 0, position 0.5 gives 0.5, which the distance factor then multiplies.
double ErrorBands::CurveHalfWidthAt(int k, double position, double distance, int level) const {
    const auto& knots = Curves.at(static_cast<std::size_t>(k));
    const auto l = static_cast<std::size_t>(level);
    double width = knots.front().HalfWidth[l];
    if (position <= knots.back().Position)
        width = knots.back().HalfWidth[l];
    else
        for (std::size_t i = 1; i < knots.size(); ++i)
            if (position >= knots[i].Position) {
                const auto& a = knots[i - 1];
                const auto& b = knots[i];
                // A position above the first knot would give s over 1 and extrapolate; the cap
                // keeps that knot's width.
                const double s = std::min(1.0, (position - b.Position) / (a.Position - b.Position));
                width = b.HalfWidth[l] + s * (a.HalfWidth[l] - b.HalfWidth[l]);
                break;
            }
    return width * DistanceFactor(distance);
}

double ErrorBands::CurveHalfWidth(int k, double T, double top, double Tnose, double distance,
                                  int level) const {
    return CurveHalfWidthAt(k, CurvePosition(T, top, Tnose), distance, level);
}

// Joins the fixed part and the part that follows the networks' disagreement as a root of squares.
// Base 12, Spread 0.5 and a spread of 10 °C give sqrt(144 + 25) = 13 °C before the distance
// factor.
double ErrorBands::TemperatureHalfWidth(int j, double spread, double distance, int level) const {
    const TemperatureBand& band = Temperatures.at(static_cast<std::size_t>(j));
    const auto l = static_cast<std::size_t>(level);
    const double s = band.Spread[l] * spread;
    return DistanceFactor(distance) * std::sqrt(band.Base[l] * band.Base[l] + s * s);
}

// Reduces each kind of cooling to its t8/5, the seconds from 800 to 500 °C, by which the cct
// tables are looked up.
double BandT85(const CoolingPath& path) {
    if (path.Kind == CoolingKind::Tabulated)
        return PathT85(path);
    if (path.Kind == CoolingKind::Newtonian)
        return path.Value;
    // A steady rate of 10 °C/s crosses the 300 degrees in 30 s. A rate of zero or less never does;
    // the infinite time then selects the width of the slowest knot in CctHalfWidth.
    return path.Value > 0 ? 300.0 / path.Value : INFINITY;
}

// Interpolates in log10 of t8/5 between knots in rising order and holds the end widths outside
// them. With 20 at log 1 and 40 at log 2, t8/5 = 31.6 s lies at 1.5 and gives 30. No knots give a
// width of 0.
double ErrorBands::CctHalfWidth(const std::vector<CctBandKnot>& knots, double t85, int level) {
    if (knots.empty())
        return 0;
    const auto l = static_cast<std::size_t>(level);
    // Zero, a negative time and NaN all become minus infinity and so take the first knot's width.
    const double x = t85 > 0 ? std::log10(t85) : -INFINITY;
    if (!(x > knots.front().LogT85))
        return knots.front().HalfWidth[l];
    for (std::size_t i = 1; i < knots.size(); ++i)
        if (x < knots[i].LogT85) {
            const auto& a = knots[i - 1];
            const auto& b = knots[i];
            const double s = (x - a.LogT85) / (b.LogT85 - a.LogT85);
            return a.HalfWidth[l] + s * (b.HalfWidth[l] - a.HalfWidth[l]);
        }
    return knots.back().HalfWidth[l];
}

// Writes the records in the form ParseErrorBands reads. Knots go out in stored order, so they must
// already run downwards for curves and upwards for cct tables, or the parser refuses the text.
std::string ErrorBandsText(const ErrorBands& bands) {
    std::string out;
    const auto line = [&out](const std::string& key, std::initializer_list<double> values) {
        out += key;
        for (double v : values)
            out += " " + Number(v);
        out += "\n";
    };
    out += "# Kelvora error bands: how far measured isothermal diagrams and critical temperatures lay from\n"
           "# the computed ones on steels the models had not seen. Written by kelvora-netgen.\n";
    // The parser skips # lines, so this is the first line it judges and must precede all records.
    out += std::string(Magic) + " " + std::to_string(FormatVersion) + "\n";
    out += "scale";
    for (double v : bands.Scale)
        out += " " + Number(v);
    out += "\n";
    for (const auto& c : bands.Centres) {
        out += "centre";
        for (double v : c)
            out += " " + Number(v);
        out += "\n";
    }
    line("distance-slope", {bands.DistanceSlope});
    line("far-distance", {bands.FarDistance});
    for (int k = 1; k <= CurveCount; ++k)
        for (const auto& knot : bands.Curves[static_cast<std::size_t>(k)])
            line("curve " + CurveNames[static_cast<std::size_t>(k)],
                 {knot.Position, knot.HalfWidth[0], knot.HalfWidth[1]});
    for (int j = 1; j <= TempCount; ++j) {
        const auto& t = bands.Temperatures[static_cast<std::size_t>(j)];
        // Base and Spread alternate level by level, as the parser reads them.
        line("temperature " + CurveNames[static_cast<std::size_t>(5 + j)],
             {t.Base[0], t.Spread[0], t.Base[1], t.Spread[1]});
    }
    // The log time is written even for a table with a single width for all paths. It comes back as
    // a lone knot, which gives the same width everywhere.
    for (const auto& knot : bands.CctHardness)
        line("cct hardness", {knot.LogT85, knot.HalfWidth[0], knot.HalfWidth[1]});
    for (const auto& knot : bands.CctStartTemperature)
        line("cct start-temperature", {knot.LogT85, knot.HalfWidth[0], knot.HalfWidth[1]});
    if (bands.CctDistance.Growth != 0)
        line("cct distance-growth",
             {bands.CctDistance.Growth, bands.CctDistance.Reference, bands.CctDistance.Limit});
    return out;
}

// Reads line by line and returns either complete bands or a Problem naming the place. The flags
// record which required records appeared, since their order after the header is free; they are
// checked once the text has ended.
ErrorBandsOutcome ParseErrorBands(const std::string& text, const std::string& fileName) {
    ErrorBands bands;
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    bool header = false, scale = false, slope = false, far = false;
    std::array<bool, TempCount + 1> temperature{};
    // Whether the hardness table [0] and the start temperature table [1] were given as one width
    // for all paths.
    std::array<bool, 2> cctConstant{};
    bool cctGrowth = false;
    try {
        while (std::getline(in, raw)) {
            ++lineNumber;
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            const auto words = Words(raw);
            if (words.empty() || words[0][0] == '#')
                continue;
            const std::string& key = words[0];
            if (!header) {
                if (key != Magic || words.size() != 2 || words[1] != std::to_string(FormatVersion))
                    throw ParseFailure{Say("первая строка не \"{} {}\"", Magic, FormatVersion)};
                header = true;
                continue;
            }
            if (key == "scale") {
                LineReader r(words, 1);
                for (double& v : bands.Scale) {
                    v = r.Real();
                    if (!(v > 0))
                        throw ParseFailure{Say("масштаб не больше нуля")};
                }
                r.End();
                scale = true;
            } else if (key == "centre") {
                if (bands.Centres.size() >= MaxCentres)
                    throw ParseFailure{Say("слишком много центров")};
                LineReader r(words, 1);
                std::array<double, UiElementCount> c{};
                for (double& v : c)
                    v = r.Real();
                r.End();
                bands.Centres.push_back(c);
            } else if (key == "distance-slope" || key == "far-distance") {
                LineReader r(words, 1);
                (key == "far-distance" ? bands.FarDistance : bands.DistanceSlope) = r.NonNegative();
                r.End();
                (key == "far-distance" ? far : slope) = true;
            } else if (key == "curve") {
                const int k = words.size() > 1 ? CurveIndex(words[1]) : 0;
                if (k == 0)
                    throw ParseFailure{Say("неизвестная кривая")};
                auto& knots = bands.Curves[static_cast<std::size_t>(k)];
                if (knots.size() >= MaxKnots)
                    throw ParseFailure{Say("слишком много узлов")};
                LineReader r(words, 2);
                CurveBandKnot knot;
                knot.Position = r.Real();
                knot.HalfWidth = r.Widths();
                r.End();
                // Equal positions are refused too, because CurveHalfWidthAt divides by the
                // difference between neighbouring knots.
                if (!knots.empty() && !(knot.Position < knots.back().Position))
                    throw ParseFailure{Say("положения на кривой не убывают")};
                knots.push_back(knot);
            } else if (key == "temperature") {
                const int j = words.size() > 1 ? TemperatureIndex(words[1]) : 0;
                if (j == 0)
                    throw ParseFailure{Say("неизвестная температура")};
                LineReader r(words, 2);
                // A second line for the same temperature replaces the first, whereas curve lines
                // add knots.
                TemperatureBand& t = bands.Temperatures[static_cast<std::size_t>(j)];
                for (std::size_t l = 0; l < BandLevelCount; ++l) {
                    t.Base[l] = r.NonNegative();
                    t.Spread[l] = r.NonNegative();
                }
                r.End();
                // With both parts ordered, the 95 % half-width cannot fall below the 68 % one at
                // any network spread.
                if (t.Base[1] < t.Base[0] || t.Spread[1] < t.Spread[0])
                    throw ParseFailure{Say("полоса 95 % уже полосы 68 %")};
                temperature[static_cast<std::size_t>(j)] = true;
            } else if (key == "cct" && words.size() > 1 && words[1] == "distance-growth") {
                // "cct distance-growth <growth> <reference distance> <limit>"
                if (cctGrowth)
                    throw ParseFailure{Say("cct distance-growth задан дважды")};
                LineReader r(words, 2);
                bands.CctDistance.Growth = r.NonNegative();
                bands.CctDistance.Reference = r.NonNegative();
                bands.CctDistance.Limit = r.NonNegative();
                r.End();
                if (bands.CctDistance.Growth > MaxCctGrowth)
                    throw ParseFailure{Say("cct distance-growth: рост больше {}", Number(MaxCctGrowth))};
                cctGrowth = true;
            } else if (key == "cct" && words.size() > 1 &&
                       (words[1] == "hardness" || words[1] == "start-temperature")) {
                // "cct <what> <log10 t8/5> <68 %> <95 %>" knots; an earlier file's "cct <what> <68 %> <95 %>"
                // is one width for every path.
                auto& knots = words[1] == "hardness" ? bands.CctHardness : bands.CctStartTemperature;
                auto& constant = words[1] == "hardness" ? cctConstant[0] : cctConstant[1];
                // A line of four words is the single-width form and must stand alone: it is
                // refused after any knot, and once it has been read every further line for that
                // table is refused.
                if (constant || (words.size() == 4 && !knots.empty()))
                    throw ParseFailure{Say("cct {}: одна ширина на все пути и узлы вместе", words[1])};
                if (knots.size() >= MaxKnots)
                    throw ParseFailure{Say("слишком много узлов")};
                LineReader r(words, 2);
                CctBandKnot knot;
                // The single width leaves LogT85 at its default, which has no effect: a lone knot
                // answers for times on both sides of it.
                if (words.size() != 4)
                    knot.LogT85 = r.Real();
                knot.HalfWidth = r.Widths();
                r.End();
                // Strictly rising, as CctHalfWidth divides by the step between neighbours.
                if (!knots.empty() && !(knot.LogT85 > knots.back().LogT85))
                    throw ParseFailure{Say("cct {}: log10 t8/5 не возрастает", words[1])};
                constant = words.size() == 4;
                knots.push_back(knot);
            } else {
                throw ParseFailure{Say("неизвестная запись \"{}\"", key)};
            }
        }
        // What follows concerns the file as a whole; 0 makes the message leave out the line
        // number.
        lineNumber = 0;
        if (!header)
            throw ParseFailure{Say("файл пуст")};
        // The cct records are not asked for, so bands without them are accepted and their tables
        // stay empty.
        if (!scale || bands.Centres.empty() || !slope || !far)
            throw ParseFailure{Say("нет scale, centre, distance-slope или far-distance")};
        for (int k = 1; k <= CurveCount; ++k)
            if (bands.Curves[static_cast<std::size_t>(k)].empty())
                throw ParseFailure{Say("нет кривой {}", CurveNames[static_cast<std::size_t>(k)])};
        for (int j = 1; j <= TempCount; ++j)
            if (!temperature[static_cast<std::size_t>(j)])
                throw ParseFailure{Say("нет температуры {}", CurveNames[static_cast<std::size_t>(5 + j)])};
    } catch (const ParseFailure& failure) {
        // The partly filled bands are dropped; only the message goes back.
        ErrorBandsOutcome outcome;
        outcome.Problem = lineNumber > 0 ? Say("{}, строка {}: {}", fileName, lineNumber, failure.What)
                                         : Say("{}: {}", fileName, failure.What);
        return outcome;
    }
    return {std::move(bands), {}};
}

ErrorBandsOutcome ReadErrorBands(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {std::nullopt, Say("{}: файл не читается", file.string())};
    std::ostringstream text;
    // An empty file sets the fail state on text, not on in, so it reaches the parser and is
    // reported there as empty.
    text << in.rdbuf();
    if (in.bad())
        return {std::nullopt, Say("{}: файл не читается", file.string())};

    return ParseErrorBands(text.str(), file.string());
}

// Measures how far the networks disagree on each critical temperature, as the standard deviation
// of up to five estimates. Estimates of 720, 730 and 740 °C give 10. Networks that cannot be
// evaluated are left out.
std::array<double, TempCount + 1> TemperatureSpread(const Composition& c, const NetworkSource& nets) {
    NetworkOptions options;
    // Rows are estimates and columns are temperatures. Row 0 is filled by three networks with one
    // output each, rows 1 to 4 by networks that give all three at once, so such a row is present
    // or absent as a whole.
    std::array<std::array<double, 3>, 5> E{};
    std::array<std::array<bool, 3>, 5> have{};
    for (std::size_t col = 0; col < 3; ++col)
        have[0][col] =
            nets.Evaluate("0-" + CurveNames[6 + col] + ".nts", c, std::span<double>(&E[0][col], 1), options);
    for (std::size_t r = 1; r <= 4; ++r) {
        const bool ok = nets.Evaluate("0-ttt" + std::to_string(r) + ".nts", c, E[r], options);
        have[r] = {ok, ok, ok};
    }
    std::array<double, TempCount + 1> spread{};
    for (std::size_t col = 0; col < 3; ++col) {
        double sum = 0, n = 0;
        for (std::size_t r = 0; r < 5; ++r)
            if (have[r][col])
                sum += 1000.0 * E[r][col], n += 1;
        // One estimate shows no disagreement and would divide by n - 1 = 0. The spread stays 0 and
        // TemperatureHalfWidth is left with its Base part.
        if (n < 2)
            continue;
        const double mean = sum / n;
        double ss = 0;
        for (std::size_t r = 0; r < 5; ++r)
            if (have[r][col])
                ss += (1000.0 * E[r][col] - mean) * (1000.0 * E[r][col] - mean);
        spread[col + 1] = std::sqrt(ss / (n - 1));
    }
    return spread;
}

// Gives one interval for each curve point, in the same order. The half-width is in decades, so the
// time is divided and multiplied by one factor: a width of 0.3 is a factor of about 2 and turns
// 100 s into 50 to 200 s.
std::vector<TimeInterval> CurveIntervals(const ErrorBands& bands, int k, const Curve& curve, double Tnose,
                                         double distance, int level) {
    std::vector<TimeInterval> out;
    if (curve.empty())
        return out;
    // Position 1 is where the curve really starts, which may be below its predicted top
    // temperature because of the cap. The points must therefore run from the top down.
    const double top = curve.front().T;
    out.reserve(curve.size());
    for (const CurvePoint& p : curve) {
        const double factor = std::pow(10.0, bands.CurveHalfWidth(k, p.T, top, Tnose, distance, level));
        out.push_back({p.Tau / factor, p.Tau * factor});
    }
    return out;
}

// The distance and the network spread are found once and shared by all bands. A distance equal to
// FarDistance is not yet Far, and a curve without points gets empty lists.
DiagramIntervals ComputeIntervals(const ErrorBands& bands, const SteelData& data,
                                  const CurveParamTable& params, const NetworkSource& nets) {
    DiagramIntervals out;
    out.Distance = bands.Distance(data.CalcComp);
    out.Far = out.Distance > bands.FarDistance;
    out.Spread = TemperatureSpread(data.CalcComp, nets);
    for (int j = 1; j <= TempCount; ++j)
        for (int l = 0; l < BandLevelCount; ++l)
            out.Temperatures[static_cast<std::size_t>(j)][static_cast<std::size_t>(l)] =
                bands.TemperatureHalfWidth(j, out.Spread[static_cast<std::size_t>(j)], out.Distance, l);
    // Element 1 of a curve's params is the nose temperature stored by ComputeCurve.
    for (int k = 1; k <= CurveCount; ++k)
        for (int l = 0; l < BandLevelCount; ++l)
            out.Curves[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)] =
                CurveIntervals(bands, k, data.CalcCurve[static_cast<std::size_t>(k)],
                               params[static_cast<std::size_t>(k)][1], out.Distance, l);
    return out;
}

CctIntervals ComputeCctIntervals(const ErrorBands& bands, const CctDiagram& diagram, const Composition& c) {
    CctIntervals out;
    out.Distance = bands.Distance(c);
    out.Far = out.Distance > bands.FarDistance;
    // Without cct tables Paths stays empty, while Distance and Far are still filled; otherwise
    // there is one entry per path in the diagram's order.
    if (bands.CctHardness.empty() && bands.CctStartTemperature.empty())
        return out;
    for (const CoolingResult& path : diagram.Paths)
        out.Paths.push_back(CctIntervalsOfPath(bands, path.Path, out.Distance));
    return out;
}

// The distance factor is the same for the whole path, so it is found once and applied to both
// levels of both tables.
CctPathIntervals CctIntervalsOfPath(const ErrorBands& bands, const CoolingPath& path, double distance) {
    const double factor = bands.CctDistance.Factor(distance);
    CctPathIntervals p;
    p.T85 = BandT85(path);
    for (int l = 0; l < BandLevelCount; ++l) {
        const auto level = static_cast<std::size_t>(l);
        p.Hardness[level] = factor * ErrorBands::CctHalfWidth(bands.CctHardness, p.T85, l);
        p.Start[level] = factor * ErrorBands::CctHalfWidth(bands.CctStartTemperature, p.T85, l);
    }
    return p;
}

// Gives a half-width for each point of line k. No distance is applied here: the widths include
// that widening only if bands already carries it, as the copy from ForCoolingAt does.
std::vector<double> CctLineHalfWidths(const ErrorBands& bands, const CctDiagram& diagram, int k, int level) {
    const auto& line = diagram.Lines.at(static_cast<std::size_t>(k));
    std::vector<double> out;
    out.reserve(line.size());
    for (const PathPoint& point : line) {
        // NaN marks a point without a path, since infinity is a valid t8/5.
        double t85 = NAN;
        for (const CoolingResult& path : diagram.Paths) {
            const CctEvent& e = path.Events[static_cast<std::size_t>(k)];
            // Exact equality works only while line points hold the very values of the events; a
            // recalculated or rounded point finds no path and gets width 0. The first matching
            // path wins.
            if (e.Reached && e.Time == point.Time && e.T == point.T) {
                t85 = BandT85(path.Path);
                break;
            }
        }
        out.push_back(std::isnan(t85) ? 0.0
                                      : ErrorBands::CctHalfWidth(bands.CctStartTemperature, t85, level));
    }
    return out;
}

} // namespace kelvora
