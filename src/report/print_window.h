// The print-report window: lays the report out on the printer's sheet, previews and prints it.
#pragma once

#include <QDialog>

namespace kelvora {

class TAnyGraph;

class TPrintFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintFrm(QWidget* parent = nullptr);

    // The screen diagram the report is copied from; set by the main window before each showing.
    void SetSource(const TAnyGraph* screenGraph) { Source_ = screenGraph; }

private:
    const TAnyGraph* Source_ = nullptr;
};

} // namespace kelvora
