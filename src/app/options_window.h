// The options window: pen widths, margins, extra grid, colours and fonts of the screen diagram.
#pragma once

#include <QDialog>

namespace kelvora {

class TAnyGraph;

class TOptFrm : public QDialog {
    Q_OBJECT
public:
    explicit TOptFrm(QWidget* parent = nullptr);

    // The diagram whose style the window edits; set by the main window before each showing.
    // exec() returns QDialog::Accepted after "Применить" wrote the style into it.
    void SetGraph(TAnyGraph* graph) { Graph_ = graph; }

private:
    TAnyGraph* Graph_ = nullptr;
};

} // namespace kelvora
