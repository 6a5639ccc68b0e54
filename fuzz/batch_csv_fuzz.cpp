// Fuzzes the batch table reader of kelvora-cli: any bytes give either rows or a CliError; the reader
// allocates no more than a small multiple of its input plus one block of rows; reading in blocks of
// three rows gives the same rows as reading the table at once; and the comma-separated records written
// back field by field read again as the same fields.
#include "fuzz_support.h"
#include "screening/batch.h"
#include "screening/csv_table.h"
#include "screening/table_error.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

using kelvora::screening::BatchRow;

bool SameRow(const BatchRow& a, const BatchRow& b) {
    return a.Id == b.Id && a.Values == b.Values && a.Conditions == b.Conditions && a.Error == b.Error;
}

// The rows of text read in blocks of blockRows, each made into its output line as a row that was not
// computed; false when the text is not a table.
bool ReadInBlocks(std::string_view text, std::size_t blockRows, std::vector<BatchRow>* all) {
    try {
        kelvora::screening::BatchReader reader(text);
        std::vector<BatchRow> rows;
        while (reader.ReadBlock(rows, blockRows)) {
            for (const BatchRow& row : rows) {
                kelvora::screening::BatchResult result;
                result.Error = row.Error.empty() ? "not computed" : row.Error;
                const std::string line = kelvora::screening::BatchLine(row, result);
                if (line.empty() || line.back() != '\n') {
                    std::abort();
                }
                if (all != nullptr) {
                    all->push_back(row);
                }
            }
        }
    } catch (const kelvora::screening::TableError&) {
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool table = false;
    {
        // one block of rows (a row, its error text, the vector growing) besides the input's multiple
        kelvora::fuzz::AllocationBudget budget(
            size, 16, kelvora::screening::BatchBlockRows * (2 * sizeof(BatchRow) + 64));
        table = ReadInBlocks(text, kelvora::screening::BatchBlockRows, nullptr);
    }
    std::vector<BatchRow> inBlocks;
    if (ReadInBlocks(text, 3, &inBlocks) != table) {
        std::abort();
    }
    if (table) {
        const auto whole = kelvora::screening::ReadBatchTable(text);
        if (whole.size() != inBlocks.size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (!SameRow(whole[i], inBlocks[i])) {
                std::abort();
            }
        }
    }

    std::vector<kelvora::screening::CsvRecord> records;
    try {
        records = kelvora::screening::ParseCsv(text);
    } catch (const kelvora::screening::TableError&) {
        return 0;
    }
    long long previousLine = 0;
    std::string written;
    for (const auto& record : records) {
        if (record.Fields.empty() || record.Line <= previousLine ||
            record.FieldCount != record.Fields.size() || record.Truncated) {
            std::abort();
        }
        previousLine = record.Line;
        if (record.Fields.size() == 1 && record.Fields[0].empty()) {
            written += "\"\"\n"; // a lone empty field must be quoted, or the line would be blank
            continue;
        }
        for (std::size_t i = 0; i < record.Fields.size(); ++i) {
            written += (i > 0 ? "," : "") + kelvora::screening::CsvField(record.Fields[i]);
        }
        written += "\n";
    }
    const auto again = kelvora::screening::ParseCsv(written);
    if (again.size() != records.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (again[i].Fields != records[i].Fields) {
            std::abort();
        }
    }
    return 0;
}
