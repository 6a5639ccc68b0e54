#include "report/file_output.h"

#include "model/atomic_file.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace kelvora {

namespace {

// A PDF text string: UTF-16 (big-endian, with its byte order mark) in parentheses, the bytes that end or
// escape a literal string or would be read as a line end escaped.
QByteArray PdfTextString(const QString& text) {
    QByteArray out("(\xFE\xFF", 3);
    for (const QChar c : text) {
        for (const char byte : {static_cast<char>(c.unicode() >> 8), static_cast<char>(c.unicode() & 0xFF)}) {
            switch (byte) {
            case '(':
            case ')':
            case '\\':
                out += '\\';
                out += byte;
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += byte;
            }
        }
    }
    return out + ')';
}

// Qt's PDF writer has no subject: it goes into the document information dictionary (object 1, which Qt
// writes first), and the offsets of the cross-reference table behind it move by its length. A file whose
// layout is not the expected one comes back unchanged.
QByteArray WithSubject(const QByteArray& pdf, const QString& subject) {
    const qsizetype info = pdf.indexOf("\n1 0 obj\n<<\n");
    const qsizetype infoEnd = pdf.indexOf("\nendobj", info);
    const qsizetype at = pdf.indexOf("\n/Creator ", info);
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    const qsizetype start = pdf.lastIndexOf("\nstartxref\n");
    if (info < 0 || at < 0 || at > infoEnd || xref < infoEnd || start < xref) {
        return pdf;
    }
    const QByteArray entry = "\n/Subject " + PdfTextString(subject);
    const qsizetype shift = entry.size();
    QByteArray out = pdf.left(at) + entry + pdf.mid(at);

    // "xref", "0 N", then N entries of 20 bytes: a 10-digit offset, the generation and n or f.
    qsizetype pos = xref + shift + 6;
    const qsizetype headerEnd = out.indexOf('\n', pos);
    const QList<QByteArray> header = out.mid(pos, headerEnd - pos).trimmed().split(' ');
    bool countRead = false;
    const int count = header.size() == 2 ? header[1].toInt(&countRead) : 0;
    if (!countRead) {
        return pdf;
    }
    pos = headerEnd + 1;
    for (int i = 0; i < count; ++i, pos += 20) {
        if (pos + 20 > out.size() || out.at(pos + 17) != 'n') {
            continue;
        }
        bool read = false;
        const qlonglong offset = out.mid(pos, 10).toLongLong(&read);
        if (!read) {
            return pdf;
        }
        if (offset > at) {
            out.replace(pos, 10, QByteArray::number(offset + shift).rightJustified(10, '0'));
        }
    }
    const qsizetype number = start + shift + 11;
    const qsizetype numberEnd = out.indexOf('\n', number);
    bool read = false;
    const qlonglong table = out.mid(number, numberEnd - number).trimmed().toLongLong(&read);
    if (!read) {
        return pdf;
    }
    out.replace(number, numberEnd - number, QByteArray::number(table + shift));
    return out;
}

} // namespace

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

bool WriteVectorPdf(const std::filesystem::path& file, const PdfDocument& document, int width, int height,
                    const std::function<void(QPainter&)>& draw) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return false;
    }
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Kelvora"));
        writer.setTitle(QString::fromStdString(document.Title));
        writer.setResolution(document.Dpi);
        writer.setPageLayout(QPageLayout(QPageSize(document.PageMm, QPageSize::Millimeter),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer)) {
            return false;
        }
        // The page may be a fraction of a unit larger than the picture (millimetres are rounded): the
        // picture is drawn at its own size from the top left corner.
        painter.setClipRect(QRect(0, 0, width, height));
        draw(painter);
        if (!painter.end()) {
            return false;
        }
    }
    if (!document.Subject.empty()) {
        bytes = WithSubject(bytes, QString::fromStdString(document.Subject));
    }
    return !bytes.isEmpty() && WriteNewFile(file, bytes);
}

} // namespace kelvora
