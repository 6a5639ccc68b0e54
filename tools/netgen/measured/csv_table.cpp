/*
 * Reads comma-separated tables into rows of text cells and converts cells to numbers on request.
 * ReadCsv checks the header and the width of the rows once, which lets the cell functions index a
 * row by column name without further checks. File line numbers are stored beside the rows so that
 * a later conversion error can still name its line.
 */
#include "netgen/measured/csv_table.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace kelvora::netgen {

const std::vector<std::string> ElementColumns = {"C", "Mn", "Si", "Cr", "Ni", "Mo", "W", "V", "Al"};

// In quoted mode A,"x,y",B gives the three cells A, x,y and B, with the quotes removed. Carriage
// returns are dropped, so CR LF files need no other handling. A trailing comma gives an empty last
// cell.
std::vector<std::string> SplitCsv(const std::string& line, bool quoted) {
    std::vector<std::string> out;
    std::string cell;
    bool inQuotes = false;
    for (char ch : line) {
        if (quoted && ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ',' && !inQuotes) {
            out.push_back(cell);
            cell.clear();
        } else if (ch != '\r') {
            cell += ch;
        }
    }
    out.push_back(cell);
    return out;
}

// Empty text counts as 0; callers that must tell a blank from a zero have to test for it first.
double ParseNumber(const std::string& text, const std::filesystem::path& file, int lineNo) {
    if (text.empty())
        return 0.0;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The pointer check refuses trailing characters, as in "12a", and the last test refuses "inf"
    // and "nan", which from_chars accepts.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v))
        throw std::runtime_error(file.string() + ", line " + std::to_string(lineNo) + ": \"" + text +
                                 "\" is not a number");
    return v;
}

CsvTable ReadCsv(const std::filesystem::path& file, const std::vector<std::string>& required, bool quoted) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("the measured data file " + file.string() +
                                 " is missing or unreadable (the training data is kept outside the project, "
                                 "see docs/model-accuracy.md; give its folder with --data)");
    CsvTable t;
    std::string line;
    if (!std::getline(in, line))
        throw std::runtime_error(file.string() + " is empty");
    const auto header = SplitCsv(line, quoted);
    for (std::size_t i = 0; i < header.size(); ++i)
        t.Columns[header[i]] = i;
    for (const auto& name : required)
        if (!t.Columns.count(name))
            throw std::runtime_error(file.string() + " has no column \"" + name + "\"");
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines are skipped but still counted, so reported numbers match the file.
        if (line.empty() || line == "\r")
            continue;
        auto cells = SplitCsv(line, quoted);
        // Extra cells are tolerated, but a short row would make the column index run past its end.
        if (cells.size() < header.size())
            throw std::runtime_error(file.string() + ", line " + std::to_string(lineNo) +
                                     ": too few columns");
        t.Rows.push_back(std::move(cells));
        t.LineNumbers.push_back(lineNo);
    }
    return t;
}

// The name has to be a column of the header, since at() throws otherwise; listing it in required
// makes ReadCsv report it with the file name.
double Cell(const CsvTable& t, std::size_t row, const std::string& name, const std::filesystem::path& file) {
    return ParseNumber(t.Rows[row][t.Columns.at(name)], file, t.LineNumbers[row]);
}

double OptionalCell(const CsvTable& t, std::size_t row, const std::string& name,
                    const std::filesystem::path& file) {
    const std::string& text = t.Rows[row][t.Columns.at(name)];
    if (text.empty())
        return std::numeric_limits<double>::quiet_NaN();
    return ParseNumber(text, file, t.LineNumbers[row]);
}

// Changes ASCII letters only and leaves the bytes of other UTF-8 characters as they are, whatever
// the locale.
std::string LowerCase(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

} // namespace kelvora::netgen
