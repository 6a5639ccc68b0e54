// The hardness of one composition after quench and temper, and its JSON, as kelvora-cli temper --json
// prints it and the Python module returns it.
#pragma once

#include "model/tempering.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvora::screening {

// The temper results of one composition and the messages that go with them.
struct TemperReport {
    std::vector<TemperedHardness> Results; // in the order of the schedule
    std::vector<std::string> Messages;
};

// A tempering the model refuses, with its message (English).
struct TemperingRefused : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// The structure before tempering: full martensite of the given hardness (HRC), or computed for the
// composition when none is given. Throws TemperingRefused for a hardness off the C scale.
TemperingStart TemperingStartOf(const Composition& composition, const std::optional<double>& asQuenchedHrc);

// Tempers the composition (A1 in °C) along every schedule; throws TemperingRefused with the model's
// message for the first schedule it refuses. A computed martensite gets a message with its hardness.
TemperReport TemperSteel(const TemperingCoefficients& coefficients, const Composition& composition, double a1,
                         const std::vector<TemperingSchedule>& schedules,
                         const std::optional<double>& asQuenchedHrc);

// {"results": [{"temperature", "time", "HRC", "HV", "band68", "band95", "band68HV", "band95HV"}],
// "messages": [...]}: bands in HRC (null below the C scale) and HV.
std::string TemperJson(const TemperReport& report);

} // namespace kelvora::screening
