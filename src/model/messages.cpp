/*
 * Turns a Russian template and its arguments into the text a user reads, in the language of the
 * run. SayIn first picks the template through TemplateIn, which looks the Russian text up in a map
 * built from the catalogue, and then FillTemplate puts the arguments in place of the placeholders.
 * The language is one process-wide value, which can be set from the environment's locale and is
 * read again for each message. MatchesTemplate goes the other way and tells whether a finished
 * text could have come from a template; it uses the language current at its own call, so the text
 * must have been made in that same language.
 */
#include "model/messages.h"

#include "model/number_text.h"

#include <atomic>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace kelvora {

namespace {

// Atomic, so a thread that reads the language while another sets it has no data race. A text
// already made keeps the language it was made in.
std::atomic<Language> RunLanguage{Language::Russian};

// The map is built at the first lookup and shared from then on; initialization of a local static
// runs once even when several threads arrive together. Keys and values are views into the
// catalogue's literals, so no text is copied.
const std::unordered_map<std::string_view, std::string_view>& EnglishOfRussian() {
    static const auto map = [] {
        std::unordered_map<std::string_view, std::string_view> m;
        for (const MessageEntry& entry : MessageCatalogue()) {
            // emplace leaves an existing key alone, so for a repeated Russian text the first row
            // wins and the later one has no effect.
            m.emplace(entry.Russian, entry.English);
        }
        return m;
    }();
    return map;
}

} // namespace

void SetLanguage(Language language) {
    RunLanguage.store(language);
}

Language CurrentLanguage() {
    return RunLanguage.load();
}

// Compares just the first two characters, and case matters: "ru_RU.UTF-8" gives Russian, "RU" and
// "C" give English. A name shorter than two characters is no error, since substr from 0 cuts to
// what is there.
Language LanguageOfLocale(std::string_view localeName) {
    return localeName.substr(0, 2) == "ru" ? Language::Russian : Language::English;
}

Language LanguageFromEnvironment() {
    // The order is the precedence POSIX gives these variables. The first one with a value decides
    // alone: LC_ALL=C with LANG=ru_RU.UTF-8 gives English, because LANG is not reached.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // getenv returns null for an absent variable; one set to an empty string is passed over in
        // the same way.
        if (value != nullptr && *value != '\0') {
            return LanguageOfLocale(value);
        }
    }
    return Language::English;
}

std::string_view LanguageCode(Language language) {
    return language == Language::Russian ? "ru" : "en";
}

MessageArgument::MessageArgument(double value) : Text(ShortestNumber(value)) {}

// Copies the template in one pass from left to right. Argument text goes straight to the output
// and is not scanned again, so braces inside a file name, for example, come out unchanged. With
// arguments a and b, "{1} {} {0}" gives "b a a": a numbered placeholder does not advance the
// counter that {} uses.
std::string FillTemplate(std::string_view text, std::span<const MessageArgument> arguments) {
    std::string out;
    // The 16 bytes per argument are an allowance that saves reallocations; longer arguments still
    // fit, as the string grows.
    out.reserve(text.size() + 16 * arguments.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Doubled braces are tested before placeholders, otherwise the first brace of "{{" would
        // open one. "{{}}" therefore comes out as "{}".
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        // A lone closing brace is copied like other text. Going byte by byte does not harm
        // Cyrillic, since no byte of a multibyte UTF-8 character equals a brace.
        if (c != '{') {
            out += c;
            continue;
        }
        const std::size_t close = text.find('}', i);
        // An opening brace that is never closed is kept as plain text together with the rest of
        // the template.
        if (close == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        std::size_t index = 0;
        if (close == i + 1) {
            index = next++;
        } else {
            // Reads the number in decimal: "{12}" gives 1, then 1 * 10 + 2 = 12. The characters
            // are not checked, so a template may hold nothing but digits between the braces.
            for (std::size_t k = i + 1; k < close; ++k) {
                index = index * 10 + static_cast<std::size_t>(text[k] - '0');
            }
        }
        // A placeholder without a matching argument leaves nothing in the text and raises no
        // error.
        if (index < arguments.size()) {
            out += arguments[index].Text;
        }
        // Stops on the closing brace; the loop's own increment then moves past it.
        i = close;
    }
    return out;
}

// The result is a view, either into the catalogue or of the caller's own text, so in the second
// case it lives no longer than that text. Russian returns before the map is touched.
std::string_view TemplateIn(Language language, std::string_view russianTemplate) {
    if (language == Language::Russian) {
        return russianTemplate;
    }
    const auto& map = EnglishOfRussian();
    const auto found = map.find(russianTemplate);
    return found == map.end() ? russianTemplate : found->second;
}

bool MatchesTemplate(std::string_view message, std::string_view russianTemplate) {
    // the literal pieces between placeholders (braces in a template's text are rare enough to ignore)
    const std::string_view text = TemplateIn(CurrentLanguage(), russianTemplate);
    // For "{}: {}." the pieces are "", ": " and ".". There is one more piece than there are
    // placeholders, so front and back exist even for a template without any.
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', from)) {
        pieces.push_back(text.substr(from, open - from));
        const std::size_t close = text.find('}', open);
        // An unclosed brace ends the splitting: from moves to the end of the text and the last
        // piece is empty.
        from = close == std::string_view::npos ? text.size() : close + 1;
    }
    pieces.push_back(text.substr(from));
    // The length test comes before the subtraction below it, which would wrap around for a message
    // shorter than the last piece.
    if (message.substr(0, pieces.front().size()) != pieces.front() || message.size() < pieces.back().size() ||
        message.substr(message.size() - pieces.back().size()) != pieces.back()) {
        return false;
    }
    std::size_t at = pieces.front().size();
    // Looks for the middle pieces only, each from where the previous one ended. Taking the
    // earliest match leaves the most room for the pieces still to come.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        at = message.find(pieces[i], at);
        if (at == std::string_view::npos) {
            return false;
        }
        at += pieces[i].size();
    }
    // The last piece must not overlap what has already been matched. For "ab{}ba" the message
    // "aba" passes both end tests, but 2 + 2 is more than 3, so it does not match. With a single
    // piece, front and back are the same text and the sum would count it twice, hence the
    // exception.
    return at + pieces.back().size() <= message.size() || pieces.size() == 1;
}

std::string SayIn(Language language, std::string_view russianTemplate,

                  std::initializer_list<MessageArgument> arguments) {
    // The span points into the initializer list's array, which outlives this call, and the result
    // is a string of its own. Arguments are inserted as given: a word such as "феррит" has to go
    // through Say itself to appear in English.
    return FillTemplate(TemplateIn(language, russianTemplate), {arguments.begin(), arguments.size()});
}

} // namespace kelvora
