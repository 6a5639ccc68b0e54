#include "report/report_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>

#include "report/picture_box.h"

#include <algorithm>
#include <vector>

namespace kelvora {

QFont DialogFont() {
    // Without "MS Sans Serif" the Arial-metric "Liberation Sans" comes closest to its widths, so the
    // captions fit their controls.
    QFont font = QApplication::font();
    for (const QString& family : {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")}) {
        if (QFontDatabase::hasFamily(family)) {
            font.setFamily(family);
            break;
        }
    }
    font.setPixelSize(11);
    return font;
}

void FitCaptions(QWidget* window) {
    std::vector<QWidget*> parents{window};
    for (QGroupBox* group : window->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        parents.push_back(group);
    }
    for (QWidget* parent : parents) {
        const int right = parent == window ? parent->width() : parent->contentsRect().right();
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            auto* label = qobject_cast<QLabel*>(child);
            if (label != nullptr && !label->wordWrap() && label->buddy() == nullptr) {
                label->resize(label->sizeHint());
            } else if (qobject_cast<QCheckBox*>(child) || qobject_cast<QRadioButton*>(child)) {
                child->resize(std::max(child->width(), child->sizeHint().width()), child->height());
            } else {
                continue;
            }
            // A caption too long for its place moves left, never out of its parent.
            if (child->geometry().right() > right) {
                child->move(std::max(parent == window ? 0 : 2, right - child->width()), child->y());
            }
        }
    }
}

QLineEdit* LabelledDigitsEdit(QWidget* parent, const QString& label, int left, int top, int width,
                              int height) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(left, top, width, height);
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(edit);
    caption->adjustSize();
    // Right-aligned to the field; a caption too wide for the room left of it starts at the parent's edge.
    caption->move(std::max(2, left - caption->width() - 2), top + (height - caption->height()) / 2);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QPushButton* DialogButton(QWidget* parent, const QString& caption, int left, int top, int width) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, top, width, 21);
    // Enter in a size field finishes the field; it must not press a button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

ReportWindow::ReportWindow(QWidget* parent, const QString& title, int width, int height) : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);
    setFixedSize(width, height);
    setFont(DialogFont());
}

ReportWindow::~ReportWindow() = default;

void ReportWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!Shown_) {
        if (const QScreen* screen = this->screen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
        FormShow();
    }
}

void ReportWindow::done(int result) {
    FormClose();
    QDialog::done(result);
}

void ReportWindow::SetPreviewBoxes(PictureBox* data, PictureBox* graph) {
    PreviewData_ = data;
    PreviewGraph_ = graph;
}

void ReportWindow::ConnectCloseAndHelp(QPushButton* close, QPushButton* help) {
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    const auto showHelp = [this] {
        if (OnHelp) {
            OnHelp();
        }
    };
    connect(help, &QPushButton::clicked, this, showHelp);
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this); // F1 does what «Помощь» does
    connect(helpKey, &QShortcut::activated, this, showHelp);
}

bool ReportWindow::StartPreview() {
    if (Source_ == nullptr) {
        RepGraph.reset();
        return false;
    }
    RepGraph = std::make_unique<TRepGraph>(*Source_);
    DataPic = std::make_unique<QImagePicture>();
    GraphPic = std::make_unique<QImagePicture>();
    const ReportProportions p = MeasureReportProportions(*Source_);
    AspectHW = p.AspectHW;
    HeightFactor = p.HeightFactor;
    PreviewData_->SetPicture(DataPic.get());
    PreviewGraph_->SetPicture(GraphPic.get());
    return true;
}

void ReportWindow::FormClose() {
    Shown_ = false;
    PreviewData_->SetPicture(nullptr);
    PreviewGraph_->SetPicture(nullptr);
    if (RepGraph) {
        RepGraph->ClearData();
    }
    RepGraph.reset();
    DataPic.reset();
    GraphPic.reset();
}

void ReportWindow::ShowPreview(const Box& data, const Box& graph, bool printed) {
    PreviewData_->setGeometry(data.Left, data.Top, data.Width, data.Height);
    PreviewGraph_->setGeometry(graph.Left, graph.Top, graph.Width, graph.Height);
    if (RepGraph && Source_ && RepGraph->ScaleFrom(*Source_, graph.Height, graph.Width)) {
        RepGraph->DrawReport(*DataPic, *GraphPic, printed);
    }
    PreviewData_->update();
    PreviewGraph_->update();
}

bool ReportWindow::ReadSizeField(QLineEdit* field, const QString& last, int& value) {
    const QString text = field->text();
    switch (CheckSizeField(text.toStdString(), value)) {
    case SizeFieldVerdict::Accept:
        return true;
    case SizeFieldVerdict::Undo:
        field->setText(last);
        return false;
    case SizeFieldVerdict::NotANumber:
        field->setText(last);
        if (Messages.ShowError) {
            Messages.ShowError(this, QStringLiteral("«%1» — недопустимое целое значение").arg(text));
        }
        return false;
    }
    return false;
}

} // namespace kelvora
