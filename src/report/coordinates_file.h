// The coordinates file: both curve sets of a diagram as tab-separated text that a spreadsheet reads
// (layout in docs/coordinates-file.md), and the separate composition file of a report. Standard C++.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

#include "model/steel_data.h"

namespace kelvora {

// A report file could not be written or read; the text is meant for the user.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes both sets: display flags, the four compositions, the critical temperatures, the points of
// every experimental and calculated curve and the crossing points. Numbers use a point and as many
// digits as it takes to read them back exactly.
void WriteCoordinates(std::ostream& out, const SteelData& data);

// Reads a file written by WriteCoordinates back into the sets of data (both are emptied first).
// Throws ReportError naming the line when the text is not such a file.
void ReadCoordinates(std::istream& in, SteelData& data);

// The data block of a report as text: the composition shown and the critical temperatures of the
// groups shown, with the same captions as the picture. decimalSeparator is the user's.
void WriteCompositionText(std::ostream& out, const SteelData& data, char decimalSeparator);

} // namespace kelvora
