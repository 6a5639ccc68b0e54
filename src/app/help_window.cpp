#include "app/help_window.h"

#include "app/app_windows.h"
#include "app/message_service.h"
#include "app/rtf_reader.h"

#include <QPushButton>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <exception>

namespace kelvora {

THelpFrm::THelpFrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Помощь"));
    setFixedSize(613, 431);

    RichMemo1 = new QTextBrowser(this);
    RichMemo1->setGeometry(0, 0, 613, 431 - 35);
    RichMemo1->setReadOnly(true);
    RichMemo1->setOpenLinks(false);
    RichMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The selection stays visible while another control has the focus.
    QPalette colors = RichMemo1->palette();
    colors.setColor(QPalette::Inactive, QPalette::Highlight,
                    colors.color(QPalette::Active, QPalette::Highlight));
    colors.setColor(QPalette::Inactive, QPalette::HighlightedText,
                    colors.color(QPalette::Active, QPalette::HighlightedText));
    RichMemo1->setPalette(colors);

    CloseBtn = new QPushButton(QStringLiteral("Закрыть"), this);
    CloseBtn->setGeometry(272, 400, 75, 21);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
}

std::filesystem::path THelpFrm::DocumentPath() const {
    switch (DocKind) {
    case 0:
        return WorkDir / HelpDocumentName;
    case 1:
        return WorkDir / LicenceDocumentName;
    default:
        return {};
    }
}

void THelpFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored by the window system keeps its document; every showing loads it anew.
    if (!event->spontaneous() && LoadDocument() && !Section.isEmpty()) {
        ShowSection(Section);
    }
}

bool THelpFrm::LoadDocument() {
    const std::filesystem::path path = DocumentPath();
    QString failure;
    if (path.empty()) {
        failure = QStringLiteral("Документ для окна справки не задан.");
    } else {
        try {
            std::unique_ptr<QTextDocument> document = ReadRtfFile(path);
            ShowDocument(document.release());
            return true;
        } catch (const std::exception& error) {
            failure = QString::fromStdString(error.what());
        }
    }
    // Whatever was shown before goes, so that the window never shows the other document.
    auto* notice = new QTextDocument;
    notice->setPlainText(QStringLiteral("Документ не загружен.\n\n") + failure);
    ShowDocument(notice);
    Messages().Error(this, failure);
    return false;
}

void THelpFrm::ShowDocument(QTextDocument* document) {
    document->setParent(this);
    RichMemo1->setDocument(document);
    delete Document_;
    Document_ = document;
    RichMemo1->moveCursor(QTextCursor::Start);
}

bool THelpFrm::ShowSection(const QString& heading) {
    if (Document_ == nullptr) {
        return false;
    }
    const QString wanted = heading.simplified();
    for (QTextBlock block = Document_->begin(); block.isValid(); block = block.next()) {
        if (block.text().simplified() == wanted) {
            // The heading at the top of the view: to the end first, then back to it.
            RichMemo1->moveCursor(QTextCursor::End);
            QTextCursor cursor(block);
            RichMemo1->setTextCursor(cursor);
            RichMemo1->ensureCursorVisible();
            return true;
        }
    }
    return false;
}

void ShowHelpWindow(unsigned char docKind, const QString& section, QWidget* over) {
    if (THelpFrm* help = Windows().HelpFrm) {
        help->DocKind = docKind;
        help->Section = section;
        QWidget* const owner = help->parentWidget();
        QWidget* const asking = over != nullptr ? over->window() : nullptr;
        const bool borrowed = asking != nullptr && asking != owner && asking != help;
        if (borrowed) {
            help->setParent(asking, help->windowFlags());
        }
        help->exec();
        if (borrowed) {
            help->setParent(owner, help->windowFlags());
        }
    }
}

} // namespace kelvora
