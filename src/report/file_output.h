// Checked writes of the report files: pictures are encoded in memory and written by a stream that
// notices a write failing part-way (Qt's own PNG and PDF writers do not notice a full disk).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <filesystem>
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

} // namespace kelvora
