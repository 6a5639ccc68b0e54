// The pixels of a 1-pixel line, as the canvas paints them: a Bresenham walk that stops before the end
// point, clipped to a surface without walking the parts that lie outside it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kelvora {

// Calls visit(x, y, step) for every pixel of the line from (x0, y0) towards (x1, y1) that lies inside
// 0 <= x < width, 0 <= y < height, in order from the start. step counts pixels from the start pixel
// (0) along the major axis, for dash patterns. The end pixel (x1, y1) is not visited; a line of zero
// length visits nothing. On the minor axis an exact half goes back towards the start.
template <class Visit> void WalkLine(int x0, int y0, int x1, int y1, int width, int height, Visit&& visit) {
    const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x1) - x0);
    const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y1) - y0);
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const std::int64_t major = xMajor ? dx : dy;
    const std::int64_t minor = xMajor ? dy : dx;
    if (major == 0 || width <= 0 || height <= 0) {
        return;
    }
    // Only the steps whose major coordinate lies on the surface are walked, so a line reaching far
    // outside costs no more than one across the surface.
    const std::int64_t majorStart = xMajor ? x0 : y0;
    const int majorSign = xMajor ? sx : sy;
    const std::int64_t majorLimit = xMajor ? width : height;
    std::int64_t first = 0;
    std::int64_t last = major - 1;
    if (majorSign > 0) {
        first = std::max<std::int64_t>(first, -majorStart);
        last = std::min<std::int64_t>(last, majorLimit - 1 - majorStart);
    } else {
        first = std::max<std::int64_t>(first, majorStart - (majorLimit - 1));
        last = std::min<std::int64_t>(last, majorStart);
    }
    for (std::int64_t step = first; step <= last; ++step) {
        // Minor offset: step * minor / major to the nearest integer, a half rounding down.
        const std::int64_t offset = (2 * step * minor + major - 1) / (2 * major);
        const std::int64_t x = xMajor ? x0 + sx * step : x0 + sx * offset;
        const std::int64_t y = xMajor ? y0 + sy * offset : y0 + sy * step;
        if (x >= 0 && x < width && y >= 0 && y < height) {
            visit(static_cast<int>(x), static_cast<int>(y), step);
        }
    }
}

} // namespace kelvora
