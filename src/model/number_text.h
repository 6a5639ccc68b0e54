// Numbers in the model's files and messages: the shortest text that reads back exactly, always with a
// point, whatever the locale.
#pragma once

#include <string>

namespace kelvora {

// Shortest text that reads back to the same double.
std::string ShortestNumber(double value);

// Fixed notation with `decimals` decimals; a value that rounds to zero is written without a minus sign.
std::string FixedNumber(double value, int decimals);

} // namespace kelvora
