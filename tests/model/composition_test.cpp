/*
 * Checks how contents pass between text, numbers and the calculation's data.
 * FormatCompositionValue and ParseCompositionValue convert with a given separator, and
 * FilterCompositionKey decides what may be typed. TakeComposition moves a whole composition
 * between SteelData and the entry fields, with FakeHost standing in for the window and collecting
 * its messages. Two kinds of check are kept apart: TestComposition only warns, through the host,
 * while CheckContents and FindCompositionProblem return the first problem found. Most tests run a
 * table of cases through one function.
 */
#include "message_language.h"
#include "model/composition.h"
#include "model/errors.h"
#include "model_fixtures.h"

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <limits>

namespace kelvora {
namespace {

using test::FakeHost;

// Both limits are themselves accepted: the cases below expect no message at 0.1 or at 0.7.
const std::string CarbonMessage = "При углероде меньше 0.1 или больше 0.7 данная модель неадекватна.";
const std::string SumMessage = "Сумма легирующих не должна превышать 10%.";

TEST(CompositionText, ValuesAreWrittenInGeneralFormatWithTheRegionalSeparator) {
    struct Case {
        double Value;
        char Separator;
        std::string Text;
    };
    // Fifteen significant digits are kept, so 0.1 + 0.2, stored as 0.30000000000000004, becomes
    // "0,3" and a third gets fifteen threes. Negative zero loses its sign, and exponents have a
    // capital E with no plus sign or leading zeros.
    const Case cases[] = {
        {0.36, '.', "0.36"},     {0.36, ',', "0,36"}, {0, ',', "0"},
        {-0.0, '.', "0"},        {12, ',', "12"},     {1.0 / 3, '.', "0.333333333333333"},
        {0.1 + 0.2, ',', "0,3"}, {1e-5, ',', "1E-5"}, {1.5e-7, ',', "1,5E-7"},
        {1e20, '.', "1E20"},     {2.5, '.', "2.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatCompositionValue(c.Value, c.Separator), c.Text) << c.Value;
    }
}

TEST(CompositionText, TextsAreReadBackWithTheSameSeparator) {
    struct Case {
        std::string Text;
        char Separator;
        double Value;
    };
    // Reading is looser than writing: blanks around the number, a missing digit on one side of the
    // separator and a small e are accepted.
    const Case cases[] = {
        {"0,36", ',', 0.36}, {"0.36", '.', 0.36},     {" 12 ", ',', 12},     {",5", ',', 0.5}, {"5,", ',', 5},
        {"1E-5", ',', 1e-5}, {"1,5e-7", ',', 1.5e-7}, {"-0,25", ',', -0.25}, {"0", '.', 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ParseCompositionValue(c.Text, c.Separator), c.Value) << c.Text;
    }
    // None of these values needs more than fifteen significant digits, so formatting loses nothing
    // and parsing returns the same number.
    for (double value : {0.36, 0.123456789012345, 1e-5, 12.75, 0.007}) {
        EXPECT_DOUBLE_EQ(ParseCompositionValue(FormatCompositionValue(value, ','), ','), value);
    }
}

TEST(CompositionText, NonNumbersAreConversionErrorsNamingTheText) {
    struct Case {
        std::string Text;
        char Separator;
    };
    // Only the given separator counts, so "0.36" fails with a comma. Grouped thousands are
    // refused, with a point or a blank, as are an overflowing exponent and "nan".
    const Case cases[] = {
        {"", ','},        {"  ", ','},    {",", ','},   {"1,2,3", ','}, {"0.36", ','},  {"0,36", '.'},
        {"1.000,5", ','}, {"1 000", ','}, {"abc", '.'}, {"1E", '.'},    {"1E999", '.'}, {"nan", '.'},
    };
    for (const Case& c : cases) {
        try {
            ParseCompositionValue(c.Text, c.Separator);
            ADD_FAILURE() << "accepted '" << c.Text << "'";
        } catch (const ConversionError& error) {
            // The message quotes the text untrimmed: the entry of two blanks appears with both
            // blanks.
            EXPECT_EQ(std::string(error.what()), "\"" + c.Text + "\" не является числом.");
        }
    }
}

TEST(CompositionKeys, OnlyDigitsSeparatorsAndBackspacePass) {
    struct Case {
        char Typed;
        char Separator;
        std::optional<char> Result;
    };
    // Point and comma both turn into the regional separator, so either key works. Minus and E are
    // dropped, so a negative value or an exponent can't be typed, although ParseCompositionValue
    // would read it.
    const Case cases[] = {
        {'0', ',', '0'},          {'7', '.', '7'},           {'9', ',', '9'},
        {'\b', ',', '\b'},        {'.', ',', ','},           {',', '.', '.'},
        {',', ',', ','},          {'.', '.', '.'},           {'-', ',', std::nullopt},
        {'a', '.', std::nullopt}, {'E', '.', std::nullopt},  {' ', ',', std::nullopt},
        {'+', ',', std::nullopt}, {'\r', ',', std::nullopt},
    };
    for (const Case& c : cases) {
        // The key is printed as a number because backspace and carriage return would not be
        // visible in the output.
        EXPECT_EQ(FilterCompositionKey(c.Typed, c.Separator), c.Result) << "key " << int(c.Typed);
    }
}

TEST(CompositionPlausibility, CarbonAndSumWarnings) {
    struct Case {
        double Carbon;
        double Others; // spread over Mn .. Al
        std::vector<std::string> Messages;
    };
    // The row with 0.05 and 11.95 adds up to 12 and breaks both rules; the carbon message must
    // come first, as the lists are compared in order.
    const Case cases[] = {
        {0.1, 1, {}},
        {0.7, 1, {}},
        {0.4, 0, {}},
        {0.09, 1, {CarbonMessage}},
        {0.71, 1, {CarbonMessage}},
        {0.05, 11.95, {CarbonMessage, SumMessage}},
        {0.5, 9.5, {}},           // sum exactly 10
        {0.5, 9.6, {SumMessage}}, // carbon counts towards the sum
        {0, 0, {CarbonMessage}},
    };
    for (const Case& c : cases) {
        Composition composition{};
        composition[0] = c.Carbon;
        for (int i = 1; i < 9; ++i) {
            // For 9.5 each share is 1.1875, which binary floating point holds exactly, so the sum
            // is exactly 10 and the limit case isn't blurred by rounding.
            composition[i] = c.Others / 8;
        }
        composition[9] = 50; // Ti .. Cu are not part of the sum
        FakeHost host;
        TestComposition(composition, host);
        EXPECT_EQ(host.Messages, c.Messages) << c.Carbon << " + " << c.Others;
    }
}

// The rule a composition is held to before it is computed or saved: each content 0 .. 100 %, the nine
// together at most 100 %; the problem names the first content that breaks it, or the sum.
TEST(CheckContents, EachContentFromZeroToHundredAndTheirSumAtMostHundred) {
    const test::ScopedLanguage english(Language::English); // the texts below are English
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::array<double, 9> Contents;
        // Otherwise the index of the offending content, with -1 standing for the sum.
        int Element; // -2: no problem
        std::string Text;
    };
    // With V = -0.1 and Al = 200 the first in order, V, is reported. The sum comes up only when
    // each content passes by itself: 0.5 and 100 are both allowed, but together give 100.5.
    const Case cases[] = {
        {{0.4, 0.7, 0.3, 1, 0, 0, 0, 0, 0}, -2, ""},
        {{0, 0, 0, 0, 0, 0, 0, 0, 100}, -2, ""},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, -2, ""},
        {{0.4, 0.7, -50, 0, 0, 0, 0, 0, 0}, 2, "Si = -50 % is outside 0 .. 100 %"},
        {{0.4, 0.7, 0, 0, 0, 0, 0, 0, 1e200}, 8, "Al = 1E200 % is outside 0 .. 100 %"},
        {{0.4, 0.7, 0, 0, 0, 0, 0, 0, 100.5}, 8, "Al = 100.5 % is outside 0 .. 100 %"},
        {{inf, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "C = inf % is outside 0 .. 100 %"},
        {{0.4, 0, 0, 0, 0, 0, 0, -0.1, 200}, 7, "V = -0.1 % is outside 0 .. 100 %"},
        {{0.5, 0, 0, 0, 0, 0, 0, 0, 100}, -1, "the contents add up to 100.5 % (more than 100 %)"},
    };
    for (const Case& c : cases) {
        const std::optional<ContentProblem> problem = CheckContents(c.Contents);
        ASSERT_EQ(problem.has_value(), c.Element != -2) << c.Text;
        if (problem) {
            EXPECT_EQ(problem->Element, c.Element);
            EXPECT_EQ(DescribeContentProblem(*problem), c.Text);
        }
        // The same nine contents go through the full Composition as well, where the 500 placed
        // after them must not change the verdict.
        Composition composition{};
        std::copy(c.Contents.begin(), c.Contents.end(), composition.begin());
        composition[9] = 500; // Ti .. Cu are not held to it
        EXPECT_EQ(CheckContents(composition).has_value(), problem.has_value());
    }
}

TEST(TakeComposition, SelectedSteelGoesToTheEntryFieldsAndIsTested) {
    SteelData data;
    FakeHost host;
    host.Separator = ',';
    // Carbon is within its limits and the sum is 2.432, so neither warning is due.
    data.SelComp = {0.36, 0.65, 0.27, 1.05, 0.1, 0, 0, 0.002, 0};
    TakeComposition(0, data, host);
    const std::array<std::string, 9> expected = {"0,36", "0,65", "0,27",  "1,05", "0,1",
                                                 "0",    "0",    "0,002", "0"};
    EXPECT_EQ(host.Entries, expected);
    EXPECT_EQ(data.ExpComp, data.SelComp);
    EXPECT_TRUE(host.Messages.empty());

    // before any steel was chosen the fields become "0" and carbon 0 is warned about
    SteelData empty;
    FakeHost fresh;
    TakeComposition(0, empty, fresh);
    EXPECT_EQ(fresh.Entries, (std::array<std::string, 9>{"0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(fresh.Messages, std::vector<std::string>{CarbonMessage});
}

TEST(TakeComposition, EntryFieldsGoToTheCalculatedSet) {
    SteelData data;
    FakeHost host;
    host.Separator = ',';
    // Carbon 0.05 and a sum of 12.05 call for both warnings. They don't stop the transfer: the
    // calculated set is filled all the same.
    host.Entries = {"0,05", "3", "3", "3", "3", "0", "0", "0", "0"};
    TakeComposition(1, data, host);
    EXPECT_EQ(data.EditComp[0], 0.05);
    EXPECT_EQ(data.CalcComp[4], 3);
    EXPECT_EQ(data.CalcComp, data.EditComp);
    EXPECT_EQ(host.Messages, (std::vector<std::string>{CarbonMessage, SumMessage}));
}

TEST(TakeComposition, UnreadableFieldStopsBeforeTheCalculatedSet) {
    SteelData data;
    FakeHost host;
    host.Separator = ',';
    // The third field is the unreadable one. Fields are stored one by one, so 0.4 and 1.2 are
    // already in EditComp when the exception comes, the 3 in the fourth is never reached, and
    // CalcComp stays as it was because it is filled only after the reading.
    host.Entries = {"0,4", "1,2", "1,,2", "3", "0", "0", "0", "0", "0"};
    EXPECT_THROW(TakeComposition(1, data, host), ConversionError);
    EXPECT_EQ(data.EditComp[0], 0.4);
    EXPECT_EQ(data.EditComp[1], 1.2);
    EXPECT_EQ(data.EditComp[3], 0);
    EXPECT_EQ(data.CalcComp, Composition{});
    EXPECT_TRUE(host.Messages.empty());
}

TEST(FindCompositionProblem, EachContentWithinZeroToHundredAndTheirSumAtMostHundred) {
    struct Case {
        // Unlisted elements stay 0, so a row names just the contents that matter.
        std::vector<std::pair<int, double>> Contents; // element, mass %
        int Count;                                    // the entries counted: always the nine
        int Element;                                  // -2: no problem, -1: the sum
        // When empty, the wording is not compared; the NaN row uses this to check the element
        // alone.
        std::string Text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 999999 is blamed on C and not on the sum, as single contents are checked first. In the sum
    // row 60 and 50 each pass, but with 0.4 they make 110.4.
    const Case cases[] = {
        {{{0, 0.4}, {1, 0.7}}, UiElementCount, -2, ""},
        {{{0, 100}}, UiElementCount, -2, ""},
        {{{0, 999999}}, UiElementCount, 0, "содержание C 999999 % вне пределов от 0 до 100 %"},
        {{{0, 0.4}, {8, -0.5}}, UiElementCount, 8, "содержание Al -0.5 % вне пределов от 0 до 100 %"},
        {{{3, nan}}, UiElementCount, 3, ""},
        {{{0, 0.4}, {3, 60}, {4, 50}}, UiElementCount, -1, "сумма содержаний 110.4 % больше 100 %"},
        {{{13, 200}}, UiElementCount, -2, ""}, // beyond the nine entries
    };
    for (const Case& c : cases) {
        Composition composition{};
        for (const auto& [i, value] : c.Contents) {
            composition[static_cast<std::size_t>(i)] = value;
        }
        const std::optional<CompositionProblem> problem = FindCompositionProblem(composition);
        ASSERT_EQ(problem.has_value(), c.Element != -2) << c.Text;
        if (problem) {
            EXPECT_EQ(problem->Element, c.Element);
            if (!c.Text.empty()) {
                EXPECT_EQ(problem->Text, c.Text);
            }
        }
    }
}

TEST(TakeComposition, OtherSourcesChangeNothing) {
    SteelData data;
    FakeHost host;
    data.SelComp[0] = 0.4;
    // Readable texts, so that entries taken over by mistake would show up in CalcComp as ones.
    host.Entries.fill("1");
    TakeComposition(5, data, host);
    EXPECT_EQ(data.ExpComp, Composition{});
    EXPECT_EQ(data.CalcComp, Composition{});
    EXPECT_EQ(host.Entries[0], "1");
    // No message means the plausibility test was skipped too: run on the still empty sets, it
    // would have warned about carbon 0.
    EXPECT_TRUE(host.Messages.empty());
}

} // namespace
} // namespace kelvora
