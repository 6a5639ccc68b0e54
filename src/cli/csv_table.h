// Comma-separated tables: fields separated by commas, a field with a comma, quote or line break in
// double quotes (a quote inside doubled), lines ending in LF or CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvora::cli {

struct CsvRecord {
    std::vector<std::string> Fields;
    long long Line = 0; // line of the input on which the record starts, from 1
};

// Splits text into records; blank lines are skipped, a UTF-8 byte order mark at the start is ignored.
// Throws CliError for a quote that is never closed or text right after a closing quote.
std::vector<CsvRecord> ParseCsv(std::string_view text);

// A field as written to a table: quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view field);

} // namespace kelvora::cli
