/*
 * Moves a steel composition between the entry fields and a file on disk. Both commands take the
 * name from the caller or, without one, from a file dialog, and return false on an empty name.
 * Values are matched to fields by index alone, so the order of the field array must agree with
 * that of the file's values. Standard exceptions from reading, parsing or writing end in a message
 * box and a false result instead of reaching the caller.
 */
#include "app/composition_commands.h"

#include "app/message_service.h"
#include "model/composition.h"
#include "model/composition_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>

#include <exception>
#include <filesystem>

namespace kelvora {
namespace {

const QString FileFilter = QStringLiteral("Хим.состав (*.cps)");

// Goes through UTF-16 because a narrow string would be read in the system code page on Windows,
// which can lose Cyrillic file names.
std::filesystem::path ToPath(const QString& name) {
    return std::filesystem::path(name.toStdU16String());
}

} // namespace

// A separator such as the Arabic U+066B is one character but not below 0x80, so it gives '.' and
// the cast to char cannot cut a code unit short.
char UserDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80) {
        return static_cast<char>(point.at(0).unicode());
    }
    return '.';
}

bool OpenCompositionCommand(QWidget* parent, CompositionFields fields, std::optional<QString> path,
                            char decimalSeparator, double* boron) {
    const QString name = path ? *path
                              : QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть хим.состав"),
                                                             QDir::currentPath(), FileFilter);
    if (name.isEmpty()) {
        return false;
    }
    try {
        double fileBoron = 0;
        // The whole file is read before boron or a field is touched, so a throw here leaves both
        // as they were.
        const CompositionFileValues values = ReadCompositionFile(ToPath(name), &fileBoron);
        if (boron != nullptr) {
            *boron = fileBoron;
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i] != nullptr) {
                fields[i]->setText(
                    QString::fromStdString(FormatCompositionValue(values[i], decimalSeparator)));
            }
        }
        return true;
    } catch (const std::exception& error) {
        Messages().Error(parent, QString::fromStdString(error.what()));
        return false;
    }
}

bool SaveCompositionCommand(QWidget* parent, CompositionFields fields, std::optional<QString> path,
                            char decimalSeparator, double boron) {
    QString name = path ? *path
                        : QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить хим.состав"),
                                                       QDir::currentPath(), FileFilter);
    if (name.isEmpty()) {
        return false;
    }
    // "steel" becomes "steel.cps", while "steel.txt" keeps its own extension.
    if (QFileInfo(name).suffix().isEmpty()) {
        name += QStringLiteral(".cps");
    }
    try {
        std::array<std::string, UiElementCount> texts;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i] = fields[i] != nullptr ? fields[i]->text().toStdString() : std::string();
        }
        // The rule the compute command applies: nothing that cannot be a steel is kept either.
        Composition composition{};
        bool numbers = true;
        // Stops at the first text that does not parse. The composition is then incomplete, so the
        // steel check below is skipped and the texts go to WriteCompositionFile as typed.
        for (std::size_t i = 0; i < texts.size() && numbers; ++i) {
            const std::optional<double> value = TryParseCompositionValue(texts[i], decimalSeparator);
            numbers = value.has_value();
            composition[i] = value.value_or(0);
        }
        if (const auto problem =
                numbers ? FindCompositionProblem(composition) : std::nullopt) {
            Messages().Error(parent, QString::fromStdString("Хим.состав не записан: " + problem->Text + "."));
            return false;
        }
        WriteCompositionFile(ToPath(name), texts, decimalSeparator, boron);
        return true;
    } catch (const std::exception& error) {
        Messages().Error(parent, QString::fromStdString(error.what()));
        return false;
    }
}

} // namespace kelvora
