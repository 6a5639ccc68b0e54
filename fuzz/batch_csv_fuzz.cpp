// Fuzzes the batch table reader of kelvora-cli: any bytes give either rows or a CliError, the table
// reader allocates no more than a small multiple of its input, and the comma-separated records written
// back field by field read again as the same fields.
#include "cli/batch.h"
#include "cli/cli_error.h"
#include "cli/csv_table.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        kelvora::fuzz::AllocationBudget budget(size, 256, 64 * 1024);
        const auto rows = kelvora::cli::ReadBatchTable(text);
    } catch (const kelvora::cli::CliError&) {
    }
    std::vector<kelvora::cli::CsvRecord> records;
    try {
        records = kelvora::cli::ParseCsv(text);
    } catch (const kelvora::cli::CliError&) {
        return 0;
    }
    long long previousLine = 0;
    std::string written;
    for (const auto& record : records) {
        if (record.Fields.empty() || record.Line <= previousLine) {
            std::abort();
        }
        previousLine = record.Line;
        if (record.Fields.size() == 1 && record.Fields[0].empty()) {
            written += "\"\"\n"; // a lone empty field must be quoted, or the line would be blank
            continue;
        }
        for (std::size_t i = 0; i < record.Fields.size(); ++i) {
            written += (i > 0 ? "," : "") + kelvora::cli::CsvField(record.Fields[i]);
        }
        written += "\n";
    }
    if (written.rfind("\xEF\xBB\xBF", 0) == 0) {
        return 0; // a first field that starts with a byte order mark is taken for one when read again
    }
    const auto again = kelvora::cli::ParseCsv(written);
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
