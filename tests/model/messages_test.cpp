// The catalogue of messages: both languages of every entry, the templates filled, the language taken
// from the locale, and every message of the model, the screening, the command line and the Python
// module found in the catalogue.
#include "model/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// The cast matters where plain char is signed: byte D0 would then be negative and never equal
// 0xD0.
bool HasCyrillic(std::string_view text) {
    // U+0400 .. U+04FF begin with the bytes D0 or D1 in UTF-8
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0xD0 || byte == 0xD1;
    });
}

// The argument numbers of a template's placeholders, in order ({} counts on from the last).
std::vector<int> Placeholders(std::string_view text) {
    std::vector<int> found;
    // Counts the bare {} alone; numbered placeholders leave it as it is, so "{1}-{0} {}" gives 1,
    // 0, 0.
    int next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A doubled brace is a literal one and takes no argument. Stepping over its second half
        // keeps "{{x}}" from being read as a placeholder.
        if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i]) {
            ++i;
        } else if (text[i] == '{') {
            const std::size_t close = text.find('}', i);
            found.push_back(close == i + 1 ? next++
                                           : std::stoi(std::string(text.substr(i + 1, close - i - 1))));
            i = close;
        }
    }
    return found;
}

TEST(MessageCatalogue, EveryEntryHasBothLanguagesWithTheSameArguments) {
    std::set<std::string_view> seen;
    for (const MessageEntry& entry : MessageCatalogue()) {
        SCOPED_TRACE(std::string(entry.Russian));
        EXPECT_FALSE(entry.Russian.empty());
        EXPECT_FALSE(entry.English.empty());
        EXPECT_FALSE(HasCyrillic(entry.English)) << entry.English;
        // The Russian text serves as the key of an entry, so it must be unique; insert reports
        // false in second when the text was already there.
        EXPECT_TRUE(seen.insert(entry.Russian).second) << "twice in the catalogue";
        // The numbers are sorted because a translation may name its arguments in another order:
        // "{1} {0}" agrees with "{} {}". Repeats still count, so "{0} {0}" does not agree with "{}
        // {}".
        std::vector<int> russian = Placeholders(entry.Russian);
        std::vector<int> english = Placeholders(entry.English);
        std::sort(russian.begin(), russian.end());
        std::sort(english.begin(), english.end());
        EXPECT_EQ(russian, english) << entry.English;
    }
}

TEST(MessageCatalogue, TemplatesAreFilledInTheLanguageAsked) {
    struct Case {
        Language Lang;
        std::string Expected;
    };
    for (const Case& c : {Case{Language::Russian, "Номер зерна 99 вне пределов от 0 до 14."},
                          Case{Language::English, "Grain size number 99 is outside 0 .. 14."}}) {
        EXPECT_EQ(SayIn(c.Lang, "Номер зерна {} вне пределов от {} до {}.", {99.0, 0, 14}), c.Expected);
    }
    const MessageArgument arguments[] = {"a", "b"};
    // Traced: {1} gives b, {0} gives a, {{x}} becomes {x}, and the bare {} starts at argument 0
    // whatever numbers came before it, which gives the final a.
    EXPECT_EQ(FillTemplate("{1}-{0} {{x}} {}", arguments), "b-a {x} a");
    // a message recognised by its template in the run's language
    const std::string note =
        SayIn(CurrentLanguage(), "Кривая {} не построена: {} не образуется.", {"Fs", "феррит"});
    // The note may be in either language, depending on the environment of the run, while the
    // template is given in Russian; the match has to hold for both.
    EXPECT_TRUE(MatchesTemplate(note, "Кривая {} не построена: {} не образуется."));
    EXPECT_FALSE(MatchesTemplate(note, "Кривая {} задана неверно: термокинетическая диаграмма не строится."));
    // a template the catalogue lacks is said as it is
    EXPECT_EQ(SayIn(Language::English, "нет в каталоге {}", {1}), "нет в каталоге 1");
}

TEST(MessageLanguage, TheFirstLocaleVariableSetChoosesTheLanguage) {
    struct Case {
        const char* All;
        const char* Messages;
        const char* Lang;
        Language Expected;
    };
    // The columns are in order of precedence: LC_ALL, then LC_MESSAGES, then LANG. The fifth row
    // shows that the first one set decides even against two Russian values after it.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, Language::English},
        {nullptr, nullptr, "ru_RU.UTF-8", Language::Russian},
        {nullptr, nullptr, "C.UTF-8", Language::English},
        {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", Language::Russian},
        {"en_GB.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", Language::English},
        {"ru", nullptr, "C", Language::Russian},
        {"", nullptr, "ru_UA.UTF-8", Language::Russian}, // an empty variable counts as unset
        {"C", nullptr, "ru_RU.UTF-8", Language::English},
    };
    // The environment belongs to the whole process, so the values found are put back at the end.
    // They are copied into strings because the pointer from getenv may not survive a later setenv;
    // nullopt remembers that a variable was unset.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    // Null removes the variable while "" sets it to an empty value, so the table can test the two
    // cases apart.
    const auto put = [](const char* name, const char* value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    for (const Case& c : cases) {
        put("LC_ALL", c.All);
        put("LC_MESSAGES", c.Messages);
        put("LANG", c.Lang);
        // A failed EXPECT does not leave the test, so the loop that restores the environment still
        // runs.
        EXPECT_EQ(LanguageFromEnvironment(), c.Expected)
            << (c.All ? c.All : "-") << ' ' << (c.Messages ? c.Messages : "-") << ' '
            << (c.Lang ? c.Lang : "-");
    }
    for (const auto& [name, value] : saved) {
        put(name.c_str(), value ? value->c_str() : nullptr);
    }
}

// One string literal of a source file: its text (escapes kept as written, adjacent literals joined),
// where it starts and whether it follows a call of Say, SayIn or _say.
struct Literal {
    // Filled through Unescaped, so that it can be compared with the catalogue's keys directly.
    std::string Text;
    // Offset of the opening quote. When adjacent literals are joined it stays at the first piece,
    // which is where a call of Say would stand before it.
    std::size_t Start = 0;
    // Offset just past the closing quote; it moves on with each joined piece, so that the next gap
    // is measured from the last one.
    std::size_t End = 0;
};

// The text of a C++ literal as the compiler reads it (the escapes the catalogue uses: \" and \\).
std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// The source with comments blanked, and its string literals (C++ or Python rules).
std::vector<Literal> Literals(std::string& source, bool python) {
    // One pass from left to right: each branch consumes a whole comment or literal, so a quote
    // inside a comment or a // inside a string is not taken for a start. The caller's source is
    // changed in place, but its length stays the same, and the offsets in the result remain valid
    // for it.
    std::vector<Literal> found;
    std::size_t i = 0;
    const auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < source.size(); ++k) {
            // Newlines are kept because the end of a Python statement is later found by them.
            if (source[k] != '\n') {
                source[k] = ' ';
            }
        }
    };
    while (i < source.size()) {
        const char c = source[i];
        if (!python && source.compare(i, 2, "//") == 0) {
            const std::size_t end = source.find('\n', i);
            blank(i, end);
            i = end == std::string::npos ? source.size() : end;
        } else if (!python && source.compare(i, 2, "/*") == 0) {
            const std::size_t end = source.find("*/", i);
            blank(i, end + 2);
            i = end == std::string::npos ? source.size() : end + 2;
        } else if (python && c == '#') {
            const std::size_t end = source.find('\n', i);
            blank(i, end);
            i = end == std::string::npos ? source.size() : end;
        } else if (!python && c == 'R' && i + 1 < source.size() && source[i + 1] == '"') {
            const std::size_t open = source.find('(', i);
            // The closing mark repeats the delimiter between the quote and the parenthesis: R"py(
            // ends at )py".
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = source.find(close, open);
            blank(i, end + close.size()); // raw texts are documentation, not messages
            i = end + close.size();
        } else if (python && (source.compare(i, 3, "\"\"\"") == 0 || source.compare(i, 3, "'''") == 0)) {
            // The search starts after the three opening quotes, or it would find those again.
            const std::size_t end = source.find(source.substr(i, 3), i + 3);
            blank(i, end + 3); // docstrings
            // In C++ an apostrophe opens a literal only if a closing one stands two places on or a
            // backslash follows within the bounds. This passes over the separator in 1'000 but
            // consumes '"', whose quote would otherwise open a string.
            i = end + 3;
        } else if (c == '"' || (c == '\'' && (python || (i + 2 < source.size() && source[i + 2] == '\'') ||
                                              (i + 3 < source.size() && source[i + 1] == '\\')))) {
            std::size_t k = i + 1;
            while (k < source.size() && source[k] != c) {
                // An escape is stepped over as a pair, so \" does not end the literal.
                k += source[k] == '\\' ? 2 : 1;
            }
            // C++ character literals are consumed but not recorded; in Python both quotes make
            // strings.
            if (c == '"' || python) {
                std::string text = Unescaped(std::string_view(source).substr(i + 1, k - i - 1));
                // adjacent literals are one
                if (!found.empty()) {
                    // Comments before this point are already spaces, so pieces with a comment
                    // between them are joined too.
                    const std::string between = source.substr(found.back().End, i - found.back().End);
                    if (between.find_first_not_of(" \t\r\n") == std::string::npos) {
                        found.back().Text += text;
                        found.back().End = k + 1;
                        i = k + 1;
                        continue;
                    }
                }
                found.push_back({std::move(text), i, k + 1});
            }
            i = k + 1;
        } else {
            ++i;
        }
    }
    return found;
}

// The texts that are not messages although they are Russian: the window's results lines and the
// catalogue's steel names.
bool NotAMessageFile(const fs::path& file) {
    // Compared by file name alone, whatever the directory.
    static const std::set<std::string> names = {"message_catalogue.cpp", "steel_catalogue.cpp",
                                                "steel_catalogue.h", "diagram_mismatch.h",
                                                "diagram_mismatch.cpp"};
    return names.count(file.filename().string()) > 0;
}

// Where a message is made: what is thrown, raised, warned, failed with, shown or noted.
constexpr std::string_view CppSinks[] = {"throw ",
                                         "fail(",
                                         "Fail(",
                                         "Fail<",
                                         "ShowMessage(",
                                         "Error = ",
                                         "Problem = ",
                                         "Messages.push_back(",
                                         "Notes.push_back(",
                                         "notes.push_back(",
                                         "Problems.push_back(",
                                         "Problems_.push_back(",
                                         "err << "};
constexpr std::string_view PythonSinks[] = {"raise ", "warn("};

// Whether the text before a literal ends in a call of Say or _say, or in SayIn(language,.
bool Said(std::string_view before) {
    // Lets a literal on the line after "Say(" count as said.
    while (!before.empty() && std::isspace(static_cast<unsigned char>(before.back())) != 0) {
        before.remove_suffix(1);
    }
    const auto ends = [&](std::string_view end) {
        return before.size() >= end.size() && before.substr(before.size() - end.size()) == end;
    };
    // For SayIn the literal must follow a comma with no closing parenthesis since the call opened:
    // in SayIn(lang, "x") it is said, in f(SayIn(lang, y), "x") it is not.
    const std::size_t sayIn = before.rfind("SayIn(");
    return ends("Say(") || ends("_say(") ||
           (ends(",") && sayIn != std::string_view::npos &&
            before.find(')', sayIn) == std::string_view::npos);
}

// Two words of Latin letters in a row: a sentence, not a name or a column.
bool IsProse(std::string_view text) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The bounds leave room for two letters on each side of the space: "bad value" is prose, "a
    // value" is not.
    for (std::size_t i = 2; i + 2 < text.size(); ++i) {
        if (text[i] == ' ' && letter(text[i - 1]) && letter(text[i - 2]) && letter(text[i + 1]) &&
            letter(text[i + 2])) {
            return true;
        }
    }
    return false;
}

TEST(MessageCatalogue, EveryMessageOfTheSourcesIsInTheCatalogue) {
    std::set<std::string, std::less<>> keys;
    for (const MessageEntry& entry : MessageCatalogue()) {
        keys.emplace(entry.Russian);
    }
    std::vector<std::string> problems;
    for (const char* layer : {"src/model", "src/screening", "src/cli", "src/python"}) {
        for (const auto& item : fs::recursive_directory_iterator(fs::path(KELVORA_SOURCE_DIR) / layer)) {
            const fs::path& file = item.path();
            const std::string ext = file.extension().string();
            if (!item.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".py") ||
                NotAMessageFile(file)) {
                continue;
            }
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            std::string source = text.str();
            const bool python = ext == ".py";
            // Has to come before the search for sinks: it blanks the comments, so a "throw " in
            // one of them starts no statement.
            const std::vector<Literal> literals = Literals(source, python);
            // the statements that make a message: from a sink to the end of its statement
            std::vector<std::pair<std::size_t, std::size_t>> statements;
            const std::span<const std::string_view> sinks =
                python ? std::span<const std::string_view>(PythonSinks)
                       : std::span<const std::string_view>(CppSinks);
            for (const std::string_view sink : sinks) {
                for (std::size_t from = source.find(sink); from != std::string::npos;
                     from = source.find(sink, from + 1)) {
                    // A sink that begins with a letter must begin a word too: "fail(" is not taken
                    // from inside "myfail(".
                    const bool word = std::isalnum(static_cast<unsigned char>(sink.front())) != 0;
                    if (word && from > 0 &&
                        (std::isalnum(static_cast<unsigned char>(source[from - 1])) != 0 ||
                         source[from - 1] == '_')) {
                        continue; // part of a longer name
                    }
                    std::size_t to = from;
                    if (python) {
                        int depth = 0;
                        // A line break ends a Python statement only when no parenthesis is open,
                        // so a raise whose arguments run over several lines is taken whole.
                        for (; to < source.size() && !(depth <= 0 && source[to] == '\n'); ++to) {
                            depth += source[to] == '(' ? 1 : source[to] == ')' ? -1 : 0;
                        }
                    } else {
                        // With no semicolon left this is npos, which is greater than any offset,
                        // so the statement reaches to the end of the file.
                        to = source.find(';', from);
                    }
                    statements.emplace_back(from, to);
                }
            }
            for (const Literal& literal : literals) {
                const std::string where =
                    file.lexically_relative(KELVORA_SOURCE_DIR).string() + ": \"" + literal.Text + "\"";
                const bool known = keys.count(literal.Text) > 0;
                // At most 40 bytes before the literal: a start of 100 takes bytes 60 to 99, a
                // start of 12 takes the first 12.
                const std::string before = source.substr(literal.Start >= 40 ? literal.Start - 40 : 0,
                                                         std::min<std::size_t>(literal.Start, 40));
                // The rules go from strict to loose. A said text must be a key in whatever
                // language it is written, and a Cyrillic one wherever it stands. Latin text is
                // reported only if it reads as prose and starts inside a statement that makes a
                // message, so column names and other short strings pass.
                if (Said(before) && !known) {
                    problems.push_back(where + " is said but is not in the catalogue");
                } else if (HasCyrillic(literal.Text) && !known) {
                    problems.push_back(where + " is Russian but is not in the catalogue");
                } else if (!known && IsProse(literal.Text) &&
                           std::any_of(statements.begin(), statements.end(), [&](const auto& s) {
                               return literal.Start > s.first && literal.Start < s.second;
                           })) {
                    problems.push_back(where + " makes a message outside the catalogue");
                }
            }
        }
    }
    // Problems are gathered over all the layers and each is added as its own failure, so one run
    // lists them all.
    for (const std::string& problem : problems) {
        ADD_FAILURE() << problem;
    }
}

} // namespace
} // namespace kelvora
