#include "app/message_service.h"

#include <QMessageBox>

namespace kelvora {
namespace {

class DialogMessageService : public MessageService {
public:
    void Inform(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, QStringLiteral("Kelvora"), text);
    }
    void Error(QWidget* parent, const QString& text) override {
        QMessageBox::critical(parent, QStringLiteral("Kelvora"), text);
    }
    MessageAnswer Ask(QWidget* parent, const QString& text) override {
        const auto button = QMessageBox::question(parent, QStringLiteral("Kelvora"), text,
                                                  QMessageBox::Yes | QMessageBox::No);
        return button == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
};

std::unique_ptr<MessageService>& Current() {
    static std::unique_ptr<MessageService> service = std::make_unique<DialogMessageService>();
    return service;
}

} // namespace

MessageService& Messages() {
    return *Current();
}

void SetMessageService(std::unique_ptr<MessageService> service) {
    Current() = service ? std::move(service) : std::make_unique<DialogMessageService>();
}

} // namespace kelvora
