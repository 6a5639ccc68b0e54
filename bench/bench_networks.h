// The network files of the benchmarks: a folder of 27 networks of the delivered kind (the nine elements,
// one hidden layer of 8 neurons) whose outputs lie near those of a plausible steel.
#pragma once

#include "model/network_source.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace kelvora::bench {

// Shortest text that reads back as exactly this double.
inline std::string Real(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A network of the delivered kind with random weights; its output neurons give values near `targets`.
inline std::string NetworkText(const std::vector<double>& targets, std::mt19937& random) {
    std::uniform_real_distribution<double> weight(-0.5, 0.5);
    const int hidden = 8;
    std::string text = "2\n9\n" + std::to_string(hidden) + "\n" + std::to_string(targets.size()) + "\n1\n0\n";
    for (int j = 0; j < hidden; ++j) {
        for (int k = 0; k <= 9; ++k) {
            text += Real(weight(random)) + "\n";
        }
    }
    for (const double y : targets) {
        for (int k = 0; k < hidden; ++k) {
            text += Real(0.01 * weight(random)) + "\n";
        }
        text += Real(std::log(y / (1 - y)) - 0.02) + "\n";
    }
    return text + "C100 Mn100 Si100 Cr100 Ni100 Mo100 W100 V100 Al100\nKTau = 5\nLog = 1\n";
}

// Writes the 27 network files into folder (created when missing), in the order of ModelNetworkNames():
// A1 720 °C, A3 800 °C and Ms 350 °C, then per curve its top, nose temperature and nose time outputs.
inline void WriteBenchNetworks(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::vector<std::vector<double>> targets = {{0.72}, {0.80}, {0.35}};
    for (int r = 1; r <= 4; ++r) {
        targets.push_back({0.72, 0.80, 0.35});
    }
    const double tops[] = {0.78, 0.74, 0.73, 0.56, 0.55};
    const double noses[] = {0.65, 0.60, 0.59, 0.45, 0.43};
    const double times[] = {0.35, 0.40, 0.55, 0.30, 0.50};
    for (int k = 0; k < 5; ++k) {
        targets.push_back({tops[k]});
        targets.push_back({noses[k]});
        targets.push_back({times[k]});
        targets.push_back({noses[k], times[k]});
    }
    std::mt19937 random(27);
    const std::vector<std::string> names = ModelNetworkNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::ofstream(folder / names[i], std::ios::binary) << NetworkText(targets[i], random);
    }
}

// A temporary folder holding the benchmark networks: written on first use, removed when the program ends.
inline const std::filesystem::path& BenchNetworksFolder() {
    struct Folder {
        Folder() {
            std::random_device seed;
            Path = std::filesystem::temp_directory_path() / ("kelvora-bench-" + std::to_string(seed()));
            WriteBenchNetworks(Path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
        std::filesystem::path Path;
    };
    static const Folder folder;
    return folder.Path;
}

} // namespace kelvora::bench
