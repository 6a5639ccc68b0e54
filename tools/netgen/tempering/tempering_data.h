// The measured tempering series: one record per hardness after tempering.
#pragma once

#include "model/steel_data.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::netgen {

struct TemperingRecord {
    std::string Source;                  // the publication (authors, year)
    std::string Steel;                   // grade name: the cross-validation group
    std::optional<double> AsQuenchedHrc; // empty where the source does not give it
    double Time = 0;                     // s
    double Temperature = 0;              // °C
    Composition Comp{};                  // mass %
    double Hrc = 0;                      // after tempering (may lie below the C scale's 20 HRC)
};

// Parses the table (header line, then one record per line; '?' as-quenched = unknown). Throws
// std::runtime_error naming the line when a field is missing or not a number.
std::vector<TemperingRecord> ParseTemperingRecords(const std::string& text, const std::string& source);

// Reads file (tempering_train.csv); throws std::runtime_error when it cannot be read or is malformed.
std::vector<TemperingRecord> ReadTemperingRecords(const std::filesystem::path& file);

} // namespace kelvora::netgen
