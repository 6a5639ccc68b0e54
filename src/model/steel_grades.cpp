/*
 * Turns the text of a grade table into checked grades and finds them again by designation.
 * ReadGradeTable loads the file and ParseGradeTable takes it line by line; a bad line becomes a
 * problem record while the following lines still load, but a bad header ends the parse. Searching
 * compares keys, not raw names: each designation gives a folded form and, if it has Cyrillic
 * letters, Latin transliterations, so differently typed spellings meet. Search and lookup results
 * point into the table's grade list, so the table must outlive them and stay unchanged meanwhile.
 */
#include "model/steel_grades.h"
#include "model/messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace kelvora {

// The position here is the index into SteelGrade::Limits; the first nine follow the order of the
// entry elements and boron sits at GradeBoronIndex.
const std::array<std::string, GradeElementCount> GradeElementNames = {"C",  "Mn", "Si", "Cr", "Ni",
                                                                      "Mo", "W",  "V",  "Al", "B"};

// ParseGradeLine reads fields by position, so a change of order or number here must go together
// with its indices, FirstLimitColumn and the data file's header.
const std::vector<std::string> GradeFileColumns = {"name", "number", "standard", "family", "equivalents", "C",
                                                   "Mn",   "Si",     "Cr",       "Ni",     "Mo",          "W",
                                                   "V",    "Al",     "B",        "note"};

// Matched exactly, upper and lower case included.
const std::vector<std::string> GradeFamilies = {"structural", "case-hardening", "quench-temper", "nitriding",
                                                "spring",     "bearing",        "tool"};

namespace {

constexpr double MaxPercent = 100.0;
constexpr double MiddleStep = 1e5; // middles are rounded to 0.00001 %
constexpr int FirstLimitColumn = 5;
// 5 + 10 = 15, the last of the 16 columns.
constexpr int NoteColumn = FirstLimitColumn + GradeElementCount;

// Removes binary noise from an averaged bound: a middle that comes out as 0.27000000000000002 or a
// close neighbour ends as the double nearest to 0.27.
double RoundMiddle(double value) {
    return std::round(value * MiddleStep) / MiddleStep;
}

std::string FormatBound(double value) {
    std::ostringstream stream;
    // Fifteen significant digits are what a double reliably carries, so a bound read as 0.36
    // prints as 0.36 and not with a tail of stray digits.
    stream.precision(15);
    stream << value;
    return stream.str();
}

} // namespace

// Pads the shortest form to two decimals and never cuts digits: 11.5 has one decimal and becomes
// "11.50", 1 becomes "1.00", and 0.0008 stays as it is.
std::string FormatLimitBound(double value) {
    std::string text = FormatBound(value);
    // Very small values come out in exponent form, such as 5e-05, where appended zeros would
    // change the number.
    if (text.find_first_of("eE") != std::string::npos) {
        return text;
    }
    const auto point = text.find('.');
    const std::size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
    if (point == std::string::npos) {
        text += '.';
    }
    if (decimals < 2) {
        text.append(2 - decimals, '0');
    }
    return text;
}

namespace {

// One UTF-8 code point from text at i (advanced past it); an invalid byte is taken as it is.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    // Going through unsigned char keeps bytes from 0x80 up from turning negative where char is
    // signed. The caller must pass i below text.size().
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i);
    int length = 1;
    char32_t code = first;
    // The lead byte gives the length and the top bits of the code. For Х the bytes are D0 A5: D0
    // leaves 0x10, and 0x10 << 6 | 0x25 is 0x425.
    if (first >= 0xF0 && first < 0xF8) {
        length = 4;
        code = first & 0x07u;
    } else if (first >= 0xE0) {
        length = first < 0xF0 ? 3 : 1;
        code = first & 0x0Fu;
    } else if (first >= 0xC0) {
        length = 2;
        code = first & 0x1Fu;
    }
    // A sequence cut off by the end of the text is treated like a stray byte, which keeps the loop
    // below inside the text.
    if (length == 1 || i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return first;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + static_cast<std::size_t>(k));
        if ((next & 0xC0u) != 0x80u) {
            // Only the lead byte is consumed, so decoding resumes at the byte that broke the
            // sequence. Since i moves on by at least one in every call, the callers' loops end.
            ++i;
            return first;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    i += static_cast<std::size_t>(length);
    return code;
}

// Encodes a code point in one to four bytes. A stray byte that NextCodePoint passed through is
// encoded like any other code: 0xFF comes out as C3 BF.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Upper case of ASCII and Cyrillic letters (Ё included).
char32_t UpperCase(char32_t code) {
    if (code >= U'a' && code <= U'z') {
        return code - 32;
    }
    if (code >= 0x0430 && code <= 0x044F) {
        return code - 0x20;
    }
    // ё lies outside the contiguous а..я range and its capital is 0x50 below it, not 0x20, so it
    // needs its own case.
    if (code == 0x0451) {
        return 0x0401;
    }
    return code;
}

// The Latin letter an upper-case Cyrillic one looks like, or 0.
char LatinLookalike(char32_t code) {
    // Only capitals are listed, so the code must have gone through UpperCase first; a small letter
    // would find no match.
    switch (code) {
    case U'А':
        return 'A';
    case U'В':
        return 'B';
    case U'Е':
        return 'E';
    case U'Ё':
        return 'E';
    case U'К':
        return 'K';
    case U'М':
        return 'M';
    case U'Н':
        return 'H';
    case U'О':
        return 'O';
    case U'Р':
        return 'P';
    case U'С':
        return 'C';
    case U'Т':
        return 'T';
    case U'У':
        return 'Y';
    case U'Х':
        return 'X';
    default:
        return 0;
    }
}

// Latin transliteration of an upper-case Cyrillic letter (Х as `kha`), or nullptr.
const char* Transliteration(char32_t code, const char* kha) {
    // Indexed from А (0x0410) to Я. The nullptr is the place of Х, which is answered before the
    // table is used. Ъ and Ь give an empty string, not nullptr: they add nothing to the key but
    // still count as Cyrillic.
    static const std::array<const char*, 32> Letters = {
        "A", "B", "V", "G", "D", "E",     "ZH", "Z",  "I",  "J",    "K", "L", "M", "N", "O",  "P",
        "R", "S", "T", "U", "F", nullptr, "TS", "CH", "SH", "SHCH", "",  "Y", "",  "E", "YU", "YA"};
    if (code == U'Х') {
        return kha;
    }
    if (code == U'Ё') {
        return "E";
    }
    if (code >= 0x0410 && code <= 0x042F) {
        return Letters[code - 0x0410];
    }
    return nullptr;
}

// Shared by the folded and the transliterated keys, so both drop the same characters and remain
// comparable.
bool Skipped(char32_t code) {
    return code == U' ' || code == U'\t' || code == U'-';
}

// Folded text with Cyrillic letters transliterated (kha for Х); empty when text has no Cyrillic letter.
std::string TransliteratedKey(std::string_view text, const char* kha) {
    // For "40ХН" this gives "40KHN" with KH and "40XN" with X. Latin letters and digits pass
    // through, in upper case.
    std::string key;
    bool cyrillic = false;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = UpperCase(NextCodePoint(text, i));
        if (Skipped(code)) {
            continue;
        }
        if (const char* latin = Transliteration(code, kha)) {
            key += latin;
            cyrillic = true;
        } else {
            AppendUtf8(key, code);
        }
    }
    // Without a Cyrillic letter the key would add nothing to the folded form; the empty result
    // tells DesignationKeys to skip it.
    return cyrillic ? key : std::string();
}

// The result is a view into the caller's characters, valid only as long as they are. '\r' is
// dropped at the end only, which is where a CR LF line leaves it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The fields of one CSV line: commas separate them; a field in double quotes may hold commas and
// doubled quotes. Returns nullopt for an unclosed quote.
std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line) {
    // Starts with one field because n commas separate n + 1 fields; an empty line therefore gives
    // one empty field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Must be tested before the closing quote: inside quotes, two in a row stand for one
            // literal quote, and the second is stepped over.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"' && Trim(fields.back()).empty()) {
            // A quote opens a field only when nothing but blanks came before it, and those blanks
            // are dropped. Further into a field it is an ordinary character.
            fields.back().clear();
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    // Trimming also applies to quoted fields, so blanks at their edges are not kept.
    for (std::string& field : fields) {
        field = std::string(Trim(field));
    }
    return fields;
}

// A bound: digits with an optional decimal point, nothing else.
std::optional<double> ParseBound(std::string_view text) {
    // The character check comes first because from_chars would also accept a minus sign, an
    // exponent or "inf". With signs refused here, no bound can be negative.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must use up the whole text: "1.2.3" stops after 1.2 and is refused.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Reads one limit; the code says why it is refused.
std::optional<GradeProblemCode> ParseLimit(std::string_view text, ElementLimit& limit) {
    // Cleared first, so an empty field means no limit and nothing from an earlier use of the
    // object remains.
    limit = {};
    if (text.empty()) {
        return std::nullopt;
    }
    // Splits at the first "..": "0.36..0.44" gives 0.36 and 0.44, "..0.30" only a maximum. A
    // single number without ".." is refused, as is ".." alone.
    const auto dots = text.find("..");
    if (dots == std::string_view::npos) {
        return GradeProblemCode::BadRange;
    }
    const std::string_view low = Trim(text.substr(0, dots));
    const std::string_view high = Trim(text.substr(dots + 2));
    if (low.empty() && high.empty()) {
        return GradeProblemCode::BadRange;
    }
    // The test asks whether the assigned optional holds a value, not whether the value is nonzero,
    // so a bound of 0 is accepted.
    if (!low.empty() && !(limit.Min = ParseBound(low))) {
        return GradeProblemCode::BadRange;
    }
    if (!high.empty() && !(limit.Max = ParseBound(high))) {
        return GradeProblemCode::BadRange;
    }
    if ((limit.Min && *limit.Min > MaxPercent) || (limit.Max && *limit.Max > MaxPercent)) {
        return GradeProblemCode::OutOfRange;
    }
    // Equal bounds pass and fix the element to one value.
    if (limit.Min && limit.Max && *limit.Min > *limit.Max) {
        return GradeProblemCode::ReversedRange;
    }
    return std::nullopt;
}

// Blanks are not allowed in a designation, nor '@', which separates NAME@STANDARD in a lookup.
bool HasBlank(std::string_view text) {
    return text.find_first_of(" \t@") != std::string_view::npos;
}

// Parts are separated by semicolons, since a comma would end the CSV field. Empty parts, as in
// "A;;B;", are dropped.
std::vector<std::string> SplitEquivalents(std::string_view text) {
    std::vector<std::string> names;
    while (!text.empty()) {
        const auto end = text.find(';');
        const std::string_view part = Trim(text.substr(0, end));
        if (!part.empty()) {
            names.emplace_back(part);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return names;
}

// One data line made into a grade, or the reason it is refused.
std::optional<GradeProblem> ParseGradeLine(const std::vector<std::string>& fields, int line,
                                           SteelGrade& grade) {
    // The checks below stop at the first failure, so a line with several mistakes yields one
    // problem record and their order decides which.
    const auto problem = [line](GradeProblemCode code, std::string column, std::string value) {
        return GradeProblem{line, code, std::move(column), std::move(value)};
    };
    // Has to come first: the code below indexes all 16 fields without further checks.
    if (fields.size() != GradeFileColumns.size()) {
        return problem(GradeProblemCode::FieldCount, "", std::to_string(fields.size()));
    }
    grade = {};
    grade.Line = line;
    grade.Name = fields[0];
    grade.Number = fields[1];
    grade.Standard = fields[2];
    grade.Family = fields[3];
    grade.Equivalents = SplitEquivalents(fields[4]);
    grade.Note = fields[static_cast<std::size_t>(NoteColumn)];
    // Folding drops hyphens, so a name such as "--" is empty here. It would otherwise have an
    // empty key, which FindGrade never looks up.
    if (FoldDesignation(grade.Name).empty() || HasBlank(grade.Name)) {
        return problem(GradeProblemCode::BadName, "name", grade.Name);
    }
    if (HasBlank(grade.Number)) {
        return problem(GradeProblemCode::BadName, "number", grade.Number);
    }
    if (grade.Standard.empty()) {
        return problem(GradeProblemCode::MissingStandard, "standard", "");
    }
    if (std::find(GradeFamilies.begin(), GradeFamilies.end(), grade.Family) == GradeFamilies.end()) {
        return problem(GradeProblemCode::UnknownFamily, "family", grade.Family);
    }
    for (int e = 0; e < GradeElementCount; ++e) {
        const std::string& text = fields[static_cast<std::size_t>(FirstLimitColumn + e)];
        if (const auto code = ParseLimit(text, grade.Limits[static_cast<std::size_t>(e)])) {
            return problem(*code, GradeElementNames[static_cast<std::size_t>(e)], text);
        }
    }
    if (!grade.Limits[0].Min && !grade.Limits[0].Max) {
        return problem(GradeProblemCode::MissingCarbon, "C", "");
    }
    // Each range may be valid alone while the middles together exceed 100 %. The empty column in
    // the problem record marks this case for DescribeGradeProblem.
    double total = 0;
    for (const ElementLimit& limit : grade.Limits) {
        total += limit.Middle();
    }
    if (total > MaxPercent) {
        return problem(GradeProblemCode::OutOfRange, "", FormatBound(total));
    }
    return std::nullopt;
}

// Built from GradeFileColumns, so the header check and the message about a bad header show the
// same text.
std::string JoinedHeader() {
    std::string header;
    for (const std::string& column : GradeFileColumns) {
        header += (header.empty() ? "" : ",") + column;
    }
    return header;
}

// An empty prefix fits every text; FindGrade relies on this when no standard is given. A text
// shorter than the prefix does not match, since substr stops at its end.
bool IsPrefix(std::string_view prefix, std::string_view text) {
    return text.substr(0, prefix.size()) == prefix;
}

// The keys of a grade's name and number.
std::vector<std::string> OwnKeys(const SteelGrade& grade) {
    // A name and a number count alike in a search, so a grade can be found by either. Equivalents
    // are left out because they rank lower.
    std::vector<std::string> keys = DesignationKeys(grade.Name);
    if (!grade.Number.empty()) {
        const std::vector<std::string> number = DesignationKeys(grade.Number);
        keys.insert(keys.end(), number.begin(), number.end());
    }
    return keys;
}

} // namespace

// 0.36..0.44 gives 0.4, and a maximum of 0.30 alone gives 0.15, as if the range began at 0.
double ElementLimit::Middle() const {
    if (Min && Max) {
        return RoundMiddle((*Min + *Max) / 2);
    }
    if (Max) {
        return RoundMiddle(*Max / 2);
    }
    return Min ? *Min : 0.0;
}

std::string ElementLimit::Text() const {
    if (!Min && !Max) {
        return "";
    }
    return (Min ? FormatLimitBound(*Min) : "") + ".." + (Max ? FormatLimitBound(*Max) : "");
}

std::array<double, UiElementCount> SteelGrade::MiddleComposition() const {
    std::array<double, UiElementCount> middle{};
    for (std::size_t e = 0; e < middle.size(); ++e) {
        middle[e] = Limits[e].Middle();
    }
    return middle;
}

double SteelGrade::MiddleBoron() const {
    return Limits[GradeBoronIndex].Middle();
}

std::string SteelGrade::Title() const {
    return Name + " (" + Standard + ")";
}

std::string DescribeGradeProblem(const GradeProblem& problem) {
    std::string text = problem.Line > 0 ? Say("строка {}: ", problem.Line) : "";
    if (!problem.Column.empty()) {
        text += problem.Column + ": ";
    }
    const std::string value = "'" + problem.Value + "'";
    switch (problem.Code) {
    case GradeProblemCode::FileUnreadable:
        return text + Say("не удалось прочитать файл марок {}", problem.Value);
    case GradeProblemCode::BadHeader:
        return text + Say("строка заголовка должна быть {}", JoinedHeader());
    case GradeProblemCode::FieldCount:
        return text + Say("{} полей вместо {}", problem.Value, GradeFileColumns.size());
    case GradeProblemCode::BadName:
        return text + Say("{} пусто или содержит пробелы", value);
    case GradeProblemCode::MissingStandard:
        return text + Say("не указан стандарт");
    case GradeProblemCode::UnknownFamily: {
        std::string families;
        for (const std::string& family : GradeFamilies) {
            families += (families.empty() ? "" : ", ") + family;
        }
        return text + Say("{} не входит в {}", value, families);
    }
    case GradeProblemCode::BadRange:
        return text + Say("{} не является диапазоном мин..макс, ..макс или мин.. из простых чисел", value);
    case GradeProblemCode::ReversedRange:
        return text + Say("у {} минимум больше максимума", value);
    case GradeProblemCode::OutOfRange:
        // An empty column means the sum of the middles was too high; otherwise a single bound was.
        return text + (problem.Column.empty() ? Say("средний состав в сумме даёт {} %", problem.Value)
                                              : Say("{} больше 100 %", value));
    case GradeProblemCode::MissingCarbon:
        return text + Say("нет диапазона углерода");
    case GradeProblemCode::Duplicate:
        return text + Say("марка {} этого стандарта уже была выше", value);
    }
    return text;
}

GradeTable ParseGradeTable(std::string_view text) {
    GradeTable table;
    // A byte-order mark left in place would make the first line differ from the header.
    if (IsPrefix("\xEF\xBB\xBF", text)) {
        text.remove_prefix(3);
    }
    bool header = false;
    int line = 0;
    while (!text.empty()) {
        // Blank and comment lines are counted too, so reported numbers match what an editor shows.
        ++line;
        const auto end = text.find('\n');
        const std::string_view raw = Trim(text.substr(0, end));
        // The last line may lack a line end; removing all that is left then ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (raw.empty() || raw.front() == '#') {
            continue;
        }
        if (!header) {
            // The comparison is exact apart from blanks at the ends. Columns are read by position,
            // so nothing after a differing header could be trusted to mean what its place says.
            if (raw != JoinedHeader()) {
                table.Problems.push_back({line, GradeProblemCode::BadHeader, "", std::string(raw)});
                return table;
            }
            header = true;
            continue;
        }
        const std::optional<std::vector<std::string>> fields = SplitCsvLine(raw);
        if (!fields) {
            // The message for FieldCount puts this text where the count would stand, so the two
            // read as one phrase.
            table.Problems.push_back(
                {line, GradeProblemCode::FieldCount, "", Say("незакрытая кавычка, число")});
            continue;
        }
        SteelGrade grade;
        if (auto problem = ParseGradeLine(*fields, line, grade)) {
            table.Problems.push_back(std::move(*problem));
            continue;
        }
        // Names are compared folded, so "40х" and "40X" of one standard collide, and the first one
        // is kept. The same name under another standard is a separate grade, which FindGrade may
        // report as ambiguous.
        const std::string key = FoldDesignation(grade.Name);
        const bool seen = std::any_of(table.Grades.begin(), table.Grades.end(), [&](const SteelGrade& other) {
            return other.Standard == grade.Standard && FoldDesignation(other.Name) == key;
        });
        if (seen) {
            table.Problems.push_back({line, GradeProblemCode::Duplicate, "name", grade.Name});
            continue;
        }
        table.Grades.push_back(std::move(grade));
    }
    // Reached when the text is empty or holds only blank and comment lines.
    if (!header) {
        table.Problems.push_back({line, GradeProblemCode::BadHeader, "", ""});
    }
    return table;
}

GradeTable ReadGradeTable(const std::filesystem::path& file) {
    const auto unreadable = [&file] {
        GradeTable table;
        table.Problems.push_back({0, GradeProblemCode::FileUnreadable, "", file.string()});
        return table;
    };
    std::error_code error;
    // The error_code overload reports a missing file without throwing, and the size is known
    // before any content is read.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > GradeFileMaxSize) {
        return unreadable();
    }
    // Binary mode hands the bytes over unchanged; the parser deals with CR LF itself.
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return unreadable();
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return unreadable();
    }
    return ParseGradeTable(text);
}

std::string FoldDesignation(std::string_view text) {
    std::string folded;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = UpperCase(NextCodePoint(text, i));
        if (Skipped(code)) {
            continue;
        }
        // Ё folds to E like Е. A letter without a Latin twin stays Cyrillic, so "ШХ15" becomes a
        // Cyrillic Ш followed by Latin "X15".
        if (const char latin = LatinLookalike(code)) {
            folded += latin;
        } else {
            AppendUtf8(folded, code);
        }
    }
    return folded;
}

std::vector<std::string> DesignationKeys(std::string_view designation) {
    std::vector<std::string> keys = {FoldDesignation(designation)};
    for (const char* kha : {"KH", "X"}) {
        std::string key = TransliteratedKey(designation, kha);
        // A name without Х transliterates the same way both times, as "45Г" to "45G", and is added
        // once.
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

std::vector<const SteelGrade*> SearchGrades(const GradeTable& table, std::string_view query) {
    // The query is only folded, since the grades carry the alternative spellings: "40kh" becomes
    // "40KH" and meets that key of 40Х.
    const std::string key = FoldDesignation(query);
    // 0 exact, 1 prefix, 2 within a name or number, 3 among the equivalents, 4 no match
    const auto rank = [&key](const SteelGrade& grade) {
        if (key.empty()) {
            return 0;
        }
        int best = 4;
        for (const std::string& own : OwnKeys(grade)) {
            if (own == key) {
                return 0;
            }
            if (IsPrefix(key, own)) {
                best = std::min(best, 1);
            } else if (own.find(key) != std::string::npos) {
                best = std::min(best, 2);
            }
        }
        // Equivalents are consulted only when neither name nor number matched, so they never
        // worsen a better rank.
        for (std::size_t e = 0; best == 4 && e < grade.Equivalents.size(); ++e) {
            for (const std::string& other : DesignationKeys(grade.Equivalents[e])) {
                if (other.find(key) != std::string::npos) {
                    best = 3;
                }
            }
        }
        return best;
    };
    std::vector<std::pair<int, const SteelGrade*>> ranked;
    for (const SteelGrade& grade : table.Grades) {
        if (const int r = rank(grade); r < 4) {
            ranked.emplace_back(r, &grade);
        }
    }
    // Stability is what keeps file order among grades of equal rank.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const SteelGrade*> found;
    found.reserve(ranked.size());
    for (const auto& [r, grade] : ranked) {
        found.push_back(grade);
    }
    return found;
}

GradeLookup FindGrade(const GradeTable& table, std::string_view name) {
    std::string_view standard;
    // Everything after the first '@' selects the standard. "EN 10083" folds to "EN10083" and fits
    // any standard whose folded text starts that way.
    if (const auto at = name.find('@'); at != std::string_view::npos) {
        standard = Trim(name.substr(at + 1));
        name = name.substr(0, at);
    }
    const std::string key = FoldDesignation(name);
    const std::string standardKey = FoldDesignation(standard);
    GradeLookup lookup;
    if (key.empty()) {
        return lookup;
    }
    for (const SteelGrade& grade : table.Grades) {
        const std::vector<std::string> keys = OwnKeys(grade);
        if (std::find(keys.begin(), keys.end(), key) != keys.end() &&
            IsPrefix(standardKey, FoldDesignation(grade.Standard))) {
            lookup.Candidates.push_back(&grade);
        }
    }
    // A single hit moves from Candidates to Grade, which leaves the list empty for a found grade.
    if (lookup.Candidates.size() == 1) {
        lookup.Outcome = GradeLookupOutcome::Found;
        lookup.Grade = lookup.Candidates.front();
        lookup.Candidates.clear();
        return lookup;
    }
    if (lookup.Candidates.size() > 1) {
        lookup.Outcome = GradeLookupOutcome::Ambiguous;
        return lookup;
    }
    constexpr std::size_t MaxSuggestions = 5;
    // The search ignores the standard, so "45@" with a wrong standard still suggests the grades
    // named 45. Candidates is empty at this point and is reused for the suggestions.
    for (const SteelGrade* grade : SearchGrades(table, name)) {
        const bool equivalent = std::any_of(grade->Equivalents.begin(), grade->Equivalents.end(),
                                            [&key](const std::string& other) {
                                                const auto keys = DesignationKeys(other);
                                                return std::find(keys.begin(), keys.end(), key) != keys.end();
                                            });
        // Only an exact equivalent counts here, and these are listed without a limit; other
        // matches stop at five, the best ranked first.
        if (equivalent) {
            lookup.EquivalentOf.push_back(grade);
        } else if (lookup.Candidates.size() < MaxSuggestions) {
            lookup.Candidates.push_back(grade);
        }
    }
    return lookup;
}

std::string DescribeGradeLookup(const GradeLookup& lookup, std::string_view name) {
    const auto list = [](const std::vector<const SteelGrade*>& grades) {
        std::string text;
        for (const SteelGrade* grade : grades) {
            text += (text.empty() ? "" : ", ") + grade->Title();
        }
        return text;
    };
    const std::string quoted = "'" + std::string(name) + "'";
    switch (lookup.Outcome) {
    case GradeLookupOutcome::Found:
        return "";
    case GradeLookupOutcome::Ambiguous:
        // Reads the first candidate for its example, so an Ambiguous lookup must hold at least
        // one; FindGrade sets that outcome only with two or more.
        return Say("марка {} неоднозначна: {} (выберите одну как МАРКА@СТАНДАРТ, например '{}@{}')", quoted,
                   list(lookup.Candidates), lookup.Candidates.front()->Name,
                   lookup.Candidates.front()->Standard);
    case GradeLookupOutcome::Unknown:
        break;
    }
    std::string text = Say("марки {} нет в таблице марок", quoted);
    if (!lookup.EquivalentOf.empty()) {
        text += Say("; марки, у которых она указана как аналог: {}", list(lookup.EquivalentOf));
    }
    if (!lookup.Candidates.empty()) {
        text += Say("; похожие: {}", list(lookup.Candidates));
    }
    return text + Say(" (kelvora-cli grades --search ТЕКСТ выводит таблицу)");
}

} // namespace kelvora
