#include "diagram/settings_file.h"

#include "model/atomic_file.h"
#include "model/errors.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace kelvora {

namespace {

// Reads the settings lines one by one; lines end in CR LF (LF or CR alone are taken too). Past the end
// of the file every line is empty.
class SettingsLines {
public:
    explicit SettingsLines(std::ifstream& stream) : Stream_(stream) {}

    // The next line with `skip` leading characters removed.
    std::string Next(std::size_t skip) {
        ++Number_;
        std::string line;
        int c = Stream_.get();
        while (c != std::char_traits<char>::eof() && c != '\n' && c != '\r') {
            line.push_back(static_cast<char>(c));
            c = Stream_.get();
        }
        if (c == '\r' && Stream_.peek() == '\n') {
            Stream_.get();
        }
        return line.size() > skip ? line.substr(skip) : std::string();
    }

    [[noreturn]] void Fail(const std::string& text, const std::string& what) const {
        throw ConversionError("Файл настроек \"" + SettingsFileName + "\", строка " +
                              std::to_string(Number_) + ": \"" + text + "\" " + what);
    }

    // The next line converted to an integer: leading blanks, an optional sign, digits and nothing else.
    int NextInt(std::size_t skip) {
        const std::string text = Next(skip);
        std::size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos) {
            Fail(text, "не является целым числом.");
        }
        if (text[first] == '+') {
            ++first;
        }
        int value = 0;
        const char* begin = text.data() + first;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec != std::errc() || ptr != end || begin == end || *begin == '+') {
            Fail(text, "не является целым числом.");
        }
        return value;
    }

    FontStyle NextStyle(std::size_t skip) {
        const std::string text = Next(skip);
        try {
            return ParseFontStyleDigits(text);
        } catch (const ConversionError&) {
            Fail(text, "не является набором цифр стиля шрифта.");
        }
    }

private:
    std::ifstream& Stream_;
    int Number_ = 0;
};

void ReadFont(SettingsLines& lines, DiagramFont& font) {
    font.Name = lines.Next(14);
    font.SetSize(std::clamp(lines.NextInt(14), MinFontSize, MaxFontSize));
    font.Style = {};
    font.Style = lines.NextStyle(15);
}

void WriteLine(std::string& text, const std::string& key, const std::string& value) {
    text += key + " = " + value + "\r\n";
}

void WriteFont(std::string& text, const std::string& prefix, const DiagramFont& font) {
    WriteLine(text, prefix + "FontName", font.Name);
    WriteLine(text, prefix + "FontSize", std::to_string(font.Size()));
    WriteLine(text, prefix + "FontStyle", FontStyleDigits(font.Style));
}

} // namespace

std::string FontStyleDigits(const FontStyle& style) {
    std::string digits;
    if (style.Bold) {
        digits += '1';
    }
    if (style.Italic) {
        digits += '2';
    }
    if (style.Underline) {
        digits += '3';
    }
    if (style.StrikeOut) {
        digits += '4';
    }
    return digits;
}

FontStyle ParseFontStyleDigits(const std::string& digits) {
    FontStyle style;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            throw ConversionError("\"" + digits + "\" не является набором цифр стиля шрифта.");
        }
        switch (c) {
        case '1':
            style.Bold = true;
            break;
        case '2':
            style.Italic = true;
            break;
        case '3':
            style.Underline = true;
            break;
        case '4':
            style.StrikeOut = true;
            break;
        default:
            break; // other digits stand for nothing
        }
    }
    return style;
}

bool ReadSettings(const std::filesystem::path& fileName, WindowBounds& bounds, TAnyGraph& graph) {
    std::error_code error;
    if (!std::filesystem::exists(fileName, error)) {
        return false;
    }
    if (!std::filesystem::is_regular_file(fileName, error)) {
        throw FileError("Файл настроек \"" + fileName.string() + "\" не является файлом.");
    }
    std::ifstream stream(fileName, std::ios::binary); // closed by its destructor on every path
    if (!stream) {
        throw FileError("Не удалось открыть файл настроек \"" + fileName.string() + "\".");
    }
    SettingsLines lines(stream);
    bounds.Height = lines.NextInt(8);
    bounds.Width = lines.NextInt(8);
    bounds.Left = lines.NextInt(8);
    bounds.Top = lines.NextInt(8);
    graph.LineW = std::clamp(lines.NextInt(8), MinLineWidth, MaxLineWidth);
    graph.NewLineW = std::clamp(lines.NextInt(11), MinLineWidth, MaxLineWidth);
    graph.AddNet = lines.NextInt(9) == 1;
    graph.DeltaL = std::clamp(lines.NextInt(9), 0, MaxMargin);
    graph.DeltaR = std::clamp(lines.NextInt(9), 0, MaxMargin);
    graph.DeltaT = std::clamp(lines.NextInt(9), 0, MaxMargin);
    graph.DeltaB = std::clamp(lines.NextInt(9), 0, MaxBottomMargin);
    graph.DeltaNum = std::clamp(lines.NextInt(11), 0, MaxMargin);
    ReadFont(lines, graph.OldFont);
    ReadFont(lines, graph.NewFont);
    ReadFont(lines, graph.NetFont);
    for (int r = 1; r <= 8; ++r) {
        for (int s = 0; s <= 1; ++s) {
            graph.Color[r][s] = static_cast<ColorValue>(lines.NextInt(10)) & 0xFFFFFFu;
        }
    }
    return true;
}

std::string SettingsText(const WindowBounds& bounds, const TAnyGraph& graph) {
    std::string text;
    WriteLine(text, "FormH", std::to_string(bounds.Height));
    WriteLine(text, "FormW", std::to_string(bounds.Width));
    WriteLine(text, "FormL", std::to_string(bounds.Left.value_or(0)));
    WriteLine(text, "FormT", std::to_string(bounds.Top.value_or(0)));
    WriteLine(text, "LineW", std::to_string(graph.LineW));
    WriteLine(text, "NewLineW", std::to_string(graph.NewLineW));
    WriteLine(text, "AddNet", graph.AddNet ? "1" : "0");
    WriteLine(text, "DeltaL", std::to_string(graph.DeltaL));
    WriteLine(text, "DeltaR", std::to_string(graph.DeltaR));
    WriteLine(text, "DeltaT", std::to_string(graph.DeltaT));
    WriteLine(text, "DeltaB", std::to_string(graph.DeltaB));
    WriteLine(text, "DeltaNum", std::to_string(graph.DeltaNum));
    WriteFont(text, "Old", graph.OldFont);
    WriteFont(text, "New", graph.NewFont);
    WriteFont(text, "Net", graph.NetFont);
    for (int r = 1; r <= 8; ++r) {
        for (int s = 0; s <= 1; ++s) {
            WriteLine(text, "Color" + std::to_string(r) + std::to_string(s),
                      std::to_string(graph.Color[r][s]));
        }
    }
    return text;
}

void WriteSettings(const std::filesystem::path& fileName, const WindowBounds& bounds,
                   const TAnyGraph& graph) {
    try {
        WriteFileAtomically(fileName, SettingsText(bounds, graph));
    } catch (const FileWriteError& error) {
        throw FileError("Не удалось записать файл настроек \"" + fileName.string() + "\": " + error.Reason() +
                        ".");
    }
}

} // namespace kelvora
