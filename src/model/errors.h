// Errors raised by the model. A command handler lets them go up to the application's error handler,
// which shows the text; texts meant for the user come from the catalogue of messages (messages.h), in
// the run's language.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvora {

// Base of every error the model raises on purpose.
struct KelvoraError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A text that should hold a number does not (a composition entry, a line of a network file).
struct ConversionError : KelvoraError {
    using KelvoraError::KelvoraError;
};

// A file is missing, unreadable or not laid out as its format requires.
struct FileError : KelvoraError {
    using KelvoraError::KelvoraError;
};

} // namespace kelvora
