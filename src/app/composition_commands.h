// The "Файл" menu's composition commands: open a composition file into the nine entry fields, save the
// entry fields to one (the file format is described in model/composition_file.h).
#pragma once

#include <QString>

#include <array>
#include <optional>

class QLineEdit;
class QWidget;

namespace kelvora {

// The nine composition entry fields in entry order: C, Mn, Si, Cr, Ni, Mo, W, V, Al.
using CompositionFields = std::array<QLineEdit*, 9>;

// The decimal separator of the user's regional settings ('.' when it is not a single ASCII character).
char UserDecimalSeparator();

// "Открыть хим.состав (.cps)": asks for a file (unless `path` is given), reads it and puts the nine values
// into the fields, written with `decimalSeparator`. A file that cannot be read or is malformed is reported
// through the message service and changes nothing; an empty path (dialog cancelled) does nothing.
// Returns whether the fields were filled. With `boron` the file's free boron (0 without one) is put there.
bool OpenCompositionCommand(QWidget* parent, CompositionFields fields,
                            std::optional<QString> path = std::nullopt,
                            char decimalSeparator = UserDecimalSeparator(), double* boron = nullptr);

// "Сохранить хим.состав (.cps)": asks for a file (unless `path` is given; ".cps" is added to a name without
// an extension) and writes the nine entry texts, read with `decimalSeparator`, safely to it. A field that
// is not a number or a failed write is reported through the message service; nothing half-written is
// left. Contents that cannot be a steel are refused as the compute refuses them. Free boron above 0 is kept
// in the file with the composition. Returns whether the file was written.
bool SaveCompositionCommand(QWidget* parent, CompositionFields fields,
                            std::optional<QString> path = std::nullopt,
                            char decimalSeparator = UserDecimalSeparator(), double boron = 0);

} // namespace kelvora
