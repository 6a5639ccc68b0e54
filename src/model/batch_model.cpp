#include "model/batch_model.h"
#include "model/messages.h"

#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/errors.h"

#include <algorithm>
#include <string>

namespace kelvora {

BatchModel::BatchModel(const CachedNetworkSource& nets) {
    const std::vector<std::string> names = ModelNetworkNames();
    for (std::size_t n = 0; n < NetworkCount && n < names.size(); ++n) {
        const TOurNet* net = nets.Find(names[n]);
        if (net == nullptr || net->OutputCount() != ModelNetworkOutputs(n)) {
            continue; // the source refuses to evaluate it
        }
        try {
            Nets_[n].emplace(*net);
            ScratchSize_ = std::max(ScratchSize_, Nets_[n]->ScratchSize());
        } catch (const KelvoraError&) {
            // the source's evaluation fails on it too
        }
    }
}

std::size_t BatchModel::MultiplyAdds() const {
    std::size_t count = 0;
    for (const auto& net : Nets_) {
        count += net ? net->MultiplyAdds() : 0;
    }
    return count;
}

std::size_t BatchModel::Neurons() const {
    std::size_t count = 0;
    for (const auto& net : Nets_) {
        count += net ? net->Neurons() : 0;
    }
    return count;
}

void BatchModel::Compute(std::span<const Composition> compositions, std::span<ModelNumbers> numbers) const {
    if (numbers.size() < compositions.size()) {
        throw KelvoraError(Say("пакетная модель: результатов меньше, чем составов"));
    }
    std::vector<double> scratch(ScratchSize_);
    GroupOutputs outputs;
    for (std::size_t first = 0; first < compositions.size(); first += Lanes) {
        const std::size_t count = std::min(Lanes, compositions.size() - first);
        ComputeGroup(compositions.subspan(first, count), numbers.subspan(first, count), outputs, scratch);
    }
}

void BatchModel::ComputeGroup(std::span<const Composition> compositions, std::span<ModelNumbers> numbers,
                              GroupOutputs& outputs, std::span<double> scratch) const {
    // the group element by element; lanes beyond the group compute a zero composition, unused
    std::array<double, ElementCount * Lanes> elements{};
    for (std::size_t c = 0; c < compositions.size(); ++c) {
        for (std::size_t e = 0; e < ElementCount; ++e) {
            elements[e * Lanes + c] = compositions[c][e];
        }
    }
    for (std::size_t n = 0; n < NetworkCount; ++n) {
        if (Nets_[n]) {
            Nets_[n]->Evaluate(elements, outputs.Values[n], outputs.Ok[n], scratch);
        } else {
            outputs.Ok[n].fill(false);
        }
    }

    for (std::size_t c = 0; c < compositions.size(); ++c) {
        ModelNumbers& result = numbers[c];
        const auto ok = [&](std::size_t n) { return outputs.Ok[n][c]; };
        const auto y = [&](std::size_t n, std::size_t o) { return outputs.Values[n][o * Lanes + c]; };

        // ComputeTemperatures: E[r][column], missing estimates 0
        std::array<std::array<double, 3>, 5> E{};
        for (std::size_t column = 0; column < 3; ++column) {
            if (ok(column)) {
                E[0][column] = y(column, 0);
            }
        }
        for (std::size_t r = 1; r <= 4; ++r) {
            if (ok(2 + r)) {
                E[r] = {y(2 + r, 0), y(2 + r, 1), y(2 + r, 2)};
            }
        }
        for (std::size_t column = 0; column < 3; ++column) {
            const std::array<double, 5> estimates = {E[0][column], E[1][column], E[2][column], E[3][column],
                                                     E[4][column]};
            result.CalcTemp[column + 1] = MeanTemperature(estimates);
        }
        result.CalcTemp[0] = 0;

        // ComputeCurve for k = 1 .. 5: the four files as one block that the first missing one ends
        result.CurveParams = {};
        result.Built = {};
        for (int k = 1; k <= CurveCount; ++k) {
            const std::size_t base = 7 + 4 * static_cast<std::size_t>(k - 1);
            double Tmax = 0;
            double Tnose = 0;
            double TauNose = 0;
            if (ok(base)) {
                Tmax = 1000 * y(base, 0);
                if (ok(base + 1)) {
                    Tnose = 1000 * y(base + 1, 0);
                    if (ok(base + 2)) {
                        const PackedNetwork& single = *Nets_[base + 2];
                        TauNose = TimeFromOutput(single.KTau(), single.Log(), y(base + 2, 0));
                        if (ok(base + 3)) {
                            const PackedNetwork& both = *Nets_[base + 3];
                            // the nose is averaged over both networks
                            Tnose = (1000 * y(base + 3, 0) + Tnose) * 0.5;
                            TauNose =
                                (TimeFromOutput(both.KTau(), both.Log(), y(base + 3, 1)) + TauNose) * 0.5;
                        }
                    }
                }
            }
            if (Tmax > Tnose && TauNose < NoTransformationTime) {
                const auto kk = static_cast<std::size_t>(k);
                if ((k == 3 || k == 5) && result.CurveParams[kk - 1][0] < Tmax) {
                    Tmax = result.CurveParams[kk - 1][0] - 1;
                }
                result.CurveParams[kk] = {Tmax, Tnose, TauNose};
                result.Built[kk] = CurveGetsPoints(k, Tmax, Tnose, TauNose, result.CalcTemp);
            }
        }
    }
}

} // namespace kelvora
