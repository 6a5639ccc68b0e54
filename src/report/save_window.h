// The save-report window: lays the report out in millimetres, previews it and saves it to files.
#pragma once

#include <QDialog>

namespace kelvora {

class TAnyGraph;

class TSaveFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveFrm(QWidget* parent = nullptr);

    // The screen diagram the report is copied from; set by the main window before each showing.
    void SetSource(const TAnyGraph* screenGraph) { Source_ = screenGraph; }

private:
    const TAnyGraph* Source_ = nullptr;
};

} // namespace kelvora
