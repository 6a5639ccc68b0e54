#include "model/table_file.h"

#include "model/errors.h"
#include "model/messages.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <string_view>

namespace kelvora {

namespace {

constexpr std::size_t SkippedCountChars = 3; // the curve name and "/" in the usual count line

// Reads a text file line by line; lines end in CR LF, LF or CR. Past the end it yields empty lines.
class TableLines {
public:
    explicit TableLines(const std::filesystem::path& fileName) : Name_(fileName.filename().string()) {
        Stream_.open(fileName, std::ios::binary);
        if (!Stream_) {
            throw FileError(Say("Не удалось открыть файл таблицы \"{}\".", fileName.string()));
        }
    }

    // The next line without its line end; false (and an empty line) once the file has ended.
    bool Next(std::string& line) {
        line.clear();
        ++Number_;
        int c = Stream_.get();
        if (c == std::char_traits<char>::eof()) {
            return false;
        }
        while (c != std::char_traits<char>::eof() && c != '\n' && c != '\r') {
            line.push_back(static_cast<char>(c));
            c = Stream_.get();
        }
        if (c == '\r' && Stream_.peek() == '\n') {
            Stream_.get();
        }
        return true;
    }

    [[noreturn]] void FailConversion(const std::string& what) const { throw ConversionError(Where() + what); }
    [[noreturn]] void FailLayout(const std::string& what) const { throw FileError(Where() + what); }

private:
    std::string Where() const { return Say("Файл таблицы \"{}\", строка {}: ", Name_, Number_); }

    std::ifstream Stream_; // closed by its destructor on every path
    std::string Name_;
    int Number_ = 0;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// True for a blank or a control character.
bool IsSpaceOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The count after the first three characters: leading blanks, an optional sign, digits, nothing else.
int ParseCount(const std::string& line, TableLines& lines) {
    const std::string rest = line.size() > SkippedCountChars ? line.substr(SkippedCountChars) : std::string();
    std::string_view view = rest;
    while (!view.empty() && view.front() == ' ') {
        view.remove_prefix(1);
    }
    std::string_view digits = view;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    int value = 0;
    bool ok = !digits.empty();
    for (const char c : digits) {
        ok = ok && IsDigit(c);
    }
    if (ok) {
        const char* first = view.data() + (view.front() == '+' ? 1 : 0);
        const char* last = view.data() + view.size();
        const auto [ptr, ec] = std::from_chars(first, last, value);
        ok = ec == std::errc() && ptr == last;
    }
    if (!ok) {
        lines.FailConversion(Say("{} не является целым числом (число точек кривой).", Quoted(rest)));
    }
    return value;
}

// A point line: the temperature before the first blank, the time after it.
void ParsePoint(const std::string& line, double& temperature, double& time, TableLines& lines) {
    const auto blank = line.find(' ');
    if (blank == std::string::npos) {
        lines.FailConversion(Say("{}: нет пробела между температурой и временем.", Quoted(line)));
    }
    const std::string temperatureText = line.substr(0, blank);
    std::string_view timeText = std::string_view(line).substr(blank + 1);
    while (!timeText.empty() && IsSpaceOrControl(timeText.front())) {
        timeText.remove_prefix(1);
    }
    while (!timeText.empty() && IsSpaceOrControl(timeText.back())) {
        timeText.remove_suffix(1);
    }
    try {
        temperature = ParseTableReal(temperatureText);
        time = ParseTableReal(std::string(timeText));
    } catch (const ConversionError& error) {
        lines.FailConversion(error.what());
    }
}

} // namespace

double ParseTableReal(const std::string& text) {
    const auto fail = [&text]() -> double {
        throw ConversionError(Say("{} не является числом.", Quoted(text)));
    };
    // [sign] digits [. digits] [e [sign] digits], with at least one digit in the mantissa
    std::size_t i = 0;
    std::size_t start = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        start = text[i] == '+' ? 1 : 0;
        ++i;
    }
    int mantissaDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        return fail();
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        int exponentDigits = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return fail();
        }
    }
    if (i != text.size()) {
        return fail();
    }
    double value = 0;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + start, last, value, std::chars_format::general);
    if (ec != std::errc() || ptr != last || !std::isfinite(value)) {
        return fail();
    }
    return value;
}

void ReadTableFile(const std::filesystem::path& fileName, SteelData& data) {
    TableLines lines(fileName);
    std::string line;
    // The header ends with the first line that holds "/"; that line is the count line of curve 1.
    for (;;) {
        if (!lines.Next(line)) {
            lines.FailLayout(Say("конец файла, а строки с \"/\" (начало первой кривой) нет."));
        }
        if (line.find('/') != std::string::npos) {
            break;
        }
    }
    for (int k = 1; k <= CurveCount; ++k) {
        if (k > 1) {
            lines.Next(line);
        }
        const int n = ParseCount(line, lines);
        if (n > MaxExpPoints) {
            lines.FailLayout(
                Say("у кривой {} {} точек, допускается не больше {}.", CurveNames[k], n, MaxExpPoints));
        }
        data.ExpCount[k] = n;
        if (n <= 0) {
            continue;
        }
        auto& curve = data.ExpCurve[k];
        lines.Next(line);
        if (line.size() > SkippedCountChars) {
            ParsePoint(line, curve[1][0], curve[0][0], lines);
        }
        for (int j = 1; j <= n; ++j) {
            lines.Next(line);
            ParsePoint(line, curve[1][j], curve[0][j], lines);
        }
    }
}

} // namespace kelvora
