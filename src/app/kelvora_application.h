// The application's error handler: an exception that ends a command is shown in one message box and
// the user interface carries on.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace kelvora {

// The text shown for an error that ended a command: "Ошибка: " followed by the error's own text.
QString ErrorText(const std::exception& error);

// Shows the error through the message service (one message box).
void ReportError(QWidget* parent, const std::exception& error);

// Runs a command; an exception ends it and is reported with ReportError. Every handler of a window
// control runs through here, so exceptions never cross Qt's event loop.
void RunCommand(QWidget* parent, const std::function<void()>& command) noexcept;

// A slot that runs member handler of window through RunCommand.
template <typename Window> auto Guarded(Window* window, void (Window::*handler)()) {
    return [window, handler]() { RunCommand(window, [window, handler] { (window->*handler)(); }); };
}

// The application object; it also catches what escapes an event handler that is not a command (a
// paint or a resize), as a last line.
class KelvoraApplication : public QApplication {
public:
    KelvoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kelvora
