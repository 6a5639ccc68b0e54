// What the report windows need of the application: message boxes and the help window. The main window
// wires these to its message service and help window; tests answer at once.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace kelvora {

struct ReportMessages {
    // An error message with one button.
    std::function<void(QWidget* parent, const QString& text)> ShowError;
    // A question with the buttons Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& text)> AskYesNo;
};

// Modal QMessageBox dialogs.
ReportMessages DefaultReportMessages();

} // namespace kelvora
