#include "diagram/svg_canvas.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelvora {

namespace {

std::string ColorText(ColorValue color) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", RedOf(color), GreenOf(color), BlueOf(color));
    return buffer;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Letters of UTF-8 text: bytes that do not continue a letter.
int Letters(const std::string& text) {
    int count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

} // namespace

SvgCanvas::SvgCanvas(int width, int height) : Width_(width), Height_(height) {}

void SvgCanvas::LineTo(int x, int y) {
    const Pen& pen = State_.CurrentPen;
    const Point from = State_.PenPos;
    Body_ += "<line x1=\"" + std::to_string(from.X) + "\" y1=\"" + std::to_string(from.Y) + "\" x2=\"" +
             std::to_string(x) + "\" y2=\"" + std::to_string(y) + "\" stroke=\"" + ColorText(pen.Color) +
             "\" stroke-width=\"" + std::to_string(pen.Width) + "\"";
    if (pen.Style == PenStyle::Dash) {
        Body_ += " stroke-dasharray=\"8 4\"";
    } else if (pen.Style == PenStyle::Dot) {
        Body_ += " stroke-dasharray=\"2 3\"";
    }
    Body_ += "/>\n";
    MoveTo(x, y);
}

void SvgCanvas::TextOut(int x, int y, const std::string& text) {
    FillRect({x, y, x + TextWidth(text), y + TextHeight(text)});
    const FontSpec& font = State_.Font;
    const int size = std::abs(font.Height);
    Body_ += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y + size) + "\" font-family=\"" +
             Escaped(font.Name) + "\" font-size=\"" + std::to_string(size) + "px\" fill=\"" +
             ColorText(State_.FontColor) + "\"" + (font.Style.Bold ? " font-weight=\"bold\"" : "") +
             (font.Style.Italic ? " font-style=\"italic\"" : "") + ">" + Escaped(text) + "</text>\n";
}

int SvgCanvas::TextHeight(const std::string&) const {
    return static_cast<int>(std::lround(std::abs(State_.Font.Height) * 1.2));
}

int SvgCanvas::TextWidth(const std::string& text) const {
    return static_cast<int>(std::lround(Letters(text) * std::abs(State_.Font.Height) * AverageLetterWidth));
}

void SvgCanvas::FillRect(const Rect& rect) {
    if (rect.Width() <= 0 || rect.Height() <= 0) {
        return;
    }
    Body_ += "<rect x=\"" + std::to_string(rect.Left) + "\" y=\"" + std::to_string(rect.Top) + "\" width=\"" +
             std::to_string(rect.Width()) + "\" height=\"" + std::to_string(rect.Height()) + "\" fill=\"" +
             ColorText(State_.BrushColor) + "\"/>\n";
}

void SvgCanvas::StretchCopy(const Rect&, const Canvas&, const Rect&) {}

ColorValue SvgCanvas::PixelAt(int, int) const {
    return ColorWhite;
}

std::string SvgCanvas::Text() const {
    const std::string w = std::to_string(Width_);
    const std::string h = std::to_string(Height_);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h + "\" shape-rendering=\"crispEdges\">\n" + Body_ + "</svg>\n";
}

} // namespace kelvora
