// What the model needs from the window: messages, the results list, the decimal separator and the
// nine composition entry texts. The application implements it; tests fake it.
#pragma once

#include <string>

namespace kelvora {

class ModelHost {
public:
    virtual ~ModelHost() = default;
    // Shows a message and returns when the user has closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    // Appends one line at the end of the results list.
    virtual void AddResultLine(const std::string& line) = 0;
    // The user's regional decimal separator, read at the moment of the call.
    virtual char DecimalSeparator() const = 0;
    // Text of composition entry field i (0 = C ... 8 = Al), UTF-8.
    virtual std::string EntryText(int i) const = 0;
    virtual void SetEntryText(int i, const std::string& text) = 0;
};

// A host that shows nothing and has empty entries, for computations made aside from the window.
class SilentHost final : public ModelHost {
public:
    void ShowMessage(const std::string&) override {}
    void AddResultLine(const std::string&) override {}
    char DecimalSeparator() const override { return '.'; }
    std::string EntryText(int) const override { return {}; }
    void SetEntryText(int, const std::string&) override {}
};

} // namespace kelvora
