// Helpers of the model tests (also used by the diagram, window and command-line tests): a temporary
// folder, tiny network files, the 27 network files of a model and a fake window.
#pragma once

#include "model/model_host.h"
#include "model/network_source.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kelvora::test {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kelvora-model-") {
        std::random_device random;
        Path = std::filesystem::temp_directory_path() /
               (prefix + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(Path);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path Write(const std::filesystem::path& name, const std::string& content) const {
        const auto file = Path / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    std::filesystem::path Path;
};

// Shortest text that reads back as exactly this double.
inline std::string Real(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A one-layer network whose neurons ignore their inputs and give `outputs` (each strictly between 0
// and 1): weights 0, slope 1, bias ln(y / (1 - y)).
inline std::string ConstantNet(const std::vector<double>& outputs, const std::string& options = "") {
    std::string text = "1\n1\n" + std::to_string(outputs.size()) + "\n1\n0\n";
    for (const double y : outputs) {
        text += "0\n" + Real(std::log(y / (1 - y))) + "\n";
    }
    return text + "C100\n" + options;
}

// Outputs of one curve's networks: top and nose temperature (thousands of °C) and the nose time output
// (10^(6 y - 1) s).
struct CurveOutputs {
    double Top;
    double Nose;
    double Time;
};

// Writes the 27 network files of a model into folder, in the order of ModelNetworkNames(); text(outputs)
// gives each file. The temperature networks give A1 720 °C, A3 800 °C and Ms 350 °C, the curve networks
// of Fs, Ps, Pf, Bs and Bf give `curves`.
template <class NetText>
void WriteModelNetworks(const std::filesystem::path& folder, const std::array<CurveOutputs, 5>& curves,
                        NetText text) {
    std::vector<std::vector<double>> outputs = {{0.72}, {0.80}, {0.35}};
    for (int r = 1; r <= 4; ++r) {
        outputs.push_back({0.72, 0.80, 0.35});
    }
    for (const CurveOutputs& curve : curves) {
        outputs.push_back({curve.Top});
        outputs.push_back({curve.Nose});
        outputs.push_back({curve.Time});
        outputs.push_back({curve.Nose, curve.Time});
    }
    const std::vector<std::string> names = ModelNetworkNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::ofstream(folder / names[i], std::ios::binary) << text(outputs[i]);
    }
}

// Records what the model asks of the window.
class FakeHost : public ModelHost {
public:
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void AddResultLine(const std::string& line) override { Lines.push_back(line); }
    char DecimalSeparator() const override { return Separator; }
    std::string EntryText(int i) const override { return Entries.at(static_cast<std::size_t>(i)); }
    void SetEntryText(int i, const std::string& text) override {
        Entries.at(static_cast<std::size_t>(i)) = text;
    }

    std::vector<std::string> Messages;
    std::vector<std::string> Lines;
    char Separator = '.';
    std::array<std::string, 9> Entries;
};

} // namespace kelvora::test
