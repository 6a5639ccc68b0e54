// A preview paint box: shows a report picture stretched to the box less its last column and row.
#pragma once

#include <QPainter>
#include <QWidget>

#include "report/report_export.h"

namespace kelvora {

class PictureBox final : public QWidget {
public:
    explicit PictureBox(QWidget* parent) : QWidget(parent) {}
    // The picture shown; none shows nothing. The picture must outlive its showing.
    void SetPicture(const QImagePicture* picture) {
        Picture_ = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (Picture_ == nullptr || Picture_->Image().isNull() || width() < 2 || height() < 2) {
            return;
        }
        QPainter painter(this);
        painter.drawImage(QRect(0, 0, width() - 1, height() - 1), Picture_->Image());
    }

private:
    const QImagePicture* Picture_ = nullptr;
};

} // namespace kelvora
