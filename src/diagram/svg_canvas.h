// A canvas that writes SVG text: lines, fills and text as SVG elements, for pictures drawn without Qt.
#pragma once

#include "diagram/canvas.h"

#include <string>

namespace kelvora {

// Text is measured from the font's pixel height (an average letter width of AverageLetterWidth times
// the height): the layout is near that of a raster picture, and the SVG viewer draws the letters. Nothing
// can be read back: PixelAt is white, StretchCopy draws nothing.
class SvgCanvas : public Canvas {
public:
    static constexpr double AverageLetterWidth = 0.55; // of the font's pixel height

    SvgCanvas(int width, int height);

    int Width() const override { return Width_; }
    int Height() const override { return Height_; }

    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextHeight(const std::string& text) const override;
    int TextWidth(const std::string& text) const override;
    void FillRect(const Rect& rect) override;
    void StretchCopy(const Rect& destRect, const Canvas& source, const Rect& sourceRect) override;
    ColorValue PixelAt(int x, int y) const override;

    // The whole document.
    std::string Text() const;

private:
    int Width_;
    int Height_;
    std::string Body_;
};

} // namespace kelvora
