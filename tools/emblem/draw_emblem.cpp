// Draws the program's emblem: a pair of C-shaped transformation curves (start and finish) on a
// logarithmic time grid, with the A1 and Ms lines, 155 x 155 pixels.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

constexpr int Size = 155;
// Plot area inside the emblem, pixels.
constexpr double Left = 26, Right = 141, Top = 16, Bottom = 131;
// Axis ranges: log10 of time in s, temperature in °C.
constexpr double LogMin = -0.30103, LogMax = 6.0, TempMin = 100.0, TempMax = 850.0;

double X(double logTime) {
    return Left + (logTime - LogMin) / (LogMax - LogMin) * (Right - Left);
}
// Grid lines sit on pixel centres so that they stay sharp.
double Sharp(double v) {
    return std::floor(v) + 0.5;
}
double Y(double temp) {
    return Bottom - (temp - TempMin) / (TempMax - TempMin) * (Bottom - Top);
}

// The C-shaped law of the curves: 999000 s at the top temperature, the nose time at the nose, and back
// towards 999000 s below it. Returns log10 of the time.
double CurveLogTime(double temp, double tempMax, double tempNose, double noseTime) {
    const double inv = 1.0 / (temp + 273.15);
    const double invMax = 1.0 / (tempMax + 273.15);
    const double invNose = 1.0 / (tempNose + 273.15);
    const double z = (inv - invMax) / (invNose - invMax);
    const double lMax = std::log(999000.0);
    const double lNose = std::log(noseTime);
    const double l = lMax + (lNose - lMax) * std::sqrt(std::exp(1.0) * z) * std::exp(-z / 2.0);
    return l / std::log(10.0);
}

QPainterPath Curve(double tempMax, double tempNose, double noseTime, double tempMs) {
    QPainterPath path;
    bool first = true;
    for (double temp = tempMax - 0.5; temp >= tempMs; temp -= 1.0) {
        const QPointF point(X(CurveLogTime(temp, tempMax, tempNose, noseTime)), Y(temp));
        if (point.x() > Right)
            continue;
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("emblem.png");

    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Tile: a rounded square with a light steel gradient.
    QLinearGradient background(0, 0, 0, Size);
    background.setColorAt(0.0, QColor(250, 252, 255));
    background.setColorAt(1.0, QColor(214, 226, 240));
    painter.setPen(QPen(QColor(0, 51, 102), 2.0));
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(1.5, 1.5, Size - 3, Size - 3), 16, 16);

    // Logarithmic time grid: decades strong, 2..9 within each decade faint; temperature every 100 °C.
    painter.setBrush(Qt::NoBrush);
    for (int decade = 0; decade <= 5; ++decade) {
        for (int j = 2; j <= 9; ++j) {
            const double x = Sharp(X(decade + std::log10(j)));
            painter.setPen(QPen(QColor(196, 208, 222), 1.0));
            painter.drawLine(QPointF(x, Top), QPointF(x, Bottom));
        }
    }
    for (int decade = 0; decade <= 6; ++decade) {
        painter.setPen(QPen(QColor(120, 140, 165), 1.0));
        painter.drawLine(QPointF(Sharp(X(decade)), Top), QPointF(Sharp(X(decade)), Bottom));
    }
    for (int temp = 200; temp <= 800; temp += 100) {
        painter.setPen(QPen(QColor(120, 140, 165), 1.0));
        painter.drawLine(QPointF(Left, Sharp(Y(temp))), QPointF(Right, Sharp(Y(temp))));
    }

    // Critical temperatures: A1 above, Ms below.
    constexpr double A1 = 727, Ms = 330;
    painter.setPen(QPen(QColor(0, 70, 160), 1.6, Qt::DashLine));
    painter.drawLine(QPointF(Left, Y(A1)), QPointF(Right, Y(A1)));
    painter.drawLine(QPointF(Left, Y(Ms)), QPointF(Right, Y(Ms)));

    // Start and finish of the transformation: the C-curves.
    painter.setPen(QPen(QColor(150, 150, 150), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(Curve(A1 - 2, 555, 40.0, Ms));
    painter.setPen(QPen(QColor(200, 16, 32), 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(Curve(A1 - 1, 560, 1.2, Ms));

    // Axes with arrow heads.
    const QColor ink(0, 51, 102);
    painter.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawLine(QPointF(Left, Bottom), QPointF(Left, Top - 6));
    painter.drawLine(QPointF(Left, Bottom), QPointF(Right + 6, Bottom));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPolygon(
        QPolygonF({QPointF(Left, Top - 11), QPointF(Left - 4, Top - 3), QPointF(Left + 4, Top - 3)}));
    painter.drawPolygon(QPolygonF(
        {QPointF(Right + 11, Bottom), QPointF(Right + 3, Bottom - 4), QPointF(Right + 3, Bottom + 4)}));

    // Axis letters: T for temperature, lg t for time.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    font.setBold(true);
    font.setItalic(true);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(4, 14, 18, 14), Qt::AlignCenter, QStringLiteral("T"));
    painter.drawText(QRectF(Right - 22, Bottom + 3, 30, 14), Qt::AlignCenter, QStringLiteral("lg t"));
    painter.end();

    if (!image.save(output, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", output.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
