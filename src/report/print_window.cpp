#include "report/print_window.h"

namespace kelvora {

TPrintFrm::TPrintFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Печать отчёта"));
}

} // namespace kelvora
