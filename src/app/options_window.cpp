#include "app/options_window.h"

namespace kelvora {

TOptFrm::TOptFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Настройки"));
}

} // namespace kelvora
