#include "report/file_output.h"

#include "model/atomic_file.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace kelvora {

std::string LowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& ch : ext) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return ext;
}

bool WriteNewFile(const std::filesystem::path& file, std::string_view bytes) {
    try {
        CreateFileWith(file, bytes);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

bool WriteNewFile(const std::filesystem::path& file, const QByteArray& bytes) {
    return WriteNewFile(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool WriteEncodedImage(const std::filesystem::path& file, const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
        return false;
    }
    return WriteNewFile(file, bytes);
}

bool WriteImagePdf(const std::filesystem::path& file, const QImage& image, QSizeF pageMm, int dpi) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return false;
    }
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Kelvora"));
        writer.setResolution(dpi);
        writer.setPageLayout(QPageLayout(QPageSize(pageMm, QPageSize::Millimeter), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer)) {
            return false;
        }
        painter.drawImage(QRect(0, 0, image.width(), image.height()), image);
        if (!painter.end()) {
            return false;
        }
    }
    return WriteNewFile(file, bytes);
}

} // namespace kelvora
