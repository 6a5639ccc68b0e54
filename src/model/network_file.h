// One network file: a small feed-forward network of logistic neurons read from a ".nts" text file.
#pragma once

#include "model/steel_data.h"

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvora {

using TRealArr2 = std::vector<std::vector<double>>;
using TRealArr3 = std::vector<std::vector<std::vector<double>>>;

// A loaded network. Created empty, filled once by LoadFromFile, evaluated by Calc.
class TOurNet {
public:
    static constexpr int MaxInputs = ElementCount;     // InputNames has one slot per element
    static constexpr std::size_t MaxLineLength = 4096; // longer lines are not part of the format

    std::vector<int> Sizes;                        // [0] inputs N0, [i] neurons Ni of layer i = 1 .. L
    int LayerCount = 0;                            // L, the number of neuron layers
    TRealArr2 Outputs;                             // row 0 the inputs, row i the outputs of layer i
    TRealArr3 Weights;                             // [i][j][k]: weight of input k of neuron j of layer i + 1
    TRealArr2 Biases;                              // [i][j]: bias of neuron j of layer i + 1
    double Slope = 0;                              // steepness of the logistic function
    double Spare = 0;                              // second real of the header; kept, never used
    std::array<std::string, MaxInputs> InputNames; // names of the N0 inputs; the rest empty
    int KTau = 0; // decades factor of a time output (5 unless the file says otherwise)
    int Log = 0;  // time scale of a time output: 2 = double logarithmic (1 by default)

    // Reads the whole file. Returns true on success; throws FileError (missing, unreadable, sizes
    // the file cannot hold, truncated) or ConversionError (a line that does not hold its number) and
    // then leaves the object as it was. The file is closed on every path.
    bool LoadFromFile(const std::filesystem::path& fileName);

    // Evaluates the network on a composition and writes the OutputCount() outputs to the front of
    // result. Throws KelvoraError when nothing is loaded, result is too small or an output is not a
    // finite number.
    void Calc(const Composition& composition, std::span<double> result);

    // The same evaluation without touching the network: the layer outputs go to scratch (reshaped as
    // needed), inputs the composition does not give are 0 as in a freshly loaded network. Several
    // threads may evaluate one network at once, each with its own scratch. result is written only on
    // success.
    // inputElements, when given, is InputElements() computed beforehand.
    void Evaluate(const Composition& composition, std::span<double> result, TRealArr2& scratch,
                  std::span<const int> inputElements = {}) const;

    // The element index (0 .. 13) that feeds each of the N0 inputs under Calc's matching, or -1 for an
    // input no element feeds.
    std::vector<int> InputElements() const;

    // One logistic neuron: 1 / (exp(-(bias + sum x[k] w[k]) * slope) + 1), the sum taken in input
    // order. weights and inputs must have the same length.
    static double Neuron(std::span<const double> weights, double bias, std::span<const double> inputs,
                         double slope);

    // Releases the arrays; does nothing when no network is loaded.
    void FreeArrays();

    // N_L, the number of network outputs; 0 when nothing is loaded.
    int OutputCount() const;

private:
    // Runs the layers over rows (row 0 holds the inputs) and copies the last row to result once every
    // output is finite.
    void Propagate(TRealArr2& rows, std::span<double> result) const;
};

} // namespace kelvora
