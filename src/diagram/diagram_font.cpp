/*
 * Ties a font's point size to its pixel height through one rounded ratio: whichever setter is
 * called stores its argument and derives the other value from it. The constructor goes through the
 * size setter.
 */
#include "diagram/diagram_font.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace kelvora {

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return 0;
    }
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t num =
        product < 0 ? static_cast<std::uint64_t>(-product) : static_cast<std::uint64_t>(product);
    const std::uint64_t den =
        c < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(c)) : static_cast<std::uint64_t>(c);
    // Halves go away from zero: add half the divisor to the magnitude before dividing.
    std::uint64_t magnitude = (2 * num + den) / (2 * den);
    // A quotient too large for int is capped at the largest int, and the sign is put back
    // afterwards.
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (magnitude > limit) {
        magnitude = limit;
    }
    const int result = static_cast<int>(magnitude);
    return negative ? -result : result;
}

DiagramFont::DiagramFont(std::string name, int size, FontStyle style, int pixelsPerInch)
    : Name(std::move(name)), Style(style), PixelsPerInch_(pixelsPerInch > 0 ? pixelsPerInch : 96) {
    SetSize(size);
}

void DiagramFont::SetSize(int size) {
    Size_ = size;
    // 10 points at 96 pixels per inch give 960 / 72 = 13.3, so the height is -13.
    Height_ = -MulDiv(size, PixelsPerInch_, 72);
}

void DiagramFont::SetHeight(int height) {
    Height_ = height;
    Size_ = -MulDiv(height, 72, PixelsPerInch_);
}

} // namespace kelvora
