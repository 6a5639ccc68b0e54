/*
 * Turns the CSV table of tempering measurements into records and stops at the first bad line with
 * an exception that names the source and the line. The file is read whole and handed to the
 * parser, which can also be given text directly. Each line is split into fields, its numbers are
 * checked strictly, and the element columns are moved into the order of the program's composition.
 */
#include "netgen/tempering/tempering_data.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

constexpr std::size_t FieldCount = 17; // source, steel, as-quenched, time, T, 11 elements, hardness

// Splits a CSV line; fields may be quoted ("Grange and Baughman, 1956").
std::vector<std::string> SplitCsv(const std::string& line) {
    // Starting with one empty field makes the count one more than the commas outside quotes:
    // "a,,b" gives three fields, the middle one empty.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char ch : line) {
        // Quote marks only switch the state and are not kept, so a doubled quote inside a field
        // disappears.
        if (ch == '"') {
            quoted = !quoted;
        } else if (ch == ',' && !quoted) {
            fields.emplace_back();
        } else if (ch != '\r') {
            fields.back() += ch;
        }
    }
    return fields;
}

} // namespace

std::vector<TemperingRecord> ParseTemperingRecords(const std::string& text, const std::string& source) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<TemperingRecord> records;
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error(source + ", line " + std::to_string(number) + ": " + why);
    };
    const auto real = [&](const std::string& field) {
        double value = 0;
        const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
        // from_chars stops at the first character it cannot use, so the end pointer must be
        // checked to refuse "12x". It also reads "inf" and "nan", which the last test refuses.
        if (field.empty() || ec != std::errc() || ptr != field.data() + field.size() ||
            !std::isfinite(value)) {
            fail("'" + field + "' is not a number");
        }
        return value;
    };
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so that messages give the line as an editor
        // shows it.
        ++number;
        if (number == 1 || line.find_first_not_of(" \r") == std::string::npos) {
            continue;
        }
        const auto f = SplitCsv(line);
        if (f.size() != FieldCount) {
            fail(std::to_string(f.size()) + " fields instead of " + std::to_string(FieldCount));
        }
        TemperingRecord r;
        r.Source = f[0];
        r.Steel = f[1];
        if (f[2] != "?") {
            r.AsQuenchedHrc = real(f[2]);
        }
        r.Time = real(f[3]);
        r.Temperature = real(f[4]);
        // columns: C Mn P S Si Ni Cr Mo V Al Cu; the composition is C Mn Si Cr Ni Mo W V Al ... Cu
        r.Comp[0] = real(f[5]);
        // P and S, fields 7 and 8, have no place here and are skipped unchecked. Ni comes before
        // Cr in the table but after it in the composition, hence the crossed places 4 and 3.
        r.Comp[1] = real(f[6]);
        r.Comp[2] = real(f[9]);
        r.Comp[4] = real(f[10]);
        r.Comp[3] = real(f[11]);
        r.Comp[5] = real(f[12]);
        r.Comp[7] = real(f[13]);
        r.Comp[8] = real(f[14]);
        r.Comp[13] = real(f[15]);
        r.Hrc = real(f[16]);
        // The fit takes the logarithm of the time, so 0 s cannot be used.
        if (!(r.Time > 0)) {
            fail("tempering time is not above 0 s");
        }
        records.push_back(std::move(r));
    }
    if (records.empty()) {
        throw std::runtime_error(source + ": no tempering records");
    }
    return records;
}

std::vector<TemperingRecord> ReadTemperingRecords(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseTemperingRecords(text.str(), file.string());
}

} // namespace kelvora::netgen
