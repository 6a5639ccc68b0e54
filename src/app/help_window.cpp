#include "app/help_window.h"

#include "app/app_windows.h"

namespace kelvora {

THelpFrm::THelpFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Помощь"));
}

void ShowHelpWindow(unsigned char docKind) {
    if (THelpFrm* help = Windows().HelpFrm) {
        help->DocKind = docKind;
        help->exec();
    }
}

} // namespace kelvora
