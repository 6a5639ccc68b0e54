#include "app/kelvora_application.h"

#include "app/message_service.h"

#include <QWidget>

namespace kelvora {

QString ErrorText(const std::exception& error) {
    return QStringLiteral("Ошибка: ") + QString::fromUtf8(error.what());
}

void ReportError(QWidget* parent, const std::exception& error) {
    Messages().Error(parent, ErrorText(error));
}

void RunCommand(QWidget* parent, const std::function<void()>& command) noexcept {
    try {
        command();
    } catch (const std::exception& error) {
        try {
            ReportError(parent, error);
        } catch (...) {
            // the message box itself failed; the command is over either way
        }
    } catch (...) {
        try {
            Messages().Error(parent, QStringLiteral("Ошибка: неизвестная ошибка."));
        } catch (...) {
        }
    }
}

KelvoraApplication::KelvoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KelvoraApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunCommand(QApplication::activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace kelvora
