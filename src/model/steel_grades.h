// Steel grades by name: the table of GOST, EN and SAE/AISI grades with their standards' composition
// limits (data/grades.csv), read and checked line by line, and searched by any designation. The file
// format and the rule for the composition a grade is computed with are described in docs/grades.md.
#pragma once

#include "model/steel_data.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// The grade table of the working folder.
inline constexpr const char* GradeFileName = "grades.csv";

// Larger grade files are refused before they are read; the shipped one is about 25 kB.
inline constexpr std::uintmax_t GradeFileMaxSize = 4 * 1024 * 1024; // bytes

// Elements a grade limits: the nine of the entry fields, then boron.
constexpr int GradeElementCount = UiElementCount + 1;
constexpr int GradeBoronIndex = UiElementCount;
extern const std::array<std::string, GradeElementCount> GradeElementNames; // C Mn Si Cr Ni Mo W V Al B

// The columns of a grade file, in order (its header line joins them with commas).
extern const std::vector<std::string> GradeFileColumns;

// Uses a grade is made for, as the file names them.
extern const std::vector<std::string> GradeFamilies;

// A bound of a limit as standards write it, with at least two decimals: "0.90", "11.50", "0.0008".
std::string FormatLimitBound(double value);

// A standard's limits for one element, mass percent; a bound the standard does not set is empty.
struct ElementLimit {
    std::optional<double> Min;
    std::optional<double> Max;

    // The value a grade is computed with: the middle of min .. max; of 0 .. max when only a maximum is
    // set (a residual element, or a capped one); the minimum when only a minimum is set; 0 without a
    // limit. Rounded to 0.00001 %.
    double Middle() const;
    // "0.36..0.44", "..0.30", "0.15.." or "", each bound with at least two decimals.
    std::string Text() const;
    bool operator==(const ElementLimit&) const = default;
};

// One grade of one standard.
struct SteelGrade {
    std::string Name;                     // designation as its standard writes it, UTF-8: 40Х, 42CrMo4
    std::string Number;                   // material number (EN: 1.7225); may be empty
    std::string Standard;                 // "GOST 4543-2016", "EN 10083-3:2006", "SAE J404"
    std::string Family;                   // one of GradeFamilies
    std::vector<std::string> Equivalents; // designations the standards' cross-references make equivalent
    std::array<ElementLimit, GradeElementCount> Limits;
    std::string Note;
    int Line = 0; // line of its file, from 1

    // The middle composition of the nine entry elements (C, Mn, Si, Cr, Ni, Mo, W, V, Al), mass percent.
    std::array<double, UiElementCount> MiddleComposition() const;
    // The middle boron content, mass percent (0 when the standard does not set it).
    double MiddleBoron() const;
    // "40Х (GOST 4543-2016)".
    std::string Title() const;
};

// Why a line of a grade file, or the whole file, is refused.
enum class GradeProblemCode {
    FileUnreadable, // the file cannot be opened or read, or is too large
    BadHeader,      // the first line that is not a comment is not the header line: nothing is read
    FieldCount,     // another number of fields than the header's
    BadName,        // the name is empty (or only hyphens) or holds blanks or '@'; the number holds either
    MissingStandard,
    UnknownFamily,
    BadRange,      // a limit that is not "min..max", "..max", "min.." or empty with plain numbers
    ReversedRange, // min above max
    OutOfRange,    // a bound above 100 %, or the middle composition above 100 % in total
    MissingCarbon, // a steel grade limits its carbon
    Duplicate,     // a grade of the same name and standard came before
};

// A refused line: its number (0 for the file as a whole), the reason, the column and its text.
struct GradeProblem {
    int Line = 0;
    GradeProblemCode Code = GradeProblemCode::FileUnreadable;
    std::string Column; // empty when the reason concerns the whole line
    std::string Value;  // the offending text (the file name for FileUnreadable)
    bool operator==(const GradeProblem&) const = default;
};

// "line 12: C: '0.5..0.3' has its minimum above its maximum" (in the run's language).
std::string DescribeGradeProblem(const GradeProblem& problem);

// The grades a file holds, in file order, and the lines refused (the other lines still load).
struct GradeTable {
    std::vector<SteelGrade> Grades;
    std::vector<GradeProblem> Problems;
};

// Reads the text of a grade file (UTF-8, LF or CR LF lines, an optional byte-order mark).
GradeTable ParseGradeTable(std::string_view text);

// Reads a grade file; a missing or unreadable one gives no grades and a FileUnreadable problem.
GradeTable ReadGradeTable(const std::filesystem::path& file);

// A designation folded for comparison: letters in upper case, Cyrillic letters that look like Latin
// ones (А В Е К М Н О Р С Т У Х) as those, blanks and hyphens left out. "40х" and "40X" fold alike.
std::string FoldDesignation(std::string_view text);

// The keys a designation is found by: its folded form and, for Cyrillic letters, its Latin
// transliteration with Х as KH and as X ("ШХ15": "ШX15", "SHKH15", "SHX15").
std::vector<std::string> DesignationKeys(std::string_view designation);

// Grades whose name, number or equivalents contain `query` (case-insensitive, Cyrillic or Latin
// letters, see DesignationKeys): exact name or number matches first, then names and numbers that
// start with it, then names and numbers that contain it, then grades listing it among their
// equivalents; file order within each. An empty query gives every grade.
std::vector<const SteelGrade*> SearchGrades(const GradeTable& table, std::string_view query);

enum class GradeLookupOutcome { Found, Unknown, Ambiguous };

// The grade a name stands for.
struct GradeLookup {
    GradeLookupOutcome Outcome = GradeLookupOutcome::Unknown;
    const SteelGrade* Grade = nullptr;           // when Found
    std::vector<const SteelGrade*> Candidates;   // Ambiguous: the grades of that name; Unknown: similar ones
    std::vector<const SteelGrade*> EquivalentOf; // Unknown: grades listing the name as an equivalent
};

// The grade whose name or number is `name` (as SearchGrades compares); "NAME@STANDARD" picks among
// grades of one name by the start of their standard ("45@GOST", "C45@EN 10083").
GradeLookup FindGrade(const GradeTable& table, std::string_view name);

// Why a lookup found nothing or several grades (in the run's language).
std::string DescribeGradeLookup(const GradeLookup& lookup, std::string_view name);

} // namespace kelvora
