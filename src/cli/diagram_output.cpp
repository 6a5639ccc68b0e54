#include "cli/diagram_output.h"

#include "cli/cli_error.h"
#include "cli/output_file.h"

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
        throw CliError("output " + out.string() + ": the name must end in .png or .bmp");
    }
    WriteFileSafely(out, [&](const std::filesystem::path& temporary) {
        if (!image.save(QString::fromStdString(temporary.string()), format)) {
            throw CliError("cannot write " + out.string());
        }
    });
}

} // namespace kelvora::cli
