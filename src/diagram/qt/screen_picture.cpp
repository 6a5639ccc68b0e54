#include "diagram/qt/screen_picture.h"

#include "diagram/qt/qimage_canvas.h"

#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>

namespace kelvora {

namespace {

// Qt's notes about the session (no runtime folder on a machine without a desktop) are no concern of
// the tool; everything else goes to stderr as Qt would write it.
void QtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QStringLiteral("QStandardPaths:"))) {
        return;
    }
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
}

} // namespace

void EnsureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the tool runs without a display
    }
    qInstallMessageHandler(QtMessage);
    static int argc = 1;
    static char name[] = "kelvora-cli";
    static char* argv[] = {name, nullptr};
    static const std::unique_ptr<QGuiApplication> application = std::make_unique<QGuiApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // Qt takes the user's locale; our numbers keep the point
}

QImage RenderScreenDiagram(const TAnyGraph& graph) {
    QImageCanvas canvas(std::max(graph.GraphW, 0), std::max(graph.GraphH, 0));
    canvas.SetFont(graph.NetFont.CanvasSpec());
    graph.DrawAxesAndBands(canvas, 0, 0);
    if (graph.ExpShown == 1) {
        graph.DrawExp(canvas, 0, 0);
    }
    if (graph.CalcShown == 1) {
        graph.DrawCalc(canvas, 0, 0);
    }
    return canvas.Image();
}

} // namespace kelvora
