// The help window: a read-only viewer of the user's guide or the licence agreement (RTF documents in
// the working folder).
#pragma once

#include <QDialog>
#include <filesystem>

namespace kelvora {

class THelpFrm : public QDialog {
    Q_OBJECT
public:
    explicit THelpFrm(QWidget* parent = nullptr);

    // Which document the next showing loads: 0 the guide, 1 the licence agreement.
    unsigned char DocKind = 0;
    // The working folder in which the documents are found.
    std::filesystem::path WorkDir;
};

// Sets the help window's document and shows it modally (every "Помощь" command uses it).
void ShowHelpWindow(unsigned char docKind);

} // namespace kelvora
