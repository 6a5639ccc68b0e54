// Fuzzes TOurNet::LoadFromFile: any bytes give either a network whose arrays match its sizes or a
// KelvoraError, and the reader allocates no more than a small multiple of the file's size.
#include "fuzz_support.h"
#include "model/errors.h"
#include "model/network_file.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = kelvora::fuzz::ScratchFile::Get().Write(data, size);
    kelvora::TOurNet net;
    try {
        kelvora::fuzz::AllocationBudget budget(size, 64, 256 * 1024);
        net.LoadFromFile(path);
    } catch (const kelvora::KelvoraError&) {
        return 0;
    }
    // A loaded network is consistent with its sizes and can be evaluated.
    const auto layers = static_cast<std::size_t>(net.LayerCount);
    if (net.Sizes.size() != layers + 1 || net.Weights.size() != layers || net.Biases.size() != layers) {
        std::abort();
    }
    for (std::size_t i = 0; i < layers; ++i) {
        if (net.Weights[i].size() != static_cast<std::size_t>(net.Sizes[i + 1]) ||
            net.Biases[i].size() != net.Weights[i].size()) {
            std::abort();
        }
        for (const auto& row : net.Weights[i]) {
            if (row.size() != static_cast<std::size_t>(net.Sizes[i])) {
                std::abort();
            }
        }
    }
    kelvora::Composition composition{};
    composition[0] = 0.4;
    std::vector<double> result(static_cast<std::size_t>(net.OutputCount()));
    try {
        net.Calc(composition, result);
    } catch (const kelvora::KelvoraError&) {
    }
    return 0;
}
