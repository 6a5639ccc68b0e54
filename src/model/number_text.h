// Numbers in the model's files and messages: the shortest text that reads back exactly, always with a
// point, whatever the locale.
#pragma once

#include <string>

namespace kelvora {

// Shortest text that reads back to the same double.
std::string ShortestNumber(double value);

} // namespace kelvora
