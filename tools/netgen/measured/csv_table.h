// The comma-separated tables of the measured data sets: reading, cells and numbers with the file and line
// named in every error.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kelvora::netgen {

// The columns of the nine elements the networks read, in element order.
extern const std::vector<std::string> ElementColumns;

// A CSV file with a header line; Columns maps column names to indices.
struct CsvTable {
    std::map<std::string, std::size_t> Columns;
    std::vector<std::vector<std::string>> Rows;
    std::vector<int> LineNumbers;
};
// Cells of one line; with quoted, a comma between double quotes belongs to the cell and the quotes are
// dropped.
std::vector<std::string> SplitCsv(const std::string& line, bool quoted = false);
// Reads the table; throws std::runtime_error naming the file when it is missing, or a required column
// is absent.
CsvTable ReadCsv(const std::filesystem::path& file, const std::vector<std::string>& required,
                 bool quoted = false);
// A number of the table (blank = 0); throws std::runtime_error naming file and line when malformed.
double ParseNumber(const std::string& text, const std::filesystem::path& file, int lineNo);
double Cell(const CsvTable& t, std::size_t row, const std::string& name, const std::filesystem::path& file);

// A number of the table; NaN when the cell is blank.
double OptionalCell(const CsvTable& t, std::size_t row, const std::string& name,
                    const std::filesystem::path& file);
// The text with A-Z lowered (steel names compared without case).
std::string LowerCase(std::string s);

} // namespace kelvora::netgen
