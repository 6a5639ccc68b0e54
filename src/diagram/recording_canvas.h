// A canvas that paints nothing and records every call, for tests of the drawing routines.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "diagram/canvas.h"

namespace kelvora {

namespace canvas_call {
struct MoveTo {
    int X = 0;
    int Y = 0;
    bool operator==(const MoveTo&) const = default;
};
struct LineTo {
    int X = 0;
    int Y = 0;
    bool operator==(const LineTo&) const = default;
};
struct TextOut {
    int X = 0;
    int Y = 0;
    std::string Text;
    bool operator==(const TextOut&) const = default;
};
struct FillRect {
    Rect Area;
    bool operator==(const FillRect&) const = default;
};
struct StretchCopy {
    Rect Dest;
    Rect Source;
    bool operator==(const StretchCopy&) const = default;
};
struct SetPenColor {
    ColorValue Color = 0;
    bool operator==(const SetPenColor&) const = default;
};
struct SetPenWidth {
    int Width = 0;
    bool operator==(const SetPenWidth&) const = default;
};
struct SetPenStyle {
    PenStyle Style = PenStyle::Solid;
    bool operator==(const SetPenStyle&) const = default;
};
struct SetBrushColor {
    ColorValue Color = 0;
    bool operator==(const SetBrushColor&) const = default;
};
struct SetFont {
    FontSpec Font;
    bool operator==(const SetFont&) const = default;
};
struct SetFontColor {
    ColorValue Color = 0;
    bool operator==(const SetFontColor&) const = default;
};
} // namespace canvas_call

using CanvasCall = std::variant<canvas_call::MoveTo, canvas_call::LineTo, canvas_call::TextOut,
                                canvas_call::FillRect, canvas_call::StretchCopy, canvas_call::SetPenColor,
                                canvas_call::SetPenWidth, canvas_call::SetPenStyle,
                                canvas_call::SetBrushColor, canvas_call::SetFont, canvas_call::SetFontColor>;

// One line drawn by LineTo, with the pen it was drawn with.
struct RecordedLine {
    Point From;
    Point To; // not painted
    Pen LinePen;
    bool operator==(const RecordedLine&) const = default;
};

// One text drawn by TextOut, with the font, colours and the cell size the recorder measured.
struct RecordedText {
    Point At;
    std::string Text;
    FontSpec Font;
    ColorValue FontColor = 0;
    ColorValue BrushColor = 0;
    bool operator==(const RecordedText&) const = default;
};

// Deterministic text measures: every character (UTF-8 code point) is CharWidth pixels wide, a text
// cell is |font height| + Leading pixels high.
struct FakeTextMetrics {
    int CharWidth = 8;
    int Leading = 3;
};

class RecordingCanvas : public Canvas {
public:
    explicit RecordingCanvas(int width = 600, int height = 500, FakeTextMetrics metrics = {});

    int Width() const override { return Width_; }
    int Height() const override { return Height_; }

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextHeight(const std::string& text) const override;
    int TextWidth(const std::string& text) const override;
    void FillRect(const Rect& rect) override;
    void StretchCopy(const Rect& destRect, const Canvas& source, const Rect& sourceRect) override;
    // The recorder holds no pixels: every pixel reads white.
    ColorValue PixelAt(int x, int y) const override;

    void SetPenColor(ColorValue color) override;
    void SetPenWidth(int width) override;
    void SetPenStyle(PenStyle style) override;
    void SetBrushColor(ColorValue color) override;
    void SetFont(const FontSpec& font) override;
    void SetFontColor(ColorValue color) override;

    void SetMetrics(FakeTextMetrics metrics) { Metrics_ = metrics; }

    // Every call in order.
    const std::vector<CanvasCall>& Calls() const { return Calls_; }
    // Every LineTo as a line with its start point and pen.
    const std::vector<RecordedLine>& Lines() const { return Lines_; }
    // Every TextOut with its font and colours.
    const std::vector<RecordedText>& Texts() const { return Texts_; }
    // The calls, one readable line each ("LineTo 559 226").
    std::string Dump() const;
    void Clear();

private:
    int Width_;
    int Height_;
    FakeTextMetrics Metrics_;
    std::vector<CanvasCall> Calls_;
    std::vector<RecordedLine> Lines_;
    std::vector<RecordedText> Texts_;
};

// One call as a readable line, without the line end.
std::string ToString(const CanvasCall& call);
// Number of code points of a UTF-8 text.
int Utf8Length(const std::string& text);

} // namespace kelvora
