// The save-report window: lays the report out in millimetres, previews it and saves it to files.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "report/report_export.h"
#include "report/report_messages.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kelvora {

class TAnyGraph;
class PictureBox;

class TSaveFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveFrm(QWidget* parent = nullptr);
    ~TSaveFrm() override;

    // The screen diagram the report is copied from; set by the main window before each showing.
    void SetSource(const TAnyGraph* screenGraph) { Source_ = screenGraph; }

    // "Помощь": the main window sets it to show its help window.
    std::function<void()> OnHelp;
    // Message boxes; QMessageBox unless replaced.
    ReportMessages Messages = DefaultReportMessages();
    // Asks for the name of the file to write; filters as QFileDialog takes them. Returns an empty
    // string when the user cancels. A name without a known extension gets the first filter's.
    std::function<QString(QWidget* parent, const QString& caption, const QString& filters)> AskFileName;

    // Controls, published for the main window's wiring and for tests.
    QGroupBox* rgType;
    QRadioButton* rgTypePicture; // "График  ( .bmp)"
    QRadioButton* rgTypeCoords;  // "Координаты ( .txt)"
    QGroupBox* gbSize;
    QLineEdit* leHAll;
    QLineEdit* leW;
    QComboBox* cmbDpi;
    QCheckBox* chbProp;
    QGroupBox* rgComp;
    QRadioButton* rgCompItems[3]; // "В начале", "В конце", "Отдельно в .txt"
    QPushButton* SaveBtn;
    QPushButton* CloseBtn;
    QPushButton* HelpBtn;
    QWidget* Panel3;
    PictureBox* pbRepData;
    PictureBox* pbRepGraph;

    // Handlers and operations.
    void FormShow();
    void FormClose();
    void SaveBtnClick();
    void rgTypeClick();
    void rgCompClick();
    void chbPropClick();
    void leHAllExit();
    void leWExit();
    void ApplyProportion();
    void LayoutPreview();

    // State, for tests.
    int Placement() const; // item index of rgComp
    double HeightFactor = 1;
    double AspectHW = 1;
    const TRepGraph* Report() const { return RepGraph.get(); }
    const QImagePicture* DataPicture() const { return DataPic.get(); }
    const QImagePicture* GraphPicture() const { return GraphPic.get(); }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    ReportProportions Proportions() const { return {AspectHW, HeightFactor}; }
    void SetField(QLineEdit* field, int value);
    // The field's value, or nothing after restoring its last accepted text (empty, 0, not a number).
    bool TakeField(QLineEdit* field, int& value);
    int FieldValue(const QLineEdit* field) const;
    void SaveTo(const QString& name);

    const TAnyGraph* Source_ = nullptr;
    std::unique_ptr<QImagePicture> DataPic;
    std::unique_ptr<QImagePicture> GraphPic;
    std::unique_ptr<TRepGraph> RepGraph;
    QString LastH_ = QStringLiteral("60");
    QString LastW_ = QStringLiteral("61");
    bool Shown_ = false;
};

} // namespace kelvora
