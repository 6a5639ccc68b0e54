// Composition files (".cps"): the nine mass percentages of the composition entry, as a small text file.
//
//     Kelvora composition 1
//     C = 0.36
//     Mn = 0.65
//     ...
//     Al = 0
//
// The first line that is not blank names the format and its version. Then every one of the nine names
// C, Mn, Si, Cr, Ni, Mo, W, V, Al appears exactly once, in any order, as "Name = value"; the value is
// written with a full stop as decimal point (an exponent "E-3" is allowed) and lies in 0 .. 100. Blank
// lines and lines starting with '#' are ignored. Lines end in LF or CR LF. docs/composition-file.md
// describes the format for users.
//
// Free boron belongs to the steel too: it is kept as the comment line "# B = 0.003" (mass percent, 0 ..
// 0.005), which readers of the nine values skip, so a file with boron opens everywhere.
#pragma once

#include "model/steel_data.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvora {

// The nine entry-field values in entry order: C, Mn, Si, Cr, Ni, Mo, W, V, Al (mass percent).
using CompositionFileValues = std::array<double, UiElementCount>;

// Element names of a composition file, in entry order.
extern const std::array<std::string, UiElementCount> CompositionFileNames;

// The line that opens every composition file.
inline constexpr const char* CompositionFileHeader = "Kelvora composition 1";

// Longer files are refused before they are read; a real one is about 100 bytes.
inline constexpr std::uintmax_t CompositionFileMaxSize = 64 * 1024; // bytes

// Largest value a file may hold (mass percent).
inline constexpr double CompositionFileMaxValue = 100.0;

// Reads the text of a composition file (the bytes as read). `fileName` only names the file in errors.
// Throws ConversionError for a value that is not a number and FileError for every other fault; the
// message is Russian and names the file and the line.
CompositionFileValues ParseCompositionFile(const std::string& text, const std::string& fileName);

// The free boron of a composition file's text (its "# B = value" line), 0 without one. Throws FileError
// naming the line for a value that is not a number or lies outside 0 .. MaxBoron.
double ParseCompositionFileBoron(const std::string& text, const std::string& fileName);

// The text of a composition file holding `values` (checked as ParseCompositionFile checks them; a value
// out of range throws FileError), with the boron line after them when boron > 0.
std::string FormatCompositionFile(const CompositionFileValues& values, double boron = 0);

// Reads and checks a composition file. Throws FileError when it is missing, unreadable, not a regular
// file or larger than CompositionFileMaxSize, and as ParseCompositionFile otherwise. With `boron` the
// file's free boron is read too (ParseCompositionFileBoron).
CompositionFileValues ReadCompositionFile(const std::filesystem::path& path, double* boron = nullptr);

// Writes a composition file safely: the text goes to a new temporary file in the same folder, which then
// replaces `path`. On any failure the temporary file is removed, FileError is thrown and an existing file
// at `path` is left as it was.
void WriteCompositionFile(const std::filesystem::path& path, const CompositionFileValues& values,
                          double boron = 0);

// Writes the nine entry texts (written with `decimalSeparator`, as in the entry fields). Every text is
// checked before anything is written: one that is not a number throws ConversionError naming its element,
// one out of range throws FileError.
void WriteCompositionFile(const std::filesystem::path& path,
                          const std::array<std::string, UiElementCount>& entryTexts, char decimalSeparator,
                          double boron = 0);

} // namespace kelvora
