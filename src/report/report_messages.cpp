#include "report/report_messages.h"

#include <QMessageBox>

namespace kelvora {

ReportMessages DefaultReportMessages() {
    ReportMessages m;
    m.ShowError = [](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, QStringLiteral("Kelvora"), text);
    };
    m.AskYesNo = [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, QStringLiteral("Kelvora"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    return m;
}

} // namespace kelvora
