#include "cli/csv_table.h"

#include "cli/cli_error.h"

namespace kelvora::cli {

std::vector<CsvRecord> ParseCsv(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    long long line = 1;
    record.Line = 1;
    bool fieldStarted = false; // the record has some content (a field, a comma or quotes)
    std::size_t i = 0;
    const auto endRecord = [&] {
        if (fieldStarted || !field.empty()) {
            record.Fields.push_back(field);
            records.push_back(std::move(record));
        }
        record = {};
        field.clear();
        fieldStarted = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' && field.empty()) {
            // a quoted field
            const long long startLine = line;
            fieldStarted = true;
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    throw CliError("line " + std::to_string(startLine) + ": a quote is never closed");
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == '\n') {
                    ++line;
                }
                field.push_back(text[i]);
                ++i;
            }
            if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                throw CliError("line " + std::to_string(line) + ": text after a closing quote");
            }
            continue;
        }
        if (c == ',') {
            record.Fields.push_back(field);
            field.clear();
            fieldStarted = true;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') {
                ++i;
            }
            endRecord();
            ++line;
            record.Line = line;
        } else {
            field.push_back(c);
        }
        ++i;
    }
    endRecord();
    return records;
}

std::string CsvField(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(field);
    }
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

} // namespace kelvora::cli
