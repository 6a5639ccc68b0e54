#include "model/cooling_curve_file.h"
#include "model/number_text.h"

#include "model/errors.h"
#include "model/messages.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kelvora {

namespace {

std::string Trimmed(std::string_view text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a])) != 0) {
        ++a;
    }
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])) != 0) {
        --b;
    }
    return std::string(text.substr(a, b - a));
}

bool ReadNumber(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    const auto [end, ec] = std::from_chars(first, last, value);
    return !text.empty() && ec == std::errc() && end == last && std::isfinite(value);
}

} // namespace

std::vector<PathPoint> ParseCoolingCurve(const std::string& text, const std::string& source) {
    std::istringstream in(text);
    std::string line;
    long long number = 0;
    bool header = false;
    std::vector<PathPoint> points;
    const auto fail = [&](const std::string& why) {
        throw FileError(Say("Кривая охлаждения «{}», строка {}: {}", source, number, why));
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (Trimmed(line).empty()) {
            continue;
        }
        const auto comma = line.find(',');
        if (comma == std::string::npos || line.find(',', comma + 1) != std::string::npos) {
            fail(header ? Say("нужны два числа через запятую: время, с и температура, °C.")
                        : Say("нужен заголовок t_s,T_C."));
        }
        std::string first = Trimmed(std::string_view(line).substr(0, comma));
        std::string second = Trimmed(std::string_view(line).substr(comma + 1));
        if (!header) {
            for (std::string* s : {&first, &second}) {
                for (char& ch : *s) {
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                }
            }
            if (first != "t_s" || second != "t_c") {
                fail(Say("нужен заголовок t_s,T_C."));
            }
            header = true;
            continue;
        }
        PathPoint p;
        if (!ReadNumber(first, p.Time) || !ReadNumber(second, p.T)) {
            fail(Say("нужны два числа через запятую: время, с и температура, °C."));
        }
        if (p.Time < 0) {
            fail(Say("время меньше нуля."));
        }
        if (!points.empty() && p.Time < points.back().Time) {
            fail(Say("время меньше, чем в строке выше."));
        }
        if (p.T < MinCurveTemperature || p.T > MaxCurveTemperature) {
            fail(Say("температура {} °C вне пределов от {} до {} °C.", p.T, MinCurveTemperature,
                     MaxCurveTemperature));
        }
        points.push_back(p);
    }
    if (!header) {
        throw FileError(Say("Кривая охлаждения «{}»: нет заголовка t_s,T_C.", source));
    }
    if (points.size() < 2) {
        throw FileError(Say("Кривая охлаждения «{}»: меньше двух точек.", source));
    }
    return points;
}

std::vector<PathPoint> ReadCoolingCurve(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        throw FileError(Say("Не удалось прочитать кривую охлаждения «{}».", file.string()));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw FileError(Say("Не удалось прочитать кривую охлаждения «{}».", file.string()));
    }
    return ParseCoolingCurve(text.str(), file.string());
}

std::string CoolingCurveText(const std::vector<PathPoint>& points) {
    std::string text = "t_s,T_C\n";
    for (const PathPoint& p : points) {
        text += ShortestNumber(p.Time) + "," + ShortestNumber(p.T) + "\n";
    }
    return text;
}

} // namespace kelvora
