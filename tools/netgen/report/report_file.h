// Report files: a generated section put into a docs page in place of the section of the same heading,
// the rest of the page as it is.
#pragma once

#include <filesystem>
#include <string>

namespace kelvora::netgen {

// Puts section into the report text: in place of the section of the same heading, else before
// "## Limits", else at the end.
std::string WithSection(const std::string& report, const std::string& section);

// The same in the report file itself. Throws std::runtime_error when it cannot be read.
void UpdateReportSection(const std::filesystem::path& report, const std::string& section);

// Replaces the part of file from the line `heading` to the next "## " heading (or the end) with section, or
// appends section when the heading is not there yet.
void ReplaceSection(const std::filesystem::path& file, const std::string& heading,
                    const std::string& section);

} // namespace kelvora::netgen
