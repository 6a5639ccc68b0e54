// The small drawing surface every diagram routine paints on: the screen bitmap, a report picture or a
// test recorder. Standard C++ only; the Qt backend lives in diagram/qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

// A colour: red in the lowest byte, green in the next, blue in the third, the top byte 0.
using ColorValue = std::uint32_t;

constexpr ColorValue MakeColor(int red, int green, int blue) {
    return static_cast<ColorValue>(red & 0xFF) | (static_cast<ColorValue>(green & 0xFF) << 8) |
           (static_cast<ColorValue>(blue & 0xFF) << 16);
}
constexpr int RedOf(ColorValue color) {
    return static_cast<int>(color & 0xFF);
}
constexpr int GreenOf(ColorValue color) {
    return static_cast<int>((color >> 8) & 0xFF);
}
constexpr int BlueOf(ColorValue color) {
    return static_cast<int>((color >> 16) & 0xFF);
}

constexpr ColorValue ColorBlack = MakeColor(0, 0, 0);
constexpr ColorValue ColorWhite = MakeColor(255, 255, 255);
constexpr ColorValue ColorRed = MakeColor(255, 0, 0);      // 255
constexpr ColorValue ColorBlue = MakeColor(0, 0, 255);     // 16711680
constexpr ColorValue ColorGrey = MakeColor(128, 128, 128); // 8421504
constexpr ColorValue ColorGreen = MakeColor(0, 128, 0);    // 32768
constexpr ColorValue ColorLime = MakeColor(0, 255, 0);     // 65280

enum class PenStyle { Solid, Dash, Dot };

struct FontStyle {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const FontStyle&) const = default;
};

// What a canvas needs of a font: face name, pixel height and style. Height is negative: the character
// height without internal leading, in pixels of the canvas.
struct FontSpec {
    std::string Name = "Arial";
    int Height = -13;
    FontStyle Style;
    bool operator==(const FontSpec&) const = default;
};

struct Pen {
    ColorValue Color = ColorBlack;
    int Width = 1;
    PenStyle Style = PenStyle::Solid;
    bool operator==(const Pen&) const = default;
};

struct Point {
    int X = 0;
    int Y = 0;
    bool operator==(const Point&) const = default;
};

// A rectangle whose right and bottom edges are not part of it: it covers columns Left .. Right - 1 and
// rows Top .. Bottom - 1.
struct Rect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const Rect&) const = default;
};

// Everything a canvas remembers between calls.
struct CanvasState {
    Pen CurrentPen;
    ColorValue BrushColor = ColorWhite;
    FontSpec Font;
    ColorValue FontColor = ColorBlack;
    Point PenPos;
    bool operator==(const CanvasState&) const = default;
};

// A rectangle to fill and its colour.
struct ColorRect {
    Rect Area;
    ColorValue Color = ColorWhite;
    bool operator==(const ColorRect&) const = default;
};

// A drawing surface. Coordinates are pixels, x to the right and y downwards; whatever lies outside the
// surface is clipped. Implementations that override a setter or MoveTo call the base version so that
// State() stays current.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Sets the pen position.
    virtual void MoveTo(int x, int y);
    // Draws from the pen position to (x, y) with the current pen; (x, y) itself is not painted and
    // becomes the pen position.
    virtual void LineTo(int x, int y) = 0;
    // Draws text with its cell's top-left corner at (x, y): the cell (TextWidth x TextHeight) is filled
    // with the brush colour, the letters drawn in the font colour.
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    // Measures UTF-8 text in the current font.
    virtual int TextHeight(const std::string& text) const = 0;
    virtual int TextWidth(const std::string& text) const = 0;
    // Fills rect (right and bottom edges excluded) with the brush colour.
    virtual void FillRect(const Rect& rect) = 0;
    // Fills each of rects as FillRect does, in order; a canvas may do it in one go.
    virtual void FillRects(const std::vector<Rect>& rects) {
        for (const Rect& rect : rects) {
            FillRect(rect);
        }
    }
    // Fills each of rects with its own colour, in order, as FillRect would with that brush; the brush
    // colour ends as it was.
    virtual void FillColorRects(const std::vector<ColorRect>& rects) {
        const ColorValue brush = State_.BrushColor;
        for (const ColorRect& rect : rects) {
            if (State_.BrushColor != rect.Color) {
                SetBrushColor(rect.Color);
            }
            FillRect(rect.Area);
        }
        if (State_.BrushColor != brush) {
            SetBrushColor(brush);
        }
    }
    // Copies sourceRect of source into destRect of this canvas, stretching or shrinking it to fit
    // (nearest pixel). Both rectangles exclude their right and bottom edges.
    virtual void StretchCopy(const Rect& destRect, const Canvas& source, const Rect& sourceRect) = 0;
    // The colour of one pixel, for copies between canvases of different kinds; outside the surface it
    // is white.
    virtual ColorValue PixelAt(int x, int y) const = 0;

    virtual void SetPenColor(ColorValue color) { State_.CurrentPen.Color = color; }
    virtual void SetPenWidth(int width) { State_.CurrentPen.Width = width; }
    virtual void SetPenStyle(PenStyle style) { State_.CurrentPen.Style = style; }
    virtual void SetBrushColor(ColorValue color) { State_.BrushColor = color; }
    // Face name, pixel height and style; the colour is set apart (SetFontColor).
    virtual void SetFont(const FontSpec& font) { State_.Font = font; }
    virtual void SetFontColor(ColorValue color) { State_.FontColor = color; }

    const CanvasState& State() const { return State_; }

protected:
    Canvas() = default;
    Canvas(const Canvas&) = default;
    Canvas& operator=(const Canvas&) = default;

    CanvasState State_;
};

inline void Canvas::MoveTo(int x, int y) {
    State_.PenPos = {x, y};
}

} // namespace kelvora
