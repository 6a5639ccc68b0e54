/*
 * Formats doubles with std::to_chars, which ignores the locale, unlike printf or streams.
 */
#include "cli/number_text.h"

#include <charconv>

namespace kelvora::cli {

std::string Shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Fixed(double value, int decimals, int width) {
    // Large enough for the 309 digits of the largest double, its sign, the point and a few dozen
    // decimals.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    // With one decimal, -0.04 comes out as -0.0 and is cut to 0.0.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1);
    }
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

} // namespace kelvora::cli
