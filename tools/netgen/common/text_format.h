// printf-style formatting of the numbers in the generator's log lines and report sections.
#pragma once

#include <string>

namespace kelvora::netgen::gen {

// printf-style formatting into a string (at most 1023 characters).
std::string Fmt(const char* format, ...);

} // namespace kelvora::netgen::gen
