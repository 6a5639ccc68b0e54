/*
 * Reads hardness limits by distance from a comma-separated table and turns one steel's end-quench
 * results into the cells of a batch line. ParseHBand checks the table and fills the points kept in
 * JominySettings::HBand. JominyColumns merges their distances with the requested ones, and both
 * the header and the row cells take their order from it, so headings and values line up only when
 * built from the same settings. Header text starts without a comma, while each row cell brings its
 * own leading comma, so that a row's cells can be appended to text already on the line.
 */
#include "screening/batch_jominy.h"
#include "model/number_text.h"

#include "model/hardenability.h"
#include "screening/csv_table.h"
#include "screening/table_error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace kelvora::screening {

namespace {

constexpr double BarLengthMm = 100;

// Drops blanks everywhere in the text, not just at the ends, so " HRC_Min " matches "hrc_min" and
// a cell of blanks only comes out empty.
std::string Lower(std::string text) {
    std::string out;
    for (const char ch : text) {
        if (std::isspace(static_cast<unsigned char>(ch)) == 0) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
    }
    return out;
}

// True only when the whole text, once its blanks are removed, is one finite number: "12x", "inf"
// and an empty cell are refused. value may already have been overwritten when the result is false.
bool ReadNumber(std::string text, double& value) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](unsigned char ch) { return std::isspace(ch) != 0; }),
        text.end());
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A missing value still gives its comma, which keeps the later cells under their headings.
std::string Optional(const std::optional<double>& value) {
    return value ? "," + ShortestNumber(*value) : std::string(",");
}

} // namespace

std::vector<HBandPoint> ParseHBand(std::string_view text, const std::string& source) {
    CsvReader reader(text);
    CsvRecord record;
    const auto fail = [&](long long line, const std::string& why) {
        throw TableError("H-band " + source + (line > 0 ? ", line " + std::to_string(line) : std::string()) +
                         ": " + why);
    };
    if (!reader.Next(record)) {
        fail(0, "empty (a header distance_mm,HRC_min,HRC_max is needed)");
    }
    std::optional<std::size_t> distance;
    std::optional<std::size_t> sixteenths;
    std::optional<std::size_t> low;
    std::optional<std::size_t> high;
    for (std::size_t i = 0; i < record.Fields.size(); ++i) {
        const std::string name = Lower(record.Fields[i]);
        std::optional<std::size_t>* slot = name == "distance_mm" ? &distance
                                           : name == "j16"       ? &sixteenths
                                           : name == "hrc_min"   ? &low
                                           : name == "hrc_max"   ? &high
                                                                 : nullptr;
        if (slot != nullptr) {
            if (*slot) {
                fail(record.Line, "column " + record.Fields[i] + " named twice");
            }
            *slot = i;
        }
    }
    // Either distance column is enough; when both are present, distance_mm is used and the J16
    // cells are not read. Both limit columns must exist, although single cells in them may be
    // blank.
    if ((!distance && !sixteenths) || !low || !high) {
        fail(record.Line, "the header needs distance_mm (or J16), HRC_min and HRC_max");
    }
    const std::size_t width = record.Fields.size();
    std::vector<HBandPoint> band;
    while (reader.Next(record)) {
        if (record.Fields.size() != width) {
            fail(record.Line, std::to_string(record.Fields.size()) + " fields where the header has " +
                                  std::to_string(width));
        }
        HBandPoint point;
        double value = 0;
        if (distance) {
            if (!ReadNumber(record.Fields[*distance], point.DistanceMm)) {
                fail(record.Line, "distance_mm '" + record.Fields[*distance] + "' is not a number");
            }
        } else {
            if (!ReadNumber(record.Fields[*sixteenths], value)) {
                fail(record.Line, "J16 '" + record.Fields[*sixteenths] + "' is not a number");
            }
            point.DistanceMm = value * MillimetresPerSixteenth;
        }
        // Checked after the conversion from sixteenths, so both kinds of column obey the same
        // limits in millimetres, ends included.
        if (!(point.DistanceMm >= 0 && point.DistanceMm <= BarLengthMm)) {
            fail(record.Line,
                 "distance " + ShortestNumber(point.DistanceMm) + " mm is outside the bar (0 .. 100 mm)");
        }
        for (const auto& [column, target] : {std::pair{*low, &point.Min}, std::pair{*high, &point.Max}}) {
            // A blank limit leaves that side of the band open at this distance.
            if (Lower(record.Fields[column]).empty()) {
                continue;
            }
            if (!ReadNumber(record.Fields[column], value) || value < 0 || value > 100) {
                fail(record.Line, "HRC limit '" + record.Fields[column] + "' is not a number from 0 to 100");
            }
            *target = value;
        }
        if (point.Min && point.Max && *point.Min > *point.Max) {
            fail(record.Line, "HRC_min above HRC_max");
        }
        band.push_back(point);
    }
    if (band.empty()) {
        fail(0, "no rows");
    }
    return band;
}

std::vector<double> JominyColumns(const JominySettings& settings) {
    std::vector<double> columns = settings.Distances;
    for (const HBandPoint& p : settings.HBand) {
        // Exact comparison: a band distance already asked for shares its column, and others go to
        // the end in band order. Distances 5, 10 with band points 10, 15 give 5, 10, 15.
        if (std::find(columns.begin(), columns.end(), p.DistanceMm) == columns.end()) {
            columns.push_back(p.DistanceMm);
        }
    }
    return columns;
}

std::string JominyHeaderCells(const JominySettings& settings) {
    std::string text = "A1,A3,Ms,austenitizing";
    if (settings.EchoConditions) {
        text += ",grain_size,boron,hold";
    }
    const std::vector<double> columns = JominyColumns(settings);
    // All HRC columns come before all HV columns; JominyCells writes its two loops in the same
    // order.
    for (const char* unit : {"_HRC", "_HV"}) {
        for (const double d : columns) {
            text += ",J" + ShortestNumber(d) + unit;
        }
    }
    text += ",DI_mm,";
    text += CriticalHeaderCells;
    if (!settings.HBand.empty()) {
        text += ",hband";
    }
    return text;
}

std::string JominyEmptyCells(const JominySettings& settings) {
    const std::string header = JominyHeaderCells(settings);
    // A header of n names has n - 1 commas, whereas n empty cells need n, since each starts with
    // one: "a,b,c" gives ",,,".
    return std::string(static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) + 1, ',');
}

std::string CriticalCells(const CriticalCooling& critical) {
    return Optional(critical.Rate50) + Optional(critical.Rate90) + Optional(critical.T85For50) +
           Optional(critical.T85For90);
}

std::string JominyCells(const CctInput& input, const JominySettings& settings) {
    return JominyCells(input, settings, settings.Cooling);
}

// The conditions come from cooling, not settings.Cooling, so a caller can pass options that differ
// from the batch's; settings still decides the columns and the latent heat.
std::string JominyCells(const CctInput& input, const JominySettings& settings, const CctOptions& cooling) {
    const HardenabilityModel model(input, cooling, nullptr, {}, settings.LatentHeat);
    const std::vector<double> columns = JominyColumns(settings);
    const std::vector<HardnessPoint> points = model.EndQuench(columns);
    std::string text = "," + ShortestNumber(input.A1) + "," + ShortestNumber(input.A3) + "," +
                       ShortestNumber(input.Ms) + "," + ShortestNumber(model.Austenitizing());
    // The grain size is the one the model reports, while boron and hold are echoed straight from
    // the options.
    if (settings.EchoConditions) {
        text += "," + ShortestNumber(model.GrainSize()) + "," + ShortestNumber(cooling.Boron) + "," +
                ShortestNumber(cooling.Hold);
    }
    for (const HardnessPoint& p : points) {
        text += Optional(p.Hardness.HRC);
    }
    for (const HardnessPoint& p : points) {
        text += "," + ShortestNumber(p.Hardness.HV);
    }
    text += Optional(model.IdealDiameter().Diameter);
    text += CriticalCells(model.Critical());
    if (!settings.HBand.empty()) {
        bool inside = true;
        for (const HBandPoint& band : settings.HBand) {
            // JominyColumns put every band distance into columns, so the search finds it by the
            // same exact comparison; points is indexed alike because EndQuench was given these
            // columns.
            const auto at = std::find(columns.begin(), columns.end(), band.DistanceMm) - columns.begin();
            // below 20 HRC the C scale gives no figure: the hardness counts as under any minimum
            const std::optional<double>& hrc = points[static_cast<std::size_t>(at)].Hardness.HRC;
            if (band.Min && (!hrc || *hrc < *band.Min)) {
                inside = false;
            }
            // A hardness without an HRC figure cannot break a maximum. With limits 30 and 45, 50
            // HRC fails here and a missing figure fails the minimum above, but with only the
            // maximum set the missing figure passes.
            if (band.Max && hrc && *hrc > *band.Max) {
                inside = false;
            }
        }
        text += inside ? ",1" : ",0";
    }
    return text;
}

} // namespace kelvora::screening
