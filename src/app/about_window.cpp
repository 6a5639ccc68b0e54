/*
 * Builds a fixed-size dialog whose emblem and labels stand at set pixel positions; its one action
 * is the button that closes it, and the child widgets belong to the dialog and are deleted with
 * it.
 */
#include "app/about_window.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

// The application's resources live in a static library; naming them here keeps them linked in.
static void InitAppResources() {
    // Q_INIT_RESOURCE must not be used inside a namespace, so this helper stands outside kelvora;
    // the constructor calls it before loading the emblem.
    Q_INIT_RESOURCE(kelvora_app);
}

namespace kelvora {

TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent) {
    InitAppResources();
    setWindowTitle(QStringLiteral("О программе"));
    setFixedSize(400, 209);

    Image1 = new QLabel(this);
    Image1->setGeometry(32, 24, 155, 155);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(QPixmap(QString::fromLatin1(EmblemResource)));

    Label1 = new QLabel(QStringLiteral("Kelvora-Demo"), this);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(19);
    title.setBold(true);
    Label1->setFont(title);
    Label1->move(224, 32);
    Label1->adjustSize();

    Label2 = new QLabel(QStringLiteral("Версия 1.0"), this);
    Label2->move(256, 80);
    Label2->adjustSize();

    Label4 = new QLabel(QStringLiteral("2015"), this);
    Label4->move(272, 136);
    Label4->adjustSize();

    CloseBtn = new QPushButton(QStringLiteral("Закрыть"), this);
    CloseBtn->setGeometry(248, 168, 75, 21);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
}

} // namespace kelvora
