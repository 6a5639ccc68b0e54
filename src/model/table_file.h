// The experimental table file of a known steel: up to five measured curves (Fs, Ps, Pf, Bs, Bf) as
// (temperature, time) points, read into the experimental set.
#pragma once

#include "model/steel_data.h"

#include <filesystem>
#include <string>

namespace kelvora {

// The table name for which nothing is read.
inline const std::string ReservedTableFile = "ex.txt";

// Reads fileName into ExpCount and ExpCurve of data. Header lines up to the first line holding "/"
// are skipped; then, for k = 1 .. 5, a count line (first three characters skipped, the rest an
// integer n), and for n > 0 a lead line (point 0, skipped when 3 characters or shorter) and n point
// lines "temperature time" with "." as the decimal point whatever the locale. Lines may end in CR LF,
// LF or CR. ExpShown, ExpTemp and everything else are left alone.
// Throws FileError when the file cannot be opened, has no line with "/", or a count is above
// MaxExpPoints (that count is not stored), and ConversionError when a count or a number does not
// convert (also past the end of the file); what was read before the faulty line stays in data.
// Messages name the file and the line number. The file is closed on every path.
void ReadTableFile(const std::filesystem::path& fileName, SteelData& data);

// A real written with "." as decimal point, in plain or exponent notation, surrounded by nothing
// (no blanks, no thousands separators). Throws ConversionError.
double ParseTableReal(const std::string& text);

} // namespace kelvora
