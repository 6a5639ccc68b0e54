#include "diagram/qt/screen_picture.h"

#include "diagram/qt/qimage_canvas.h"

#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

namespace {

// The Qt application object on a thread of its own, for the process's life: whichever thread draws
// first (a Python thread, say) may end before the process, and the object must be destroyed on the
// thread that made it. At exit the thread destroys it and ends.
class GuiThread {
public:
    GuiThread() {
        // Qt takes the user's locale for the whole process while it starts; the caller's is put back
        const char* current = std::setlocale(LC_ALL, nullptr);
        const std::string locale = current != nullptr ? current : "C";
        Thread_ = std::thread([this] { Run(); });
        {
            std::unique_lock lock(Mutex_);
            Changed_.wait(lock, [this] { return Started_; });
        }
        std::setlocale(LC_ALL, locale.c_str());
    }
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    // Destroys the application object on its thread and waits for it.
    void Stop() {
        {
            const std::lock_guard lock(Mutex_);
            Stopping_ = true;
        }
        Changed_.notify_all();
        if (Thread_.joinable()) {
            Thread_.join();
        }
    }

private:
    void Run() {
        static int argc = 1;
        static char name[] = "kelvora-cli";
        static char* argv[] = {name, nullptr};
        auto application = std::make_unique<QGuiApplication>(argc, argv);
        std::unique_lock lock(Mutex_);
        Started_ = true;
        Changed_.notify_all();
        Changed_.wait(lock, [this] { return Stopping_; });
        application.reset();
    }

    std::thread Thread_;
    std::mutex Mutex_;
    std::condition_variable Changed_;
    bool Started_ = false;
    bool Stopping_ = false;
};

GuiThread* TheGuiThread = nullptr; // never freed: at exit the thread is only stopped

void StopGuiThread() {
    TheGuiThread->Stop();
}

} // namespace

void EnsureGuiApplication() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QGuiApplication::instance() != nullptr) {
            return; // the program made its own
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen"); // the tool runs without a display
        }
        qInstallMessageHandler(QtMessage);
        TheGuiThread = new GuiThread();
        std::atexit(StopGuiThread); // before Qt's own objects made meanwhile are destroyed
    });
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
