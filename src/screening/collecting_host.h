// The window's side of the model without a window: the nine entry texts are set by the caller,
// results lines and messages are collected (and passed on as they come, when asked to).
#pragma once

#include "model/model_host.h"
#include "model/steel_data.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace kelvora::screening {

class CollectingHost final : public ModelHost {
public:
    // Numbers are read and written with a point, whatever the locale.
    static constexpr char Separator = '.';

    void ShowMessage(const std::string& text) override {
        Messages.push_back(text);
        if (OnMessage) {
            OnMessage(text);
        }
    }
    void AddResultLine(const std::string& line) override {
        Lines.push_back(line);
        if (OnLine) {
            OnLine(line);
        }
    }
    char DecimalSeparator() const override { return Separator; }
    std::string EntryText(int i) const override { return Entries.at(static_cast<std::size_t>(i)); }
    void SetEntryText(int i, const std::string& text) override {
        Entries.at(static_cast<std::size_t>(i)) = text;
    }

    std::array<std::string, UiElementCount> Entries;
    std::vector<std::string> Lines;    // results lines in order
    std::vector<std::string> Messages; // message-box texts in order
    std::function<void(const std::string&)> OnLine;
    std::function<void(const std::string&)> OnMessage;
};

} // namespace kelvora::screening
