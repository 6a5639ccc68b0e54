/*
 * Fits the tempering model to measured hardness, judges it on steels it has not seen, and writes
 * the coefficients and a docs section. The fit works on a free parameter vector that is unpacked
 * into bounded coefficients, and a Levenberg-Marquardt loop lowers the squared hardness errors.
 * For the check, each grade in turn is left out, and both the model and a plain Hollomon-Jaffe
 * line are refitted on the rest. The held-out errors give the tables and the error bands; the
 * coefficients that are written come from a last fit on all records.
 */
#include "netgen/tempering/tempering_fit.h"

#include "model/atomic_file.h"
#include "model/hardness_conversion.h"
#include "model/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

// Elements whose content slows the softening in the fit (C Mn Si Cr Ni Mo V); W and Al are not in the
// measured steels and keep 0.
constexpr std::array<std::size_t, 7> FittedElements = {0, 1, 2, 3, 4, 5, 7};
// Fifteen parameters: 0 to 2 are the constant, its carbon term and ln x0; 3 to 9 the alloy terms
// in the order of FittedElements; 10 the logarithm of the exponent; 11 and 12 the roots of the Mo
// and V peaks; 13 and 14 the early share and its ln term. Unpack, StartParameters and Residuals
// all count on this layout.
constexpr std::size_t ParameterCount = 3 + FittedElements.size() + 5;
constexpr double AlloyRidge = 0.3; // HRC² per (ln x0 per mass %)²: keeps the alloy terms modest
constexpr int LevenbergIterations = 200;
constexpr double Level68 = 0.6827;
constexpr double Level95 = 0.9545;
constexpr double LineConstantLow = 8; // the grid of the line's Hollomon-Jaffe constant (t in s)
constexpr double LineConstantHigh = 26;
constexpr double LineConstantStep = 0.25;
// WriteSection finds its old text by these two markers. If their wording changes, the section in
// an existing page is no longer found and a second one is appended.
const char* const SectionBegin = "<!-- kelvora-netgen tempering: begin -->";
const char* const SectionEnd = "<!-- kelvora-netgen tempering: end -->";

using Vector = std::vector<double>;

// Maps any parameter vector to coefficients within bounds, so the solver can step freely without
// constraints. Beyond a clamp the coefficient stops changing, and the derivative of that parameter
// by the records becomes 0.
TemperingCoefficients Unpack(const Vector& p) {
    TemperingCoefficients c;
    c.HollomonJaffe = std::clamp(p[0], 5.0, 40.0);
    c.HollomonJaffeCarbon = std::clamp(p[1], -20.0, 20.0);
    c.LogSoftening = std::clamp(p[2], -10.0, 10.0);
    for (std::size_t i = 0; i < FittedElements.size(); ++i) {
        c.LogSofteningAlloy[FittedElements[i]] = std::clamp(p[3 + i], -10.0, 10.0);
    }
    const std::size_t k = 3 + FittedElements.size();
    // The exponential keeps the exponent above 0 whatever the solver tries; the start value ln 1.5
    // gives 1.5.
    c.SofteningExponent = std::clamp(std::exp(p[k]), 0.05, 10.0);
    // Squares keep the hardening from going negative, so the sign of the parameter does not
    // matter. At 0 a square has no slope, which would hold the solver there; the start value 3
    // gives 9 HV per %.
    c.Secondary[0] = std::min(p[k + 1] * p[k + 1], 1000.0); // Mo
    c.Secondary[1] = std::min(p[k + 2] * p[k + 2], 1000.0); // V
    // The logistic function keeps the share between 0 and 1: the start value -2 gives 1 / (1 +
    // e²), about 0.12.
    c.EarlyShare = 1 / (1 + std::exp(-p[k + 3]));
    c.LogEarly = std::clamp(p[k + 4], -10.0, 10.0);
    return c;
}

// Starting point of each fit, in solver units rather than as coefficients. The carbon and alloy
// terms begin at 0.
Vector StartParameters() {
    Vector p(ParameterCount, 0);
    p[0] = 16;
    p[2] = 1.4;
    p[3 + FittedElements.size()] = std::log(1.5);
    p[4 + FittedElements.size()] = 3;
    p[5 + FittedElements.size()] = 3;
    p[6 + FittedElements.size()] = -2;
    p[7 + FittedElements.size()] = -1;
    return p;
}

// A measured as-quenched hardness takes precedence; without one the start is estimated from the
// composition.
TemperingStart StartOf(const TemperingRecord& r) {
    return r.AsQuenchedHrc ? QuenchedMartensiteOfHardness(*r.AsQuenchedHrc) : QuenchedMartensite(r.Comp);
}

// One residual per record, computed minus measured in HRC, then one per alloy term. The length
// depends only on the number of records, which the solver needs to compare vectors element by
// element.
Vector Residuals(const Vector& p, const std::vector<TemperingRecord>& records) {
    const TemperingCoefficients c = Unpack(p);
    Vector r;
    r.reserve(records.size() + FittedElements.size());
    for (const TemperingRecord& record : records) {
        r.push_back(PredictRecord(c, record) - record.Hrc);
    }
    for (std::size_t i = 0; i < FittedElements.size(); ++i) {
        // Squared in the cost, this gives 0.3 p²: an alloy term of 2 adds 1.2 HRC². It uses the
        // raw parameter, so it still pulls back one that has run past its clamp.
        r.push_back(std::sqrt(AlloyRidge) * p[3 + i]);
    }
    return r;
}

double SumSquares(const Vector& r) {
    return std::inner_product(r.begin(), r.end(), r.begin(), 0.0);
}

// Solves A x = b by Gaussian elimination with partial pivoting (A small and positive definite here).
Vector Solve(std::vector<Vector> a, Vector b) {
    // Both arguments are copies and serve as work space, so the caller's matrix stays as it was.
    const std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < n; ++row) {
            // Taking the largest remaining entry of the column as pivot keeps the factors at 1 or
            // below in size, which limits rounding errors.
            if (std::abs(a[row][col]) > std::abs(a[pivot][col])) {
                pivot = row;
            }
        }
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        if (a[col][col] == 0) {
            throw std::runtime_error("tempering fit: singular normal equations");
        }
        for (std::size_t row = col + 1; row < n; ++row) {
            const double f = a[row][col] / a[col][col];
            for (std::size_t k = col; k < n; ++k) {
                a[row][k] -= f * a[col][k];
            }
            b[row] -= f * b[col];
        }
    }
    Vector x(n);
    // Back substitution from the last unknown up. The decrement inside the condition lets the
    // unsigned index reach 0 without wrapping.
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t k = i + 1; k < n; ++k) {
            s -= a[i][k] * x[k];
        }
        x[i] = s / a[i][i];
    }
    return x;
}

// Levenberg-Marquardt on the residuals, Jacobian by forward differences.
Vector LevenbergMarquardt(Vector p, const std::function<Vector(const Vector&)>& residuals) {
    Vector r = residuals(p);
    double cost = SumSquares(r);
    double lambda = 1e-3;
    const std::size_t n = p.size();
    for (int iteration = 0; iteration < LevenbergIterations; ++iteration) {
        // Stored by parameter, one vector of derivatives each, so that the products below run
        // along whole vectors.
        std::vector<Vector> jacobian(n);
        for (std::size_t j = 0; j < n; ++j) {
            Vector q = p;
            // The step grows with the parameter: about 1.7e-5 at p = 16 and 1e-6 at p = 0, where a
            // purely relative step would vanish.
            const double h = 1e-6 * (1 + std::abs(p[j]));
            q[j] += h;
            const Vector rq = residuals(q);
            jacobian[j].resize(r.size());
            for (std::size_t i = 0; i < r.size(); ++i) {
                jacobian[j][i] = (rq[i] - r[i]) / h;
            }
        }
        // Normal equations of least squares, JᵀJ · step = -Jᵀr. The matrix is symmetric, so only
        // one half is computed and then mirrored.
        std::vector<Vector> normal(n, Vector(n));
        Vector gradient(n);
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = a; b < n; ++b) {
                normal[a][b] = normal[b][a] =
                    std::inner_product(jacobian[a].begin(), jacobian[a].end(), jacobian[b].begin(), 0.0);
            }
            gradient[a] = -std::inner_product(jacobian[a].begin(), jacobian[a].end(), r.begin(), 0.0);
        }
        bool improved = false;
        while (lambda < 1e10) {
            std::vector<Vector> damped = normal;
            for (std::size_t a = 0; a < n; ++a) {
                // The damping scales with each parameter's own diagonal entry, so parameters of
                // different size are held back alike. The added 1e-9 keeps the diagonal above 0
                // for a parameter without influence, such as a V term where no record has V, which
                // could otherwise make Solve throw.
                damped[a][a] += lambda * (normal[a][a] + 1e-9);
            }
            const Vector step = Solve(damped, gradient);
            Vector q = p;
            for (std::size_t a = 0; a < n; ++a) {
                q[a] += step[a];
            }
            const Vector rq = residuals(q);
            const double qCost = SumSquares(rq);
            // A cost that is not a number fails this comparison too, so such a step is refused and
            // the damping raised.
            if (qCost < cost) {
                // Must be worked out before cost is overwritten. A gain below one part in 1e10 is
                // still taken but ends the search.
                improved = cost - qCost > 1e-10 * cost;
                p = q;
                r = rq;
                cost = qCost;
                lambda = std::max(lambda / 3, 1e-9);
                break;
            }
            // A refused step is retried from the same p with four times the damping, which makes
            // it shorter. The Jacobian stays valid, so only the residuals are computed anew.
            lambda *= 4;
        }
        if (!improved) {
            break;
        }
    }
    return p;
}

// The plain Hollomon-Jaffe line HRC = a + b C + c P; the constant on a grid, the rest by least squares.
struct HollomonJaffeLine {
    double Constant = 0;
    std::array<double, 3> Coef{};

    double operator()(const TemperingRecord& r) const {
        // Hollomon-Jaffe parameter in thousands: 500 °C for 3600 s with the constant 16 gives
        // 773.15 × (16 + 3.556) / 1000, about 15.12.
        const double p = (r.Temperature + 273.15) * (Constant + std::log10(r.Time)) / 1000;
        return Coef[0] + Coef[1] * r.Comp[0] + Coef[2] * p;
    }

    // For a given constant the line is linear in its three coefficients and has an exact
    // least-squares solution, so only the constant has to be searched. The records must differ in
    // both carbon and P, or the three equations have no unique solution.
    static HollomonJaffeLine Fit(const std::vector<TemperingRecord>& records) {
        HollomonJaffeLine best;
        double bestCost = INFINITY;
        // From 8 to 26 in steps of 0.25 makes 73 constants; the small margin keeps the last one in
        // despite rounding.
        for (double constant = LineConstantLow; constant <= LineConstantHigh + 1e-9;
             constant += LineConstantStep) {
            std::vector<Vector> a(3, Vector(3));
            Vector b(3);
            for (const TemperingRecord& r : records) {
                const double p = (r.Temperature + 273.15) * (constant + std::log10(r.Time)) / 1000;
                const std::array<double, 3> x = {1, r.Comp[0], p};
                for (std::size_t i = 0; i < 3; ++i) {
                    for (std::size_t j = 0; j < 3; ++j) {
                        a[i][j] += x[i] * x[j];
                    }
                    b[i] += x[i] * r.Hrc;
                }
            }
            HollomonJaffeLine line;
            line.Constant = constant;
            const Vector coef = Solve(a, b);
            std::copy(coef.begin(), coef.end(), line.Coef.begin());
            double cost = 0;
            for (const TemperingRecord& r : records) {
                cost += (line(r) - r.Hrc) * (line(r) - r.Hrc);
            }
            // On equal cost the lower constant stays.
            if (cost < bestCost) {
                bestCost = cost;
                best = line;
            }
        }
        return best;
    }
};

// The first match wins: a steel with 1 % Cr and 0.2 % Mo belongs to the Mo/V group, and carbon
// decides only among steels below all the alloy limits.
std::string GroupOf(const TemperingRecord& r) {
    const Composition& c = r.Comp;
    if (c[5] >= 0.1 || c[7] >= 0.05) {
        return "Mo/V steels";
    }
    if (c[1] > 1.2 || c[3] > 0.3 || c[4] > 0.3) {
        return "low-alloy (Mn, Ni, Cr)";
    }
    if (c[0] < 0.4) {
        return "plain carbon, < 0.40 % C";
    }
    return c[0] <= 0.6 ? "plain carbon, 0.40-0.60 % C" : "plain carbon, > 0.60 % C";
}

// The digit in front makes the names sort by temperature in the map of Figures, where "below 200
// °C" would otherwise come last. A limit belongs to the upper range: 350 °C gives range 3.
std::string RangeOf(const TemperingRecord& r) {
    const double T = r.Temperature;
    if (T < 200) {
        return "1: below 200 °C";
    }
    if (T < 350) {
        return "2: 200-350 °C";
    }
    if (T < 500) {
        return "3: 350-500 °C";
    }
    return T < 600 ? "4: 500-600 °C" : "5: 600 °C and above";
}

// One record with the predictions of both fits that did not see its grade. Record points into the
// vector given to FitTempering and is valid only as long as that vector.
struct HeldOut {
    const TemperingRecord* Record;
    double Model;
    double Line;
};

// Sums the errors per group name, then divides by the points, so a grade with many points weighs
// more than one with few. The rows come out in the order of the names.
std::vector<TemperingGroupFigures> Figures(const std::vector<HeldOut>& points,
                                           const std::function<std::string(const TemperingRecord&)>& key) {
    std::map<std::string, TemperingGroupFigures> groups;
    std::map<std::string, std::set<std::string>> steels;
    for (const HeldOut& h : points) {
        TemperingGroupFigures& g = groups[key(*h.Record)];
        g.Name = key(*h.Record);
        ++g.Points;
        // A set, so a grade with many points counts once.
        steels[g.Name].insert(h.Record->Steel);
        g.Mae += std::abs(h.Model - h.Record->Hrc);
        g.Bias += h.Model - h.Record->Hrc;
        g.LineMae += std::abs(h.Line - h.Record->Hrc);
        g.LineBias += h.Line - h.Record->Hrc;
    }
    std::vector<TemperingGroupFigures> out;
    for (auto& [name, g] : groups) {
        g.Steels = static_cast<int>(steels[name].size());
        g.Mae /= g.Points;
        g.Bias /= g.Points;
        g.LineMae /= g.Points;
        g.LineBias /= g.Points;
        // The sorting prefix has done its work by now: "2: 200-350 °C" becomes "200-350 °C". Names
        // without a colon in second place stay as they are.
        if (name.size() > 2 && name[1] == ':') {
            g.Name = name.substr(3);
        }
        out.push_back(g);
    }
    return out;
}

// Interpolates between the two nearest sorted values. For 1, 2, 3, 4, 5 and level 0.6827 the
// position is 0.6827 × 4 = 2.73, which gives 3.73. The vector is a copy because it gets sorted.
double Quantile(std::vector<double> values, double level) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const double position = level * static_cast<double>(values.size() - 1);
    const auto i = static_cast<std::size_t>(position);
    const double f = position - static_cast<double>(i);
    return i + 1 < values.size() ? values[i] * (1 - f) + values[i + 1] * f : values[i];
}

// The plus sign is decided on the rounded text: 0.004 at two decimals is "0.00" and gets none.
std::string Signed(double value, int decimals) {
    const std::string text = FixedNumber(value, decimals);
    return text.front() == '-' || text.find_first_not_of("0.") == std::string::npos ? text : "+" + text;
}

std::string Table(const std::string& title, const std::vector<TemperingGroupFigures>& rows) {
    std::string text = "| " + title +
                       " | steels | points | model MAE | model bias | line MAE | line bias |\n"
                       "|---|---:|---:|---:|---:|---:|---:|\n";
    for (const TemperingGroupFigures& g : rows) {
        text += "| " + g.Name + " | " + std::to_string(g.Steels) + " | " + std::to_string(g.Points) + " | " +
                FixedNumber(g.Mae, 2) + " | " + Signed(g.Bias, 2) + " | " + FixedNumber(g.LineMae, 2) +
                " | " + Signed(g.LineBias, 2) + " |\n";
    }
    return text;
}

// Replaces the text between the markers of file with section, or appends it with the markers.
void WriteSection(const std::filesystem::path& file, const std::string& section) {
    // A missing page reads as empty text and ends up holding the marked section alone.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string block = std::string(SectionBegin) + "\n" + section + SectionEnd;
    const auto begin = s.find(SectionBegin);
    const auto end = s.find(SectionEnd);
    // With a marker missing, or the two in the wrong order, there is no span to replace, so a new
    // block goes to the end and the old text stays.
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        if (!s.empty() && s.back() != '\n') {
            s += '\n';
        }
        s += block + "\n";
    } else {
        s.replace(begin, end + std::string(SectionEnd).size() - begin, block);
    }
    WriteFileAtomically(file, s);
}

} // namespace

// Goes from the as-quenched martensite through tempering at the record's temperature and time to
// HRC. The check and the fit's residuals both use it, so they measure the same error.
double PredictRecord(const TemperingCoefficients& c, const TemperingRecord& r) {
    const TemperingStart start = StartOf(r);
    return ExtendedRockwellC(
        TemperedMartensite(c, r.Comp, start.Constituents.Martensite, r.Temperature, r.Time));
}

// Leaves the error bands unset, as they need held-out errors; FitTempering fills them in.
TemperingCoefficients FitTemperingModel(const std::vector<TemperingRecord>& records) {
    const Vector p =
        LevenbergMarquardt(StartParameters(), [&](const Vector& q) { return Residuals(q, records); });
    return Unpack(p);
}

// Needs at least two grades. With a single one the training set is empty and the line's equations
// are singular, so Solve throws. The model is fitted once per grade and once more on all records,
// which makes up most of the work.
TemperingFitResult FitTempering(const std::vector<TemperingRecord>& records) {
    std::set<std::string> steels, sources;
    for (const TemperingRecord& r : records) {
        steels.insert(r.Steel);
        sources.insert(r.Source);
    }
    std::vector<HeldOut> heldOut;
    std::map<std::string, std::vector<double>> residualsOf; // per held-out steel, model - measured
    for (const std::string& steel : steels) {
        std::vector<TemperingRecord> train;
        for (const TemperingRecord& r : records) {
            // The whole grade is left out, not single points: other temperings of the same steel
            // in the training set would make the error look smaller than for a new steel.
            if (r.Steel != steel) {
                train.push_back(r);
            }
        }
        const TemperingCoefficients c = FitTemperingModel(train);
        const HollomonJaffeLine line = HollomonJaffeLine::Fit(train);
        for (const TemperingRecord& r : records) {
            if (r.Steel == steel) {
                heldOut.push_back({&r, PredictRecord(c, r), line(r)});
                residualsOf[steel].push_back(heldOut.back().Model - r.Hrc);
            }
        }
    }
    TemperingFitResult result;
    result.Steels = static_cast<int>(steels.size());
    result.Sources = static_cast<int>(sources.size());
    result.Points = static_cast<int>(records.size());
    // The constant key puts all points in one group, so the result has one row as long as there
    // are records.
    result.Overall = Figures(heldOut, [](const TemperingRecord&) { return std::string("all"); }).front();
    result.ByGroup = Figures(heldOut, GroupOf);
    result.ByRange = Figures(heldOut, RangeOf);
    // the bands of a steel come from the held-out residuals of the other steels
    std::vector<double> everyResidual;
    int inside68 = 0, inside95 = 0;
    for (const auto& [steel, own] : residualsOf) {
        std::vector<double> others;
        // Judging a grade by a band that its own errors helped to set would flatter the coverage,
        // so the quantiles are taken anew for each grade without them.
        for (const auto& [other, residuals] : residualsOf) {
            if (other != steel) {
                for (const double r : residuals) {
                    others.push_back(std::abs(r));
                }
            }
        }
        const double band68 = Quantile(others, Level68);
        const double band95 = Quantile(others, Level95);
        for (const double r : own) {
            // The comparison adds 1 or 0.
            inside68 += std::abs(r) <= band68;
            inside95 += std::abs(r) <= band95;
            everyResidual.push_back(std::abs(r));
        }
    }
    result.Coverage68 = static_cast<double>(inside68) / static_cast<double>(everyResidual.size());
    result.Coverage95 = static_cast<double>(inside95) / static_cast<double>(everyResidual.size());
    result.Coefficients = FitTemperingModel(records);
    // The bands written with the model use the held-out errors of all grades, while its
    // coefficients have seen every record; residuals of that last fit would tend to give bands
    // that are too narrow.
    result.Coefficients.Band68 = Quantile(everyResidual, Level68);
    result.Coefficients.Band95 = Quantile(everyResidual, Level95);
    const HollomonJaffeLine line = HollomonJaffeLine::Fit(records);
    result.LineConstant = line.Constant;
    result.Line = line.Coef;
    return result;
}

std::string TemperingFitSection(const TemperingFitResult& r) {
    const TemperingCoefficients& c = r.Coefficients;
    std::string text = "## Against measured tempering\n\n";
    text += "Held out by steel grade (" + std::to_string(r.Steels) + " grades, " + std::to_string(r.Points) +
            " points from " + std::to_string(r.Sources) +
            " published sources; a grade measured by two sources is one group): each grade's points are "
            "computed with coefficients fitted on the other grades only. HRC; bias is computed minus "
            "measured; values below 20 HRC are compared on the C scale extended by 4.5 HV per HRC. The line "
            "is the plain Hollomon-Jaffe fit HRC = a + b C + c P, refitted on the same folds.\n\n";
    text += "Overall: model MAE " + FixedNumber(r.Overall.Mae, 2) + " HRC (bias " +
            Signed(r.Overall.Bias, 2) + "), line MAE " + FixedNumber(r.Overall.LineMae, 2) + " HRC (bias " +
            Signed(r.Overall.LineBias, 2) + ").\n\n";
    text += Table("steel group", r.ByGroup) + "\n" + Table("tempering temperature", r.ByRange) + "\n";
    text += "Error bands: ±" + FixedNumber(c.Band68, 2) + " HRC (68 %) and ±" + FixedNumber(c.Band95, 2) +
            " HRC (95 %), the quantiles of the held-out residuals. Calibrated on the other grades only, they "
            "hold " +
            FixedNumber(100 * r.Coverage68, 1) + " % and " + FixedNumber(100 * r.Coverage95, 1) +
            " % of each held-out grade's points.\n\n";
    text += "Fitted on every grade: Hollomon-Jaffe constant " + FixedNumber(c.HollomonJaffe, 2) + " " +
            Signed(c.HollomonJaffeCarbon, 2) + " × % C (t in s), softening exponent " +
            FixedNumber(c.SofteningExponent, 2) + ", ln x0 = " + FixedNumber(c.LogSoftening, 2);
    // The names follow the order of the composition, so the index serves both arrays. Elements
    // with a term of exactly 0, such as those outside the fit, are left out of the formula.
    const std::array<const char*, UiElementCount> names = {"C", "Mn", "Si", "Cr", "Ni", "Mo", "W", "V", "Al"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (c.LogSofteningAlloy[i] != 0) {
            text += " " + Signed(c.LogSofteningAlloy[i], 3) + " " + names[i];
        }
    }
    text += "; secondary hardening " + FixedNumber(c.Secondary[0], 1) + " HV per % Mo and " +
            FixedNumber(c.Secondary[1], 1) +
            " HV per % V at its peak. The line: HRC = " + FixedNumber(r.Line[0], 2) + " " +
            Signed(r.Line[1], 2) + " C " + Signed(r.Line[2], 3) +
            " P with C = " + FixedNumber(r.LineConstant, 2) + ".\n";
    return text;
}

// Reading and fitting come before the first write, so bad data or a failed fit throws while the
// old model file and page are still untouched. An empty docsFile skips the page.
void RunTemperingFit(const std::filesystem::path& dataDir, const std::filesystem::path& netsDir,
                     const std::filesystem::path& docsFile, std::ostream& log) {
    const auto records = ReadTemperingRecords(dataDir / "tempering_train.csv");
    const TemperingFitResult result = FitTempering(records);
    log << "Tempering: " << result.Points << " points of " << result.Steels << " grades; held-out MAE model "
        << FixedNumber(result.Overall.Mae, 2) << " HRC (bias " << Signed(result.Overall.Bias, 2)
        << "), Hollomon-Jaffe line " << FixedNumber(result.Overall.LineMae, 2) << " HRC; bands 68/95 % hold "
        << FixedNumber(100 * result.Coverage68, 1) << " / " << FixedNumber(100 * result.Coverage95, 1)
        << " %\n";
    for (const auto* rows : {&result.ByGroup, &result.ByRange}) {
        for (const TemperingGroupFigures& g : *rows) {
            log << "  " << g.Name << ": " << g.Points << " points, MAE " << FixedNumber(g.Mae, 2) << ", bias "
                << Signed(g.Bias, 2) << " (line " << FixedNumber(g.LineMae, 2) << ", "
                << Signed(g.LineBias, 2) << ")\n";
        }
    }
    std::filesystem::create_directories(netsDir);
    WriteFileAtomically(netsDir / TemperingModelFileName, TemperingCoefficientsText(result.Coefficients));
    if (!docsFile.empty()) {
        WriteSection(docsFile, TemperingFitSection(result));
    }
}

} // namespace kelvora::netgen
