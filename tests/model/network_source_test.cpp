/*
 * Checks that networks read once into a CachedNetworkSource give the same results as a
 * FolderNetworkSource, which reads the files at each evaluation. WriteModel creates a random but
 * repeatable model, ComputeAll runs temperatures and curves on a source, and ExpectSame compares
 * numbers, lines and messages of two runs. Further tests cover what the cache rests on: Evaluate,
 * which works in the caller's scratch space, the order of the network files, the digest of the
 * file set, and use by two threads at once.
 */
#include "message_language.h"
#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/error_bands.h"
#include "model/errors.h"
#include "model/network_file.h"
#include "model/network_source.h"
#include "model_fixtures.h"
#include "model_networks.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace kelvora {
namespace {

using test::FakeHost;
using test::RandomNet;
using test::Real;
using test::TempDir;
using test::WriteModel;

struct Computed {
    SteelData Data;
    CurveParamTable Params{};
    std::vector<std::string> Lines;
    std::vector<std::string> Messages;
};

// Host and data are made anew in each call, so concurrent calls have just the source in common
// here. The temperatures go first, into the same Data that the curve calls then receive.
Computed ComputeAll(const NetworkSource& nets, const Composition& composition) {
    Computed out;
    FakeHost host;
    out.Data.CalcComp = composition;
    ComputeTemperatures(out.Data, nets, host);
    for (int k = 1; k <= CurveCount; ++k) {
        ComputeCurve(k, out.Data, out.Params, nets, host);
    }
    out.Lines = host.Lines;
    out.Messages = host.Messages;
    return out;
}

// Lines and messages count too: a source that gives equal numbers but reports a missing file in
// other words fails.
void ExpectSame(const Computed& a, const Computed& b) {
    EXPECT_EQ(a.Data.CalcTemp, b.Data.CalcTemp);
    EXPECT_EQ(a.Data.CalcCurve, b.Data.CalcCurve); // bit for bit: operator== on the doubles
    EXPECT_EQ(a.Params, b.Params);
    EXPECT_EQ(a.Lines, b.Lines);
    EXPECT_EQ(a.Messages, b.Messages);
}

Composition RandomComposition(std::mt19937& random) {
    std::uniform_real_distribution<double> carbon(0.05, 0.8);
    std::uniform_real_distribution<double> alloy(0, 2);
    Composition c{};
    c[0] = carbon(random);
    for (int i = 1; i < UiElementCount; ++i) {
        c[i] = alloy(random);
    }
    return c;
}

TEST(NetworkEvaluate, EqualsCalcAndLeavesTheNetworkAlone) {
    struct Case {
        const char* Name;
        std::string Names;
    };
    const Case cases[] = {
        {"all nine inputs", "C100 Mn100 Si100 Cr100 Ni100 Mo100 W100 V100 Al100"},
        {"matching stops at a name out of order: the rest are 0", "C100 Mn100 Cr100 Si100 Ni100"},
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const auto file = dir.Write("n.nts", RandomNet({0.3, 0.6}, random, c.Names));
        TOurNet net;
        ASSERT_TRUE(net.LoadFromFile(file));
        const TRealArr2 before = net.Outputs;
        TRealArr2 scratch = {{7, 7}}; // any shape: reshaped and overwritten
        // The scratch space is carried from round to round, so values left by the previous
        // composition must not show in the next result.
        for (int n = 0; n < 20; ++n) {
            const Composition composition = RandomComposition(random);
            std::array<double, 2> evaluated{};
            net.Evaluate(composition, evaluated, scratch);
            EXPECT_EQ(net.Outputs, before);
            // Calc runs on an object of its own, so the check on net.Outputs concerns Evaluate
            // alone. The results are compared exactly, with no tolerance for sums added in another
            // order.
            TOurNet fresh;
            fresh.LoadFromFile(file);
            std::array<double, 2> calculated{};
            fresh.Calc(composition, calculated);
            EXPECT_EQ(evaluated, calculated);
        }
    }
}

TEST(NetworkEvaluate, FailureWritesNothing) {
    TempDir dir;
    // inf - inf in the neuron's sum: the output is not a number
    const auto file = dir.Write("nan.nts", "1\n2\n1\n1\n0\n1e308\n-1e308\n0\nC100 Mn100\n");
    TOurNet net;
    ASSERT_TRUE(net.LoadFromFile(file));
    Composition composition{};
    composition[0] = 10;
    composition[1] = 10;
    // 10 * 1e308 exceeds the largest double, about 1.8e308, and becomes inf, while the second
    // input gives -inf. 42 is a mark that must survive the throw.
    std::array<double, 1> result = {42};
    TRealArr2 scratch;
    EXPECT_THROW(net.Evaluate(composition, result, scratch), KelvoraError);
    EXPECT_EQ(result[0], 42);
    TOurNet empty;
    EXPECT_THROW(empty.Evaluate(composition, result, scratch), KelvoraError);
}

TEST(ModelNetworkNames, TheTwentySevenFilesInEvaluationOrder) {
    const auto names = ModelNetworkNames();
    // Three files with one output, four with three outputs and four for each of five curves: 3 + 4
    // + 5 * 4 = 27. Index 6 is thus the last file before the curves and 7 the first curve file.
    // WriteModelNetworks pairs contents with names by this order, so the two must change together.
    ASSERT_EQ(names.size(), 27u);
    EXPECT_EQ(names.front(), "0-A1.nts");
    EXPECT_EQ(names[6], "0-ttt4.nts");
    EXPECT_EQ(names[7], "1-Fs_T03.nts");
    EXPECT_EQ(names.back(), "5-Bf_TTauN3.nts");
}

// The cached networks give the numbers of the folder read at every evaluation, also when files are
// missing, malformed or have the wrong number of outputs.
TEST(CachedNetworkSource, SameResultsAsReadingTheFolder) {
    const test::ScopedLanguage english(Language::English); // the texts below are English
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Changes; // empty content: file removed
        int Loaded;
        std::vector<NetworkProblem> Problems; // in evaluation order
    };
    // Five files are changed, yet 23 load, not 22: the 4-Bs_TTauN3.nts with one output is well
    // formed and counts as loaded, but is still listed as a problem. An empty Reason stands for a
    // text that begins with "malformed: ".
    const Case cases[] = {
        {"complete model", {}, 27, {}},
        {"missing and malformed files",
         {{"0-Ms.nts", ""},
          {"0-ttt2.nts", "2\n9\nnot a number\n"},
          {"2-Ps_TN3.nts", ""},
          {"4-Bs_TTauN3.nts", test::ConstantNet({0.4})}, // one output where two are needed
          {"5-Bf_T03.nts", ""}},
         23,
         {{"0-Ms.nts", "missing"},
          {"0-ttt2.nts", ""},
          {"2-Ps_TN3.nts", "missing"},
          {"4-Bs_TTauN3.nts", "has 1 outputs, the model reads 2"},
          {"5-Bf_T03.nts", "missing"}}},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        WriteModel(dir.Path, 3);
        for (const auto& [name, content] : c.Changes) {
            if (content.empty()) {
                std::filesystem::remove(dir.Path / name);
            } else {
                dir.Write(name, content);
            }
        }
        const FolderNetworkSource folder(dir.Path);
        const CachedNetworkSource cached(dir.Path);
        EXPECT_EQ(cached.LoadedCount(), c.Loaded);
        ASSERT_EQ(cached.Problems().size(), c.Problems.size());
        for (std::size_t i = 0; i < c.Problems.size(); ++i) {
            EXPECT_EQ(cached.Problems()[i].Name, c.Problems[i].Name);
            if (c.Problems[i].Reason.empty()) { // malformed: the reader's words after "malformed: "
                EXPECT_TRUE(cached.Problems()[i].Reason.starts_with("malformed: "))
                    << cached.Problems()[i].Reason;
                // The reader's words must not contain the folder's path, which differs from run to
                // run.
                EXPECT_EQ(cached.Problems()[i].Reason.find(dir.Path.string()), std::string::npos);
            } else {
                EXPECT_EQ(cached.Problems()[i].Reason, c.Problems[i].Reason);
            }
        }
        EXPECT_EQ(CheckModelNetworks(dir.Path), cached.Problems());
        // The folder source needs its files during this loop, so dir must not be changed before it
        // ends. In the second case the runs must also agree on what happens when a network fails.
        for (int n = 0; n < 10; ++n) {
            const Composition composition = RandomComposition(random);
            ExpectSame(ComputeAll(cached, composition), ComputeAll(folder, composition));
        }
    }
}

// The digest names the network set: equal for equal files, different when one byte or one file
// differs.
TEST(CachedNetworkSource, DigestFollowsTheFilesBytes) {
    const test::ScopedLanguage english(Language::English); // the texts below are English
    TempDir first;
    TempDir second;
    // The same seed gives the same bytes in both folders, so equal digests show that the path does
    // not enter.
    WriteModel(first.Path, 5);
    WriteModel(second.Path, 5);
    const std::string digest = CachedNetworkSource(first.Path).Digest();
    EXPECT_EQ(digest.size(), 16u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(CachedNetworkSource(second.Path).Digest(), digest);

    const std::string text = test::ReadAll(second.Path / "3-Pf_TN3.nts");
    // A blank after the last option line alters no number of the network, but the digest follows
    // bytes, not meaning.
    second.Write("3-Pf_TN3.nts", text + " ");
    EXPECT_NE(CachedNetworkSource(second.Path).Digest(), digest);
    std::filesystem::remove(second.Path / "3-Pf_TN3.nts");
    const std::string without = CachedNetworkSource(second.Path).Digest();
    EXPECT_NE(without, digest);
    // Writing the old text again brings the old digest back, so the time of writing plays no part.
    second.Write("3-Pf_TN3.nts", text);
    EXPECT_EQ(CachedNetworkSource(second.Path).Digest(), digest);
    const std::string coefficients = test::ReadAll(second.Path / CoolingModelFileName);
    second.Write(CoolingModelFileName, coefficients + "\n");
    EXPECT_NE(CachedNetworkSource(second.Path).Digest(), digest);
    second.Write(CoolingModelFileName, coefficients);
    EXPECT_EQ(CachedNetworkSource(second.Path).Digest(), digest);
    EXPECT_EQ(DescribeNetworkProblems("N", {{"0-A1.nts", "missing"}, {"1-Fs_T03.nts", "malformed: x"}}),
              "network files missing or malformed in N: 0-A1.nts (missing), 1-Fs_T03.nts (malformed: x)");
}

// The cooling coefficients and the band file are read once, with the networks: they are what the digest
// covers, whatever becomes of the files afterwards.
TEST(CachedNetworkSource, CoolingCoefficientsAndBandsReadOnceUnderTheDigest) {
    TempDir dir;
    WriteModel(dir.Path, 5);
    // WriteModel writes no band file, so this source holds just a problem text that names it.
    const CachedNetworkSource without(dir.Path);
    EXPECT_FALSE(without.Bands().Bands.has_value());
    EXPECT_NE(without.Bands().Problem.find(ErrorBandsFileName), std::string::npos);

    ErrorBands bands;
    bands.Scale.fill(1);
    bands.Centres = {{0.4, 0.65, 0.27, 1.05, 0, 0, 0, 0, 0}};
    for (int k = 1; k <= CurveCount; ++k) {
        bands.Curves[static_cast<std::size_t>(k)] = {{0.0, {0.3, 0.6}}};
    }
    for (int j = 1; j <= TempCount; ++j) {
        bands.Temperatures[static_cast<std::size_t>(j)] = {{8, 16}};
    }
    dir.Write(ErrorBandsFileName, ErrorBandsText(bands));
    const CachedNetworkSource with(dir.Path);
    EXPECT_NE(with.Digest(), without.Digest());
    ASSERT_TRUE(with.Bands().Bands.has_value()) << with.Bands().Problem;
    // A copy taken while the files still exist, to compare with once they are gone.
    const CoolingCoefficients read = with.Coefficients();

    std::filesystem::remove(dir.Path / ErrorBandsFileName);
    std::filesystem::remove(dir.Path / CoolingModelFileName);
    EXPECT_TRUE(with.Bands().Bands.has_value());
    EXPECT_EQ(CoolingCoefficientsText(with.Coefficients()), CoolingCoefficientsText(read));
    // A source can still be built without the coefficients file; the FileError comes when
    // Coefficients is called.
    const CachedNetworkSource gone(dir.Path);
    EXPECT_THROW(gone.Coefficients(), FileError);
    EXPECT_NE(gone.Digest(), with.Digest());
}

TEST(CachedNetworkSource, SharedByThreads) {
    TempDir dir;
    WriteModel(dir.Path, 9);
    const CachedNetworkSource cached(dir.Path);
    std::mt19937 random(2);
    std::vector<Composition> compositions;
    for (int n = 0; n < 200; ++n) {
        compositions.push_back(RandomComposition(random));
    }
    std::vector<Computed> alone;
    for (const Composition& c : compositions) {
        alone.push_back(ComputeAll(cached, c));
    }
    // Sized in advance, so the threads write to separate elements of a vector that does not
    // reallocate, and no lock is needed. Thread 0 takes the even indices and thread 1 the odd
    // ones, 100 of the 200 each.
    std::vector<Computed> shared(compositions.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2; ++t) {
        // t is copied because the loop variable changes while the threads run. The rest is
        // captured by reference and must outlive them, which the joins below ensure.
        threads.emplace_back([&, t] {
            for (std::size_t i = t; i < compositions.size(); i += 2) {
                shared[i] = ComputeAll(cached, compositions[i]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < compositions.size(); ++i) {
        ExpectSame(shared[i], alone[i]);
    }
}

} // namespace
} // namespace kelvora
