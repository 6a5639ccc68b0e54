/*
 * Reads and writes a settings file made of two parts. The first 37 lines are taken purely by
 * position: the reader cuts off a fixed number of characters and never looks at the key, so writer
 * and reader must agree on order and key length. After them come optional "key = value" lines,
 * found by key in whatever order and written only when they differ from the default. A bad
 * positional line stops reading with an exception, while a bad optional line is added to a list of
 * problems and passed over.
 */
#include "diagram/settings_file.h"

#include "model/atomic_file.h"
#include "model/errors.h"
#include "model/messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <system_error>

namespace kelvora {

namespace {

// Reads the settings lines one by one; lines end in CR LF (LF or CR alone are taken too). Past the end
// of the file every line is empty.
class SettingsLines {
public:
    explicit SettingsLines(std::ifstream& stream) : Stream_(stream) {}

    // The next line with `skip` leading characters removed.
    std::string Next(std::size_t skip) {
        // Counted before reading, so messages number lines from 1. Lines past the end of the file
        // count as well.
        ++Number_;
        std::string line;
        int c = Stream_.get();
        while (c != std::char_traits<char>::eof() && c != '\n' && c != '\r') {
            line.push_back(static_cast<char>(c));
            c = Stream_.get();
        }
        // Takes the LF of a CR LF pair along, or it would be read as an extra empty line and shift
        // all later settings.
        if (c == '\r' && Stream_.peek() == '\n') {
            Stream_.get();
        }
        // "FormH = 450" with skip 8 gives "450". The removed part is not checked, and a line no
        // longer than skip gives an empty text.
        return line.size() > skip ? line.substr(skip) : std::string();
    }

    // Names the line read last, so it has to be called before the next Next.
    [[noreturn]] void Fail(const std::string& text, const std::string& what) const {
        throw ConversionError(
            Say("Файл настроек \"{}\", строка {}: \"{}\" {}", SettingsFileName, Number_, text, what));
    }

    // The next line converted to an integer: leading blanks, an optional sign, digits and nothing else.
    int NextInt(std::size_t skip) {
        const std::string text = Next(skip);
        std::size_t first = text.find_first_not_of(' ');
        // A missing line ends up here as well: it reads as empty, and an empty text is no number.
        if (first == std::string::npos) {
            Fail(text, Say("не является целым числом."));
        }
        if (text[first] == '+') {
            ++first;
        }
        int value = 0;
        const char* begin = text.data() + first;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        // The whole rest of the line must be used up, so "12 " and "12a" fail, as do a sign
        // without digits and a value too large for int.
        if (ec != std::errc() || ptr != end || begin == end || *begin == '+') {
            Fail(text, Say("не является целым числом."));
        }
        return value;
    }

    FontStyle NextStyle(std::size_t skip) {
        const std::string text = Next(skip);
        try {
            return ParseFontStyleDigits(text);
        } catch (const ConversionError&) {
            // Thrown anew to add the line number, which the digit parser does not know.
            Fail(text, Say("не является набором цифр стиля шрифта."));
        }
    }

private:
    std::ifstream& Stream_;
    int Number_ = 0;
};

// The skips are the lengths of "OldFontName = " (14), "OldFontSize = " (14) and "OldFontStyle = "
// (15); the prefixes Old, New and Net are equally long, so one function serves all three fonts. A
// size out of range is moved to the nearest limit, not refused.
void ReadFont(SettingsLines& lines, DiagramFont& font) {
    font.Name = lines.Next(14);
    font.SetSize(std::clamp(lines.NextInt(14), MinFontSize, MaxFontSize));
    // Cleared first, so that a bad style line leaves a plain font and not the previous style.
    font.Style = {};
    font.Style = lines.NextStyle(15);
}

// The " = " adds three characters to the key; the skip counts of the positional reader depend on
// it.
void WriteLine(std::string& text, const std::string& key, const std::string& value) {
    text += key + " = " + value + "\r\n";
}

void WriteFont(std::string& text, const std::string& prefix, const DiagramFont& font) {
    WriteLine(text, prefix + "FontName", font.Name);
    WriteLine(text, prefix + "FontSize", std::to_string(font.Size()));
    WriteLine(text, prefix + "FontStyle", FontStyleDigits(font.Style));
}

} // namespace

// Bold and underline give "13"; a plain font gives an empty text, which reads back as plain.
std::string FontStyleDigits(const FontStyle& style) {
    std::string digits;
    if (style.Bold) {
        digits += '1';
    }
    if (style.Italic) {
        digits += '2';
    }
    if (style.Underline) {
        digits += '3';
    }
    if (style.StrikeOut) {
        digits += '4';
    }
    return digits;
}

// Order and repeats do not matter: "31" and "1133" both mean bold and underlined. Anything but a
// digit is refused, a blank included.
FontStyle ParseFontStyleDigits(const std::string& digits) {
    FontStyle style;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            throw ConversionError(Say("\"{}\" не является набором цифр стиля шрифта.", digits));
        }
        switch (c) {
        case '1':
            style.Bold = true;
            break;
        case '2':
            style.Italic = true;
            break;
        case '3':
            style.Underline = true;
            break;
        case '4':
            style.StrikeOut = true;
            break;
        default:
            break; // other digits stand for nothing
        }
    }
    return style;
}

// Returns false, with nothing changed, when there is no file. Values are stored as they are read,
// so after an exception the lines before the bad one have already taken effect.
bool ReadSettings(const std::filesystem::path& fileName, WindowBounds& bounds, TAnyGraph& graph) {
    std::error_code error;
    if (!std::filesystem::exists(fileName, error)) {
        return false;
    }
    // Something that exists under this name but is no ordinary file, such as a folder, is an error
    // and not a missing file.
    if (!std::filesystem::is_regular_file(fileName, error)) {
        throw FileError(Say("Файл настроек \"{}\" не является файлом.", fileName.string()));
    }
    std::ifstream stream(fileName, std::ios::binary); // closed by its destructor on every path
    if (!stream) {
        throw FileError(Say("Не удалось открыть файл настроек \"{}\".", fileName.string()));
    }
    SettingsLines lines(stream);
    // Each skip is the key's length plus 3: "FormH = " is 8 characters, "NewLineW = " is 11. A
    // renamed key or a moved line here needs the same change in SettingsText.
    bounds.Height = lines.NextInt(8);
    bounds.Width = lines.NextInt(8);
    bounds.Left = lines.NextInt(8);
    bounds.Top = lines.NextInt(8);
    // Numbers outside their range are pulled to the nearest limit from here on; only text that is
    // no integer stops the reading.
    graph.LineW = std::clamp(lines.NextInt(8), MinLineWidth, MaxLineWidth);
    graph.NewLineW = std::clamp(lines.NextInt(11), MinLineWidth, MaxLineWidth);
    // Any number other than 1 counts as off.
    graph.AddNet = lines.NextInt(9) == 1;
    graph.DeltaL = std::clamp(lines.NextInt(9), 0, MaxMargin);
    graph.DeltaR = std::clamp(lines.NextInt(9), 0, MaxMargin);
    graph.DeltaT = std::clamp(lines.NextInt(9), 0, MaxMargin);
    graph.DeltaB = std::clamp(lines.NextInt(9), 0, MaxBottomMargin);
    graph.DeltaNum = std::clamp(lines.NextInt(11), 0, MaxMargin);
    ReadFont(lines, graph.OldFont);
    ReadFont(lines, graph.NewFont);
    ReadFont(lines, graph.NetFont);
    for (int r = 1; r <= 8; ++r) {
        for (int s = 0; s <= 1; ++s) {
            // Keeps the low 24 bits, so a negative number is accepted: -1 becomes 16777215.
            graph.Color[r][s] = static_cast<ColorValue>(lines.NextInt(10)) & 0xFFFFFFu;
        }
    }
    return true;
}

// Produces exactly the 37 positional lines: 12 single values, 3 fonts of 3 lines each and 16
// colours. The order is the one ReadSettings expects.
std::string SettingsText(const WindowBounds& bounds, const TAnyGraph& graph) {
    std::string text;
    WriteLine(text, "FormH", std::to_string(bounds.Height));
    WriteLine(text, "FormW", std::to_string(bounds.Width));
    // A position that was never set is written as 0, because the line itself must not be missing.
    WriteLine(text, "FormL", std::to_string(bounds.Left.value_or(0)));
    WriteLine(text, "FormT", std::to_string(bounds.Top.value_or(0)));
    WriteLine(text, "LineW", std::to_string(graph.LineW));
    WriteLine(text, "NewLineW", std::to_string(graph.NewLineW));
    WriteLine(text, "AddNet", graph.AddNet ? "1" : "0");
    WriteLine(text, "DeltaL", std::to_string(graph.DeltaL));
    WriteLine(text, "DeltaR", std::to_string(graph.DeltaR));
    WriteLine(text, "DeltaT", std::to_string(graph.DeltaT));
    WriteLine(text, "DeltaB", std::to_string(graph.DeltaB));
    WriteLine(text, "DeltaNum", std::to_string(graph.DeltaNum));
    WriteFont(text, "Old", graph.OldFont);
    WriteFont(text, "New", graph.NewFont);
    WriteFont(text, "Net", graph.NetFont);
    for (int r = 1; r <= 8; ++r) {
        for (int s = 0; s <= 1; ++s) {
            // Keys run Color10, Color11, Color20 and so on to Color81, seven characters each,
            // which fits the reader's skip of 10.
            WriteLine(text, "Color" + std::to_string(r) + std::to_string(s),
                      std::to_string(graph.Color[r][s]));
        }
    }
    return text;
}

namespace {

// Keys of the optional lines. The writer and the reader share them, and changing one makes the
// reader ignore that line in existing files.
const std::string AustenitizeKey = "CoolAustenitize";
const std::string GrainSizeKey = "CoolGrainSize";
const std::string RatesKey = "CoolRates";
const std::string WindowKey = "CoolWindow";
const std::string GrainModeKey = "CoolGrainFromAustenitize";
const std::string BoronKey = "CoolBoron";
const std::string T85Key = "CoolT85";

// Removes blanks only; a tab stays and makes a key unknown or a number invalid.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A decimal number with a point or a comma and an optional exponent ("1e3"); nothing else may follow it.
std::optional<double> ParseDecimal(std::string text) {
    // Makes "850,5" and "850.5" the same number. from_chars does not depend on the locale, so only
    // the point has to be understood.
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty() || text[0] == '+') {
        return std::nullopt;
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The text must be used up to its end, and "inf" and "nan", which from_chars accepts, are
    // refused here.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    // "-0" is zero: without its sign it compares and prints as the zero it is.
    return value == 0 ? 0.0 : value;
}

// The shortest text that reads back as the same double, with the given decimal separator.
std::string DecimalText(double value, char separator) {
    char buffer[64];
    // Fixed notation never shows an exponent, so 0.00001 is written out in full. A number too long
    // for the buffer gives an empty text.
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, ec == std::errc() ? ptr : buffer);
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

// A value of 0 .. MaxAustenitizeTemp rounded to `decimals` places as a spin box of so many decimals
// rounds it: from the double's exact decimal digits, a half (or more) rounding up. The result is the
// double nearest to the rounded decimal, as the box's text reads back.
double RoundToDecimals(double value, int decimals) {
    char buffer[128];
    // 60 places hold every digit of a double of this size exactly
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 60);
    // Leaves alone what the digit loop cannot handle: text that did not fit the buffer, NaN,
    // negative values including -0, and numbers too large for the digits to be gathered in a long
    // long.
    if (ec != std::errc() || !(value >= 0) || std::signbit(value) || value > 1e9) {
        return value;
    }
    const std::string text(buffer, ptr);
    const std::size_t point = text.find('.');
    // Gathers the digits up to the last kept place as one integer, without the point. With one
    // decimal, 850.25 gives 8502; the next digit is 5, so it becomes 8503 and the result is 850.3.
    // The double written as 0.15 is really 0.1499..., so its next digit is 4 and it gives 0.1.
    long long digits = 0;
    for (std::size_t i = 0; i < point + 1 + static_cast<std::size_t>(decimals); ++i) {
        if (i != point) {
            digits = digits * 10 + (text[i] - '0');
        }
    }
    if (text[point + 1 + static_cast<std::size_t>(decimals)] >= '5') {
        ++digits;
    }
    return static_cast<double>(digits) / std::pow(10.0, decimals);
}

// The separator is passed in so that limits in a message can look like the numbers the user types.
std::string RangeText(double low, double high, char separator = '.') {
    return "от " + DecimalText(low, separator) + " до " + DecimalText(high, separator);
}

// "left top width height maximised": four whole numbers and 0 or 1, blank-separated.
std::optional<CctWindowPlacement> ParsePlacement(const std::string& text) {
    std::istringstream stream(text);
    // The classic locale keeps digit grouping of another locale out of the numbers.
    stream.imbue(std::locale::classic());
    CctWindowPlacement placement;
    int maximized = 0;
    std::string rest;
    // Exactly five numbers are needed: a missing or overlong one fails the extraction, and a sixth
    // word makes the whole text invalid.
    if (!(stream >> placement.Left >> placement.Top >> placement.Width >> placement.Height >> maximized) ||
        (stream >> rest) || (maximized != 0 && maximized != 1)) {
        return std::nullopt;
    }
    placement.Maximized = maximized == 1;
    // Left and top may be negative, for a window partly off the screen or on a monitor to the
    // left; width and height have a lower limit.
    const auto within = [](int v, int low, int high) { return v >= low && v <= high; };
    if (!within(placement.Left, -MaxCctWindowSide, MaxCctWindowSide) ||
        !within(placement.Top, -MaxCctWindowSide, MaxCctWindowSide) ||
        !within(placement.Width, MinCctWindowSide, MaxCctWindowSide) ||
        !within(placement.Height, MinCctWindowSide, MaxCctWindowSide)) {
        return std::nullopt;
    }
    return placement;
}

// The words of a list of numbers: separated by blanks, tabs or semicolons.
std::vector<std::string> ListTokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::string token;
    // The added blank closes the last word, which would otherwise be lost. A comma does not
    // separate, because it may be a decimal sign: "0,5; 10" gives "0,5" and "10".
    for (const char c : text + ' ') {
        if (c == ' ' || c == ';' || c == '\t') {
            if (!token.empty()) {
                tokens.push_back(std::move(token));
                // A moved-from string has no certain content, so it is emptied before the next
                // word is gathered.
                token.clear();
            }
        } else {
            token.push_back(c);
        }
    }
    return tokens;
}

} // namespace

// An empty text is valid and gives no times, unlike in ParseCoolingRates. Order and duplicates are
// kept, and both limits are allowed values. The separator affects only the limits quoted in the
// message.
std::vector<double> ParseT85Times(const std::string& text, char separator) {
    std::vector<double> times;
    for (const std::string& token : ListTokens(text)) {
        const auto value = ParseDecimal(token);
        if (!value) {
            throw ConversionError("Время t8/5 \"" + token + "\" не является числом.");
        }
        if (*value < MinT85Time || *value > MaxT85Time) {
            throw ConversionError("Время t8/5 " + token + " с вне допустимых пределов (" +
                                  RangeText(MinT85Time, MaxT85Time, separator) + " с).");
        }
        times.push_back(*value);
    }
    // Checked after the values, so a bad word in too long a list is reported first.
    if (times.size() > MaxCoolingRateCount) {
        throw ConversionError("Задано больше " + std::to_string(MaxCoolingRateCount) + " времён t8/5.");
    }
    return times;
}

// All or nothing: one bad word throws and no partial list is returned, so the settings reader
// keeps the rates it had.
std::vector<double> ParseCoolingRates(const std::string& text, char separator) {
    std::vector<double> rates;
    for (const std::string& token : ListTokens(text)) {
        const auto value = ParseDecimal(token);
        if (!value) {
            throw ConversionError("Скорость охлаждения \"" + token + "\" не является числом.");
        }
        if (*value < MinCoolingRate || *value > MaxCoolingRate) {
            throw ConversionError("Скорость охлаждения " + token + " °C/с вне допустимых пределов (" +
                                  RangeText(MinCoolingRate, MaxCoolingRate, separator) + " °C/с).");
        }
        rates.push_back(*value);
    }
    // Text of blanks and semicolons alone also lands here, as it has no words.
    if (rates.empty()) {
        throw ConversionError("Не задано ни одной скорости охлаждения.");
    }
    if (rates.size() > MaxCoolingRateCount) {
        throw ConversionError("Задано больше " + std::to_string(MaxCoolingRateCount) +
                              " скоростей охлаждения.");
    }
    return rates;
}

// One blank between numbers and none at the ends. A comma as separator is still readable by the
// list parsers, since they do not split at commas. Also used for the t8/5 times.
std::string CoolingRatesText(const std::vector<double>& rates, char separator) {
    std::string text;
    for (const double rate : rates) {
        if (!text.empty()) {
            text += ' ';
        }
        text += DecimalText(rate, separator);
    }
    return text;
}

// The default settings give an empty text, so nothing is added to the file.
std::string CoolingSettingsText(const CoolingSettings& cooling) {
    std::string text;
    // A copy in which all that has a line of its own is set back to the default; comparing it with
    // the defaults then tells whether the three older lines are needed.
    CoolingSettings choices = cooling;
    choices.Window.reset();
    // The grain-size mode and boron have lines of their own, each written only when not default, so that
    // the three older lines stay as they were.
    choices.GrainFromAustenitize = CoolingSettings().GrainFromAustenitize;
    choices.Boron = CoolingSettings().Boron;
    choices.T85.clear();
    if (choices.Rates.empty() && cooling.T85.empty()) {
        // no path the file can keep (measured curves alone): the default rates come back next time
        choices.Rates = CoolingSettings().Rates;
    }
    // The three lines are written together even if only one value differs. No austenitizing
    // temperature gives an empty value, which the reader takes as "none".
    if (choices != CoolingSettings()) {
        WriteLine(text, AustenitizeKey,
                  cooling.AustenitizeTemp ? DecimalText(*cooling.AustenitizeTemp, '.') : std::string());
        WriteLine(text, GrainSizeKey, DecimalText(cooling.GrainSize, '.'));
        WriteLine(text, RatesKey, CoolingRatesText(choices.Rates));
    }
    if (cooling.GrainFromAustenitize != CoolingSettings().GrainFromAustenitize) {
        WriteLine(text, GrainModeKey, cooling.GrainFromAustenitize ? "1" : "0");
    }
    if (cooling.Boron != CoolingSettings().Boron) {
        WriteLine(text, BoronKey, DecimalText(cooling.Boron, '.'));
    }
    // Stands after the rates line, so the reader has to look ahead for this key when it meets
    // empty rates.
    if (!cooling.T85.empty()) {
        WriteLine(text, T85Key, CoolingRatesText(cooling.T85));
    }
    if (const auto& w = cooling.Window) {
        // The five numbers are in the order ParsePlacement reads them.
        WriteLine(text, WindowKey,
                  std::to_string(w->Left) + " " + std::to_string(w->Top) + " " + std::to_string(w->Width) +
                      " " + std::to_string(w->Height) + " " + (w->Maximized ? "1" : "0"));
    }
    return text;
}

// Starts from the defaults and lets each valid line replace one value, so a missing file or line
// leaves the default and the later of two valid lines wins. Bad values are described in problems,
// one per line; only a file that cannot be opened throws.
CoolingSettings ReadCoolingSettings(const std::filesystem::path& fileName, std::string& problems) {
    problems.clear();
    CoolingSettings cooling;
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) {
        return cooling;
    }
    std::ifstream stream(fileName, std::ios::binary);
    if (!stream) {
        throw FileError(Say("Не удалось открыть файл настроек \"{}\".", fileName.string()));
    }
    // The same line ends as the reader of the first 37 lines: CR LF, LF or CR alone.
    const std::string content{std::istreambuf_iterator<char>(stream), {}};
    // No constant rates are a choice only beside t8/5 times: an empty rates line then is no problem.
    const bool t85Given =
        content.find("\n" + T85Key) != std::string::npos || content.find("\r" + T85Key) != std::string::npos;
    int number = 0;
    int emptyRatesLine = 0; // the line that left no constant rates
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string line = content.substr(pos, end - pos);
        pos = end;
        // Steps over the CR of a CR LF pair and then over the last end character. In "a\r\nb" pos
        // goes from 1 to 2 to 3, the "b". An empty line still moves pos on, so the loop ends.
        if (pos < content.size() && content[pos] == '\r' && pos + 1 < content.size() &&
            content[pos + 1] == '\n') {
            ++pos;
        }
        if (pos < content.size()) {
            ++pos;
        }
        // The positional lines are counted but not examined, whatever they contain.
        if (++number <= SettingsLineCount) {
            continue;
        }
        const std::size_t equals = line.find('=');
        // Lines without "=" and, further below, unknown keys are skipped in silence: other readers
        // of the same file use keys of their own.
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        // A bad line is named and passed over: the key keeps what an earlier line or the default gave.
        auto bad = [&](const std::string& what) {
            problems +=
                (problems.empty() ? "" : "\n") + ("Файл настроек \"" + SettingsFileName + "\", строка " +
                                                  std::to_string(number) + ": " + what);
        };
        if (key == AustenitizeKey) {
            // An empty value is a choice, no temperature set, and undoes an earlier line.
            if (value.empty()) {
                cooling.AustenitizeTemp.reset();
                continue;
            }
            const auto temp = ParseDecimal(value);
            if (!temp || *temp < MinAustenitizeTemp || *temp > MaxAustenitizeTemp) {
                bad("температура аустенитизации \"" + value + "\" должна быть числом " +
                    RangeText(MinAustenitizeTemp, MaxAustenitizeTemp) + " °C.");
                continue;
            }
            // The range is checked on the value as written, and only then is it rounded to the
            // places its input box shows.
            cooling.AustenitizeTemp = RoundToDecimals(*temp, AustenitizeDecimals);
        } else if (key == GrainSizeKey) {
            const auto grain = ParseDecimal(value);
            if (!grain || *grain < MinGrainNumber || *grain > MaxGrainNumber) {
                bad("номер зерна \"" + value + "\" должен быть числом " +
                    RangeText(MinGrainNumber, MaxGrainNumber) + ".");
                continue;
            }
            cooling.GrainSize = RoundToDecimals(*grain, GrainSizeDecimals);
        } else if (key == GrainModeKey) {
            if (value != "0" && value != "1") {
                bad("номер зерна по температуре аустенитизации \"" + value + "\" должен быть 1 или 0.");
                continue;
            }
            cooling.GrainFromAustenitize = value == "1";
        } else if (key == BoronKey) {
            const auto boron = ParseDecimal(value);
            if (!boron || *boron < 0 || *boron > MaxBoron) {
                bad("содержание бора \"" + value + "\" должно быть числом " + RangeText(0, MaxBoron) + " %.");
                continue;
            }
            cooling.Boron = RoundToDecimals(*boron, BoronDecimals);
        } else if (key == WindowKey) {
            if (const auto placement = ParsePlacement(value)) {
                cooling.Window = placement;
            } else {
                bad("место окна термокинетической диаграммы \"" + value +
                    "\" должно быть пятью целыми числами: левый и верхний край, ширина и высота от " +
                    std::to_string(MinCctWindowSide) + " до " + std::to_string(MaxCctWindowSide) +
                    ", 1 или 0 (развёрнуто или нет).");
            }
        } else if (key == RatesKey) {
            try {
                // ParseCoolingRates throws before the assignment, so a bad line leaves the earlier
                // rates. Only the empty value beside a t8/5 line may clear them.
                cooling.Rates = value.empty() && t85Given ? std::vector<double>{} : ParseCoolingRates(value);
                // A later line with real rates sets this back to 0.
                emptyRatesLine = cooling.Rates.empty() ? number : 0;
            } catch (const ConversionError& error) {
                bad(error.what());
            }
        } else if (key == T85Key) {
            try {
                cooling.T85 = ParseT85Times(value);
            } catch (const ConversionError& error) {
                bad(error.what());
            }
        }
    }
    if (cooling.Rates.empty() && cooling.T85.empty()) {
        // the t8/5 line that made an empty rates line a choice could not be read: the default rates
        cooling.Rates = CoolingSettings().Rates;
        // Blames the empty rates line, whose number was kept for this purpose.
        problems += (problems.empty() ? "" : "\n") +
                    ("Файл настроек \"" + SettingsFileName + "\", строка " + std::to_string(emptyRatesLine) +
                     ": Не задано ни одной скорости охлаждения.");
    }
    return cooling;
}

// The positional lines must come first, as the readers count them off; the optional ones may
// follow in any order. moreLines is appended as it is, so it has to consist of complete lines with
// their ends.
void WriteSettings(const std::filesystem::path& fileName, const WindowBounds& bounds, const TAnyGraph& graph,
                   const CoolingSettings& cooling, const std::string& moreLines) {
    try {
        WriteFileAtomically(fileName, SettingsText(bounds, graph) + CoolingSettingsText(cooling) +
                                          ErrorBandSettingText(graph) + ReportCaptionSettingText(graph) +
                                          moreLines);
    } catch (const FileWriteError& error) {
        // Callers get the same exception type for reading and writing troubles, with the path and
        // the reason in it.
        throw FileError("Не удалось записать файл настроек \"" + fileName.string() + "\": " + error.Reason() +
                        ".");
    }
}

// Passes on the 37 positional lines alone, without cooling choices, switches or window places.
void WriteSettings(const std::filesystem::path& fileName, const WindowBounds& bounds,
                   const TAnyGraph& graph) {
    try {
        WriteFileAtomically(fileName, SettingsText(bounds, graph));
    } catch (const FileWriteError& error) {
        throw FileError("Не удалось записать файл настроек \"" + fileName.string() + "\": " + error.Reason() +
                        ".");
    }
}

namespace {
const std::string ErrorBandKey = "ShowErrorBands";
} // namespace

// Written only when on. Off needs no line, because a missing one reads as false.
std::string ErrorBandSettingText(const TAnyGraph& graph) {
    return graph.ShowErrorBands ? ErrorBandKey + " = 1\r\n" : std::string();
}

namespace {

// The 0/1 value of `key` in the lines after the 37th; a missing file or line gives false.
bool ReadSwitchSetting(const std::filesystem::path& fileName, const std::string& key, std::string& problems) {
    problems.clear();
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) {
        return false;
    }
    std::ifstream stream(fileName, std::ios::binary);
    if (!stream) {
        throw FileError(Say("Не удалось открыть файл настроек \"{}\".", fileName.string()));
    }
    const std::string content{std::istreambuf_iterator<char>(stream), {}};
    bool show = false;
    int number = 0;
    std::size_t pos = 0;
    // Lines end in CR LF, LF or CR alone, as for the first 37 lines.
    while (pos < content.size()) {
        std::size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string line = content.substr(pos, end - pos);
        // Moves past the line end, by 2 for CR LF and 1 otherwise. A last line without an end puts
        // pos one past the size, which also ends the loop.
        pos = end + (end < content.size() && content[end] == '\r' && end + 1 < content.size() &&
                             content[end + 1] == '\n'
                         ? 2
                         : 1);
        const std::size_t equals = line.find('=');
        // The count goes up first in the condition, so lines skipped for another reason are
        // numbered too.
        if (++number <= SettingsLineCount || equals == std::string::npos ||
            Trim(line.substr(0, equals)) != key) {
            continue;
        }
        const std::string value = Trim(line.substr(equals + 1));
        // A bad value is reported and leaves the result of an earlier line; of several valid lines
        // the last one counts.
        if (value == "0" || value == "1") {
            show = value == "1";
        } else {
            problems += (problems.empty() ? "" : "\n") +
                        Say("Файл настроек \"{}\", строка {}: \"{}\" должно быть 0 или 1, а не \"{}\".",
                            SettingsFileName, number, key, value);
        }
    }
    return show;
}

} // namespace

bool ReadErrorBandSetting(const std::filesystem::path& fileName, std::string& problems) {
    return ReadSwitchSetting(fileName, ErrorBandKey, problems);
}

namespace {
const std::string ReportCaptionKey = "ReportCaption";
} // namespace

std::string ReportCaptionSettingText(const TAnyGraph& graph) {
    return graph.ReportCaption ? ReportCaptionKey + " = 1\r\n" : std::string();
}

bool ReadReportCaptionSetting(const std::filesystem::path& fileName, std::string& problems) {
    return ReadSwitchSetting(fileName, ReportCaptionKey, problems);
}

namespace {
const std::string HardenWindowKey = "HardenWindow";
} // namespace

// No window place gives no line. The format is that of the cooling window, so ParsePlacement reads
// both.
std::string HardenabilityWindowText(const std::optional<CctWindowPlacement>& w) {
    std::string text;
    if (w) {
        WriteLine(text, HardenWindowKey,
                  std::to_string(w->Left) + " " + std::to_string(w->Top) + " " + std::to_string(w->Width) +
                      " " + std::to_string(w->Height) + " " + (w->Maximized ? "1" : "0"));
    }
    return text;
}

// An empty result means no usable place was found: no file, no such line, or only bad ones. The
// last case also fills problems, so the caller can tell it apart.
std::optional<CctWindowPlacement> ReadHardenabilityWindow(const std::filesystem::path& fileName,
                                                          std::string& problems) {
    problems.clear();
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) {
        return std::nullopt;
    }
    std::ifstream stream(fileName, std::ios::binary);
    if (!stream) {
        throw FileError("Не удалось открыть файл настроек \"" + fileName.string() + "\".");
    }
    const std::string content{std::istreambuf_iterator<char>(stream), {}};
    std::optional<CctWindowPlacement> placement;
    int number = 0;
    std::size_t pos = 0;
    // Lines end in CR LF, LF or CR alone, as for the first 37 lines.
    while (pos < content.size()) {
        std::size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string line = content.substr(pos, end - pos);
        pos = end + (end < content.size() && content[end] == '\r' && end + 1 < content.size() &&
                             content[end + 1] == '\n'
                         ? 2
                         : 1);
        const std::size_t equals = line.find('=');
        if (++number <= SettingsLineCount || equals == std::string::npos ||
            Trim(line.substr(0, equals)) != HardenWindowKey) {
            continue;
        }
        const std::string value = Trim(line.substr(equals + 1));
        // Replaces the place only when the whole value is valid; a bad later line does not wipe
        // out a good earlier one.
        if (const auto read = ParsePlacement(value)) {
            placement = read;
        } else {
            problems += (problems.empty() ? "" : "\n") +
                        ("Файл настроек \"" + SettingsFileName + "\", строка " + std::to_string(number) +
                         ": место окна «Прокаливаемость» \"" + value +
                         "\" должно быть пятью целыми числами: левый и верхний край, ширина и высота от " +
                         std::to_string(MinCctWindowSide) + " до " + std::to_string(MaxCctWindowSide) +
                         ", 1 или 0 (развёрнуто или нет).");
        }
    }
    return placement;
}

// Combines the positional settings with the error-band switch only; the report caption, cooling
// choices and window places have readers of their own.
void ReadDiagramSettings(const std::filesystem::path& fileName, WindowBounds& bounds, TAnyGraph& graph) {
    ReadSettings(fileName, bounds, graph);
    std::string problems;
    // Set even when there is no file, and then to false.
    graph.ShowErrorBands = ReadErrorBandSetting(fileName, problems);
    // Here a bad switch is an exception and not a note, but it comes last, so bounds and graph
    // already hold all that was read.
    if (!problems.empty()) {
        throw ConversionError(problems);
    }
}

} // namespace kelvora
