// The canvas of a vector page: any QPainter (a PDF page, a printer), lines, fills and text drawn as
// drawing commands instead of pixels.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

#include "diagram/canvas.h"

namespace kelvora {

// Paints through a painter it does not own, in the painter's coordinates (one unit = one pixel of the
// picture the drawing would make). Text is measured as a QImageCanvas measures it, so a drawing lays out
// exactly as its picture; text is drawn as text. Dash patterns are those of QImageCanvas. Nothing can be
// read back: PixelAt is white, and StretchCopy draws only from a QImageCanvas.
class QPainterCanvas : public Canvas {
public:
    QPainterCanvas(QPainter& painter, int width, int height);

    // Paints through another painter from now on (a new page or recording of width x height); the
    // canvas's state (pen, brush, font) stays.
    void SetPainter(QPainter& painter, int width, int height);

    int Width() const override { return Width_; }
    int Height() const override { return Height_; }

    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextHeight(const std::string& text) const override;
    int TextWidth(const std::string& text) const override;
    void FillRect(const Rect& rect) override;
    void StretchCopy(const Rect& destRect, const Canvas& source, const Rect& sourceRect) override;
    ColorValue PixelAt(int x, int y) const override;
    void SetFont(const FontSpec& font) override;

private:
    QPainter* Painter_;
    int Width_ = 0;
    int Height_ = 0;
    QImage Metrics_; // the device text is measured on: a picture at the screen's 96 dots per inch
    QFont Font_;
};

} // namespace kelvora
