/*
 * Carries out the Canvas drawing calls on a borrowed QPainter. Pen, brush, font colour and pen
 * position live in State_, and the drawing methods pass on what they need at each call, so they do
 * not rely on the pen or font the painter had before. SetFont turns the font description into
 * Font_, which both measuring and drawing use. Measurements are taken against the tiny Metrics_
 * image, not the painter's own device.
 */
#include "diagram/qt/painter_canvas.h"

#include "diagram/qt/qimage_canvas.h"

#include <QFontMetrics>
#include <QPen>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace kelvora {

namespace {

QColor ToQColor(ColorValue color) {
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QPainterCanvas::QPainterCanvas(QPainter& painter, int width, int height)
    : Painter_(&painter), Metrics_(1, 1, QImage::Format_RGB32) {
    // Only a pointer to the painter is kept, so it must stay alive while this canvas draws, or be
    // replaced through SetPainter.
    SetPainter(painter, width, height);
    SetFont(State_.Font);
}

void QPainterCanvas::SetPainter(QPainter& painter, int width, int height) {
    Painter_ = &painter;
    Width_ = width;
    Height_ = height;
    Painter_->setClipRect(QRect(0, 0, width, height));
}

void QPainterCanvas::LineTo(int x, int y) {
    const Point from = State_.PenPos;
    State_.PenPos = {x, y};
    const Pen& pen = State_.CurrentPen;
    const int width = std::max(1, pen.Width);
    QPen qpen(ToQColor(pen.Color), width, Qt::SolidLine, width > 1 ? Qt::RoundCap : Qt::SquareCap,
              Qt::RoundJoin);
    if (pen.Style == PenStyle::Dash) {
        // Qt counts dash lengths in pen widths, hence the division: 12 pixels at width 4 is 3
        // units. Flat caps keep the gaps open, since other caps would lengthen each dash by half
        // the pen width at both ends.
        qpen.setCapStyle(Qt::FlatCap);
        qpen.setDashPattern({static_cast<qreal>(DashOn) / width, static_cast<qreal>(DashOff) / width});
    } else if (pen.Style == PenStyle::Dot) {
        qpen.setCapStyle(Qt::FlatCap);
        qpen.setDashPattern({static_cast<qreal>(DotOn) / width, static_cast<qreal>(DotOff) / width});
    }
    Painter_->setPen(qpen);
    // A pixel line runs through the pixels' centres.
    Painter_->drawLine(QPointF(from.X + 0.5, from.Y + 0.5), QPointF(x + 0.5, y + 0.5));
}

void QPainterCanvas::TextOut(int x, int y, const std::string& text) {
    if (text.empty()) {
        return;
    }
    const QString string = ToQString(text);
    const QFontMetrics metrics(Font_, &Metrics_);
    // The text's background is painted first, in the brush colour, over the measured width and
    // height.
    Painter_->fillRect(QRect(x, y, metrics.horizontalAdvance(string), metrics.height()),
                       ToQColor(State_.BrushColor));
    Painter_->setFont(Font_);
    Painter_->setPen(ToQColor(State_.FontColor));
    // Qt places text by its baseline while y is the top edge, so the ascent is added: y 10 with an
    // ascent of 12 draws at 22.
    Painter_->drawText(QPoint(x, y + metrics.ascent()), string);
}

int QPainterCanvas::TextHeight(const std::string&) const {
    return QFontMetrics(Font_, &Metrics_).height();
}

int QPainterCanvas::TextWidth(const std::string& text) const {
    return QFontMetrics(Font_, &Metrics_).horizontalAdvance(ToQString(text));
}

void QPainterCanvas::FillRect(const Rect& rect) {
    if (rect.Width() <= 0 || rect.Height() <= 0) {
        return;
    }
    Painter_->fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ToQColor(State_.BrushColor));
}

void QPainterCanvas::StretchCopy(const Rect& destRect, const Canvas& source, const Rect& sourceRect) {
    // Only a QImageCanvas has an image to copy from; with another kind of source nothing is drawn.
    const auto* picture = dynamic_cast<const QImageCanvas*>(&source);
    if (picture == nullptr || destRect.Width() <= 0 || destRect.Height() <= 0 || sourceRect.Width() <= 0 ||
        sourceRect.Height() <= 0) {
        return;
    }
    Painter_->drawImage(QRect(destRect.Left, destRect.Top, destRect.Width(), destRect.Height()),
                        picture->Image(),
                        QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
}

// A QPainter offers no way to read pixels back, so the answer is white whatever the position.
ColorValue QPainterCanvas::PixelAt(int, int) const {
    return ColorWhite;
}

void QPainterCanvas::SetFont(const FontSpec& font) {
    Canvas::SetFont(font);
    Font_ = QFont(QString::fromStdString(font.Name));
    // The sign of Height is dropped and the size kept within 1 to 10000, as Qt needs a pixel size
    // above zero: -16 gives 16, and 0 gives 1.
    Font_.setPixelSize(static_cast<int>(std::clamp<long long>(std::llabs(font.Height), 1, 10000)));
    Font_.setBold(font.Style.Bold);
    Font_.setItalic(font.Style.Italic);
    Font_.setUnderline(font.Style.Underline);
    Font_.setStrikeOut(font.Style.StrikeOut);
}

} // namespace kelvora
