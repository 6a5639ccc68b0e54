// The About window: product name, version and year with the emblem.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kelvora {

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* CloseBtn = nullptr;
};

// Resource path of the 155 x 155 emblem built into the program.
inline constexpr const char* EmblemResource = ":/kelvora/emblem.png";

} // namespace kelvora
