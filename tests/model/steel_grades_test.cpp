/*
 * Checks the steel grade table both as the shipped CSV file and as small tables written inside the
 * tests. Text goes through ReadGradeTable or ParseGradeTable into a GradeTable, which holds the
 * accepted grades next to a list of problems, and FindGrade and SearchGrades then work on that
 * table. Found grades are pointers into the table, so it must outlive them, and several checks
 * compare addresses to prove that the very row was found. Bad input is expected back as a problem
 * or a lookup outcome, not as an exception.
 */
#include "message_language.h"
#include "model/steel_grades.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvora {
namespace {

const std::filesystem::path ShippedTable = std::filesystem::path(KELVORA_SOURCE_DIR) / "data" / GradeFileName;

// Ends with its own line break, so a test can append rows straight after it. It names sixteen
// columns, so a full row needs fifteen commas even when most of its fields are empty.
const std::string Header = "name,number,standard,family,equivalents,C,Mn,Si,Cr,Ni,Mo,W,V,Al,B,note\n";

// Turns a failed lookup into a test failure and still returns a usable reference: the static empty
// grade stands in, so the caller's next checks fail normally instead of dereferencing null. On
// success the reference points into the table, which lets callers compare addresses but forbids
// passing a temporary table.
const SteelGrade& Find(const GradeTable& table, const std::string& name) {
    const GradeLookup lookup = FindGrade(table, name);
    EXPECT_EQ(lookup.Outcome, GradeLookupOutcome::Found) << name << ": " << DescribeGradeLookup(lookup, name);
    static const SteelGrade none;
    return lookup.Grade != nullptr ? *lookup.Grade : none;
}

// Keeps the order of the pointers, so a ranking from SearchGrades can be checked as plain strings.
std::vector<std::string> Names(const std::vector<const SteelGrade*>& grades) {
    std::vector<std::string> names;
    for (const SteelGrade* grade : grades) {
        names.push_back(grade->Name);
    }
    return names;
}

TEST(SteelGrades, ShippedTableLoadsWholeWithSoundMiddles) {
    const GradeTable table = ReadGradeTable(ShippedTable);
    // Each problem becomes a failure of its own, so one run shows what is wrong with each refused
    // row.
    for (const GradeProblem& problem : table.Problems) {
        ADD_FAILURE() << DescribeGradeProblem(problem);
    }
    // A lower bound, so grades can be added to the data file without touching the test.
    EXPECT_GE(table.Grades.size(), 150u);
    std::vector<std::string> families;
    for (const SteelGrade& grade : table.Grades) {
        families.push_back(grade.Family);
        EXPECT_FALSE(grade.Standard.empty()) << grade.Name;
        const auto middle = grade.MiddleComposition();
        for (int e = 0; e < GradeElementCount; ++e) {
            const ElementLimit& limit = grade.Limits[static_cast<std::size_t>(e)];
            // MiddleComposition covers only the first UiElementCount elements and boron has its
            // own getter. The else branch holds only as long as boron is the one element beyond
            // that count.
            const double value =
                e < UiElementCount ? middle[static_cast<std::size_t>(e)] : grade.MiddleBoron();
            // An open side counts as 0 below and 100 above: for ..0.30 the middle 0.15 is held
            // against 0 and 0.30.
            EXPECT_GE(value, limit.Min.value_or(0)) << grade.Name << " " << GradeElementNames[e];
            EXPECT_LE(value, limit.Max.value_or(100)) << grade.Name << " " << GradeElementNames[e];
        }
        // every name and number finds its own grade
        EXPECT_EQ(&Find(table, grade.Name), &grade);
        // The number is optional, and an empty one must be skipped because FindGrade answers an
        // empty query with Unknown.
        if (!grade.Number.empty()) {
            EXPECT_EQ(&Find(table, grade.Number), &grade) << grade.Number;
        }
    }
    // Each entry of GradeFamilies must be used by at least one shipped grade, so a new family also
    // needs a row in the data file.
    for (const std::string& family : GradeFamilies) {
        EXPECT_NE(std::find(families.begin(), families.end(), family), families.end()) << family;
    }
}

// Well-known grades against their standards' ranges (C, Mn, Si, Cr, Ni, Mo, V, mass percent).
struct KnownGrade {
    std::string Name;
    // Empty means that the table must hold no number for this grade; it is compared like any other
    // value.
    std::string Number;
    std::string Standard;
    // Names or numbers that must be among the grade's equivalents; the table may list more.
    std::vector<std::string> Equivalents;
    // Written exactly as ElementLimit::Text() prints them: 0.36..0.44 has both ends, ..0.30 only
    // an upper one, and an empty string means no limit. The comparison is on text, so 0.5..0.8
    // would not match 0.50..0.80.
    std::string C, Mn, Si, Cr, Ni, Mo, V;
};

TEST(SteelGrades, WellKnownGradesHoldTheirStandardsRanges) {
    // Near equivalents stand together on purpose of comparison: 40Х starts at 0.36 % C and 41Cr4
    // at 0.38 %, although each lists the other. Ranges copied from one such grade to the other
    // would fail here.
    const std::vector<KnownGrade> cases = {
        {"40Х",
         "",
         "GOST 4543-2016",
         {"41Cr4", "1.7035", "5140"},
         "0.36..0.44",
         "0.50..0.80",
         "0.17..0.37",
         "0.80..1.10",
         "..0.30",
         "",
         ""},
        {"41Cr4",
         "1.7035",
         "EN 10083-3:2006",
         {"40Х", "5140"},
         "0.38..0.45",
         "0.60..0.90",
         "..0.40",
         "0.90..1.20",
         "",
         "",
         ""},
        {"42CrMo4",
         "1.7225",
         "EN 10083-3:2006",
         {"38ХМ", "4140"},
         "0.38..0.45",
         "0.60..0.90",
         "..0.40",
         "0.90..1.20",
         "",
         "0.15..0.30",
         ""},
        {"4140",
         "",
         "SAE J404",
         {"42CrMo4", "1.7225"},
         "0.38..0.43",
         "0.75..1.00",
         "0.15..0.35",
         "0.80..1.10",
         "",
         "0.15..0.25",
         ""},
        {"20ХГНМ",
         "",
         "GOST 4543-2016",
         {"20NiCrMo2-2", "1.6523", "8620"},
         "0.18..0.23",
         "0.70..1.10",
         "0.17..0.37",
         "0.40..0.70",
         "0.40..0.70",
         "0.15..0.25",
         ""},
        {"8620",
         "",
         "SAE J404",
         {"20ХГНМ", "20NiCrMo2-2"},
         "0.18..0.23",
         "0.70..0.90",
         "0.15..0.35",
         "0.40..0.60",
         "0.40..0.70",
         "0.15..0.25",
         ""},
        {"40ХН2МА",
         "",
         "GOST 4543-2016",
         {"34CrNiMo6", "4340"},
         "0.37..0.44",
         "0.50..0.80",
         "0.17..0.37",
         "0.60..0.90",
         "1.25..1.65",
         "0.15..0.25",
         ""},
        {"34CrNiMo6",
         "1.6582",
         "EN 10083-3:2006",
         {"40ХН2МА", "4340"},
         "0.30..0.38",
         "0.50..0.80",
         "..0.40",
         "1.30..1.70",
         "1.30..1.70",
         "0.15..0.30",
         ""},
        {"4340",
         "",
         "SAE J404",
         {"34CrNiMo6", "40ХН2МА"},
         "0.38..0.43",
         "0.60..0.80",
         "0.15..0.35",
         "0.70..0.90",
         "1.65..2.00",
         "0.20..0.30",
         ""},
        {"ШХ15",
         "",
         "GOST 801-78",
         {"100Cr6", "1.3505", "52100"},
         "0.95..1.05",
         "0.20..0.40",
         "0.17..0.37",
         "1.30..1.65",
         "..0.30",
         "",
         ""},
        {"100Cr6",
         "1.3505",
         "EN ISO 683-17:2014",
         {"ШХ15", "52100"},
         "0.93..1.05",
         "0.25..0.45",
         "0.15..0.35",
         "1.35..1.60",
         "",
         "..0.10",
         ""},
        {"65Г",
         "",
         "GOST 14959-2016",
         {"65Mn", "1066"},
         "0.62..0.70",
         "0.90..1.20",
         "0.17..0.37",
         "..0.25",
         "..0.25",
         "",
         ""},
        {"45",
         "",
         "GOST 1050-2013",
         {"C45", "1.0503", "1045"},
         "0.42..0.50",
         "0.50..0.80",
         "0.17..0.37",
         "..0.25",
         "..0.30",
         "",
         ""},
        {"C45",
         "1.0503",
         "EN 10083-2:2006",
         {"45", "1045"},
         "0.42..0.50",
         "0.50..0.80",
         "..0.40",
         "..0.40",
         "..0.40",
         "..0.10",
         ""},
        {"51CrV4",
         "1.8159",
         "EN 10083-3:2006",
         {"50ХФА", "6150"},
         "0.47..0.55",
         "0.70..1.10",
         "..0.40",
         "0.90..1.20",
         "",
         "",
         "0.10..0.25"},
    };
    const GradeTable table = ReadGradeTable(ShippedTable);
    for (const KnownGrade& known : cases) {
        SCOPED_TRACE(known.Name);
        // Looked up by name alone, so each of these names must belong to a single standard in the
        // shipped table. A second 45 from another standard would make the lookup ambiguous and
        // fail this test.
        const SteelGrade& grade = Find(table, known.Name);
        EXPECT_EQ(grade.Number, known.Number);
        EXPECT_EQ(grade.Standard, known.Standard);
        for (const std::string& other : known.Equivalents) {
            EXPECT_NE(std::find(grade.Equivalents.begin(), grade.Equivalents.end(), other),
                      grade.Equivalents.end())
                << other;
        }
        // These six follow the order of Limits from index 0, so one index serves both. Index 6 is
        // tungsten, which KnownGrade leaves out, and vanadium at index 7 is compared separately
        // after the loop.
        const std::vector<std::string> ranges = {known.C, known.Mn, known.Si, known.Cr, known.Ni, known.Mo};
        for (std::size_t e = 0; e < ranges.size(); ++e) {
            EXPECT_EQ(grade.Limits[e].Text(), ranges[e]) << GradeElementNames[e];
        }
        EXPECT_EQ(grade.Limits[7].Text(), known.V);
    }
    // 22MnB5 carries its boron
    const SteelGrade& boron = Find(table, "22MnB5");
    // Small limits keep the decimals they need instead of being cut to two. The middle is (0.0008
    // + 0.005) / 2 = 0.0029.
    EXPECT_EQ(boron.Limits[GradeBoronIndex].Text(), "0.0008..0.005");
    EXPECT_DOUBLE_EQ(boron.MiddleBoron(), 0.0029);
}

TEST(SteelGrades, MiddleOfEachKindOfLimit) {
    struct Case {
        ElementLimit Limit;
        double Middle;
        std::string Text;
    };
    // With both ends the middle is their mean, (11 + 13.5) / 2 = 12.25. With only an upper end the
    // range starts at 0, so ..0.30 gives 0.15. With only a lower end that end itself is taken, and
    // no limit gives 0. The text has at least two decimals and more where the value needs them.
    const std::vector<Case> cases = {
        {{0.36, 0.44}, 0.4, "0.36..0.44"},      {{std::nullopt, 0.30}, 0.15, "..0.30"},
        {{0.15, std::nullopt}, 0.15, "0.15.."}, {{}, 0.0, ""},
        {{11, 13.5}, 12.25, "11.00..13.50"},    {{0.0008, 0.005}, 0.0029, "0.0008..0.005"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.Limit.Middle(), c.Middle) << c.Text;
        EXPECT_EQ(c.Limit.Text(), c.Text);
    }
}

TEST(SteelGrades, MalformedLinesAreRefusedByLineAndTheRestLoads) {
    const test::ScopedLanguage english(Language::English); // the texts below are English
    struct Case {
        std::string Line;
        GradeProblemCode Code;
        // Header name of the offending field, or empty when the problem concerns the whole row.
        std::string Column;
    };
    // Apart from the field under test the rows are well formed, so each one reaches the check it
    // is meant for. X1 is one comma short, and X2 has enough fields but a quote that never closes.
    // A name may not hold "@", which separates name and standard in a lookup. In X12 each range is
    // possible alone, but the lower ends add up to 0.5 + 60 + 60 = 120.5 %, so no single column is
    // named. The last row repeats both name and standard of a loaded grade; the same name under
    // another standard is accepted.
    const std::vector<Case> cases = {
        {"X1,,GOST 1,spring,,0.5..0.6,,,,,,,,,", GradeProblemCode::FieldCount, ""},
        {"X2,,GOST 1,spring,,0.5..0.6,,,,,,,,,,\"open", GradeProblemCode::FieldCount, ""},
        {",,GOST 1,spring,,0.5..0.6,,,,,,,,,,", GradeProblemCode::BadName, "name"},
        {"X 3,,GOST 1,spring,,0.5..0.6,,,,,,,,,,", GradeProblemCode::BadName, "name"},
        {"X@3,,GOST 1,spring,,0.5..0.6,,,,,,,,,,", GradeProblemCode::BadName, "name"},
        {"--,,GOST 1,spring,,0.5..0.6,,,,,,,,,,", GradeProblemCode::BadName, "name"},
        {"X4,,,spring,,0.5..0.6,,,,,,,,,,", GradeProblemCode::MissingStandard, "standard"},
        {"X5,,GOST 1,springs,,0.5..0.6,,,,,,,,,,", GradeProblemCode::UnknownFamily, "family"},
        {"X6,,GOST 1,spring,,0.5-0.6,,,,,,,,,,", GradeProblemCode::BadRange, "C"},
        {"X7,,GOST 1,spring,,0.5..0.6,abc..1,,,,,,,,,", GradeProblemCode::BadRange, "Mn"},
        {"X8,,GOST 1,spring,,0.5..0.6,-1..1,,,,,,,,,", GradeProblemCode::BadRange, "Mn"},
        {"X9,,GOST 1,spring,,0.5..0.6,..,,,,,,,,,", GradeProblemCode::BadRange, "Mn"},
        {"X10,,GOST 1,spring,,0.6..0.5,,,,,,,,,,", GradeProblemCode::ReversedRange, "C"},
        {"X11,,GOST 1,spring,,0.5..0.6,,,,,,,,,..101,", GradeProblemCode::OutOfRange, "B"},
        {"X12,,GOST 1,spring,,0.5..0.6,60..70,60..70,,,,,,,,", GradeProblemCode::OutOfRange, ""},
        {"X13,,GOST 1,spring,,,1..2,,,,,,,,,", GradeProblemCode::MissingCarbon, "C"},
        {"good,,GOST 1,spring,,0.5..0.6,,,,,,,,,,", GradeProblemCode::Duplicate, "name"},
    };
    std::string text = "# a comment\n\n" + Header + "good,,GOST 1,spring,,0.5..0.6,,,,,,,,,,\n";
    for (const Case& c : cases) {
        // The cases end in \r\n while the lines around them end in \n, so one text mixes both and
        // each must count as a single line end.
        text += c.Line + "\r\n";
    }
    // Puts the quoting and splitting rules into one good row after the bad ones: a comma inside
    // quotes belongs to the field, a doubled quote stands for one, and equivalents split at
    // semicolons and lose their blanks.
    text +=
        "other,1.0001,\"EN 1, part 2\",tool,a;b; c ,0.5..0.6,..1,,,,,,,,,\"a note, quoted \"\"here\"\"\"\n";
    const GradeTable table = ParseGradeTable(text);
    // Fatal on purpose: the loop below indexes Problems by case, and one missing or extra problem
    // would shift the later comparisons.
    ASSERT_EQ(table.Problems.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Line);
        EXPECT_EQ(table.Problems[i].Line, static_cast<int>(i) + 5);
        EXPECT_EQ(table.Problems[i].Code, cases[i].Code);
        EXPECT_EQ(table.Problems[i].Column, cases[i].Column);
        EXPECT_NE(DescribeGradeProblem(table.Problems[i]).find("line " + std::to_string(i + 5)),
                  std::string::npos);
    }
    ASSERT_EQ(Names({&table.Grades[0], &table.Grades[1]}), (std::vector<std::string>{"good", "other"}));
    const SteelGrade& other = table.Grades[1];
    EXPECT_EQ(other.Line, static_cast<int>(cases.size()) + 5);
    EXPECT_EQ(other.Standard, "EN 1, part 2");
    EXPECT_EQ(other.Equivalents, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(other.Note, "a note, quoted \"here\"");
    // Index 1 is manganese, given as ..1, so its middle is 0.5.
    EXPECT_DOUBLE_EQ(other.MiddleComposition()[1], 0.5);

    // a wrong header reads nothing, a missing file gives its own problem
    const GradeTable wrong = ParseGradeTable("name,C\nx,0.1..0.2\n");
    // Exactly one problem: the row under the wrong header is neither loaded nor reported by
    // itself.
    ASSERT_EQ(wrong.Problems.size(), 1u);
    EXPECT_EQ(wrong.Problems[0].Code, GradeProblemCode::BadHeader);
    EXPECT_TRUE(wrong.Grades.empty());
    // An unreadable path gives an ordinary table with one problem, so callers check Problems and
    // need no try block.
    const GradeTable missing = ReadGradeTable("/nonexistent/grades.csv");
    ASSERT_EQ(missing.Problems.size(), 1u);
    EXPECT_EQ(missing.Problems[0].Code, GradeProblemCode::FileUnreadable);
}

TEST(SteelGrades, SearchFoldsCaseCyrillicAndLatin) {
    const GradeTable table = ReadGradeTable(ShippedTable);
    struct Case {
        std::string Query;
        std::string First;
    };
    // One grade must come first whether its name is typed in Cyrillic, in Latin look-alikes or
    // transliterated, as 40Х, 40X and 40Kh show, and hyphens may be left out, as in 20NiCrMo22.
    // The number 1.7225 must put 42CrMo4 ahead of 4140, which only lists that number as an
    // equivalent.
    const std::vector<Case> cases = {
        {"40Х", "40Х"},         {"40х", "40Х"},          {"40X", "40Х"},     {"40x", "40Х"},
        {"40Kh", "40Х"},        {"шх15", "ШХ15"},        {"ShKh15", "ШХ15"}, {"SHX15", "ШХ15"},
        {"1.7225", "42CrMo4"},  {"42crmo4", "42CrMo4"},  {"с45", "C45"},     {"20NiCrMo22", "20NiCrMo2-2"},
        {"40ХН2МА", "40ХН2МА"}, {"40KhN2MA", "40ХН2МА"}, {"р6м5", "Р6М5"},   {"hs6-5-2", "HS6-5-2"},
    };
    for (const Case& c : cases) {
        const auto found = SearchGrades(table, c.Query);
        ASSERT_FALSE(found.empty()) << c.Query;
        EXPECT_EQ(found.front()->Name, c.First) << c.Query;
    }
    // an exact name, then names starting with it, then names holding it, then equivalents
    const auto found = Names(SearchGrades(table, "4140"));
    // Three is the least that can hold the grade itself and the two checked below. 42CrMo4 is
    // found through its list of equivalents, not through its name.
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(found.front(), "4140");
    EXPECT_NE(std::find(found.begin(), found.end(), "42CrMo4"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "38ХМ"), found.end());
    // An empty search lists the whole table, while FindGrade treats an empty query as Unknown.
    EXPECT_EQ(SearchGrades(table, "").size(), table.Grades.size());
    EXPECT_TRUE(SearchGrades(table, "no such steel").empty());
}

TEST(SteelGrades, LookupFindsOneGradeOrSaysWhyNot) {
    const test::ScopedLanguage english(Language::English); // the texts below are English
    // Two rows share the name 45 under different standards, which loads without a problem. The
    // first row and the C45 row also name each other as equivalents, so the lookups below show
    // that names and numbers decide and equivalents do not.
    const GradeTable table =
        ParseGradeTable(Header + "45,,GOST 1050-2013,quench-temper,C45,0.42..0.50,,,,,,,,,,\n"
                                 "45,,GOST 9999-1,quench-temper,,0.40..0.50,,,,,,,,,,\n"
                                 "C45,1.0503,EN 10083-2:2006,quench-temper,45;15B45,"
                                 "0.42..0.50,,,,,,,,,,\n");
    ASSERT_TRUE(table.Problems.empty());
    EXPECT_EQ(FindGrade(table, "c45").Grade, &table.Grades[2]);
    EXPECT_EQ(FindGrade(table, "1.0503").Grade, &table.Grades[2]);
    // The part after "@" needs to be only the beginning of the standard: GOST 1050 selects GOST
    // 1050-2013 and rules out GOST 9999-1.
    EXPECT_EQ(FindGrade(table, "45@GOST 1050").Grade, &table.Grades[0]);

    // Two candidates and not three: C45 lists 45 as an equivalent but does not compete. The
    // description must offer a query with "@" that settles the choice.
    const GradeLookup ambiguous = FindGrade(table, "45");
    EXPECT_EQ(ambiguous.Outcome, GradeLookupOutcome::Ambiguous);
    EXPECT_EQ(ambiguous.Candidates.size(), 2u);
    EXPECT_NE(DescribeGradeLookup(ambiguous, "45").find("45@GOST 1050-2013"), std::string::npos);

    // 15B45 appears only as an equivalent, so no grade is returned, but EquivalentOf points to the
    // row that lists it and the message can suggest C45.
    const GradeLookup unknown = FindGrade(table, "15B45");
    EXPECT_EQ(unknown.Outcome, GradeLookupOutcome::Unknown);
    ASSERT_EQ(unknown.EquivalentOf.size(), 1u);
    EXPECT_EQ(unknown.EquivalentOf[0], &table.Grades[2]);
    const std::string why = DescribeGradeLookup(unknown, "15B45");
    EXPECT_NE(why.find("not in the grade table"), std::string::npos);
    EXPECT_NE(why.find("C45 (EN 10083-2:2006)"), std::string::npos);
    EXPECT_EQ(FindGrade(table, "").Outcome, GradeLookupOutcome::Unknown);
    // The beginning of a name is not enough here, although two names start with 4; partial matches
    // are left to SearchGrades.
    EXPECT_EQ(FindGrade(table, "4").Outcome, GradeLookupOutcome::Unknown);
}

} // namespace
} // namespace kelvora
