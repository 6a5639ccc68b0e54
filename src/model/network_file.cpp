#include "model/network_file.h"
#include "model/messages.h"

#include "model/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <system_error>

namespace kelvora {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Reads a network file line by line, never keeping more than MaxLineLength characters of a line.
class LineReader {
public:
    enum class Overlong { Fail, Skip };

    LineReader(std::istream& in, const std::filesystem::path& fileName) : In(in), FileName(fileName) {}

    // Reads the next line without its CR LF or LF. At the end of the file it returns false and an
    // empty line, as reading past the end of a text file does. An overlong line fails at once
    // (Overlong::Fail), so that a file of endless digits is never read to its end, or has its rest
    // skipped unstored (Overlong::Skip).
    bool Next(std::string& line, Overlong overlong = Overlong::Fail) {
        line.clear();
        TooLong = false;
        ++LineNumber;
        std::streambuf& buffer = *In.rdbuf();
        bool any = false;
        for (;;) {
            const auto c = buffer.sbumpc();
            if (c == std::char_traits<char>::eof()) {
                break;
            }
            any = true;
            if (c == '\n') {
                break;
            }
            if (line.size() < TOurNet::MaxLineLength) {
                line.push_back(static_cast<char>(c));
            } else if (overlong == Overlong::Fail) {
                Fail<ConversionError>(
                    Say("строка длиннее {} символов ({}...)", TOurNet::MaxLineLength, Shown(line)));
            } else {
                TooLong = true;
            }
        }
        if (!TooLong && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return any;
    }

    int ReadInteger(const char* what) {
        std::string line;
        Next(line);
        return ToInteger(line, line, what);
    }

    double ReadReal(const char* what) {
        std::string line;
        Next(line);
        std::string_view text = WithoutPlus(TrimBlanks(line));
        double value = 0;
        // from_chars ignores the locale: the point is the separator whatever the process settings
        const auto [end, ec] =
            std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
            Fail<ConversionError>(
                Say("ожидается вещественное число ({}), а найдено «{}»", Say(what), Shown(line)));
        }
        return value;
    }

    // The value of an option line: the line from character position `skip` on, as an integer.
    int OptionValue(const std::string& line, std::size_t skip, const char* what) {
        if (TooLong) {
            Fail<ConversionError>(Say("параметр {} на слишком длинной строке", what));
        }
        return ToInteger(line.size() > skip ? line.substr(skip) : std::string(), line, what);
    }

    template <class Error> [[noreturn]] void Fail(const std::string& message) const {
        throw Error(Say("файл сети {}, строка {}: {}", FileName.string(), LineNumber, message));
    }

private:
    // Blanks around the number are allowed, nothing else: no trailing characters, no fraction.
    int ToInteger(const std::string& value, const std::string& line, const char* what) const {
        std::string_view text = WithoutPlus(TrimBlanks(value));
        int result = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
            Fail<ConversionError>(Say("ожидается целое число ({}), а найдено «{}»", Say(what), Shown(line)));
        }
        return result;
    }

    static std::string_view WithoutPlus(std::string_view text) {
        if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
            text.remove_prefix(1);
        }
        return text;
    }

    static std::string Shown(const std::string& line) { return line.substr(0, 40); }

    std::istream& In;
    const std::filesystem::path& FileName;
    long long LineNumber = 0;
    bool TooLong = false;
};

// a * b, or `limit` + 1 when the product exceeds limit (no overflow for a, b <= limit).
std::uint64_t BoundedProduct(std::uint64_t a, std::uint64_t b, std::uint64_t limit) {
    if (a != 0 && b > limit / a) {
        return limit + 1;
    }
    return a * b;
}

// Splits the input-name line: names are cut off one by one at the first blank; when the blanks run
// out, the rest of the line names the current input and every input after it.
void SplitInputNames(std::string_view line, int inputCount,
                     std::array<std::string, TOurNet::MaxInputs>& names) {
    for (int p = 0; p < inputCount; ++p) {
        const auto blank = line.find(' ');
        if (blank == std::string_view::npos) {
            for (int q = p; q < inputCount; ++q) {
                names[q] = std::string(line);
            }
            return;
        }
        names[p] = std::string(line.substr(0, blank));
        line.remove_prefix(blank + 1);
    }
}

} // namespace

bool TOurNet::LoadFromFile(const std::filesystem::path& fileName) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) {
        throw FileError(Say("файл сети {} отсутствует или это не файл", fileName.string()));
    }
    const std::uintmax_t fileSize = std::filesystem::file_size(fileName, error);
    if (error) {
        throw FileError(Say("файл сети {}: {}", fileName.string(), error.message()));
    }
    std::ifstream in(fileName, std::ios::binary); // closed by its destructor on every path
    if (!in.is_open()) {
        throw FileError(Say("файл сети {} не открывается", fileName.string()));
    }
    LineReader reader(in, fileName);

    // Every number stands on a line of its own, so a file of S bytes holds at most (S + 1) / 2 of
    // them: no size may ask for more than that.
    const std::uint64_t numberLimit = (static_cast<std::uint64_t>(fileSize) + 1) / 2;

    TOurNet net;
    net.LayerCount = reader.ReadInteger("число слоёв");
    if (net.LayerCount < 1 || static_cast<std::uint64_t>(net.LayerCount) > numberLimit) {
        reader.Fail<FileError>(Say("число слоёв {} вне пределов", net.LayerCount));
    }
    const int inputCount = reader.ReadInteger("число входов");
    if (inputCount < 0 || inputCount > MaxInputs) {
        reader.Fail<FileError>(Say("число входов {} вне пределов от 0 до 14", inputCount));
    }
    net.Sizes.push_back(inputCount);
    for (int i = 1; i <= net.LayerCount; ++i) {
        const int size = reader.ReadInteger("размер слоя");
        if (size < 1 || static_cast<std::uint64_t>(size) > numberLimit) {
            reader.Fail<FileError>(Say("размер слоя {} вне пределов", size));
        }
        net.Sizes.push_back(size);
    }
    std::uint64_t required = 0; // weight and bias lines
    for (int i = 0; i < net.LayerCount && required <= numberLimit; ++i) {
        required += BoundedProduct(static_cast<std::uint64_t>(net.Sizes[i + 1]),
                                   static_cast<std::uint64_t>(net.Sizes[i]) + 1, numberLimit);
    }
    if (required > numberLimit) {
        reader.Fail<FileError>(Say("размерам слоёв нужно больше весов, чем вмещает файл"));
    }

    // Rows are added as their numbers are read, so memory grows only with what the file really holds.
    net.Slope = reader.ReadReal("наклон");
    net.Spare = reader.ReadReal("запасное число");
    net.Weights.resize(static_cast<std::size_t>(net.LayerCount));
    net.Biases.resize(static_cast<std::size_t>(net.LayerCount));
    for (int i = 0; i < net.LayerCount; ++i) {
        const int inputs = net.Sizes[i];
        const int neurons = net.Sizes[i + 1];
        for (int j = 0; j < neurons; ++j) {
            std::vector<double> row;
            for (int k = 0; k < inputs; ++k) {
                // no reserve: a row grows only with the weights the file really holds
                row.push_back(reader.ReadReal("вес")); // NOLINT(performance-inefficient-vector-operation)
            }
            net.Weights[i].push_back(std::move(row));
            net.Biases[i].push_back(reader.ReadReal("смещение"));
        }
    }

    std::string line;
    if (!reader.Next(line) && inputCount > 0) {
        reader.Fail<FileError>(Say("файл кончается до имён входов"));
    }
    SplitInputNames(line, inputCount, net.InputNames);

    net.KTau = 5;
    net.Log = 1;
    while (reader.Next(line, LineReader::Overlong::Skip)) { // other lines are ignored, however long
        if (line.compare(0, 4, "KTau") == 0) {
            net.KTau = reader.OptionValue(line, 7, "KTau");
        }
        if (line.compare(0, 3, "Log") == 0) {
            net.Log = reader.OptionValue(line, 6, "Log");
        }
    }

    net.Outputs.resize(net.Sizes.size());
    for (std::size_t i = 0; i < net.Sizes.size(); ++i) {
        net.Outputs[i].assign(static_cast<std::size_t>(net.Sizes[i]), 0.0);
    }
    *this = std::move(net);
    return true;
}

double TOurNet::Neuron(std::span<const double> weights, double bias, std::span<const double> inputs,
                       double slope) {
    if (weights.size() != inputs.size()) {
        throw KelvoraError(Say("нейрон: весов {} на {} входов", weights.size(), inputs.size()));
    }
    double s = 0;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        s = inputs[k] * weights[k] + s;
    }
    s = bias + s;
    return 1.0 / (std::exp(-(s)*slope) + 1.0);
}

void TOurNet::Calc(const Composition& composition, std::span<double> result) {
    const int outputs = OutputCount();
    if (outputs < 1) {
        throw KelvoraError(Say("сеть: ничего не загружено"));
    }
    if (result.size() < static_cast<std::size_t>(outputs)) {
        throw KelvoraError(Say("сеть: места на {} результатов, а выходов {}", result.size(), outputs));
    }
    // Inputs are matched to the elements in element order; the first name that does not follow
    // that order stops the matching, and the inputs from it on keep their values.
    const auto inputCount = static_cast<std::size_t>(Sizes[0]);
    std::size_t p = 0;
    for (std::size_t e = 0; e < NetInputNames.size() && p < inputCount; ++e) {
        if (InputNames[p] == NetInputNames[e]) {
            Outputs[0][p] = composition[e];
            ++p;
        }
    }
    Propagate(Outputs, result);
}

std::vector<int> TOurNet::InputElements() const {
    // element order, stopping at the first name out of that order, as Calc matches
    const auto inputCount = Sizes.empty() ? std::size_t{0} : static_cast<std::size_t>(Sizes[0]);
    std::vector<int> elements(inputCount, -1);
    std::size_t p = 0;
    for (std::size_t e = 0; e < NetInputNames.size() && p < inputCount; ++e) {
        if (InputNames[p] == NetInputNames[e]) {
            elements[p] = static_cast<int>(e);
            ++p;
        }
    }
    return elements;
}

void TOurNet::Evaluate(const Composition& composition, std::span<double> result, TRealArr2& scratch,
                       std::span<const int> inputElements) const {
    const int outputs = OutputCount();
    if (outputs < 1) {
        throw KelvoraError(Say("сеть: ничего не загружено"));
    }
    if (result.size() < static_cast<std::size_t>(outputs)) {
        throw KelvoraError(Say("сеть: места на {} результатов, а выходов {}", result.size(), outputs));
    }
    std::vector<int> matched;
    if (inputElements.empty()) {
        matched = InputElements();
        inputElements = matched;
    }
    if (inputElements.size() != static_cast<std::size_t>(Sizes[0])) {
        throw KelvoraError(Say("сеть: сопоставление входов другой сети"));
    }
    scratch.resize(Sizes.size());
    for (std::size_t i = 0; i < Sizes.size(); ++i) {
        scratch[i].resize(static_cast<std::size_t>(Sizes[i]));
    }
    // inputs no element feeds stay 0, as in a freshly loaded network
    for (std::size_t p = 0; p < inputElements.size(); ++p) {
        const int e = inputElements[p];
        scratch[0][p] = e >= 0 && e < ElementCount ? composition[static_cast<std::size_t>(e)] : 0.0;
    }
    Propagate(scratch, result);
}

void TOurNet::Propagate(TRealArr2& rows, std::span<double> result) const {
    for (int i = 0; i < LayerCount; ++i) {
        for (std::size_t j = 0; j < Weights[i].size(); ++j) {
            rows[i + 1][j] = Neuron(Weights[i][j], Biases[i][j], rows[i], Slope);
        }
    }
    const auto& last = rows[static_cast<std::size_t>(LayerCount)];
    for (const double y : last) {
        if (!std::isfinite(y)) {
            throw KelvoraError(Say("сеть: выход не является конечным числом"));
        }
    }
    std::copy(last.begin(), last.end(), result.begin());
}

void TOurNet::FreeArrays() {
    if (LayerCount < 1 || Sizes.empty()) {
        return;
    }
    TRealArr3().swap(Weights);
    TRealArr2().swap(Biases);
    TRealArr2().swap(Outputs);
    std::vector<int>().swap(Sizes);
    LayerCount = 0;
}

int TOurNet::OutputCount() const {
    if (LayerCount < 1 || Sizes.size() != static_cast<std::size_t>(LayerCount) + 1 ||
        Outputs.size() != Sizes.size()) {
        return 0;
    }
    return Sizes.back();
}

} // namespace kelvora
