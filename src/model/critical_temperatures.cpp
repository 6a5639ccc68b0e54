#include "model/critical_temperatures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvora {

int MeanTemperature(std::span<const double, 5> estimates) {
    double s = 0;
    for (const double estimate : estimates) {
        s = s + estimate;
    }
    const double mean = s * 1000 / 5;
    if (!std::isfinite(mean)) {
        return 0;
    }
    // std::nearbyint rounds halves to the even neighbour in the default rounding mode
    return static_cast<int>(std::clamp(std::nearbyint(mean), -2.0e9, 2.0e9));
}

std::string TemperatureResultLine(int A1, int A3, int Ms) {
    return "A3,A1,Ms: " + std::to_string(A3) + "  " + std::to_string(A1) + "  " + std::to_string(Ms);
}

void ComputeTemperatures(SteelData& data, const std::filesystem::path& netsDir, ModelHost& host) {
    ComputeTemperatures(data, FolderNetworkSource(netsDir), host);
}

void ComputeTemperatures(SteelData& data, const NetworkSource& nets, ModelHost& host) {
    // A missing or malformed network only leaves its estimates at 0.
    NetworkOptions options;
    // E[r][c]: row r the source (0 single-output files, 1..4 the "0-ttt" files), column c A1, A3, Ms
    std::array<std::array<double, 3>, 5> E{};
    for (int c = 0; c < 3; ++c) {
        nets.Evaluate("0-" + CurveNames[6 + c] + ".nts", data.CalcComp, std::span<double>(&E[0][c], 1),
                      options);
    }
    for (int r = 1; r <= 4; ++r) {
        nets.Evaluate("0-ttt" + std::to_string(r) + ".nts", data.CalcComp, E[r], options);
    }
    for (int c = 0; c < 3; ++c) {
        const std::array<double, 5> column = {E[0][c], E[1][c], E[2][c], E[3][c], E[4][c]};
        data.CalcTemp[c + 1] = MeanTemperature(column);
    }
    host.AddResultLine(TemperatureResultLine(data.CalcTemp[1], data.CalcTemp[2], data.CalcTemp[3]));
}

} // namespace kelvora
