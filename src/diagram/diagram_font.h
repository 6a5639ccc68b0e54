// A diagram font: face name, point size, style, colour and the negative pixel height that a canvas uses.
#pragma once

#include <string>

#include "diagram/canvas.h"

namespace kelvora {

// a * b / c to the nearest integer, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c);

// Point size and pixel height are tied by the pixels per inch of the screen on which the font was made:
// height = -MulDiv(size, ppi, 72) and size = -MulDiv(height, 72, ppi). Drawing hands a canvas the
// name, height and style only (CanvasSpec), so a text keeps its pixel height on every canvas.
class DiagramFont {
public:
    // pixelsPerInch below 1 is taken as 96.
    explicit DiagramFont(std::string name = "Arial", int size = 10, FontStyle style = {},
                         int pixelsPerInch = 96);

    std::string Name;
    FontStyle Style;
    ColorValue Color = ColorBlack;

    int Size() const { return Size_; }     // points
    int Height() const { return Height_; } // pixels, negative
    int PixelsPerInch() const { return PixelsPerInch_; }
    // Sets the size and derives the height from it.
    void SetSize(int size);
    // Sets the height and derives the size from it.
    void SetHeight(int height);

    FontSpec CanvasSpec() const { return FontSpec{Name, Height_, Style}; }

    bool operator==(const DiagramFont&) const = default;

private:
    int Size_ = 0;
    int Height_ = 0;
    int PixelsPerInch_ = 96;
};

} // namespace kelvora
