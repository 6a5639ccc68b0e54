/*
 * Converts between coefficient text and doubles owned elsewhere, reached through the pointers held
 * in each key. One key table drives both directions: writing walks it in order, while reading
 * looks up each line's name in it, so lines may come in any order. Values are stored as they are
 * read, so a FileError thrown midway leaves the earlier ones already changed.
 */
#include "model/coefficient_file.h"
#include "model/number_text.h"

#include "model/errors.h"
#include "model/messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

namespace kelvora {
namespace {

// The carriage return counts as blank because getline splits at the line feed alone and leaves it
// on lines ending in CR LF.
std::string Trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return {};
    }
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

} // namespace

std::string CoefficientLines(const std::vector<CoefficientKey>& keys) {
    std::string text;
    for (const CoefficientKey& key : keys) {
        if (key.WrittenWhenSet &&
            std::all_of(key.Values.begin(), key.Values.end(), [](const double* v) { return *v == 0; })) {
            continue;
        }
        text += key.Name;
        text += " =";
        for (const double* v : key.Values) {
            text += ' ' + ShortestNumber(*v);
        }
        text += '\n';
    }
    return text;
}

void ParseCoefficientLines(const std::string& text, std::vector<CoefficientKey>& keys,
                           const std::string& fileWhat) {
    std::map<std::string, bool> seen;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    const auto fail = [&](const std::string& why) {
        throw FileError(Say("{}, строка {}: {}.", fileWhat, number, why));
    };
    while (std::getline(in, line)) {
        ++number;
        const std::string body = Trim(line.substr(0, line.find('#')));
        if (body.empty()) {
            continue;
        }
        const auto equals = body.find('=');
        if (equals == std::string::npos) {
            fail(Say("нет знака «=»"));
        }
        const std::string name = Trim(body.substr(0, equals));
        const auto key =
            std::find_if(keys.begin(), keys.end(), [&](const CoefficientKey& k) { return name == k.Name; });
        if (key == keys.end()) {
            fail(Say("неизвестный ключ «{}»", name));
        }
        // Looking a name up here or in the final loop inserts it as false, so an entry's presence
        // means nothing; only its value does.
        if (seen[name]) {
            fail(Say("ключ «{}» задан дважды", name));
        }
        seen[name] = true;
        std::istringstream values(body.substr(equals + 1));
        std::string word;
        std::size_t i = 0;
        while (values >> word) {
            // Checked before the store below, so a surplus word can't index past Values.
            if (i == key->Values.size()) {
                fail(Say("у ключа «{}» больше {} значений", name, key->Values.size()));
            }
            double value = 0;
            const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
            // from_chars stops at the first character it can't use: "1,5" yields 1 with ptr at the
            // comma, so the end must be compared too. It also accepts "inf" and "nan", which
            // isfinite turns away.
            if (ec != std::errc() || ptr != word.data() + word.size() || !std::isfinite(value)) {
                fail(Say("«{}» не является числом", word));
            }
            if (value < key->Low || value > key->High) {
                fail(Say("значение {} ключа «{}» вне пределов от {} до {}", word, name, key->Low, key->High));
            }
            *key->Values[i++] = value;
        }
        if (i != key->Values.size()) {
            fail(Say("у ключа «{}» должно быть значений: {}", name, key->Values.size()));
        }
    }
    for (const CoefficientKey& key : keys) {
        if (!seen[key.Name] && !key.Optional) {
            throw FileError(Say("{}: нет ключа «{}».", fileWhat, key.Name));
        }
    }
}

} // namespace kelvora
