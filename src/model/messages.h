// The language of the messages a user reads, and the catalogue that holds every message in Russian and
// English. The windows speak Russian; kelvora-cli and the Python module take the language once per run
// from the locale. A message is written in code as its Russian template, which is the catalogue's key:
// Say("Номер зерна {} вне пределов.", number) gives the text in the run's language.
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace kelvora {

enum class Language { Russian, English };

// The language of every message from now on (Russian until set). Set once per run, before any thread
// that writes messages starts.
void SetLanguage(Language language);
Language CurrentLanguage();

// Russian when the locale name begins with "ru" ("ru_RU.UTF-8", "ru"), English otherwise.
Language LanguageOfLocale(std::string_view localeName);

// The language the environment asks for: that of the first set (non-empty) of LC_ALL, LC_MESSAGES and
// LANG; English when none is set.
Language LanguageFromEnvironment();

// "ru" or "en".
std::string_view LanguageCode(Language language);

// One message: its Russian template (the key) and its English one. A template holds {} for the next
// argument or {N} for argument N (from 0); {{ and }} stand for braces.
struct MessageEntry {
    std::string_view Russian;
    std::string_view English;
};

// Every message of the model, the screening, the command line and the Python module.
std::span<const MessageEntry> MessageCatalogue();

// One argument of a message as text; a real number in its shortest exact form.
struct MessageArgument {
    MessageArgument(std::string text) : Text(std::move(text)) {}
    MessageArgument(std::string_view text) : Text(text) {}
    MessageArgument(const char* text) : Text(text) {}
    MessageArgument(double value);
    template <std::integral Whole> MessageArgument(Whole value) : Text(std::to_string(value)) {}
    std::string Text;
};

// The template filled with the arguments.
std::string FillTemplate(std::string_view text, std::span<const MessageArgument> arguments);

// The catalogue's template for the Russian one in the language; the Russian template itself when the
// catalogue lacks it (the catalogue test keeps that from happening).
std::string_view TemplateIn(Language language, std::string_view russianTemplate);

// The message of the Russian template in the given language.
std::string SayIn(Language language, std::string_view russianTemplate,
                  std::initializer_list<MessageArgument> arguments = {});

// Whether message is the Russian template's message in the run's language: it begins with the text
// before the first placeholder, ends with that after the last, and holds the texts between in order.
bool MatchesTemplate(std::string_view message, std::string_view russianTemplate);

// The message of the Russian template in the run's language.

template <typename... Arguments>
std::string Say(std::string_view russianTemplate, const Arguments&... arguments) {
    return SayIn(CurrentLanguage(), russianTemplate, {MessageArgument(arguments)...});
}

} // namespace kelvora
