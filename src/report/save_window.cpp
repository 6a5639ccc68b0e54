#include "report/save_window.h"

namespace kelvora {

TSaveFrm::TSaveFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Сохранение в файл"));
}

} // namespace kelvora
