// A model host that records what the model layer shows while the generator computes a steel.
#pragma once

#include "model/model_host.h"

#include <string>
#include <vector>

namespace kelvora::netgen::gen {

// Records what the model layer shows while it computes a catalogue steel.
class RecordingHost final : public ModelHost {
public:
    std::vector<std::string> Messages;
    std::vector<std::string> Lines;
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void AddResultLine(const std::string& line) override { Lines.push_back(line); }
    char DecimalSeparator() const override { return '.'; }
    std::string EntryText(int) const override { return {}; }
    void SetEntryText(int, const std::string&) override {}
};

} // namespace kelvora::netgen::gen
