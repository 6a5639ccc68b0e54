// The language of the messages for one test: the model's (ScopedLanguage) or the locale a run of
// kelvora-cli reads (ScopedLocale), each restored at the end of the scope.
#pragma once

#include "model/messages.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::test {

// The language a test's expected text is written in: Russian when it holds a Cyrillic letter.
inline Language LanguageOfText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0xD0 || byte == 0xD1) {
            return Language::Russian;
        }
    }
    return Language::English;
}

// A locale of the language, as kelvora-cli reads it.
inline const char* LocaleOf(Language language) {
    return language == Language::Russian ? "ru_RU.UTF-8" : "C.UTF-8";
}

class ScopedLanguage {
public:
    explicit ScopedLanguage(Language language) : Before_(CurrentLanguage()) { SetLanguage(language); }
    ~ScopedLanguage() { SetLanguage(Before_); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    Language Before_;
};

// LC_ALL set to the locale name ("ru_RU.UTF-8") for the scope, and the model's language to its (so that
// what a test computes itself speaks as the runs of kelvora-cli it is compared with).
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : Language_(LanguageOfLocale(name)) {
        if (const char* value = std::getenv("LC_ALL")) {
            Before_ = value;
        }
        setenv("LC_ALL", name, 1);
    }
    ~ScopedLocale() {
        if (Before_) {
            setenv("LC_ALL", Before_->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    ScopedLanguage Language_;
    std::optional<std::string> Before_;
};

} // namespace kelvora::test
