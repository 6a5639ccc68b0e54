// The About window: product name, version and year with the emblem.
#pragma once

#include <QDialog>
#include <filesystem>

namespace kelvora {

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* parent = nullptr);
};

} // namespace kelvora
