/*
 * Reads and writes comma-separated tables. CsvReader walks one window of bytes, Pos_ to End_,
 * which is either the caller's whole text or the current block of a stream; Peek refills that
 * window through Fill, so the parsing in Next is the same for both. Next builds one record per
 * call and carries only the position and the line number over to the following call.
 * CountCsvRecords and ParseCsv run on top of it, and AppendCsvField writes fields so that the
 * reader gets the same text back.
 */
#include "screening/csv_table.h"
#include "model/messages.h"

#include "screening/table_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>

namespace kelvora::screening {

namespace {

constexpr std::size_t StreamBlockBytes = 64 * 1024;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Characters that end a run of ordinary characters in an unquoted field: a comma or a line end.
constexpr std::array<bool, 256> EndsRun = [] {
    // The double quote is left out of the table: it has a meaning only as a field's first
    // character, so in 5"x3 the run goes on past it and the quote is kept as text.
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>(',')] = true;
    table[static_cast<unsigned char>('\n')] = true;
    table[static_cast<unsigned char>('\r')] = true;
    return table;
}();

} // namespace

// The reader points straight into text and makes no copy, so the caller's characters must outlive
// it.
CsvReader::CsvReader(std::string_view text, CsvLimits limits, long long firstLine)
    : Pos_(text.data()), End_(text.data() + text.size()), Limits_(limits), Line_(firstLine) {
    SkipByteOrderMark();
}

CsvReader::CsvReader(std::istream& in, CsvLimits limits)
    : In_(&in), Buffer_(StreamBlockBytes, '\0'), Limits_(limits) {
    Pos_ = End_ = Buffer_.data();
    // The first block has to be loaded before the byte order mark is looked for, since that check
    // sees only what is already in the window.
    Fill();
    SkipByteOrderMark();
}

void CsvReader::SkipByteOrderMark() {
    // a stream's first block holds the whole mark unless the stream is shorter
    if (std::string_view(Pos_, static_cast<std::size_t>(End_ - Pos_)).starts_with(ByteOrderMark)) {
        Pos_ += ByteOrderMark.size();
    }
}

bool CsvReader::Fill() {
    if (In_ == nullptr) {
        return false;
    }
    In_->read(Buffer_.data(), static_cast<std::streamsize>(Buffer_.size()));
    // A short last block also sets the stream's fail and end flags, so only bad() counts as an
    // error; the bytes that did arrive are taken from gcount(). At the end a further read gives a
    // count of 0 and Fill keeps returning false.
    if (In_->bad()) {
        throw TableError(Say("входные данные не читаются"));
    }
    Pos_ = Buffer_.data();
    End_ = Pos_ + In_->gcount();
    return Pos_ != End_;
}

// Returns the next byte as 0 .. 255 without consuming it, or -1 at the end of the input. It may
// overwrite Buffer_, so no pointer into the window may be held across a call.
int CsvReader::Peek() {
    if (Pos_ == End_ && !Fill()) {
        return -1;
    }
    return static_cast<unsigned char>(*Pos_);
}

// Parses character by character until a line end closes a non-blank record. The limits cut only
// what is stored: with MaxFields = 2 the line a,b,c gives two Fields, FieldCount 3 and Truncated
// true.
bool CsvReader::Next(CsvRecord& record) {
    std::size_t kept = 0;         // fields kept in record.Fields
    std::string* field = nullptr; // the current field's text, nullptr when it is not kept
    std::size_t length = 0;       // the current field's length, kept or not
    bool started = false;         // the record has some content (a field, a comma or quotes)
    record.FieldCount = 0;
    record.Truncated = false;
    record.Line = Line_;

    const auto openField = [&] {
        length = 0;
        field = nullptr;
        if (kept < Limits_.MaxFields) {
            if (kept == record.Fields.size()) {
                record.Fields.emplace_back();
            }
            field = &record.Fields[kept];
            field->clear();
        }
    };
    const auto append = [&](char c) {
        // The length grows even when the character is dropped; the blank-line test and the
        // opening-quote test rely on it, also when no field is kept.
        ++length;
        if (field != nullptr && field->size() < Limits_.MaxFieldBytes) {
            field->push_back(c);
        } else {
            record.Truncated = true;
        }
    };
    // Appends the characters from Pos_ up to the next comma or line end in the buffer at once.
    const auto appendRun = [&] {
        // The scan stops at the end of the window as well; the main loop then refills it and the
        // same field goes on growing, so a field may span blocks.
        const char* run = Pos_;
        while (run != End_ && !EndsRun[static_cast<unsigned char>(*run)]) {
            ++run;
        }
        const auto count = static_cast<std::size_t>(run - Pos_);
        length += count;
        std::size_t room = 0;
        if (field != nullptr && field->size() < Limits_.MaxFieldBytes) {
            room = Limits_.MaxFieldBytes - field->size();
        }
        const std::size_t taken = std::min(count, room);
        if (field != nullptr && taken > 0) {
            field->append(Pos_, taken);
        }
        if (taken < count) {
            record.Truncated = true;
        }
        Pos_ = run;
    };
    const auto closeField = [&] {
        ++record.FieldCount;
        if (field != nullptr) {
            ++kept;
        } else {
            record.Truncated = true;
        }
        openField();
    };
    // Ends the line; true when it closed a record.
    const auto endLine = [&] {
        // A line counts as a record when it has text, a comma or quotes. So "" alone is a record
        // with one empty field, and a, has two fields, while an empty line is no record.
        if (started || length > 0) {
            closeField();
            // closeField has already opened one more field, and the reused record may hold strings
            // of a longer one before it; both are cut off here.
            record.Fields.resize(kept);
            return true;
        }
        return false;
    };

    openField();
    for (;;) {
        const int c = Peek();
        if (c < 0) {
            return endLine();
        }
        ++Pos_;
        if (c == '"' && length == 0) {
            // a quoted field
            const long long startLine = Line_;
            started = true;
            for (;;) {
                const int q = Peek();
                if (q < 0) {
                    throw TableError(Say("строка {}: кавычка не закрыта", startLine));
                }
                ++Pos_;
                if (q == '"') {
                    // A doubled quote stands for one quote character. The look-ahead goes through
                    // Peek, so the pair is recognized even when a block ends between its two
                    // halves.
                    if (Peek() == '"') {
                        ++Pos_;
                        append('"');
                        continue;
                    }
                    break;
                }
                if (q == '\n') {
                    ++Line_;
                }
                append(static_cast<char>(q));
            }
            const int after = Peek();
            if (after >= 0 && after != ',' && after != '\n' && after != '\r') {
                throw TableError(Say("строка {}: текст после закрывающей кавычки", Line_));
            }
            continue;
        }
        if (c == ',') {
            closeField();
            // A carriage return ends a line only together with a line feed; on its own it falls to
            // the last branch and stays in the field.
            started = true;
        } else if (c == '\n' || (c == '\r' && Peek() == '\n')) {
            if (c == '\r') {
                ++Pos_;
            }
            const bool ended = endLine();
            // Counted before returning, so that the next call starts its record with the right
            // line number.
            ++Line_;
            if (ended) {
                return true;
            }
            record.Line = Line_; // a blank line
        } else {
            append(static_cast<char>(c));
            appendRun();
        }
    }
}

CsvCount CountCsvRecords(std::string_view text) {
    CsvCount count;
    const auto has = [&text](char c) { return std::memchr(text.data(), c, text.size()) != nullptr; };
    // A quote can hide line ends, a carriage return can make a line blank and a mark is not
    // content, so any of them sends the text to the full reader.
    if (!has('"') && !has('\r') && !text.starts_with(ByteOrderMark)) {
        // no quotes and no carriage returns: every line with anything on it is one record
        const char* line = text.data();
        const char* const end = text.data() + text.size();
        while (line != end) {
            const auto* feed =
                static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
            const char* const next = feed != nullptr ? feed : end;
            // For "a,b\n\nc" this counts 2 records and 2 lines: the empty line adds only a line,
            // and the last one, without a feed, only a record.
            count.Records += next != line ? 1 : 0;
            count.Lines += feed != nullptr ? 1 : 0;
            line = feed != nullptr ? feed + 1 : end;
        }
        return count;
    }
    // Zero limits store no text, yet the whole syntax is checked, so an unclosed quote throws
    // TableError here too.
    CsvReader reader(text, CsvLimits{0, 0});
    CsvRecord record;
    while (reader.Next(record)) {
        ++count.Records;
    }
    count.Lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return count;
}

std::vector<CsvRecord> ParseCsv(std::string_view text) {
    CsvReader reader(text);
    std::vector<CsvRecord> records;
    CsvRecord record;
    while (reader.Next(record)) {
        records.push_back(std::move(record));
        // The strings were moved out, so the record is put back to a known empty state before it
        // is reused.
        record = {};
    }
    return records;
}

std::string CsvField(std::string_view field) {
    std::string text;
    AppendCsvField(text, field);
    return text;
}

void AppendCsvField(std::string& text, std::string_view field) {
    // Other fields are copied unchanged; a"b is written as "a""b".
    if (field.find_first_of(",\"\r\n") == std::string_view::npos && !field.starts_with(ByteOrderMark)) {
        text.append(field);
        return;
    }
    text.push_back('"');
    for (const char c : field) {
        if (c == '"') {
            text.push_back('"');
        }
        text.push_back(c);
    }
    text.push_back('"');
}

} // namespace kelvora::screening
