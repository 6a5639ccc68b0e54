// Every message box of the application goes through this interface, so that tests can answer them
// at once instead of blocking on a modal dialog.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kelvora {

enum class MessageAnswer { Ok, Yes, No };

class MessageService {
public:
    virtual ~MessageService() = default;
    // A message with one button; returns when the user has closed it.
    virtual void Inform(QWidget* parent, const QString& text) = 0;
    // An error message with one button (the application's error handler uses it).
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // A question with the buttons Yes and No.
    virtual MessageAnswer Ask(QWidget* parent, const QString& text) = 0;
};

// The service in use: modal QMessageBox dialogs unless a test installed another one.
MessageService& Messages();

// Installs a replacement (tests); passing nullptr restores the QMessageBox service.
void SetMessageService(std::unique_ptr<MessageService> service);

// A recorder for tests: keeps every text and answers questions with a preset answer.
class RecordingMessageService : public MessageService {
public:
    void Inform(QWidget*, const QString& text) override { Texts.push_back(text); }
    void Error(QWidget*, const QString& text) override { Texts.push_back(text); }
    MessageAnswer Ask(QWidget*, const QString& text) override {
        Texts.push_back(text);
        return Answer;
    }
    std::vector<QString> Texts;
    MessageAnswer Answer = MessageAnswer::Yes;
};

} // namespace kelvora
