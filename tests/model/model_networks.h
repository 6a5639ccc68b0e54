// A plausible model of 27 network files with random weights, for tests that need the whole compute.
#pragma once

#include "model/cooling_model.h"
#include "model_fixtures.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kelvora::test {

// A two-layer network on the named inputs with random weights; outputs lie near `targets`.
inline std::string
RandomNet(const std::vector<double>& targets, std::mt19937& random,
          const std::string& names = "C100 Mn100 Si100 Cr100 Ni100 Mo100 W100 V100 Al100") {
    std::uniform_real_distribution<double> weight(-0.5, 0.5);
    const int inputs = 9;
    const int hidden = 6;
    std::string text = "2\n" + std::to_string(inputs) + "\n" + std::to_string(hidden) + "\n" +
                       std::to_string(targets.size()) + "\n1.3\n0\n";
    for (int j = 0; j < hidden; ++j) {
        for (int k = 0; k <= inputs; ++k) {
            text += Real(weight(random)) + "\n";
        }
    }
    for (const double y : targets) {
        for (int k = 0; k < hidden; ++k) {
            text += Real(0.05 * weight(random)) + "\n";
        }
        text += Real(std::log(y / (1 - y)) / 1.3) + "\n";
    }
    return text + names + "\nKTau = 5\nLog = 1\n";
}

// The 27 files of a plausible model in folder (created when missing).
inline void WriteModel(const std::filesystem::path& folder, std::uint32_t seed) {
    std::filesystem::create_directories(folder);
    std::mt19937 random(seed);
    WriteModelNetworks(folder,
                       {{
                           {0.78, 0.65, 0.35}, // Fs
                           {0.74, 0.60, 0.40}, // Ps
                           {0.73, 0.59, 0.55}, // Pf
                           {0.56, 0.45, 0.30}, // Bs
                           {0.55, 0.43, 0.50}, // Bf
                       }},
                       [&random](const std::vector<double>& outputs) { return RandomNet(outputs, random); });
    // the plain continuous-cooling coefficients beside them
    std::ofstream(folder / CoolingModelFileName, std::ios::binary) << CoolingCoefficientsText({});
}

} // namespace kelvora::test
