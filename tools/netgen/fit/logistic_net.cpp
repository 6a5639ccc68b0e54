/*
 * Trains, evaluates and writes small networks with a sigmoid on every layer after the input. An
 * OutputScale ties the sigmoid's 0 to 1 to the labels' values, and the error is measured on those
 * values. TrainNet splits the rows, minimises Problem's loss on inputs scaled to the domain box
 * and keeps the parameters that do best on the validation rows. It then rewrites the first layer
 * for unscaled contents, so Evaluate and the written file need no scaling step.
 */
#include "netgen/fit/logistic_net.h"

#include "model/atomic_file.h"
#include "netgen/fit/minimize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace kelvora::netgen {

const std::array<std::string, NetInputCount> NetInputNamesUsed = {"C100",  "Mn100", "Si100", "Cr100", "Ni100",
                                                                  "Mo100", "W100",  "V100",  "Al100"};
// Low and high limits in the order of the names above. Fitting divides by half of each range, so
// every high must stay above its low.
const NetInput DomainLow = {0.1, 0.2, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
const NetInput DomainHigh = {0.7, 2.0, 2.0, 3.5, 4.5, 1.0, 1.0, 0.3, 0.1};

// Takes the leading entries, so Composition must begin with the network's elements in the order of
// the limits.
NetInput ToNetInput(const Composition& c) {
    NetInput x{};
    std::copy_n(c.begin(), NetInputCount, x.begin());
    return x;
}

double Random::Uniform() {
    // 53 random bits give a double in [0, 1).
    return static_cast<double>(Engine() >> 11) * 0x1.0p-53;
}

// Box-Muller transform using only the cosine half, so each call takes two uniforms and keeps
// nothing for the next. A zero is drawn again because its logarithm is infinite.
double Random::Normal() {
    double u1 = Uniform();
    while (u1 <= 0.0)
        u1 = Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// Both scales run from 0.1 at y = 0 to 10^KTau at y = 1 and differ only in between. With KTau = 5
// and y = 0.5, the plain scale gives 10^2, the Log = 2 scale about 10^0.44.
double TimeFromOutput(int KTau, int Log, double y) {
    if (Log == 2)
        return std::pow(10.0, (std::pow(10.0, y) - 1.0) * (KTau + 1) / 9.0 - 1.0);
    return std::pow(10.0, (KTau + 1) * y - 1.0);
}

// For times this is the exponent of TimeFromOutput, so time labels are log10 of the time; other
// outputs are y times 1000. The three functions for the scale must be changed together.
double OutputValue(const OutputScale& s, double y) {
    if (!s.IsTime)
        return 1000.0 * y;
    if (s.Log == 2)
        return (std::pow(10.0, y) - 1.0) * (s.KTau + 1) / 9.0 - 1.0;
    return (s.KTau + 1) * y - 1.0;
}

// Slope of OutputValue in y, which the gradient in Problem::Loss relies on; a mismatch would
// mislead the line search.
double OutputDerivative(const OutputScale& s, double y) {
    if (!s.IsTime)
        return 1000.0;
    if (s.Log == 2)
        return std::log(10.0) * std::pow(10.0, y) * (s.KTau + 1) / 9.0;
    return s.KTau + 1.0;
}

// Inverse of OutputValue: with KTau = 5 a value of 2 gives 3 / 6 = 0.5 on the plain scale and
// log10(5.5) = 0.74 on the Log = 2 scale.
double OutputFromValue(const OutputScale& s, double v) {
    if (!s.IsTime)
        return v / 1000.0;
    if (s.Log == 2)
        return std::log10((v + 1.0) * 9.0 / (s.KTau + 1) + 1.0);
    return (v + 1.0) / (s.KTau + 1);
}

// Takes unscaled contents; out must have room for the last layer.
void LogisticNet::Evaluate(const NetInput& x, std::span<double> out) const {
    std::vector<double> row(x.begin(), x.end());
    std::vector<double> next;
    for (std::size_t i = 0; i + 1 < Sizes.size(); ++i) {
        const int nin = Sizes[i];
        const int nout = Sizes[i + 1];
        next.assign(static_cast<std::size_t>(nout), 0.0);
        for (int j = 0; j < nout; ++j) {
            // Row j of the layer's matrix holds the weights into node j, the layout TrainNet and
            // NetFileText use too.
            const double* w = &Weights[i][static_cast<std::size_t>(j * nin)];
            double s = 0;
            for (int k = 0; k < nin; ++k)
                s = row[static_cast<std::size_t>(k)] * w[k] + s;
            s = Biases[i][static_cast<std::size_t>(j)] + s;
            next[static_cast<std::size_t>(j)] = 1.0 / (std::exp(-(s)*1.0) + 1.0);
        }
        row.swap(next);
    }
    std::copy(row.begin(), row.end(), out.begin());
}

namespace {

std::string Real(double v) {
    char buf[40];
    // Seventeen significant digits let a double be read back exactly.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

} // namespace

// The order of the lines is the format: layer count, sizes, two constants, then for each node its
// weights followed by its bias, and last the names and the scale. The count is of weight layers,
// so sizes 9, 6, 1 give 2.
std::string NetFileText(const LogisticNet& net) {
    std::string t;
    const auto line = [&t](const std::string& s) { t += s + "\n"; };
    const int layers = static_cast<int>(net.Sizes.size()) - 1;
    line(std::to_string(layers));
    for (int n : net.Sizes)
        line(std::to_string(n));
    line(Real(1.0)); // slope
    line(Real(0.0)); // spare
    for (int i = 0; i < layers; ++i) {
        const int nin = net.Sizes[static_cast<std::size_t>(i)];
        for (int j = 0; j < net.Sizes[static_cast<std::size_t>(i) + 1]; ++j) {
            for (int k = 0; k < nin; ++k)
                line(Real(net.Weights[static_cast<std::size_t>(i)][static_cast<std::size_t>(j * nin + k)]));
            line(Real(net.Biases[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]));
        }
    }
    std::string names;
    for (int k = 0; k < net.Sizes[0]; ++k)
        names += (k ? " " : "") + NetInputNamesUsed[static_cast<std::size_t>(k)];
    line(names);
    line("KTau = " + std::to_string(net.KTau));
    line("Log = " + std::to_string(net.Log));
    return t;
}

void WriteNetFile(const LogisticNet& net, const std::filesystem::path& file) {
    WriteFileAtomically(file, NetFileText(net));
}

// y and mask must each hold Outputs values. Rows are found by r * Outputs + o, so a short one
// would shift all the labels after it.
void TrainingSet::Add(const NetInput& x, std::span<const double> y, std::span<const double> mask) {
    X.push_back(x);
    Y.insert(Y.end(), y.begin(), y.end());
    Mask.insert(Mask.end(), mask.begin(), mask.end());
}

namespace {

// The fit works on inputs standardised to [-1, 1] over the domain box; parameters are one flat vector,
// per layer the weights (row-major) and then the biases.
class Problem {
public:
    Problem(const TrainingSet& data, std::vector<std::size_t> rows, const TrainOptions& options,
            std::vector<int> sizes, std::vector<char> activeInput)
        : Data(data), Rows(std::move(rows)), Options(options), Sizes(std::move(sizes)),
          ActiveInput(std::move(activeInput)) {
        // With sizes 9, 6, 1 the first layer takes 9 * 6 + 6 = 60 parameters, the second starts at
        // offset 60 and takes 7, and ParamCount ends at 67.
        for (std::size_t i = 0; i + 1 < Sizes.size(); ++i) {
            Offsets.push_back(ParamCount);
            ParamCount += static_cast<std::size_t>(Sizes[i] * Sizes[i + 1] + Sizes[i + 1]);
        }
        for (std::size_t r : Rows)
            for (int o = 0; o < data.Outputs; ++o)
                MaskSum +=
                    data.Mask[r * static_cast<std::size_t>(data.Outputs) + static_cast<std::size_t>(o)];
        // With no weighted label the loss is then 0 rather than 0 / 0.
        if (MaskSum <= 0)
            MaskSum = 1;
    }

    std::size_t ParamCount = 0;

    // Loss (mean squared error in Unit plus weight decay when asked) and, if grad is not empty, its gradient.
    double Loss(const std::vector<double>& p, std::vector<double>* grad, bool decay) const {
        const std::size_t layers = Sizes.size() - 1;
        std::vector<std::vector<double>> act(layers + 1);
        std::vector<std::vector<double>> delta(layers + 1);
        for (std::size_t i = 0; i <= layers; ++i) {
            act[i].resize(static_cast<std::size_t>(Sizes[i]));
            delta[i].resize(static_cast<std::size_t>(Sizes[i]));
        }
        if (grad)
            grad->assign(ParamCount, 0.0);
        double sum = 0;
        const int outs = Data.Outputs;
        for (std::size_t r : Rows) {
            for (int k = 0; k < Sizes[0]; ++k)
                act[0][static_cast<std::size_t>(k)] = Standard(Data.X[r], k);
            for (std::size_t i = 0; i < layers; ++i) {
                const int nin = Sizes[i];
                const double* w = &p[Offsets[i]];
                // The biases follow directly after the layer's weights.
                const double* b = w + Sizes[i] * Sizes[i + 1];
                for (int j = 0; j < Sizes[i + 1]; ++j) {
                    double s = b[j];
                    for (int k = 0; k < nin; ++k)
                        s += w[j * nin + k] * act[i][static_cast<std::size_t>(k)];
                    act[i + 1][static_cast<std::size_t>(j)] = 1.0 / (1.0 + std::exp(-s));
                }
            }
            for (int o = 0; o < outs; ++o) {
                const std::size_t idx = r * static_cast<std::size_t>(outs) + static_cast<std::size_t>(o);
                const double m = Data.Mask[idx];
                const double y = act[layers][static_cast<std::size_t>(o)];
                const OutputScale& sc = Options.Scales[static_cast<std::size_t>(o)];
                // A mask of 0 takes the label out of loss and gradient, but the label must still
                // be finite, since 0 times NaN is NaN.
                const double e = (OutputValue(sc, y) - Data.Y[idx]) / sc.Unit;
                sum += m * e * e;
                // Chain rule through the squared error, the output scale and the sigmoid, whose
                // slope is y (1 - y). Dividing by MaskSum here means the summed gradient needs no
                // scaling afterwards.
                if (grad)
                    delta[layers][static_cast<std::size_t>(o)] =
                        2.0 * m * e / sc.Unit * OutputDerivative(sc, y) * y * (1.0 - y) / MaskSum;
            }
            if (!grad)
                continue;
            // Walks the layers backwards; the test comes before the decrement because i is
            // unsigned.
            for (std::size_t i = layers; i-- > 0;) {
                const int nin = Sizes[i];
                const double* w = &p[Offsets[i]];
                double* gw = &(*grad)[Offsets[i]];
                double* gb = gw + Sizes[i] * Sizes[i + 1];
                // The sums below add up, so the values of the previous row must be cleared first.
                std::fill(delta[i].begin(), delta[i].end(), 0.0);
                for (int j = 0; j < Sizes[i + 1]; ++j) {
                    const double d = delta[i + 1][static_cast<std::size_t>(j)];
                    gb[j] += d;
                    for (int k = 0; k < nin; ++k) {
                        gw[j * nin + k] += d * act[i][static_cast<std::size_t>(k)];
                        delta[i][static_cast<std::size_t>(k)] += d * w[j * nin + k];
                    }
                }
                // The input layer has no sigmoid, so its delta gets no slope factor and is not
                // used further.
                if (i > 0)
                    for (int k = 0; k < nin; ++k) {
                        const double a = act[i][static_cast<std::size_t>(k)];
                        delta[i][static_cast<std::size_t>(k)] *= a * (1.0 - a);
                    }
            }
        }
        double loss = sum / MaskSum;
        if (grad) {
            // Inputs that never vary keep zero weights.
            const int nin = Sizes[0];
            // This holds only together with the zero starting weights in TrainNet: gradient and
            // decay term are then both 0, and no step moves them.
            for (int j = 0; j < Sizes[1]; ++j)
                for (int k = 0; k < nin; ++k)
                    if (!ActiveInput[static_cast<std::size_t>(k)])
                        (*grad)[static_cast<std::size_t>(j * nin + k)] = 0.0;
        }
        // Only weights are decayed, not biases. The term is added after the division by MaskSum,
        // so its strength does not depend on the number of labels.
        if (decay && Options.WeightDecay > 0) {
            for (std::size_t i = 0; i < layers; ++i) {
                const std::size_t nw = static_cast<std::size_t>(Sizes[i] * Sizes[i + 1]);
                for (std::size_t q = 0; q < nw; ++q) {
                    const double w = p[Offsets[i] + q];
                    loss += Options.WeightDecay * w * w;
                    if (grad)
                        (*grad)[Offsets[i] + q] += 2.0 * Options.WeightDecay * w;
                }
            }
        }
        return loss;
    }

    // Carbon at 0.1, 0.4 and 0.7 % becomes -1, 0 and 1. TrainNet must undo exactly this mapping in
    // the first layer.
    static double Standard(const NetInput& x, int k) {
        const auto kk = static_cast<std::size_t>(k);
        const double centre = 0.5 * (DomainLow[kk] + DomainHigh[kk]);
        const double half = 0.5 * (DomainHigh[kk] - DomainLow[kk]);
        return (x[kk] - centre) / half;
    }

    // Data and Options are references, so both must outlive the Problem.
    const TrainingSet& Data;
    std::vector<std::size_t> Rows;
    const TrainOptions& Options;
    std::vector<int> Sizes;
    std::vector<char> ActiveInput;
    // Start of each layer's block in the flat parameter vector; TrainNet reads it to set the
    // starting values and to take the result apart.
    std::vector<std::size_t> Offsets;
    double MaskSum = 0;
};

} // namespace

TrainResult TrainNet(const TrainingSet& data, const TrainOptions& options) {
    if (data.Size() < 4)
        throw std::runtime_error("too few samples to fit a network");
    if (options.Scales.size() != static_cast<std::size_t>(data.Outputs))
        throw std::runtime_error("one output scale per output is needed");
    // One generator serves the shuffle and then the starting weights, so the seed fixes both, and
    // an extra draw in between would change every network.
    Random rng(options.Seed);

    std::vector<int> sizes{NetInputCount};
    sizes.insert(sizes.end(), options.Hidden.begin(), options.Hidden.end());
    sizes.push_back(data.Outputs);

    // Validation split by a seeded shuffle.
    std::vector<std::size_t> order(data.Size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[rng.Index(i)]);
    // The fraction is rounded down, so 0.15 of 10 rows is one row, and few rows can leave none for
    // validation.
    const auto nval =
        static_cast<std::size_t>(options.ValidationFraction * static_cast<double>(order.size()));
    std::vector<std::size_t> valRows(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(nval));
    std::vector<std::size_t> fitRows(order.begin() + static_cast<std::ptrdiff_t>(nval), order.end());
    // Sorting leaves the split as it is but has the loss add the rows up in data order.
    std::sort(valRows.begin(), valRows.end());
    std::sort(fitRows.begin(), fitRows.end());

    // An input counts as active when it differs from the first fitting row somewhere. Only fitting
    // rows are looked at, since an input constant there gives the fit nothing to learn its weight
    // from.
    std::vector<char> active(NetInputCount, 0);
    for (int k = 0; k < NetInputCount; ++k)
        for (std::size_t r : fitRows)
            if (data.X[r][static_cast<std::size_t>(k)] != data.X[fitRows[0]][static_cast<std::size_t>(k)])
                active[static_cast<std::size_t>(k)] = 1;

    Problem fit(data, fitRows, options, sizes, active);
    // Without validation rows the fitting rows decide which parameters are kept.
    Problem val(data, valRows.empty() ? fitRows : valRows, options, sizes, active);

    // Initial weights: normal with variance 1/fan-in; output biases at the mean label.
    std::vector<double> p(fit.ParamCount, 0.0);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        const int nin = sizes[i];
        const double sd = 1.0 / std::sqrt(static_cast<double>(nin));
        for (int j = 0; j < sizes[i + 1]; ++j)
            for (int k = 0; k < nin; ++k)
                p[fit.Offsets[i] + static_cast<std::size_t>(j * nin + k)] =
                    (i == 0 && !active[static_cast<std::size_t>(k)]) ? 0.0 : sd * rng.Normal();
    }
    {
        const std::size_t last = sizes.size() - 2;
        const std::size_t boff = fit.Offsets[last] + static_cast<std::size_t>(sizes[last] * sizes[last + 1]);
        for (int o = 0; o < data.Outputs; ++o) {
            double s = 0, m = 0;
            for (std::size_t r : fitRows) {
                const std::size_t idx =
                    r * static_cast<std::size_t>(data.Outputs) + static_cast<std::size_t>(o);
                s += data.Mask[idx] * data.Y[idx];
                m += data.Mask[idx];
            }
            // A sigmoid whose weighted inputs add nothing then gives the mean label: a mean of 2
            // with KTau = 5 on the plain scale is y = 0.5 and bias 0. The clamp bounds the bias to
            // about 3.9 either way, as log(y / (1 - y)) is infinite at 0 and 1.
            double y = OutputFromValue(options.Scales[static_cast<std::size_t>(o)], m > 0 ? s / m : 0.0);
            y = std::clamp(y, 0.02, 0.98);
            p[boff + static_cast<std::size_t>(o)] = std::log(y / (1.0 - y));
        }
    }

    // L-BFGS; the parameters with the lowest validation loss are kept. The loss gives its gradient along
    // with its value, so the gradient of the point the line search accepts is kept from that evaluation.
    std::vector<double> best = p;
    double bestVal = val.Loss(p, nullptr, false);
    int bestIter = 0;
    std::vector<double> lastGradient;
    const int iter = Lbfgs(
        p, [&](const std::vector<double>& x) { return fit.Loss(x, &lastGradient, true); },
        [&](const std::vector<double>&, std::vector<double>& g) { g = lastGradient; },
        {options.MaxIterations, options.History, 1e-15},
        [&](int iteration, const std::vector<double>& x) {
            // Judged without weight decay, so only the error on the labels decides.
            const double v = val.Loss(x, nullptr, false);
            if (v < bestVal) {
                bestVal = v;
                best = x;
                bestIter = iteration;
                return true;
            }
            // Turns false once Patience iterations have passed since the last best: with the best
            // at 40 and a Patience of 50, at iteration 90.
            return iteration - bestIter < options.Patience;
        });

    // Fold the input standardisation into the first layer.
    TrainResult result;
    LogisticNet& net = result.Net;
    net.Sizes = sizes;
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        const int nin = sizes[i];
        const int nout = sizes[i + 1];
        std::vector<double> w(best.begin() + static_cast<std::ptrdiff_t>(fit.Offsets[i]),
                              best.begin() + static_cast<std::ptrdiff_t>(
                                                 fit.Offsets[i] + static_cast<std::size_t>(nin * nout)));
        std::vector<double> b(
            best.begin() + static_cast<std::ptrdiff_t>(fit.Offsets[i] + static_cast<std::size_t>(nin * nout)),
            best.begin() +
                static_cast<std::ptrdiff_t>(fit.Offsets[i] + static_cast<std::size_t>(nin * nout + nout)));
        if (i == 0) {
            for (int j = 0; j < nout; ++j)
                for (int k = 0; k < nin; ++k) {
                    const auto kk = static_cast<std::size_t>(k);
                    const double centre = 0.5 * (DomainLow[kk] + DomainHigh[kk]);
                    const double half = 0.5 * (DomainHigh[kk] - DomainLow[kk]);
                    double& wjk = w[static_cast<std::size_t>(j * nin + k)];
                    // w (x - centre) / half equals (w / half) x - (w / half) centre, so the weight
                    // is divided first and the bias uses the new weight. For carbon, centre 0.4
                    // and half 0.3 turn a weight of 0.6 into 2 and lower the bias by 0.8.
                    wjk /= half;
                    b[static_cast<std::size_t>(j)] -= wjk * centre;
                }
        }
        net.Weights.push_back(std::move(w));
        net.Biases.push_back(std::move(b));
    }
    // A network holds a single KTau and Log, so the last time output sets them and all time
    // outputs need the same scale.
    for (const OutputScale& s : options.Scales)
        if (s.IsTime) {
            net.KTau = s.KTau;
            net.Log = s.Log;
        }
    result.Iterations = iter;
    result.BestIteration = bestIter;
    // The errors are taken from the finished network on unscaled contents, so they also cover the
    // rewritten first layer.
    TrainingSet fitSet{data.Outputs, {}, {}, {}};
    TrainingSet valSet{data.Outputs, {}, {}, {}};
    const auto outs = static_cast<std::size_t>(data.Outputs);
    for (std::size_t r : fitRows)
        fitSet.Add(data.X[r], std::span(&data.Y[r * outs], outs), std::span(&data.Mask[r * outs], outs));
    for (std::size_t r : valRows)
        valSet.Add(data.X[r], std::span(&data.Y[r * outs], outs), std::span(&data.Mask[r * outs], outs));
    result.TrainRms = NetRms(net, fitSet, options.Scales);
    result.ValidationRms = valSet.Size() ? NetRms(net, valSet, options.Scales) : result.TrainRms;
    return result;
}

// Root mean square error with each output in its own Unit, weighted by the mask and without weight
// decay; 0 when no label has weight. scales needs an entry for each output.
double NetRms(const LogisticNet& net, const TrainingSet& data, const std::vector<OutputScale>& scales) {
    double sum = 0, msum = 0;
    std::vector<double> out(static_cast<std::size_t>(net.OutputCount()));
    const auto outs = static_cast<std::size_t>(data.Outputs);
    for (std::size_t r = 0; r < data.Size(); ++r) {
        net.Evaluate(data.X[r], out);
        for (std::size_t o = 0; o < outs; ++o) {
            const double m = data.Mask[r * outs + o];
            const double e = (OutputValue(scales[o], out[o]) - data.Y[r * outs + o]) / scales[o].Unit;
            sum += m * e * e;
            msum += m;
        }
    }
    return msum > 0 ? std::sqrt(sum / msum) : 0.0;
}

} // namespace kelvora::netgen
