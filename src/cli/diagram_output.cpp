#include "cli/diagram_output.h"

#include "cli/cli_error.h"
#include "cli/output_file.h"
#include "model/messages.h"

#include <QString>

namespace kelvora::cli {

namespace {

std::string LowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

} // namespace

void SavePicture(const QImage& image, const std::filesystem::path& out) {
    const std::string ext = LowerExtension(out);
    const char* format = ext == ".png" ? "PNG" : ext == ".bmp" ? "BMP" : nullptr;
    if (format == nullptr) {
        throw CliError(Say("вывод {}: имя должно оканчиваться на .png или .bmp", out.string()));
    }
    WriteFileSafely(out, [&](const std::filesystem::path& temporary) {
        if (!image.save(QString::fromStdString(temporary.string()), format)) {
            throw CliError(Say("не удалось записать {}", out.string()));
        }
    });
}

} // namespace kelvora::cli
