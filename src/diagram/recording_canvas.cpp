/*
 * Keeps a log of drawing calls in place of pixels. Each call is appended to one ordered list,
 * while lines and texts are also stored with the pen, font and colours in force at that moment.
 * Those come from the base class's State_, so the state-changing methods both record the call and
 * pass it on to the base. Text sizes are computed from simple fixed metrics, and the log can be
 * printed as one line per call for comparison.
 */
#include "diagram/recording_canvas.h"

#include <cstdlib>
#include <sstream>

namespace kelvora {

namespace {

const char* PenStyleName(PenStyle style) {
    switch (style) {
    case PenStyle::Solid:
        return "Solid";
    case PenStyle::Dash:
        return "Dash";
    case PenStyle::Dot:
        return "Dot";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

std::string ColorText(ColorValue color) {
    std::ostringstream out;
    out << "rgb(" << RedOf(color) << "," << GreenOf(color) << "," << BlueOf(color) << ")";
    return out.str();
}

std::string RectText(const Rect& rect) {
    std::ostringstream out;
    out << rect.Left << " " << rect.Top << " " << rect.Right << " " << rect.Bottom;
    return out.str();
}

// std::visit picks the overload for the call held in the variant, so a new kind of call does not
// compile until it has an overload here. Texts are printed as they are: a quote or line break
// inside one is not escaped.
struct CallPrinter {
    std::ostringstream& Out;
    void operator()(const canvas_call::MoveTo& c) { Out << "MoveTo " << c.X << " " << c.Y; }
    void operator()(const canvas_call::LineTo& c) { Out << "LineTo " << c.X << " " << c.Y; }
    void operator()(const canvas_call::TextOut& c) {
        Out << "TextOut " << c.X << " " << c.Y << " \"" << c.Text << "\"";
    }
    void operator()(const canvas_call::FillRect& c) { Out << "FillRect " << RectText(c.Area); }
    void operator()(const canvas_call::StretchCopy& c) {
        Out << "StretchCopy " << RectText(c.Dest) << " <- " << RectText(c.Source);
    }
    void operator()(const canvas_call::SetPenColor& c) { Out << "SetPenColor " << ColorText(c.Color); }
    void operator()(const canvas_call::SetPenWidth& c) { Out << "SetPenWidth " << c.Width; }
    void operator()(const canvas_call::SetPenStyle& c) { Out << "SetPenStyle " << PenStyleName(c.Style); }
    void operator()(const canvas_call::SetBrushColor& c) { Out << "SetBrushColor " << ColorText(c.Color); }
    void operator()(const canvas_call::SetFont& c) {
        // The style words follow only when set, so a plain font ends with its height, sign
        // included: SetFont "Arial" -12.
        Out << "SetFont \"" << c.Font.Name << "\" " << c.Font.Height;
        if (c.Font.Style.Bold) {
            Out << " bold";
        }
        if (c.Font.Style.Italic) {
            Out << " italic";
        }
        if (c.Font.Style.Underline) {
            Out << " underline";
        }
        if (c.Font.Style.StrikeOut) {
            Out << " strikeout";
        }
    }
    void operator()(const canvas_call::SetFontColor& c) { Out << "SetFontColor " << ColorText(c.Color); }
};

} // namespace

// The bytes C2 B0 43 ("°C") count as 2: B0 has the top bits 10 and is skipped. Broken UTF-8 is not
// detected.
int Utf8Length(const std::string& text) {
    int count = 0;
    for (unsigned char ch : text) {
        if ((ch & 0xC0) != 0x80) { // continuation bytes do not start a character
            ++count;
        }
    }
    return count;
}

std::string ToString(const CanvasCall& call) {
    std::ostringstream out;
    std::visit(CallPrinter{out}, call);
    return out.str();
}

RecordingCanvas::RecordingCanvas(int width, int height, FakeTextMetrics metrics)
    : Width_(width), Height_(height), Metrics_(metrics) {}

// The base call keeps the pen position up to date, from which LineTo takes the start of its line.
void RecordingCanvas::MoveTo(int x, int y) {
    Calls_.push_back(canvas_call::MoveTo{x, y});
    Canvas::MoveTo(x, y);
}

void RecordingCanvas::LineTo(int x, int y) {
    Calls_.push_back(canvas_call::LineTo{x, y});
    // Must come before the pen moves, or start and end would be the same point. After MoveTo 10
    // 20, the calls LineTo 30 20 and LineTo 30 50 give the lines (10,20)-(30,20) and
    // (30,20)-(30,50).
    Lines_.push_back(RecordedLine{State_.PenPos, {x, y}, State_.CurrentPen});
    State_.PenPos = {x, y};
}

void RecordingCanvas::TextOut(int x, int y, const std::string& text) {
    Calls_.push_back(canvas_call::TextOut{x, y, text});
    // Font and colours are copied, so later changes of state leave recorded texts as they were.
    Texts_.push_back(RecordedText{{x, y}, text, State_.Font, State_.FontColor, State_.BrushColor});
}

// The text does not matter: a font height of -12 with the default leading of 3 gives 15.
int RecordingCanvas::TextHeight(const std::string&) const {
    return std::abs(State_.Font.Height) + Metrics_.Leading;
}

// Counts characters, not bytes, so "°C" is 2 * 8 = 16 pixels wide by default, not 24.
int RecordingCanvas::TextWidth(const std::string& text) const {
    return Utf8Length(text) * Metrics_.CharWidth;
}

// The colour is not part of the record; it is that of the last SetBrushColor before it in the
// list.
void RecordingCanvas::FillRect(const Rect& rect) {
    Calls_.push_back(canvas_call::FillRect{rect});
}

// Only the two rectangles are kept, so the log does not tell which canvas was the source.
void RecordingCanvas::StretchCopy(const Rect& destRect, const Canvas&, const Rect& sourceRect) {
    Calls_.push_back(canvas_call::StretchCopy{destRect, sourceRect});
}

ColorValue RecordingCanvas::PixelAt(int, int) const {
    return ColorWhite;
}

// Like the other setters, records the call even when the value does not change, so repeated
// settings show up in the log.
void RecordingCanvas::SetPenColor(ColorValue color) {
    Calls_.push_back(canvas_call::SetPenColor{color});
    Canvas::SetPenColor(color);
}

void RecordingCanvas::SetPenWidth(int width) {
    Calls_.push_back(canvas_call::SetPenWidth{width});
    Canvas::SetPenWidth(width);
}

void RecordingCanvas::SetPenStyle(PenStyle style) {
    Calls_.push_back(canvas_call::SetPenStyle{style});
    Canvas::SetPenStyle(style);
}

void RecordingCanvas::SetBrushColor(ColorValue color) {
    Calls_.push_back(canvas_call::SetBrushColor{color});
    Canvas::SetBrushColor(color);
}

void RecordingCanvas::SetFont(const FontSpec& font) {
    Calls_.push_back(canvas_call::SetFont{font});
    Canvas::SetFont(font);
}

void RecordingCanvas::SetFontColor(ColorValue color) {
    Calls_.push_back(canvas_call::SetFontColor{color});
    Canvas::SetFontColor(color);
}

// The last line ends in a line feed too; an empty log gives an empty text.
std::string RecordingCanvas::Dump() const {
    std::string text;
    for (const CanvasCall& call : Calls_) {
        text += ToString(call);
        text += '\n';
    }
    return text;
}

// Forgets the records but not the state: pen, font, colours and pen position stay, and a LineTo
// right after it starts where the last line ended.
void RecordingCanvas::Clear() {
    Calls_.clear();
    Lines_.clear();
    Texts_.clear();
}

} // namespace kelvora
