// Helpers of the screen-diagram tests (also used by the window tests): a temporary working folder, the
// 27 network files of a small constant model, and a fake window.
#pragma once

#include "model/model_host.h"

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
class WorkFolder {
public:
    WorkFolder() {
        std::random_device random;
        Path = std::filesystem::temp_directory_path() /
               ("kelvora-app-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(Path / "Nets");
        std::filesystem::create_directories(Path / "Table");
    }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    std::filesystem::path Write(const std::filesystem::path& name, const std::string& content) const {
        const auto file = Path / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    std::filesystem::path Path;
};

// A one-layer network whose neurons ignore their input and give `outputs` (each strictly between 0 and
// 1): weights 0, slope 1, bias ln(y / (1 - y)).
inline std::string ConstantNetText(const std::vector<double>& outputs) {
    std::string text = "1\n1\n" + std::to_string(outputs.size()) + "\n1\n0\n";
    for (const double y : outputs) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::log(y / (1 - y)));
        text += "0\n" + std::string(buffer, result.ptr) + "\n";
    }
    return text + "C100\n";
}

// The network outputs of the constant model: A1 720 °C, A3 800 °C, Ms 350 °C, and per curve its top
// temperature, nose temperature (thousands of °C) and nose time output (10^(6 y - 1) s).
struct ConstantCurve {
    double Top;
    double Nose;
    double Time;
};
inline constexpr std::array<ConstantCurve, 5> ConstantCurves = {{
    {0.78, 0.65, 0.30}, // Fs
    {0.70, 0.56, 0.36}, // Ps
    {0.69, 0.56, 0.52}, // Pf
    {0.50, 0.42, 0.40}, // Bs
    {0.49, 0.41, 0.56}, // Bf
}};

// Writes all 27 network files of the constant model into folder.
inline void WriteConstantNets(const std::filesystem::path& folder) {
    const auto write = [&folder](const std::string& name, const std::vector<double>& outputs) {
        std::ofstream(folder / name, std::ios::binary) << ConstantNetText(outputs);
    };
    write("0-A1.nts", {0.72});
    write("0-A3.nts", {0.80});
    write("0-Ms.nts", {0.35});
    for (int r = 1; r <= 4; ++r) {
        write("0-ttt" + std::to_string(r) + ".nts", {0.72, 0.80, 0.35});
    }
    const std::array<std::string, 5> names = {"Fs", "Ps", "Pf", "Bs", "Bf"};
    for (int k = 1; k <= 5; ++k) {
        const auto& curve = ConstantCurves[static_cast<std::size_t>(k - 1)];
        const std::string stem = std::to_string(k) + "-" + names[static_cast<std::size_t>(k - 1)] + "_";
        write(stem + "T03.nts", {curve.Top});
        write(stem + "TN3.nts", {curve.Nose});
        write(stem + "TauN3.nts", {curve.Time});
        write(stem + "TTauN3.nts", {curve.Nose, curve.Time});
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
