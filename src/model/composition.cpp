/*
 * Turns composition values into text and back, holds contents to their limits and moves a
 * composition between the entry fields and the data arrays. Both parsing functions share one
 * grammar, and both problem texts start from CheckContents, so the limits are the same whatever
 * the wording. TakeComposition picks the direction of the transfer by its source and ends it with
 * the warnings of TestComposition, which don't undo the transfer.
 */
#include "model/composition.h"

#include "model/errors.h"
#include "model/messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace kelvora {

std::string FormatCompositionValue(double value, char decimalSeparator) {
    if (value == 0) {
        return "0"; // also for -0
    }
    char buffer[64];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written 0.3, not
    // 0.30000000000000004.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    // The exponent is written as E-5 or E20: capital E, no plus sign, no leading zeros.
    const auto e = text.find('e');
    if (e != std::string::npos) {
        std::string mantissa = text.substr(0, e);
        std::string exponent = text.substr(e + 1);
        std::string sign;
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
            sign = exponent[0] == '-' ? "-" : "";
            exponent.erase(0, 1);
        }
        // For 0.00001 the exponent "05" becomes "5", giving 1E-5. The bound of size - 1 keeps one
        // digit even if all of them are zeros, when find_first_not_of returns npos.
        exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
        text = mantissa + "E" + sign + exponent;
    }
    const auto point = text.find('.');
    if (point != std::string::npos) {
        text[point] = decimalSeparator;
    }
    return text;
}

double ParseCompositionValue(const std::string& text, char decimalSeparator) {
    const std::optional<double> value = TryParseCompositionValue(text, decimalSeparator);
    if (!value) {
        throw ConversionError(Say("\"{}\" не является числом.", text));
    }
    return *value;
}

// Checks the whole text against the grammar by hand before from_chars converts it, so forms that
// from_chars alone would take, such as "inf" and "nan", are refused.
std::optional<double> TryParseCompositionValue(std::string_view text, char decimalSeparator) {
    std::string_view view = text;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!view.empty() && blank(view.front())) {
        view.remove_prefix(1);
    }
    while (!view.empty() && blank(view.back())) {
        view.remove_suffix(1);
    }
    if (view.empty()) {
        return std::nullopt;
    }

    // [sign] digits [separator digits] [E [sign] digits], at least one digit before the exponent
    const char* const begin = view.data();
    const char* const end = begin + view.size();
    // A character below '0' gives a negative difference that wraps to a large unsigned value, so
    // one comparison checks both ends of the range.
    const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    const char* p = begin;
    // The text is not empty at this point, so its first character can be read without a bounds
    // check.
    const bool plus = *p == '+';
    if (*p == '-' || plus) {
        ++p;
    }
    const char* mantissa = p;
    while (p != end && digit(*p)) {
        ++p;
    }
    bool mantissaDigits = p != mantissa;
    std::size_t separator = std::string_view::npos;
    if (p != end && *p == decimalSeparator) {
        separator = static_cast<std::size_t>(p - begin);
        const char* fraction = ++p;
        while (p != end && digit(*p)) {
            ++p;
        }
        // Digits on either side of the separator are enough: with a point, "5." and ".5" pass,
        // while "." alone does not.
        mantissaDigits = mantissaDigits || p != fraction;
    }
    if (!mantissaDigits) {
        return std::nullopt;
    }
    if (p != end && (*p == 'E' || *p == 'e')) {
        ++p;
        if (p != end && (*p == '-' || *p == '+')) {
            ++p;
        }
        const char* exponent = p;
        while (p != end && digit(*p)) {
            ++p;
        }
        if (p == exponent) {
            return std::nullopt;
        }
    }
    if (p != end) {
        return std::nullopt;
    }

    // the number as from_chars reads it: no plus sign in front, a point as separator
    const std::size_t skipped = plus ? 1 : 0;
    std::string normal;
    const char* first = begin + skipped;
    const char* last = end;
    if (decimalSeparator != '.' && separator != std::string_view::npos) {
        normal.assign(first, last);
        normal[separator - skipped] = '.';
        first = normal.data();
        last = normal.data() + normal.size();
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The grammar sets no limit on size: 1E999 passes the scan, and it is ec that reports it as
    // out of range here.
    if (ec != std::errc() || ptr != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Narrower than the parser: a minus sign or an E is discarded here, although
// TryParseCompositionValue reads both.
std::optional<char> FilterCompositionKey(char typed, char decimalSeparator) {
    if (typed == '\b' || (typed >= '0' && typed <= '9')) {
        return typed;
    }
    if (typed == ',' || typed == '.') {
        return decimalSeparator;
    }
    return std::nullopt;
}

std::optional<ContentProblem> CheckContents(const std::array<double, UiElementCount>& contents) {
    double sum = 0;
    for (int i = 0; i < UiElementCount; ++i) {
        const double value = contents[static_cast<std::size_t>(i)];
        // NaN makes both comparisons false, so without isfinite it would pass here and then spoil
        // the sum. The return at the first bad content also means that the sum is judged only when
        // every content is in range.
        if (!std::isfinite(value) || value < 0 || value > MaxContent) {
            return ContentProblem{i, value};
        }
        sum += value;
    }
    // contents that each read 100 % at most may add up to a hair above it by rounding alone
    constexpr double roundingAllowance = 1e-9; // mass percent
    if (sum > MaxContent + roundingAllowance) {
        return ContentProblem{-1, sum};
    }
    return std::nullopt;
}

std::optional<ContentProblem> CheckContents(const Composition& composition) {
    std::array<double, UiElementCount> contents{};
    std::copy(composition.begin(), composition.begin() + UiElementCount, contents.begin());
    return CheckContents(contents);
}

std::string DescribeContentProblem(const ContentProblem& problem) {
    // The names stand in entry order because Element indexes them. FindCompositionProblem has its
    // own copy of this table, so a change of order must reach both.
    static constexpr std::array<const char*, UiElementCount> names = {"C",  "Mn", "Si", "Cr", "Ni",
                                                                      "Mo", "W",  "V",  "Al"};
    const std::string limit = FormatCompositionValue(MaxContent, '.');
    // The sum carries Element -1, so it must be dealt with before the name lookup, where at()
    // would throw for that index.
    if (problem.Element < 0) {
        return Say("сумма содержаний {} % больше {} %", FormatCompositionValue(problem.Value, '.'), limit);
    }
    return Say("{} = {} % вне пределов от 0 до {} %", names.at(static_cast<std::size_t>(problem.Element)),
               FormatCompositionValue(problem.Value, '.'), limit);
}

std::optional<CompositionProblem> FindCompositionProblem(const Composition& composition) {
    static constexpr std::array<const char*, UiElementCount> names = {"C",  "Mn", "Si", "Cr", "Ni",
                                                                      "Mo", "W",  "V",  "Al"};
    const std::optional<ContentProblem> problem = CheckContents(composition);
    if (!problem) {
        return std::nullopt;
    }
    const std::string value = FormatCompositionValue(problem->Value, '.');
    if (problem->Element < 0) {
        return CompositionProblem{-1, Say("сумма содержаний {} % больше 100 %", value)};
    }
    return CompositionProblem{problem->Element,
                              Say("содержание {} {} % вне пределов от 0 до 100 %",
                                  names.at(static_cast<std::size_t>(problem->Element)), value)};
}

void TestComposition(const Composition& composition, ModelHost& host) {
    // The limits themselves pass: 0.1 and 0.7 give no warning. A composition can draw both
    // warnings, one after the other.
    if (composition[0] < 0.1 || composition[0] > 0.7) {
        host.ShowMessage(Say(CarbonOutsideModelMessage));
    }
    double sum = 0;
    for (int i = 0; i < UiElementCount; ++i) {
        sum += composition[i];
    }
    if (sum > 10) {
        host.ShowMessage(Say(AlloysAboveModelMessage));
    }
}

void TakeComposition(int source, SteelData& data, ModelHost& host) {
    if (source == 0) {
        const char separator = host.DecimalSeparator();
        for (int i = 0; i < UiElementCount; ++i) {
            host.SetEntryText(i, FormatCompositionValue(data.SelComp[i], separator));
        }
        for (int i = 0; i < UiElementCount; ++i) {
            // The numbers are copied directly, not read back from the fields, whose texts are
            // rounded to 15 digits.
            data.ExpComp[i] = data.SelComp[i];
        }
        TestComposition(data.ExpComp, host);
    } else if (source == 1) {
        const char separator = host.DecimalSeparator();
        for (int i = 0; i < UiElementCount; ++i) {
            data.EditComp[i] = ParseCompositionValue(host.EntryText(i), separator);
        }
        // A separate loop, so that CalcComp changes only once all nine fields have been read. If
        // the fourth field is not a number, EditComp has three new values and CalcComp still holds
        // its former composition.
        for (int i = 0; i < UiElementCount; ++i) {
            data.CalcComp[i] = data.EditComp[i];
        }
        TestComposition(data.CalcComp, host);
    }
}

} // namespace kelvora
