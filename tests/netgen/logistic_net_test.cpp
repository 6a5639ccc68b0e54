/*
 * Checks the small logistic networks from training to file: the text format and its reading by the
 * program, the conversion between a network output and a time, and the training itself. TinyNet
 * supplies a fixed network for the file tests, LinearProblem a repeatable data set for the
 * training tests. Many comparisons are exact, since a written network must compute the same bits
 * in the program and the same seed must give the same network.
 */
#include "netgen/fit/logistic_net.h"

#include "model/curve_synthesis.h"
#include "model/network_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace kelvora::netgen {
namespace {

// Each object gets a folder of its own from the process id and a running number, so several can
// exist in one process. The folder is created at once and removed with the object.
class TempDir {
public:
    TempDir() {
        Path = std::filesystem::temp_directory_path() /
               ("netgen_test_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~TempDir() { std::filesystem::remove_all(Path); }
    std::filesystem::path Path;

private:
    static inline int Counter = 0;
};

// 9 inputs, 2 hidden neurons, 2 outputs, with numbers that need all 17 digits.
LogisticNet TinyNet() {
    LogisticNet net;
    net.Sizes = {9, 2, 2};
    net.Weights = {{}, {0.1 / 3, -2.0 / 7, 1e-20, 123456.789, -0.3, 0.7, 1.0 / 9, 5.5, -1e5 / 3}};
    // 9 inputs times 2 hidden neurons make the 18 weights of the first layer.
    for (int i = 0; i < 18; ++i)
        net.Weights[0].push_back(std::sin(i + 1.0) / 3.0);
    net.Biases = {{0.25 / 3, -1.0 / 11}, {2.0 / 3, -0.123456789012345678}};
    net.KTau = 7;
    net.Log = 2;
    return net;
}

TEST(NetworkFileWriter, ReadsBackExactlyThroughTheProgramsReader) {
    TempDir dir;
    const LogisticNet net = TinyNet();
    const auto file = dir.Path / "tiny.nts";
    WriteNetFile(net, file);
    // no temporary file is left beside the network file
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.Path), std::filesystem::directory_iterator()),
        1);

    TOurNet reader;
    ASSERT_TRUE(reader.LoadFromFile(file));
    EXPECT_EQ(reader.Sizes, net.Sizes);
    EXPECT_EQ(reader.KTau, 7);
    EXPECT_EQ(reader.Log, 2);
    EXPECT_EQ(reader.Slope, 1.0);
    for (int k = 0; k < NetInputCount; ++k)
        EXPECT_EQ(reader.InputNames[static_cast<std::size_t>(k)],
                  NetInputNamesUsed[static_cast<std::size_t>(k)]);
    // An empty composition, an ordinary steel, and one with large amounts, including elements that
    // are not among the nine inputs.
    for (const Composition& c : {Composition{}, Composition{0.36, 0.66, 0.27, 0.21, 0.2, 0.02, 0, 0, 0},
                                 Composition{0.7, 2, 2, 3.5, 4.5, 1, 1, 0.3, 0.1, 5, 5, 5, 5, 5}}) {
        double expected[2], got[2];
        // The network takes the nine inputs made by ToNetInput, the reader the composition itself.
        // Equal results to the last bit also require both to do the arithmetic in the same order.
        net.Evaluate(ToNetInput(c), expected);
        reader.Calc(c, got);
        EXPECT_EQ(got[0], expected[0]);
        EXPECT_EQ(got[1], expected[1]);
    }
}

TEST(NetworkFileWriter, LinesOfTheFormat) {
    const std::string text = NetFileText(TinyNet());
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // L, N0, N1, N2, slope, spare, (9 + 1) * 2 + (2 + 1) * 2 numbers, names, two options.
    ASSERT_EQ(lines.size(), 4u + 2u + 26u + 3u);
    EXPECT_EQ(lines[0], "2");
    EXPECT_EQ(lines[1], "9");
    EXPECT_EQ(lines[4], "1");
    EXPECT_EQ(lines[lines.size() - 3], "C100 Mn100 Si100 Cr100 Ni100 Mo100 W100 V100 Al100");
    EXPECT_EQ(lines[lines.size() - 2], "KTau = 7");
    EXPECT_EQ(lines[lines.size() - 1], "Log = 2");
}

TEST(NetworkFileWriter, FailureLeavesNoFile) {
    TempDir dir;
    // The parent folder does not exist. The writer has to throw and must not create it.
    const auto file = dir.Path / "missing-folder" / "x.nts";
    EXPECT_THROW(WriteNetFile(TinyNet(), file), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir.Path / "missing-folder"));
}

TEST(TimeOutputs, MatchTheProgramAndInvert) {
    for (int log : {1, 2})
        for (int ktau : {5, 7})
            for (double y : {0.0, 0.013, 0.5, 0.77, 1.0}) {
                const OutputScale s{true, ktau, log, 0.05};
                // Two functions share this name: the unqualified one belongs to netgen, the other
                // to the program. The tolerance is relative because the times spread over decades.
                EXPECT_NEAR(TimeFromOutput(ktau, log, y), kelvora::TimeFromOutput(ktau, log, y),
                            1e-12 * kelvora::TimeFromOutput(ktau, log, y));
                // For a time output, OutputValue gives the decimal logarithm of the time, so 10 to
                // that power must give the time back.
                EXPECT_NEAR(std::pow(10.0, OutputValue(s, y)), TimeFromOutput(ktau, log, y),
                            1e-9 * TimeFromOutput(ktau, log, y));
                EXPECT_NEAR(OutputFromValue(s, OutputValue(s, y)), y, 1e-12);
                const double h = 1e-6;
                // Compares the derivative with a central difference. At y = 0 and y = 1 one of its
                // two points lies just outside 0 to 1, so the functions must work there too.
                EXPECT_NEAR(OutputDerivative(s, y), (OutputValue(s, y + h) - OutputValue(s, y - h)) / (2 * h),
                            1e-5);
            }
}

TrainingSet LinearProblem(int n) {
    TrainingSet set;
    // The fixed seed makes each call with the same n return the same samples.
    Random rng(5);
    for (int i = 0; i < n; ++i) {
        NetInput x{};
        x[0] = 0.1 + 0.6 * rng.Uniform();
        x[1] = 0.2 + 1.8 * rng.Uniform();
        x[3] = 3.5 * rng.Uniform(); // W (x[6]) stays 0 throughout
        // The first output is like a temperature, the second like the logarithm of a time. For
        // x[0] = 0.4, x[1] = 1 and x[3] = 2 they are 300 + 80 - 30 + 40 = 390 and 0.301 + 0.8 + 2
        // = 3.101.
        const double y[] = {300.0 + 200.0 * x[0] - 30.0 * x[1] + 10.0 * x[3] * x[3],
                            std::log10(2.0) + 2.0 * x[0] + x[3]};
        const double m[] = {1.0, 1.0};
        set.Add(x, y, m);
    }
    set.Outputs = 2;
    return set;
}

TEST(Fitting, LearnsASmallProblemDeterministically) {
    const TrainingSet set = LinearProblem(300);
    TrainOptions o;
    o.Hidden = {5};
    // The last number of each scale is the error that counts as 1 in the RMS, 5 °C and 0.05
    // decade, which lets the two outputs share one limit.
    o.Scales = {OutputScale{false, 5, 1, 5.0}, OutputScale{true, 7, 1, 0.05}};
    o.Seed = 42;
    o.MaxIterations = 600;
    const TrainResult a = TrainNet(set, o);
    EXPECT_LT(a.ValidationRms, 0.5); // below 2.5 °C and 0.025 decade
    EXPECT_EQ(a.Net.Sizes, (std::vector<int>{9, 5, 2}));
    // The value comes from the time output; the 5 in the scale of the first output is not used.
    EXPECT_EQ(a.Net.KTau, 7);
    // An input that never varies gets no weight.
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(a.Net.Weights[0][static_cast<std::size_t>(j * 9 + 6)], 0.0);
    // Same seed, same network, to the last bit.
    const TrainResult b = TrainNet(set, o);
    // The file text holds the sizes, weights, biases and options, so comparing it compares the
    // whole network.
    EXPECT_EQ(NetFileText(a.Net), NetFileText(b.Net));
    o.Seed = 43;
    EXPECT_NE(NetFileText(TrainNet(set, o).Net), NetFileText(a.Net));
}

TEST(Fitting, RejectsUnusableProblems) {
    // Three samples are too few to train on, though the two scales match the two outputs. The
    // second problem has enough samples but only one scale for two outputs.
    TrainingSet set = LinearProblem(3);
    TrainOptions o;
    o.Hidden = {2};
    o.Scales = {OutputScale{}, OutputScale{}};
    EXPECT_THROW(TrainNet(set, o), std::runtime_error);
    set = LinearProblem(50);
    o.Scales = {OutputScale{}};
    EXPECT_THROW(TrainNet(set, o), std::runtime_error);
}

} // namespace
} // namespace kelvora::netgen
