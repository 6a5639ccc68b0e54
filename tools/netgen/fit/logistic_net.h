// Small feed-forward networks of logistic neurons in the form of the network files, their fitting by
// L-BFGS on a weighted mean squared error with early stopping, and the network file writer.
#pragma once

#include "model/steel_data.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace kelvora::netgen {

// The networks read the nine elements the catalogue fills, in element order (C100 ... Al100).
constexpr int NetInputCount = 9;
using NetInput = std::array<double, NetInputCount>;
NetInput ToNetInput(const Composition& c);
extern const std::array<std::string, NetInputCount> NetInputNamesUsed;
// The model's composition domain, mass percent (C 0.1-0.7, Mn 0.2-2, Si 0.1-2, Cr 0-3.5, Ni 0-4.5,
// Mo 0-1, W 0-1, V 0-0.3, Al 0-0.1; the sum at most 10).
extern const NetInput DomainLow;
extern const NetInput DomainHigh;
constexpr double DomainMaxSum = 10.0;

// Deterministic random numbers that do not depend on the standard library's distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : Engine(seed) {}
    double Uniform(); // [0, 1)
    double Normal();  // standard normal (Box–Muller)
    std::size_t Index(std::size_t n) { return static_cast<std::size_t>(Uniform() * static_cast<double>(n)); }

private:
    std::mt19937_64 Engine;
};

// How one network output y in (0, 1) is read: a temperature 1000 y (°C) or a time from the time law with
// KTau and Log (value in decades, log10 s). Unit is the size of an error that counts as 1 in the loss.
struct OutputScale {
    bool IsTime = false;
    int KTau = 5;
    int Log = 1;
    double Unit = 5.0;
};
double OutputValue(const OutputScale& s, double y);      // °C or log10 s
double OutputDerivative(const OutputScale& s, double y); // d value / d y
double OutputFromValue(const OutputScale& s, double v);  // inverse of OutputValue
// Seconds from a time output, exactly as the program turns it into a time.
double TimeFromOutput(int KTau, int Log, double y);

// A network in file form (slope 1, weights on raw mass percentages).
struct LogisticNet {
    std::vector<int> Sizes;                   // N0, N1, ..., NL
    std::vector<std::vector<double>> Weights; // layer i: N(i+1) rows of Ni weights, row-major
    std::vector<std::vector<double>> Biases;  // layer i: N(i+1) biases
    int KTau = 5;
    int Log = 1;

    int OutputCount() const { return Sizes.back(); }
    // Evaluates the network the way a network file is evaluated (same summation order, slope 1).
    void Evaluate(const NetInput& x, std::span<double> out) const;
};

// Writes the network file; numbers with 17 significant digits so that they read back exactly. The file
// is written under a temporary name and renamed, so a failure leaves no half-written file. Throws
// FileWriteError (a std::runtime_error) on failure.
void WriteNetFile(const LogisticNet& net, const std::filesystem::path& file);
std::string NetFileText(const LogisticNet& net);

// Labelled samples: Y and Mask hold Outputs values per sample (label in °C or log10 s; mask 0 = no label).
struct TrainingSet {
    int Outputs = 1;
    std::vector<NetInput> X;
    std::vector<double> Y;
    std::vector<double> Mask;
    void Add(const NetInput& x, std::span<const double> y, std::span<const double> mask);
    std::size_t Size() const { return X.size(); }
};

struct TrainOptions {
    std::vector<int> Hidden;         // neurons per hidden layer
    std::vector<OutputScale> Scales; // one per output
    std::uint64_t Seed = 1;
    int MaxIterations = 2000;
    int Patience = 300;               // iterations without a better validation loss before stopping
    double ValidationFraction = 0.15; // share of the samples held out for early stopping
    double WeightDecay = 1e-6;        // on the weights of the standardised problem
    int History = 12;                 // L-BFGS memory
};

struct TrainResult {
    LogisticNet Net;
    double TrainRms = 0;      // root mean squared error over the fitted samples, in Unit
    double ValidationRms = 0; // the same over the validation samples
    int Iterations = 0;
    int BestIteration = 0;
};

// Fits a network of logistic neurons to the samples. Inputs are standardised over the model's
// composition box during the fit and the scaling is folded into the first layer afterwards; inputs
// that never vary in the samples get zero weights.
TrainResult TrainNet(const TrainingSet& data, const TrainOptions& options);

// Root mean squared error in Unit of a network over samples.
double NetRms(const LogisticNet& net, const TrainingSet& data, const std::vector<OutputScale>& scales);

} // namespace kelvora::netgen
