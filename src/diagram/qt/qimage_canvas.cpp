/*
 * Draws onto an in-memory RGB32 picture in two ways that take turns. Wide lines, text, single
 * fills and picture copies go through a QPainter that opens on first use and stays open, while
 * thin lines, batches of rectangles and pixel reads touch the picture's memory directly. Each
 * direct access, like each hand-out of the picture, first closes the painter, so the two never
 * overlap. Pen, brush and font choices live in the base class's State_, and each drawing call
 * applies what it needs from there.
 */
#include "diagram/qt/qimage_canvas.h"

#include <QFontMetrics>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cstdlib>

#include "diagram/qt/line_walk.h"

namespace kelvora {

// qRgb sets the alpha byte to 255, so the result can be stored as it is in an RGB32 pixel.
QRgb ToQRgb(ColorValue color) {
    return qRgb(RedOf(color), GreenOf(color), BlueOf(color));
}

ColorValue FromQRgb(QRgb rgb) {
    return MakeColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

namespace {

QColor ToQColor(ColorValue color) {
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

// Passes a size, not the far corner: QRect counts its right and bottom edge as inside, whereas
// Right and Bottom of a Rect lie just outside it.
QRect ToQRect(const Rect& rect) {
    return QRect(rect.Left, rect.Top, rect.Width(), rect.Height());
}

} // namespace

QImageCanvas::QImageCanvas(int width, int height) {
    SetSize(width, height);
    // Font_ is a separate Qt object, so the default font in State_ has to be turned into it before
    // text is measured or drawn.
    SetFont(State_.Font);
}

// The conversion is required, not cosmetic: the direct writers treat each pixel as one 32-bit
// QRgb.
QImageCanvas::QImageCanvas(const QImage& image) : Image_(image.convertToFormat(QImage::Format_RGB32)) {
    SetFont(State_.Font);
}

QImageCanvas::~QImageCanvas() {
    EndPainting();
}

// The painter must be closed before Image_ is replaced, since it paints into that very object.
// Pen, brush and font are kept.
void QImageCanvas::SetSize(int width, int height) {
    EndPainting();
    if (width <= 0 || height <= 0) {
        Image_ = QImage();
        return;
    }
    Image_ = QImage(width, height, QImage::Format_RGB32);
    Image_.fill(Qt::white);
}

// The reference is to the live picture, so later drawing shows through it; a caller that wants a
// snapshot copies the QImage.
const QImage& QImageCanvas::Image() const {
    EndPainting();
    return Image_;
}

// Needs a picture that is not null, which the callers check first. The painter is reused between
// calls and still carries the last pen and font, so LineTo and TextOut set theirs each time. With
// both hints off, edges stay hard and scaling takes the nearest pixel.
QPainter& QImageCanvas::Painter() {
    if (!Painter_) {
        Painter_ = std::make_unique<QPainter>(&Image_);
        Painter_->setRenderHint(QPainter::Antialiasing, false);
        Painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    return *Painter_;
}

// Const because reading the picture also has to flush it; that is why Painter_ is mutable. Calling
// it with no open painter does nothing.
void QImageCanvas::EndPainting() const {
    if (Painter_) {
        Painter_->end();
        Painter_.reset();
    }
}

void QImageCanvas::WalkThinLine(Point from, Point to) {
    EndPainting(); // the pixels are written straight into the picture
    const QRgb color = ToQRgb(State_.CurrentPen.Color);
    // A solid line is the pattern 1 of 1: step % 1 is 0, below 1, so each step is painted.
    int on = 1;
    int period = 1;
    switch (State_.CurrentPen.Style) {
    case PenStyle::Solid:
        break;
    case PenStyle::Dash:
        on = DashOn;
        period = DashOn + DashOff;
        break;
    case PenStyle::Dot:
        on = DotOn;
        period = DotOn + DotOff;
        break;
    }
    uchar* bits = Image_.bits();
    const qsizetype stride = Image_.bytesPerLine();
    WalkLine(from.X, from.Y, to.X, to.Y, Image_.width(), Image_.height(),
             [&](int x, int y, std::int64_t step) {
                 // For a dash, steps 0 to 17 are painted, 18 to 23 are left as they were, and step
                 // 24 starts the next dash. The write has no bounds check of its own; it relies on
                 // WalkLine, given the picture's size, to report only points inside it.
                 if (step % period < on) {
                     reinterpret_cast<QRgb*>(bits + y * stride)[x] = color;
                 }
             });
}

void QImageCanvas::LineTo(int x, int y) {
    const Point from = State_.PenPos;
    // The pen moves even when the picture is empty, so the next line still starts at the right
    // place.
    State_.PenPos = {x, y};
    if (Image_.isNull()) {
        return;
    }
    const Pen& pen = State_.CurrentPen;
    // Widths of zero or less are drawn as one pixel too.
    if (pen.Width <= 1) {
        WalkThinLine(from, {x, y});
        return;
    }
    QPen qpen(ToQColor(pen.Color), pen.Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Qt counts dash lengths in pen widths, hence the division: at width 3 the pattern is 6 and 2,
    // again 18 and 6 pixels. The round caps then lengthen each dash into its gap.
    if (pen.Style == PenStyle::Dash) {
        qpen.setDashPattern(
            {static_cast<qreal>(DashOn) / pen.Width, static_cast<qreal>(DashOff) / pen.Width});
    } else if (pen.Style == PenStyle::Dot) {
        // Dots are one pen width on and one off. Round caps would add half a width at both ends of
        // a dot and close the gap, so the caps are flat.
        qpen.setCapStyle(Qt::FlatCap);
        qpen.setDashPattern({1, 1});
    }
    QPainter& painter = Painter();
    painter.setPen(qpen);
    painter.drawLine(from.X, from.Y, x, y);
}

// The point is the top left corner of the text cell. The cell is first filled with the brush
// colour, then the text is drawn on it; the pen position does not change.
void QImageCanvas::TextOut(int x, int y, const std::string& text) {
    if (Image_.isNull() || text.empty()) {
        return;
    }
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics metrics(Font_, &Image_);
    QPainter& painter = Painter();
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(string), metrics.height()),
                     ToQColor(State_.BrushColor));
    painter.setFont(Font_);
    painter.setPen(ToQColor(State_.FontColor));
    // drawText wants the baseline, so the ascent is added: with y = 100 and an ascent of 12 the
    // baseline is at 112.
    painter.drawText(QPoint(x, y + metrics.ascent()), string);
}

int QImageCanvas::TextHeight(const std::string&) const {
    return QFontMetrics(Font_, &Image_).height();
}

// The same advance as the background in TextOut, so a measured cell is exactly the painted one.
int QImageCanvas::TextWidth(const std::string& text) const {
    return QFontMetrics(Font_, &Image_)
        .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void QImageCanvas::FillRect(const Rect& rect) {
    if (Image_.isNull() || rect.Width() <= 0 || rect.Height() <= 0) {
        return;
    }
    Painter().fillRect(ToQRect(rect), ToQColor(State_.BrushColor));
}

namespace {

// n pixels of one colour: the stores that fill the background and its bands, a picture's worth on every
// redraw, so they take the widest stores the processor has.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) &&      \
    !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void FillRow(QRgb* row, int n, QRgb color) {
    for (int i = 0; i < n; ++i) {
        row[i] = color;
    }
}

// Fills rectangles of a RGB32 picture, clipped to it.
class PixelFiller {
public:
    // Keeps a raw pointer into the picture, so a filler must not outlive the call that made it or
    // a change of the picture's memory.
    explicit PixelFiller(QImage& image)
        : Bits_(image.bits()), Stride_(image.bytesPerLine()), Width_(image.width()), Height_(image.height()) {
    }

    void Fill(const Rect& rect, QRgb color) const {
        // Right and Bottom are exclusive: Left = -5 and Right = 10 fill the ten pixels 0 to 9.
        const int left = std::max(rect.Left, 0);
        const int right = std::min(rect.Right, Width_);
        const int top = std::max(rect.Top, 0);
        const int bottom = std::min(rect.Bottom, Height_);
        if (left >= right) {
            return;
        }
        for (int y = top; y < bottom; ++y) {
            FillRow(reinterpret_cast<QRgb*>(Bits_ + y * Stride_) + left, right - left, color);
        }
    }

private:
    uchar* Bits_;
    qsizetype Stride_;
    int Width_, Height_;
};

} // namespace

void QImageCanvas::FillRects(const std::vector<Rect>& rects) {
    if (Image_.isNull() || rects.empty()) {
        return;
    }
    EndPainting(); // the pixels are written straight into the picture
    const QRgb color = ToQRgb(State_.BrushColor);
    const PixelFiller filler(Image_);
    for (const Rect& rect : rects) {
        filler.Fill(rect, color);
    }
}

void QImageCanvas::FillColorRects(const std::vector<ColorRect>& rects) {
    if (Image_.isNull() || rects.empty()) {
        return;
    }
    EndPainting(); // the pixels are written straight into the picture
    const PixelFiller filler(Image_);
    // Converts a colour only when it differs from the previous rectangle's, which pays off for
    // runs of one colour. Later rectangles cover earlier ones.
    ColorValue last = rects.front().Color;
    QRgb color = ToQRgb(last);
    for (const ColorRect& rect : rects) {
        if (rect.Color != last) {
            last = rect.Color;
            color = ToQRgb(last);
        }
        filler.Fill(rect.Area, color);
    }
}

void QImageCanvas::StretchCopy(const Rect& destRect, const Canvas& source, const Rect& sourceRect) {
    // Besides skipping empty work, this keeps the divisions by the destination's size below from
    // dividing by zero.
    if (Image_.isNull() || destRect.Width() <= 0 || destRect.Height() <= 0 || sourceRect.Width() <= 0 ||
        sourceRect.Height() <= 0) {
        return;
    }
    if (const auto* picture = dynamic_cast<const QImageCanvas*>(&source)) {
        // A copy within one picture reads the source before anything is written.
        const QImage sourceImage =
            picture == this ? Image().copy(ToQRect(sourceRect)) : picture->Image().copy(ToQRect(sourceRect));
        // Painter() comes after the source is taken, because Image() on this same canvas would
        // close it.
        Painter().drawImage(ToQRect(destRect), sourceImage);
        return;
    }
    // Any other canvas is read pixel by pixel, nearest pixel.
    EndPainting();
    for (int y = std::max(destRect.Top, 0); y < std::min(destRect.Bottom, Image_.height()); ++y) {
        // A destination 10 high from a source 5 high takes row 7 from 7 * 5 / 10 = 3. The offset
        // stays below the source height, and the product is formed in 64 bits so that large sizes
        // do not overflow.
        const int sy = sourceRect.Top + static_cast<int>(static_cast<long long>(y - destRect.Top) *
                                                         sourceRect.Height() / destRect.Height());
        auto* line = reinterpret_cast<QRgb*>(Image_.scanLine(y));
        for (int x = std::max(destRect.Left, 0); x < std::min(destRect.Right, Image_.width()); ++x) {
            const int sx = sourceRect.Left + static_cast<int>(static_cast<long long>(x - destRect.Left) *
                                                              sourceRect.Width() / destRect.Width());
            line[x] = ToQRgb(source.PixelAt(sx, sy));
        }
    }
}

// Outside the picture, and everywhere in an empty one, the answer is white. A read between two
// painter calls makes the next one open a new painter.
ColorValue QImageCanvas::PixelAt(int x, int y) const {
    EndPainting();
    if (x < 0 || y < 0 || x >= Image_.width() || y >= Image_.height()) {
        return ColorWhite;
    }
    return FromQRgb(Image_.pixel(x, y));
}

// The base keeps the requested font and Font_ is its Qt form; both must change together.
void QImageCanvas::SetFont(const FontSpec& font) {
    Canvas::SetFont(font);
    Font_ = QFont(QString::fromStdString(font.Name));
    // A negative height is the character height without internal leading, which is Qt's pixel size.
    Font_.setPixelSize(static_cast<int>(std::clamp<long long>(std::llabs(font.Height), 1, 10000)));
    Font_.setBold(font.Style.Bold);
    Font_.setItalic(font.Style.Italic);
    Font_.setUnderline(font.Style.Underline);
    Font_.setStrikeOut(font.Style.StrikeOut);
}

} // namespace kelvora
