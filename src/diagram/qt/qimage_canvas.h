// The canvas of an off-screen picture: a QImage (RGB32) painted with our own 1-pixel line walk and
// QPainter for text, fills and wide pens.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <memory>

#include "diagram/canvas.h"

namespace kelvora {

// Dash patterns of 1-pixel lines, in pixels along the line's major axis; they restart at every LineTo.
constexpr int DashOn = 18;
constexpr int DashOff = 6;
constexpr int DotOn = 3;
constexpr int DotOff = 3;

QRgb ToQRgb(ColorValue color);
ColorValue FromQRgb(QRgb rgb);

// Owns its picture. A picture of zero width or height is allowed and draws nothing.
class QImageCanvas : public Canvas {
public:
    // A white picture of width x height pixels.
    QImageCanvas(int width, int height);
    // Draws on a copy of image, converted to RGB32.
    explicit QImageCanvas(const QImage& image);
    ~QImageCanvas() override;
    QImageCanvas(const QImageCanvas&) = delete;
    QImageCanvas& operator=(const QImageCanvas&) = delete;

    int Width() const override { return Image_.width(); }
    int Height() const override { return Image_.height(); }

    // Gives the picture a new size; its content becomes white.
    void SetSize(int width, int height);
    // The picture with every pending drawing finished.
    const QImage& Image() const;

    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextHeight(const std::string& text) const override;
    int TextWidth(const std::string& text) const override;
    void FillRect(const Rect& rect) override;
    // Writes the pixels straight into the picture: the same pixels as FillRect, without a painter call
    // per rectangle.
    void FillRects(const std::vector<Rect>& rects) override;
    void FillColorRects(const std::vector<ColorRect>& rects) override;
    void StretchCopy(const Rect& destRect, const Canvas& source, const Rect& sourceRect) override;
    ColorValue PixelAt(int x, int y) const override;
    void SetFont(const FontSpec& font) override;

private:
    QPainter& Painter();
    void EndPainting() const;
    void WalkThinLine(Point from, Point to);

    mutable QImage Image_;
    mutable std::unique_ptr<QPainter> Painter_; // open while QPainter operations follow one another
    QFont Font_;
};

} // namespace kelvora
