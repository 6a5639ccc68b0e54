#include "model/packed_network.h"
#include "model/messages.h"

#include "model/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kelvora {

namespace {

// Two doubles side by side (one SSE2 register on x86-64); arithmetic on it is lane by lane.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
constexpr std::size_t PairsPerRow = PackedNetwork::Lanes / 2;
using Sums = std::array<Pair, PairsPerRow>;

Pair LoadPair(const double* x) {
    Pair pair;
    std::memcpy(&pair, x, sizeof pair);
    return pair;
}

// The logistic's argument in every lane: s := b + s, then -(s) slope, as TOurNet::Neuron takes it.
void StoreArgument(const Sums& s, double b, double slope, double* y) {
    const Pair bias = {b, b};
    const Pair steepness = {slope, slope};
    for (std::size_t v = 0; v < PairsPerRow; ++v) {
        const Pair sum = bias + s[v];
        const Pair argument = -(sum)*steepness;
        std::memcpy(y + 2 * v, &argument, sizeof argument);
    }
}

// The logistic of `count` arguments in place: 1 / (exp(argument) + 1), the exp one value at a time.
void Logistic(double* y, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        y[i] = std::exp(y[i]);
    }
    const Pair one = {1.0, 1.0};
    for (std::size_t i = 0; i < count; i += 2) {
        const Pair result = one / (LoadPair(y + i) + one);
        std::memcpy(y + i, &result, sizeof result);
    }
}

// One layer in every lane: row(k) gives input k of the lanes, out[j * Lanes + c] gets neuron j of lane
// c; weights and biases are the layer's, read from w and b onwards (both are advanced past the layer).
// Each neuron's sum is s := x[k] w[k] + s in input order, as in TOurNet::Neuron; two neurons are taken
// at a time so that they share the loads of the inputs. The exps of the whole layer come last, in one
// tight loop.
template <class Row>
void Layer(Row row, std::size_t inputs, std::size_t neurons, const double*& w, const double*& b, double slope,
           double* out) {
    std::size_t j = 0;
    for (; j + 1 < neurons; j += 2) {
        Sums s0{};
        Sums s1{};
        const double* w0 = w;
        const double* w1 = w + inputs;
        for (std::size_t k = 0; k < inputs; ++k) {
            const double* x = row(k);
            const Pair a = {w0[k], w0[k]};
            const Pair c = {w1[k], w1[k]};
            for (std::size_t v = 0; v < PairsPerRow; ++v) {
                const Pair xv = LoadPair(x + 2 * v);
                s0[v] = xv * a + s0[v];
                s1[v] = xv * c + s1[v];
            }
        }
        StoreArgument(s0, b[0], slope, out + j * PackedNetwork::Lanes);
        StoreArgument(s1, b[1], slope, out + (j + 1) * PackedNetwork::Lanes);
        w += 2 * inputs;
        b += 2;
    }
    if (j < neurons) {
        Sums s{};
        for (std::size_t k = 0; k < inputs; ++k) {
            const double* x = row(k);
            const Pair a = {w[k], w[k]};
            for (std::size_t v = 0; v < PairsPerRow; ++v) {
                s[v] = LoadPair(x + 2 * v) * a + s[v];
            }
        }
        StoreArgument(s, b[0], slope, out + j * PackedNetwork::Lanes);
        w += inputs;
        b += 1;
    }
    Logistic(out, neurons * PackedNetwork::Lanes);
}

} // namespace

PackedNetwork::PackedNetwork(const TOurNet& net)
    : Sizes_(net.Sizes), InputElements_(net.InputElements()), Slope_(net.Slope), KTau_(net.KTau),
      Log_(net.Log) {
    if (net.OutputCount() < 1) {
        throw KelvoraError(Say("сеть: ничего не загружено"));
    }
    for (int i = 0; i < net.LayerCount; ++i) {
        const auto inputs = static_cast<std::size_t>(Sizes_[static_cast<std::size_t>(i)]);
        const auto& layer = net.Weights[static_cast<std::size_t>(i)];
        const auto& biases = net.Biases[static_cast<std::size_t>(i)];
        if (layer.size() != static_cast<std::size_t>(Sizes_[static_cast<std::size_t>(i) + 1]) ||
            biases.size() != layer.size()) {
            throw KelvoraError(Say("сеть: слой {} не соответствует своим размерам", i + 1));
        }
        for (std::size_t j = 0; j < layer.size(); ++j) {
            if (layer[j].size() != inputs) {
                throw KelvoraError(Say("сеть: веса нейрона не соответствуют входам слоя"));
            }
            Weights_.insert(Weights_.end(), layer[j].begin(), layer[j].end());
            Biases_.push_back(biases[j]);
        }
    }
    for (const int size : Sizes_) {
        MaxWidth_ = std::max(MaxWidth_, static_cast<std::size_t>(size));
    }
}

std::size_t PackedNetwork::MultiplyAdds() const {
    return Weights_.size();
}

std::size_t PackedNetwork::Neurons() const {
    return Biases_.size();
}

void PackedNetwork::Evaluate(std::span<const double> elements, std::span<double> outputs,
                             std::array<bool, Lanes>& finite, std::span<double> scratch) const {
    if (elements.size() < ElementCount * Lanes ||
        outputs.size() < static_cast<std::size_t>(OutputCount()) * Lanes || scratch.size() < ScratchSize()) {
        throw KelvoraError(Say("упакованная сеть: буферы слишком малы"));
    }
    double* in = scratch.data();
    double* out = in + MaxWidth_ * Lanes;
    const double* w = Weights_.data();
    const double* b = Biases_.data();
    // The first layer reads the elements in place; inputs no element feeds stay 0, as in a freshly
    // loaded network.
    static constexpr std::array<double, Lanes> Zero{};
    std::array<const double*, ElementCount> firstRows{};
    const std::size_t inputCount = InputElements_.size();
    if (inputCount <= ElementCount) {
        for (std::size_t p = 0; p < inputCount; ++p) {
            const int e = InputElements_[p];
            firstRows[p] =
                e >= 0 && e < ElementCount ? &elements[static_cast<std::size_t>(e) * Lanes] : Zero.data();
        }
        Layer([&](std::size_t k) { return firstRows[k]; }, inputCount, static_cast<std::size_t>(Sizes_[1]), w,
              b, Slope_, out);
    } else {
        for (std::size_t p = 0; p < inputCount; ++p) {
            const int e = InputElements_[p];
            for (std::size_t c = 0; c < Lanes; ++c) {
                in[p * Lanes + c] =
                    e >= 0 && e < ElementCount ? elements[static_cast<std::size_t>(e) * Lanes + c] : 0.0;
            }
        }
        Layer([&](std::size_t k) { return in + k * Lanes; }, inputCount, static_cast<std::size_t>(Sizes_[1]),
              w, b, Slope_, out);
    }
    std::swap(in, out);
    for (std::size_t i = 1; i + 1 < Sizes_.size(); ++i) {
        Layer([&](std::size_t k) { return in + k * Lanes; }, static_cast<std::size_t>(Sizes_[i]),
              static_cast<std::size_t>(Sizes_[i + 1]), w, b, Slope_, out);
        std::swap(in, out);
    }
    const auto count = static_cast<std::size_t>(OutputCount());
    for (std::size_t c = 0; c < Lanes; ++c) {
        bool all = true;
        for (std::size_t o = 0; o < count; ++o) {
            all = all && std::isfinite(in[o * Lanes + c]);
        }
        finite[c] = all;
    }
    std::copy(in, in + count * Lanes, outputs.begin());
}

} // namespace kelvora
