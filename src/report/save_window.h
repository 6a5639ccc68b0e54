// The save-report window: lays the report out in millimetres, previews it and saves it to files.
#pragma once

#include <functional>

#include "report/report_window.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kelvora {

class TSaveFrm : public ReportWindow {
    Q_OBJECT
public:
    explicit TSaveFrm(QWidget* parent = nullptr);
    ~TSaveFrm() override;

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

    // Handlers and operations (FormClose and the hooks come from ReportWindow).
    void FormShow() override;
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
    const QImagePicture* DataPicture() const { return DataPic.get(); }
    const QImagePicture* GraphPicture() const { return GraphPic.get(); }

private:
    void SetField(QLineEdit* field, int value);
    // The field's value, or nothing after restoring its last accepted text (empty, 0, not a number).
    bool TakeField(QLineEdit* field, int& value);
    int FieldValue(const QLineEdit* field) const;
    void SaveTo(const QString& name);

    QString LastH_ = QStringLiteral("60");
    QString LastW_ = QStringLiteral("61");
};

} // namespace kelvora
