// The help window: a read-only viewer of the user's guide or the licence agreement (RTF documents in
// the working folder).
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>

class QPushButton;
class QTextBrowser;
class QTextDocument;

namespace kelvora {

class THelpFrm : public QDialog {
    Q_OBJECT
public:
    explicit THelpFrm(QWidget* parent = nullptr);

    // Which document the next showing loads: 0 the guide, 1 the licence agreement.
    unsigned char DocKind = 0;
    // The working folder in which the documents are found.
    std::filesystem::path WorkDir;
    // The heading of the section the next showing opens at; empty: the document's start.
    QString Section;

    // The file that DocKind names in WorkDir; empty for any other DocKind.
    std::filesystem::path DocumentPath() const;
    // Loads the document anew (every showing does); the new document replaces the shown one. A document
    // that cannot be read is reported through the message service and leaves a short notice.
    // Returns whether the document was read.
    bool LoadDocument();
    // Moves the view to the paragraph whose whole text is heading; false when there is none.
    bool ShowSection(const QString& heading);

    QTextBrowser* RichMemo1 = nullptr;
    QPushButton* CloseBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowDocument(QTextDocument* document);

    QTextDocument* Document_ = nullptr; // owned by the window
};

// File names of the two documents in the working folder.
inline constexpr const char* HelpDocumentName = "HelpKlv.rtf";
inline constexpr const char* LicenceDocumentName = "LicAgreeKlvDemo.rtf";

// The headings of the guide's sections on the windows that open it.
inline const QString CctHelpSection = QStringLiteral("Термокинетическая диаграмма");
inline const QString OptionsHelpSection = QStringLiteral("Окно «Настройки»");
inline const QString SaveHelpSection = QStringLiteral("Сохранить в файл");
inline const QString PrintHelpSection = QStringLiteral("Печатать");

// Sets the help window's document and shows it modally (every "Помощь" command uses it), at the section
// with the given heading when there is one. With `over` the help stands over that window (and is its
// child while shown), so that opening it never raises another window over the one asking.
void ShowHelpWindow(unsigned char docKind, const QString& section = QString(), QWidget* over = nullptr);

} // namespace kelvora
