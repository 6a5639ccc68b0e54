/*
 * Checks how TOurNet reads a network file and evaluates it. Network texts are written into a
 * TempDir, loaded, and the fields, Calc results or exceptions compared with values worked out by
 * hand. The texts share one order: layer count, input count, layer sizes, slope, a spare number,
 * the weights of a neuron followed by its bias, the input names and last the options. A number too
 * many or too few therefore shifts the meaning of those after it.
 */
#include "model/errors.h"
#include "model/network_file.h"
#include "model_fixtures.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace kelvora {
namespace {

using test::ConstantNet;
using test::TempDir;

// Expected output of a neuron of slope 1, worked out apart from the network code. Logistic(0) is
// 0.5, which is how an input that received nothing shows in the name-matching test.
double Logistic(double s) {
    return 1.0 / (std::exp(-s) + 1.0);
}

TEST(NetworkOptions, LastLineOfAKeyWinsAndOtherLinesAreIgnored) {
    struct Case {
        std::string Options;
        int KTau;
        int Log;
    };
    // KTau 5 and Log 1 remain when no line sets them. Keys match by exact case, so "log = 2"
    // changes nothing. A carriage return, a missing final line end and a blank after the number
    // are accepted, and the 100,000-character line is skipped without losing the option after it.
    const Case cases[] = {
        {"", 5, 1},
        {"KTau = 12\nKTau = 7\n", 7, 1},
        {"log = 2\nktau = 3\n", 5, 1},
        {"Log = 2", 5, 2},
        {"KTau = 8\r\nLog = 2\r\n", 8, 2},
        {"comment\nKTau = -3 \n\nLog = +2\n", -3, 2},
        {std::string(100000, 'x') + "\nLog = 2\n", 5, 2},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Options.substr(0, 40));
        TOurNet net;
        ASSERT_TRUE(net.LoadFromFile(dir.Write("net.nts", ConstantNet({0.5}, c.Options))));
        EXPECT_EQ(net.KTau, c.KTau);
        EXPECT_EQ(net.Log, c.Log);
    }
}

TEST(NetworkOptions, ValueThatIsNotAnIntegerIsAConversionError) {
    TempDir dir;
    // "KTau=7" fails although 7 is an integer: without blanks around the equals sign it is still
    // taken as a KTau line, not ignored as a comment would be.
    for (const std::string& options :
         std::vector<std::string>{"KTau=7\n", "KTau = x\n", "Log = 2.5\n", "KTau = 99999999999\n",
                                  "Log = 2 junk\n", "KTau = " + std::string(10000, '1') + "\n"}) {
        SCOPED_TRACE(options.substr(0, 40));
        TOurNet net;
        EXPECT_THROW(net.LoadFromFile(dir.Write("net.nts", ConstantNet({0.5}, options))), ConversionError);
        EXPECT_EQ(net.OutputCount(), 0); // a failed load leaves the object empty
    }
}

// Three inputs, three neurons; neuron j passes input j through the logistic function.
std::string PassThroughNet(const std::string& names) {
    // After the header 1, 3, 3, 1, 0 come three rows of four numbers: three weights, one of them
    // 1, and bias 0. Output j is thus Logistic(input j) and shows what reached that input.
    return "1\n3\n3\n1\n0\n1\n0\n0\n0\n0\n1\n0\n0\n0\n0\n1\n0\n" + names + "\n";
}

TEST(NetworkInputs, NamesAreMatchedInElementOrder) {
    struct Case {
        std::string Names;
        std::array<std::string, 3> InputNames;
        std::array<double, 3> Inputs; // what reaches inputs 0, 1, 2
    };
    const double C = 0.4, Mn = 1.2, Cr = 2.0;
    // Names are matched forward through the element order, and matching ends at the first name not
    // found further on. With Mn100 first, C100 lies behind, so inputs 1 and 2 both get 0 although
    // Cr100 would fit. A short line repeats its last name: "C100 Cr100" gives a second Cr100,
    // which finds no match. Two blanks make an empty name, which ends matching too.
    const Case cases[] = {
        {"C100 Mn100 Cr100", {"C100", "Mn100", "Cr100"}, {C, Mn, Cr}},
        {"Mn100 C100 Cr100", {"Mn100", "C100", "Cr100"}, {Mn, 0, 0}},
        {"C100 Cr100", {"C100", "Cr100", "Cr100"}, {C, Cr, 0}},
        {"C100  Cr100", {"C100", "", "Cr100"}, {C, 0, 0}},
        {"C100 Mn100 Cr100 Ni100\r", {"C100", "Mn100", "Cr100"}, {C, Mn, Cr}},
        {"C100 Xx100 Cr100", {"C100", "Xx100", "Cr100"}, {C, 0, 0}},
    };
    TempDir dir;
    Composition composition{};
    composition[0] = C;
    composition[1] = Mn;
    composition[3] = Cr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Names);
        TOurNet net;
        ASSERT_TRUE(net.LoadFromFile(dir.Write("net.nts", PassThroughNet(c.Names))));
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(net.InputNames[p], c.InputNames[p]);
        }
        EXPECT_EQ(net.InputNames[3], "");
        std::array<double, 3> result{};
        net.Calc(composition, result);
        for (int p = 0; p < 3; ++p) {
            EXPECT_DOUBLE_EQ(result[p], Logistic(c.Inputs[p])) << "input " << p;
        }
    }
}

TEST(NetworkEvaluation, OneNeuronIsTheLogisticOfBiasPlusWeightedSum) {
    TempDir dir;
    const auto file = [&](double w0, double w1, double bias, double slope) {
        return dir.Write("net.nts", "1\n2\n1\n" + test::Real(slope) + "\n7.5\n" + test::Real(w0) + "\n" +
                                        test::Real(w1) + "\n" + test::Real(bias) + "\nC100 Si100\n");
    };
    TOurNet net;
    ASSERT_TRUE(net.LoadFromFile(file(0.7, -1.3, 0, 2)));
    EXPECT_EQ(net.Spare, 7.5);
    double y = 0;
    net.Calc(Composition{}, std::span(&y, 1));
    EXPECT_EQ(y, 0.5); // all inputs 0 and bias 0

    ASSERT_TRUE(net.LoadFromFile(file(0.7, -1.3, 0.25, 2)));
    Composition composition{};
    composition[0] = 0.45;
    composition[2] = 0.3;
    net.Calc(composition, std::span(&y, 1));
    // 0.45 * 0.7 - 0.3 * 1.3 = -0.075, and the bias makes it 0.175. Slope 2 multiplies the whole
    // sum, bias included, giving 0.35 and y about 0.587.
    EXPECT_DOUBLE_EQ(y, 1 / (std::exp(-(0.25 + (0.3 * -1.3 + 0.45 * 0.7)) * 2) + 1));
}

TEST(NetworkEvaluation, HiddenLayerFeedsTheOutputLayer) {
    // 1 input -> 2 hidden neurons -> 1 output, slope 1
    TempDir dir;
    TOurNet net;
    ASSERT_TRUE(
        net.LoadFromFile(dir.Write("net.nts", "2\n1\n2\n1\n1\n0\n2\n-1\n-3\n0.5\n1.5\n-2\n0.1\nC100\n")));
    ASSERT_EQ(net.OutputCount(), 1);
    Composition composition{};
    composition[0] = 0.6;
    double y = 0;
    net.Calc(composition, std::span(&y, 1));
    // h0 = Logistic(0.2), about 0.550, and h1 = Logistic(-1.3), about 0.214. The output sum is
    // then about 0.496 and y about 0.622.
    const double h0 = Logistic(-1 + 0.6 * 2);
    const double h1 = Logistic(0.5 + 0.6 * -3);
    EXPECT_DOUBLE_EQ(y, Logistic(0.1 + (h1 * -2 + (h0 * 1.5 + 0))));
}

TEST(NetworkEvaluation, CalcRefusesWhatItCannotDo) {
    TempDir dir;
    TOurNet net;
    std::array<double, 2> room{};
    EXPECT_THROW(net.Calc(Composition{}, room), KelvoraError); // nothing loaded
    ASSERT_TRUE(net.LoadFromFile(dir.Write("net.nts", ConstantNet({0.2, 0.4, 0.6}))));
    EXPECT_EQ(net.OutputCount(), 3);
    EXPECT_THROW(net.Calc(Composition{}, room), KelvoraError); // room for 2 of 3 outputs
    net.FreeArrays();
    EXPECT_EQ(net.OutputCount(), 0);
    EXPECT_TRUE(net.Weights.empty() && net.Biases.empty() && net.Outputs.empty() && net.Sizes.empty());
    EXPECT_THROW(net.Calc(Composition{}, room), KelvoraError);
    net.FreeArrays(); // nothing left: does nothing
}

TEST(NetworkFile, MalformedFilesAreRejected) {
    enum Kind { File, Conversion };
    struct Case {
        const char* Name;
        std::string Content;
        Kind Expected;
    };
    const std::string digits(1 << 20, '7');
    std::string zeroLines; // 100 numbers: each size fits the file, their product does not
    for (int i = 0; i < 100; ++i) {
        zeroLines += "0\n";
    }
    // Conversion is expected where a line does not parse as the number due there or is absent,
    // File where the numbers parse but describe an impossible network, or the name line is absent.
    // In "weights beyond the file", 40 neurons of 15 numbers and 40 of 41 make 2240, far more than
    // the file's hundred or so lines.
    const Case cases[] = {
        {"empty file", "", Conversion},
        {"non-numeric layer count", "one\n1\n1\n1\n0\n0\n0\nC100\n", Conversion},
        {"integer with junk", "1x\n1\n1\n1\n0\n0\n0\nC100\n", Conversion},
        {"real where an integer is expected", "1\n1.0\n1\n1\n0\n0\n0\nC100\n", Conversion},
        {"integer overflow", "99999999999\n1\n1\n1\n0\n0\n0\nC100\n", Conversion},
        {"comma in a real", "1\n1\n1\n0,5\n0\n0\n0\nC100\n", Conversion},
        {"not a finite real", "1\n1\n1\ninf\n0\n0\n0\nC100\n", Conversion},
        {"nan weight", "1\n1\n1\n1\n0\nnan\n0\nC100\n", Conversion},
        {"truncated in the weights", "1\n2\n1\n1\n0\n0.5\n", Conversion},
        {"truncated in the layer sizes", "3\n2\n1\n", Conversion},
        {"a megabyte of digits on one line", "1\n1\n1\n" + digits + "\n0\n0\n0\nC100\n", Conversion},
        {"more than 14 inputs", "1\n15\n1\n1\n0\n" + std::string(16 * 2, '0') + "\nC100\n", File},
        {"negative input count", "1\n-1\n1\n1\n0\n0\nC100\n", File},
        {"no layers", "0\n1\n1\n0\nC100\n", File},
        {"negative layer count", "-2\n1\n1\n1\n0\n0\n0\nC100\n", File},
        {"zero neurons", "1\n1\n0\n1\n0\nC100\n", File},
        {"negative layer size", "1\n1\n-5\n1\n0\n0\n0\nC100\n", File},
        {"layer count beyond the file", "2000000000\n1\n1\n1\n0\n0\n0\nC100\n", File},
        {"layer size beyond the file", "1\n14\n2000000000\n1\n0\n0\nC100\n", File},
        {"weights beyond the file", "2\n14\n40\n40\n1\n0\n" + zeroLines + "C100\n", File},
        {"no input-name line", "1\n1\n1\n1\n0\n0.5\n0.5\n", File},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto file = dir.Write("net.nts", c.Content);
        TOurNet net;
        if (c.Expected == Conversion) {
            EXPECT_THROW(net.LoadFromFile(file), ConversionError);
        } else {
            EXPECT_THROW(net.LoadFromFile(file), FileError);
        }
        EXPECT_EQ(net.LayerCount, 0);
    }
}

TEST(NetworkFile, MissingFileOrFolderIsAFileError) {
    TempDir dir;
    TOurNet net;
    EXPECT_THROW(net.LoadFromFile(dir.Path / "missing.nts"), FileError);
    EXPECT_THROW(net.LoadFromFile(dir.Path), FileError);
}

TEST(NetworkFile, GigabytesOfContentAreNotReadOrAllocated) {
    // A sparse file of 3 GB: a header asking for 50 million neurons (allowed by the file's size),
    // followed by one endless line. Reading must stop at the first overlong line.
    TempDir dir;
    // 50,000,000 neurons with 14 weights and a bias are 750 million numbers; at two bytes or more
    // each they need 1.5 GB, which fits into 3 GB. A ConversionError instead of a FileError shows
    // that reading got past the size check to the long line.
    const auto file = dir.Write("huge.nts", "1\n14\n50000000\n1\n0\n" + std::string(5000, '1'));
    std::error_code error;
    std::filesystem::resize_file(file, 3ull << 30, error);
    if (error) {
        GTEST_SKIP() << "no sparse files here: " << error.message();
    }
    TOurNet net;
    EXPECT_THROW(net.LoadFromFile(file), ConversionError);
}

TEST(NetworkFile, FilesAreClosedOnEveryPath) {
    const auto openFiles = [] {
        // The count includes the handle opened for listing the folder itself; it is in both counts
        // and cancels out.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    if (!std::filesystem::exists("/proc/self/fd")) {
        GTEST_SKIP() << "no /proc/self/fd";
    }
    TempDir dir;
    const auto good = dir.Write("good.nts", ConstantNet({0.5}));
    const auto bad = dir.Write("bad.nts", "1\n1\n1\n1\n0\n");
    const auto before = openFiles();
    for (int i = 0; i < 20; ++i) {
        TOurNet net;
        EXPECT_TRUE(net.LoadFromFile(good));
        EXPECT_THROW(net.LoadFromFile(bad), ConversionError);
    }
    EXPECT_EQ(openFiles(), before);
}

// A decimal comma for every stream and number formatting that honours the C++ global locale.
struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(NetworkFile, RealsUseAPointWhateverTheLocale) {
    // The new locale owns the facet, so nothing is deleted here. It has no name and cannot be
    // relied on to change the C locale, which is therefore set separately.
    const std::locale savedGlobal =
        std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    // If none of these is installed, the C locale stays as it was and the test covers just the C++
    // one.
    for (const char* name : {"de_DE.UTF-8", "ru_RU.UTF-8", "de_DE.utf8", "ru_RU.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            break;
        }
    }
    TempDir dir;
    TOurNet net;
    bool loaded = false;
    // Leaving the test here would keep the comma locales for the tests that follow, so the outcome
    // is stored and judged after both are restored.
    try {
        loaded = net.LoadFromFile(dir.Write("net.nts", "1\n1\n1\n1.5E-3\n-2.25\n0.5\n1234.5\nC100\n"));
    } catch (...) {
    }
    // The C locale is restored last, because setting a named C++ global locale also sets the C
    // one.
    std::locale::global(savedGlobal);
    std::setlocale(LC_ALL, savedC.c_str());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(net.Slope, 1.5e-3);
    EXPECT_EQ(net.Spare, -2.25);
    EXPECT_EQ(net.Weights[0][0][0], 0.5);
    EXPECT_EQ(net.Biases[0][0], 1234.5);
}

} // namespace
} // namespace kelvora
