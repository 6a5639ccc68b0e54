#include "app/about_window.h"

namespace kelvora {

TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("О программе"));
}

} // namespace kelvora
