/*
 * Reads and writes compositions as text files, with the checks on both sides built on
 * CheckContents. Reading goes from the file's status and size through a bounded read to
 * ParseCompositionFile, and then, if the caller asks for boron, makes a second pass over the same
 * text. Writing turns entry texts into numbers, checks and formats them, and only then hands the
 * finished text to WriteFileAtomically, so a composition that breaks the rules never reaches the
 * disk. Faults are reported as FileError or ConversionError with a message naming the file, the
 * line or the element where that is known.
 */
#include "model/composition_file.h"

#include "model/atomic_file.h"
#include "model/composition.h"
#include "model/cooling_model.h"
#include "model/errors.h"
#include "model/messages.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <string_view>

namespace kelvora {

// Serves the reader and the writer alike, and its index is the index into the values, so the order
// must match the entry order. Names are compared exactly: "MN" is not "Mn".
const std::array<std::string, UiElementCount> CompositionFileNames = {"C",  "Mn", "Si", "Cr", "Ni",
                                                                      "Mo", "W",  "V",  "Al"};

namespace {

namespace fs = std::filesystem;

// Returns a view into the caller's text, valid only as long as that text. A carriage return is not
// removed here; both parsers cut it off themselves.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A piece of the file quoted in a message, cut short so that a line of rubbish stays readable.
std::string Quote(std::string_view text) {
    constexpr std::size_t limit = 40;
    if (text.size() <= limit) {
        return "«" + std::string(text) + "»";
    }
    return "«" + std::string(text.substr(0, limit)) + "…»";
}

std::string FileContext(const std::string& fileName) {
    return Say("Файл хим.состава «{}»", fileName);
}

std::string LineContext(const std::string& fileName, int line) {
    return Say("{}, строка {}: ", FileContext(fileName), line);
}

bool InRange(double value) {
    return std::isfinite(value) && value >= 0 && value <= CompositionFileMaxValue;
}

std::string RangeText() {
    return Say("допустимы значения от 0 до 100 (% по массе)");
}

std::string SumText(double sum) {
    return Say("сумма содержаний {} % больше 100 %", FormatCompositionValue(sum, '.'));
}

// The composition rule of CheckContents, in the file's words.
void CheckValues(const CompositionFileValues& values) {
    const std::optional<ContentProblem> problem = CheckContents(values);
    if (!problem) {
        return;
    }
    // The sum has no element name, so it must be handled before Element is used as an index below.
    if (problem->Element < 0) {
        throw FileError(Say("Хим.состав не записан: {}.", SumText(problem->Value)));
    }
    throw FileError(Say("Хим.состав не записан: содержание {} {} вне пределов, {}.",
                        CompositionFileNames[problem->Element], FormatCompositionValue(problem->Value, '.'),
                        RangeText()));
}

} // namespace

CompositionFileValues ParseCompositionFile(const std::string& text, const std::string& fileName) {
    std::string_view rest = text;
    // Skips a UTF-8 byte order mark, which some editors put in front; left in place, it would make
    // the header comparison fail.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        rest.remove_prefix(3);
    }
    CompositionFileValues values{};
    std::array<bool, UiElementCount> seen{};
    bool headerSeen = false;
    int lineNumber = 0;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a line feed leaves end at npos: the line takes all that remains, and
        // rest becomes empty, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = Trim(line);
        // This comes before the header test, so blank lines and comments may also stand above the
        // header.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (!headerSeen) {
            if (line == CompositionFileHeader) {
                headerSeen = true;
                continue;
            }
            // The prefix is 20 characters long, so for "Kelvora composition 2" the message quotes
            // just the "2". Another version is told apart from a file of some other kind, which
            // gets the message below.
            if (line.substr(0, 20) == "Kelvora composition ") {
                throw FileError(LineContext(fileName, lineNumber) +
                                Say("версия {} не поддерживается (ожидается «{}»).", Quote(line.substr(20)),
                                    CompositionFileHeader));
            }
            throw FileError(Say("{} не является файлом хим.состава: первая строка должна быть «{}».",
                                FileContext(fileName), CompositionFileHeader));
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            throw FileError(LineContext(fileName, lineNumber) +
                            Say("ожидается «Элемент = значение», а не {}.", Quote(line)));
        }
        const std::string_view name = Trim(line.substr(0, equals));
        const std::string_view valueText = Trim(line.substr(equals + 1));
        int index = -1;
        for (int i = 0; i < UiElementCount; ++i) {
            if (name == CompositionFileNames[i]) {
                index = i;
            }
        }
        if (index < 0) {
            throw FileError(
                LineContext(fileName, lineNumber) +
                Say("неизвестный элемент {} (допустимы C, Mn, Si, Cr, Ni, Mo, W, V, Al).", Quote(name)));
        }
        // A repeated element is an error even if both values agree; neither line silently wins.
        if (seen[index]) {
            throw FileError(LineContext(fileName, lineNumber) +
                            Say("элемент {} указан повторно.", CompositionFileNames[index]));
        }
        double value = 0;
        try {
            // The separator is fixed as a point whatever the entry fields use, so "0,36" is
            // refused. The catch keeps the error type and replaces the message with one that names
            // the line and the element.
            value = ParseCompositionValue(std::string(valueText), '.');
        } catch (const ConversionError&) {
            throw ConversionError(LineContext(fileName, lineNumber) +
                                  Say("значение {} элемента {} не является числом (дробная часть пишется "
                                      "через точку).",
                                      Quote(valueText), CompositionFileNames[index]));
        }
        if (!InRange(value)) {
            throw FileError(LineContext(fileName, lineNumber) + Say("содержание {} {} вне пределов, {}.",
                                                                    CompositionFileNames[index],
                                                                    Quote(valueText), RangeText()));
        }
        values[index] = value + 0.0; // -0 becomes 0
        seen[index] = true;
    }
    // Reached without a header only when the text is empty or holds nothing but blank lines and
    // comments; any other first line has already thrown.
    if (!headerSeen) {
        throw FileError(Say("{} пуст или не является файлом хим.состава.", FileContext(fileName)));
    }
    // The missing names are gathered first so that one message lists them all, for example "W, V".
    std::string missing;
    for (int i = 0; i < UiElementCount; ++i) {
        if (!seen[i]) {
            missing += (missing.empty() ? "" : ", ") + CompositionFileNames[i];
        }
    }
    if (!missing.empty()) {
        throw FileError(Say("{}: не указано содержание {}.", FileContext(fileName), missing));
    }
    // Each value has already passed InRange, so only the sum can fail here and SumText fits
    // without a look at Element. This holds while CompositionFileMaxValue is not above MaxContent.
    if (const std::optional<ContentProblem> problem = CheckContents(values)) {
        throw FileError(Say("{}: {}.", FileContext(fileName), SumText(problem->Value)));
    }
    return values;
}

// Looks only at comment lines in which B is followed by an equals sign, with blanks allowed
// between the parts: "#B=0.003" counts, "# Base = 1" doesn't. If there are several such lines,
// each is checked and the last one gives the result. The header is not checked here;
// ReadCompositionFile runs ParseCompositionFile first.
double ParseCompositionFileBoron(const std::string& text, const std::string& fileName) {
    double boron = 0;
    int lineNumber = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        ++lineNumber;
        line = Trim(line.substr(0, line.find('\r')));
        if (line.empty() || line.front() != '#') {
            continue;
        }
        line = Trim(line.substr(1));
        if (line.empty() || line.front() != 'B') {
            continue;
        }
        line = Trim(line.substr(1));
        if (line.empty() || line.front() != '=') {
            continue;
        }
        const std::string_view valueText = Trim(line.substr(1));
        const std::optional<double> value = TryParseCompositionValue(valueText, '.');
        // The message spells out the upper limit as text, so a change to MaxBoron must be carried
        // over to it, here and in FormatCompositionFile.
        if (!value || !(*value >= 0 && *value <= MaxBoron)) {
            throw FileError(
                LineContext(fileName, lineNumber) +
                Say("содержание бора {} должно быть числом от 0 до 0.005 (% по массе).", Quote(valueText)));
        }
        boron = *value + 0.0;
    }
    return boron;
}

std::string FormatCompositionFile(const CompositionFileValues& values, double boron) {
    // Checked before any text is built, so the caller gets either a complete file text or an
    // exception.
    CheckValues(values);
    std::string text = std::string(CompositionFileHeader) + "\n";
    for (int i = 0; i < UiElementCount; ++i) {
        text += CompositionFileNames[i] + " = " + FormatCompositionValue(values[i], '.') + "\n";
    }
    // Zero boron writes no line, and ParseCompositionFileBoron returns 0 when there is none, so
    // the value survives a round trip.
    if (boron > 0) {
        if (!(boron <= MaxBoron)) {
            throw FileError(Say("Хим.состав не записан: содержание бора {} вне пределов от 0 до 0.005 %.",
                                FormatCompositionValue(boron, '.')));
        }
        text += "# B = " + FormatCompositionValue(boron, '.') + "\n";
    }
    return text;
}

CompositionFileValues ReadCompositionFile(const std::filesystem::path& path, double* boron) {
    const std::string name = path.string();
    std::error_code error;
    // The overloads taking an error_code don't throw filesystem_error for a failed query, so the
    // failure can be reported as a FileError like the other faults.
    const auto status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        throw FileError(Say("{} не найден.", FileContext(name)));
    }
    if (!fs::is_regular_file(status)) {
        throw FileError(Say("{} не является обычным файлом.", FileContext(name)));
    }
    const auto size = fs::file_size(path, error);
    if (error) {
        throw FileError(Say("{} не удалось прочитать.", FileContext(name)));
    }
    if (size > CompositionFileMaxSize) {
        throw FileError(Say("{} слишком велик ({} байт); это не файл хим.состава.", FileContext(name), size));
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        throw FileError(Say("{} не удалось открыть для чтения.", FileContext(name)));
    }
    // The size may have changed since it was asked; never read more than the limit.
    std::string text(CompositionFileMaxSize + 1, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here; only
    // badbit means a real read error.
    if (stream.bad()) {
        throw FileError(Say("{} не удалось прочитать.", FileContext(name)));
    }
    text.resize(static_cast<std::size_t>(stream.gcount()));
    // The buffer has room for one byte beyond the limit, which tells the two cases apart: a file
    // of 65536 bytes passes, while 65537 bytes read means that it is too long.
    if (text.size() > CompositionFileMaxSize) {
        throw FileError(Say("{} слишком велик; это не файл хим.состава.", FileContext(name)));
    }
    const CompositionFileValues values = ParseCompositionFile(text, name);
    // A caller that passes no pointer skips the boron check too, so a faulty boron line doesn't
    // keep it from the nine values.
    if (boron != nullptr) {
        *boron = ParseCompositionFileBoron(text, name);
    }
    return values;
}

void WriteCompositionFile(const std::filesystem::path& path, const CompositionFileValues& values,
                          double boron) {
    // Comes first, so a composition outside the limits throws before the path is looked at.
    const std::string text = FormatCompositionFile(values, boron);
    const std::string name = path.string();
    // Builds the exception without throwing it; each place that uses it throws the result.
    const auto failed = [&name](const std::string& why) {
        return FileError(Say("Хим.состав не записан в файл «{}»: {}.", name, why));
    };
    // The file name is empty for an empty path and for one that ends in a separator.
    if (path.filename().empty()) {
        throw failed(Say("не указано имя файла"));
    }
    std::error_code error;
    // On an error is_directory returns false, so the code goes on to the write, which then gives
    // its own reason for failing.
    if (fs::is_directory(path, error)) {
        throw failed(Say("это папка"));
    }
    try {
        WriteFileAtomically(path, text);
    } catch (const FileWriteError& writeError) {
        throw failed(writeError.Reason());
    }
}

// Only turns the texts into numbers, all nine before the overload that writes is called. The
// limits are checked there, through FormatCompositionFile.
void WriteCompositionFile(const std::filesystem::path& path,
                          const std::array<std::string, UiElementCount>& entryTexts, char decimalSeparator,
                          double boron) {
    CompositionFileValues values{};
    for (int i = 0; i < UiElementCount; ++i) {
        try {
            values[i] = ParseCompositionValue(entryTexts[i], decimalSeparator);
        } catch (const ConversionError& error) {
            throw ConversionError(
                Say("Хим.состав не записан: содержание {} {}", CompositionFileNames[i], error.what()));
        }
    }
    WriteCompositionFile(path, values, boron);
}

} // namespace kelvora
