/*
 * Reads a hardenability band, a table of distances with lower and upper HRC limits, writes it back
 * as text, and finds the computed points that break it. Parsing makes one pass over the lines: the
 * first non-blank line fixes the separator and, if it is a header, the columns; each later row is
 * checked in full before it is kept. The first wrong row ends the pass with a problem code, a line
 * number and a text, which HardnessBandProblemText turns into a message. A successful result is
 * sorted by distance and holds each distance once.
 */
#include "model/hardness_band.h"

#include "model/messages.h"
#include "model/number_text.h"
#include "model/tempering.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace kelvora {

namespace {

// The fields of one line split at separator, blanks around each removed.
std::vector<std::string> SplitBandLine(std::string_view line, char separator) {
    // The result has at least one field, even for an empty line, so a caller may read fields[0].
    // Empty fields are kept: "10,,45" gives three, the middle one empty, which is how a missing
    // limit reaches the parser.
    std::vector<std::string> fields;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = line.find(separator, begin);
        std::string_view field =
            line.substr(begin, end == std::string_view::npos ? line.size() - begin : end - begin);
        while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front())) != 0) {
            field.remove_prefix(1);
        }
        while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back())) != 0) {
            field.remove_suffix(1);
        }
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
            field = field.substr(1, field.size() - 2);
        }
        fields.emplace_back(field);
        if (end == std::string_view::npos) {
            return fields;
        }
        // After a trailing separator begin equals the line's length, which substr still accepts,
        // so "10,30," ends with an empty third field.
        begin = end + 1;
    }
}

// A number written with a point, or with a comma where the separator is a semicolon.
std::optional<double> BandNumber(std::string text, char separator) {
    // With semicolons between fields a comma can only be a decimal sign: "42,5" becomes 42.5.
    if (separator == ';') {
        std::replace(text.begin(), text.end(), ',', '.');
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole field must be used up, so "12mm" is refused. from_chars also accepts "inf" and
    // "nan", hence the finiteness test.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Folds a header name for comparison: lower case, with blanks dropped inside the name too, since
// those within quotes survive SplitBandLine.
std::string LowerName(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        if (std::isspace(static_cast<unsigned char>(ch)) == 0) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
    }
    return out;
}

} // namespace

std::string HardnessBandProblemText(const HardnessBandProblem& p) {
    const std::string where =
        p.Line > 0 ? Say("Полоса прокаливаемости, строка {}: ", p.Line) : Say("Полоса прокаливаемости: ");
    switch (p.Code) {
    case HardnessBandProblemCode::Empty:
        return where + Say("нет ни одной строки с расстоянием и пределами HRC.");
    case HardnessBandProblemCode::BadHeader:
        return where +
               Say("в заголовке нужны столбцы distance_mm (или J16), HRC_min и HRC_max, а не «{}».", p.Text);
    case HardnessBandProblemCode::FieldCount:
        return where +
               Say("полей {}, а нужно столько же, сколько в заголовке (без заголовка — 3: расстояние, "
                   "HRC min, HRC max).",
                   p.Text);
    case HardnessBandProblemCode::BadDistance:
        return where + Say("расстояние «{}» не число.", p.Text);
    case HardnessBandProblemCode::DistanceOutside:
        return where +
               Say("расстояние {} мм вне образца (от 0 до {} мм от торца).", p.Text, EndQuenchBar{}.LengthMm);
    case HardnessBandProblemCode::BadLimit:
        return where + Say("предел «{}» не число от {} до {} HRC.", p.Text, MinBandHrc, MaxBandHrc);
    case HardnessBandProblemCode::MinAboveMax:
        return where + Say("нижний предел {} выше верхнего.", p.Text);
    case HardnessBandProblemCode::NoLimit:
        return where + Say("не задан ни нижний, ни верхний предел.");
    case HardnessBandProblemCode::Repeated:
        return where + Say("расстояние {} мм задано второй раз.", p.Text);
    case HardnessBandProblemCode::TooMany:
        return where + Say("расстояний больше {}: столько полоса не задаёт.", p.Text);
    }
    return where;
}

HardnessBandOutcome ParseHardnessBand(std::string_view text) {
    // A UTF-8 byte order mark would otherwise stick to the first field, so that neither a number
    // nor a column name would be recognised there.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    HardnessBandOutcome outcome;
    const auto fail = [&](HardnessBandProblemCode code, long long line, std::string what) {
        // Clearing the points means an outcome with a problem carries no half-read band.
        outcome.Points.clear();
        outcome.Problem = HardnessBandProblem{code, line, std::move(what)};
        return outcome;
    };
    // the separator of the whole table: a semicolon when the first line that is not blank holds one
    char separator = ',';
    // Without a header the columns are distance in millimetres, minimum, maximum, and each row has
    // exactly three fields.
    std::size_t distance = 0;
    std::size_t low = 1;
    std::size_t high = 2;
    std::size_t width = 3;
    bool sixteenths = false;
    bool first = true;
    long long number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        // A CR LF pair counts as one line end, a lone CR or LF also as one. Blank lines are
        // counted before they are skipped, so reported numbers match the text as an editor shows
        // it.
        pos = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        ++number;
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            continue;
        }
        if (first) {
            separator = line.find(';') != std::string_view::npos ? ';' : ',';
        }
        const std::vector<std::string> fields = SplitBandLine(line, separator);
        if (first) {
            first = false;
            // The first non-blank line is a header exactly when its first field is not a number;
            // otherwise it falls through and is read as data.
            if (!BandNumber(fields[0], separator)) {
                std::optional<std::size_t> d;
                std::optional<std::size_t> j;
                std::optional<std::size_t> lo;
                std::optional<std::size_t> hi;
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    const std::string name = LowerName(fields[i]);
                    std::optional<std::size_t>* slot = name == "distance_mm" ? &d
                                                       : name == "j16"       ? &j
                                                       : name == "hrc_min"   ? &lo
                                                       : name == "hrc_max"   ? &hi
                                                                             : nullptr;
                    // When a column name is repeated, the first one counts.
                    if (slot != nullptr && !*slot) {
                        *slot = i;
                    }
                }
                if ((!d && !j) || !lo || !hi) {
                    return fail(HardnessBandProblemCode::BadHeader, number, std::string(line));
                }
                // distance_mm wins over J16 when both are present. Only a J16 column is scaled: 8
                // sixteenths become 8 × 1.5875 = 12.7 mm.
                sixteenths = !d;
                distance = d ? *d : *j;
                low = *lo;
                high = *hi;
                // Other columns are allowed but count towards the width. The check of each row
                // against it keeps the three column indices below within range.
                width = fields.size();
                continue;
            }
        }
        if (fields.size() != width) {
            return fail(HardnessBandProblemCode::FieldCount, number, std::to_string(fields.size()));
        }
        HardnessBandPoint point;
        const std::optional<double> at = BandNumber(fields[distance], separator);
        if (!at) {
            return fail(HardnessBandProblemCode::BadDistance, number, fields[distance]);
        }
        point.DistanceMm = sixteenths ? *at * MillimetresPerSixteenth : *at;
        // Tested after conversion to millimetres, so J16 values meet the same limits; both ends of
        // the bar are allowed.
        if (!(point.DistanceMm >= 0 && point.DistanceMm <= EndQuenchBar{}.LengthMm)) {
            return fail(HardnessBandProblemCode::DistanceOutside, number, ShortestNumber(point.DistanceMm));
        }
        // The pairs hold pointers, so a limit is written straight into point. An empty field
        // leaves its limit unset, which makes a one-sided band.
        for (const auto& [column, limit] : {std::pair{low, &point.Min}, std::pair{high, &point.Max}}) {
            if (fields[column].empty()) {
                continue;
            }
            const std::optional<double> value = BandNumber(fields[column], separator);
            if (!value || *value < MinBandHrc || *value > MaxBandHrc) {
                return fail(HardnessBandProblemCode::BadLimit, number, fields[column]);
            }
            *limit = *value;
        }
        if (!point.Min && !point.Max) {
            return fail(HardnessBandProblemCode::NoLimit, number, {});
        }
        // Equal limits pass, giving a band of zero width.
        if (point.Min && point.Max && *point.Min > *point.Max) {
            return fail(HardnessBandProblemCode::MinAboveMax, number, fields[low]);
        }
        // Tested before the row is added, so exactly MaxBandPoints rows are accepted and the next
        // one fails.
        if (outcome.Points.size() >= MaxBandPoints) {
            return fail(HardnessBandProblemCode::TooMany, number, std::to_string(MaxBandPoints));
        }
        for (const HardnessBandPoint& other : outcome.Points) {
            // The tolerance absorbs rounding from the conversion of sixteenths.
            if (std::abs(other.DistanceMm - point.DistanceMm) < 1e-9) {
                return fail(HardnessBandProblemCode::Repeated, number, ShortestNumber(point.DistanceMm));
            }
        }
        outcome.Points.push_back(point);
    }
    if (outcome.Points.empty()) {
        return fail(HardnessBandProblemCode::Empty, 0, {});
    }
    // Rows may come in any order. Sorting waits until the end, and since repeated distances are
    // already refused, the order is unambiguous.
    std::sort(
        outcome.Points.begin(), outcome.Points.end(),
        [](const HardnessBandPoint& a, const HardnessBandPoint& b) { return a.DistanceMm < b.DistanceMm; });
    return outcome;
}

// Distances are written in millimetres even if they were read as sixteenths. A missing limit
// becomes an empty field, as in "12.7,,45", which ParseHardnessBand reads back as unset.
std::string HardnessBandText(const std::vector<HardnessBandPoint>& band) {
    std::string text = "distance_mm,HRC_min,HRC_max\n";
    for (const HardnessBandPoint& p : band) {
        text += ShortestNumber(p.DistanceMm) + "," + (p.Min ? ShortestNumber(*p.Min) : std::string()) + "," +
                (p.Max ? ShortestNumber(*p.Max) : std::string()) + "\n";
    }
    return text;
}

// Gives a number even where HRC is empty, by falling back to the extended conversion of HV.
double BandRockwell(const HardnessValue& hardness) {
    return hardness.HRC ? *hardness.HRC : ExtendedRockwellC(hardness.HV);
}

std::vector<std::size_t> PointsOutsideBand(const std::vector<HardnessPoint>& points,
                                           const std::vector<HardnessBandPoint>& band) {
    constexpr double SameDistance = 1e-6; // mm
    std::vector<std::size_t> outside;
    // Points are compared only with band rows at their own distance; nothing is interpolated, so a
    // point without such a row is not reported. Indices come out in ascending order.
    for (std::size_t i = 0; i < points.size(); ++i) {
        // a hardness below the C scale is under any minimum and over no maximum, as batch --hband judges it
        const std::optional<double>& hrc = points[i].Hardness.HRC;
        for (const HardnessBandPoint& b : band) {
            // For example, a point with empty HRC breaks a minimum of 22 but not a maximum of 30.
            // Values equal to a limit are inside.
            if (std::abs(b.DistanceMm - points[i].Position) <= SameDistance &&
                ((b.Min && (!hrc || *hrc < *b.Min)) || (b.Max && hrc && *hrc > *b.Max))) {
                outside.push_back(i);
                // One broken limit is enough; stopping here keeps an index from being listed
                // twice.
                break;
            }
        }
    }
    return outside;
}

} // namespace kelvora
