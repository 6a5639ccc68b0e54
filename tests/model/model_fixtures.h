// Helpers of the model tests: a temporary folder, tiny network files and a fake window.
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
class TempDir {
public:
    TempDir() {
        std::random_device random;
        Path = std::filesystem::temp_directory_path() /
               ("kelvora-model-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(Path);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path Write(const std::string& name, const std::string& content) const {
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
