// Comma-separated tables: fields separated by commas, a field with a comma, quote or line break in
// double quotes (a quote inside doubled), lines ending in LF or CR LF.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::screening {

struct CsvRecord {
    std::vector<std::string> Fields; // the fields kept (see CsvLimits)
    long long Line = 0;              // line of the input on which the record starts, from 1
    std::size_t FieldCount = 0;      // fields in the record, kept or not
    bool Truncated = false;          // a field was cut at MaxFieldBytes or fields past MaxFields left out
};

// How much of a record a reader keeps; the rest is read past and only counted.
struct CsvLimits {
    std::size_t MaxFields = std::numeric_limits<std::size_t>::max();
    std::size_t MaxFieldBytes = std::numeric_limits<std::size_t>::max();
};

// Reads records one at a time from a text in memory or from a stream (in blocks of 64 KiB), so that a
// table of any length is read in bounded memory. Blank lines are skipped, a UTF-8 byte order mark at
// the start is ignored.
class CsvReader {
public:
    // firstLine: the line number of the text's first line (a part of a longer table).
    explicit CsvReader(std::string_view text, CsvLimits limits = {}, long long firstLine = 1);
    explicit CsvReader(std::istream& in, CsvLimits limits = {});
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Reads the next record into record, reusing its strings; false at the end of the input. Throws
    // TableError for a quote that is never closed, text right after a closing quote, or a stream that
    // cannot be read.
    bool Next(CsvRecord& record);

    // Of a reader of a text in memory: the bytes of the text not read yet (after Next, those after the
    // record's line end).
    std::size_t Unread() const { return In_ == nullptr ? static_cast<std::size_t>(End_ - Pos_) : 0; }

private:
    int Peek();
    bool Fill();
    void SkipByteOrderMark();

    std::istream* In_ = nullptr;
    std::string Buffer_;
    const char* Pos_ = nullptr;
    const char* End_ = nullptr;
    CsvLimits Limits_;
    long long Line_ = 1;
};

// Records of a text and its lines (line feeds), without keeping any field; see CsvReader.
struct CsvCount {
    std::size_t Records = 0;
    std::size_t Lines = 0;
};
CsvCount CountCsvRecords(std::string_view text);

// Splits text into records (all of them, every field kept); see CsvReader.
std::vector<CsvRecord> ParseCsv(std::string_view text);

// A field as written to a table: quoted when it holds a comma, a quote or a line break, or when it
// starts with a UTF-8 byte order mark (which a reader would drop at the start of a table).
std::string CsvField(std::string_view field);

// Appends CsvField(field) to text.
void AppendCsvField(std::string& text, std::string_view field);

} // namespace kelvora::screening
