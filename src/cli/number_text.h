// How the command line writes numbers: always with a point, whatever the locale.
#pragma once

#include <string>

namespace kelvora::cli {

// Shortest text that reads back exactly.
std::string Shortest(double value);

// Fixed notation with `decimals` decimals, right-aligned in `width` characters; a value that rounds to
// zero is written without a minus sign.
std::string Fixed(double value, int decimals, int width = 0);

} // namespace kelvora::cli
