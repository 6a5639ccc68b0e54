// Checked writes of the report files: pictures are encoded in memory and written by a stream that
// notices a write failing part-way (Qt's own PNG and PDF writers do not notice a full disk).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kelvora {

// The file name's extension in lower case ASCII, with its point (".png"); empty when there is none.
std::string LowerExtension(const std::filesystem::path& path);

// Writes bytes to a new file; false when that fails (the file is then removed).
bool WriteNewFile(const std::filesystem::path& file, std::string_view bytes);
bool WriteNewFile(const std::filesystem::path& file, const QByteArray& bytes);

// Encodes image in format ("PNG", "BMP") and writes it to a new file; false when either fails.
bool WriteEncodedImage(const std::filesystem::path& file, const QImage& image, const char* format);

// Writes image as a one-page PDF whose page is pageMm (millimetres) at dpi dots per inch, to a new file;
// false when drawing or writing fails.
bool WriteImagePdf(const std::filesystem::path& file, const QImage& image, QSizeF pageMm, int dpi);

// A one-page PDF drawn in vectors: its page and what its document information says.
struct PdfDocument {
    QSizeF PageMm;       // millimetres
    int Dpi = 96;        // units of the painter per inch
    std::string Title;   // UTF-8
    std::string Subject; // UTF-8; none when empty
};

// Writes a one-page PDF to a new file: draw paints the page with a painter whose units are pixels of a
// width x height picture at document.Dpi (the page's size). Text stays text. False when drawing or
// writing fails.
bool WriteVectorPdf(const std::filesystem::path& file, const PdfDocument& document, int width, int height,
                    const std::function<void(QPainter&)>& draw);

} // namespace kelvora
