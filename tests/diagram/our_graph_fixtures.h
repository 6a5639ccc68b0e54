// Helpers of the screen-diagram tests (also used by the window tests): a temporary working folder, the
// 27 network files of a small constant model; the fake window and the rest come from the model tests.
#pragma once

#include "model/cooling_model.h"

#include <fstream>

#include "../model/model_fixtures.h"

#include <array>
#include <filesystem>
#include <vector>

namespace kelvora::test {

// A fresh folder below the system's temporary folder with empty Nets and Table folders, removed with
// everything in it.
class WorkFolder : public TempDir {
public:
    WorkFolder() : TempDir("kelvora-app-") {
        std::filesystem::create_directories(Path / "Nets");
        std::filesystem::create_directories(Path / "Table");
    }
};

// The network outputs of the constant model: A1 720 °C, A3 800 °C, Ms 350 °C, and per curve its top
// temperature, nose temperature (thousands of °C) and nose time output (10^(6 y - 1) s).
inline constexpr std::array<CurveOutputs, 5> ConstantCurves = {{
    {0.78, 0.65, 0.30}, // Fs
    {0.70, 0.56, 0.36}, // Ps
    {0.69, 0.56, 0.52}, // Pf
    {0.50, 0.42, 0.40}, // Bs
    {0.49, 0.41, 0.56}, // Bf
}};

// Writes all 27 network files of the constant model into folder.
inline void WriteConstantNets(const std::filesystem::path& folder) {
    WriteModelNetworks(folder, ConstantCurves,
                       [](const std::vector<double>& outputs) { return ConstantNet(outputs); });
    // the plain continuous-cooling coefficients beside them
    std::ofstream(folder / CoolingModelFileName, std::ios::binary) << CoolingCoefficientsText({});
}

} // namespace kelvora::test
