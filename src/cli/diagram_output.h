// Picture files of the command line: the screen diagram (diagram/qt/screen_picture.h) saved as PNG or BMP.
#pragma once

#include "diagram/qt/screen_picture.h"

#include <QImage>
#include <filesystem>

namespace kelvora::cli {

// Writes the picture as PNG or BMP (by the extension, any case) safely. Throws CliError for another
// extension or a failed write; no file is left behind then.
void SavePicture(const QImage& image, const std::filesystem::path& out);

} // namespace kelvora::cli
