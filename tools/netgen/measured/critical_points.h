// Measured critical temperatures on heating (critical_train.csv and the Ac1/Ac3 of the measured
// isothermal diagrams; never shipped): one measured Ac1 and/or Ac3 per record.
#pragma once

#include "netgen/measured/ttt_diagrams.h"

#include <filesystem>
#include <limits>
#include <vector>

namespace kelvora::netgen {

// A measured Ac1 and/or Ac3 of a steel inside the domain (NaN when not measured or screened out).
struct MeasuredCritical {
    Composition Comp{};
    double Ac1 = std::numeric_limits<double>::quiet_NaN();
    double Ac3 = std::numeric_limits<double>::quiet_NaN();
    std::size_t Group = 0;
    bool FromDiagram = false;
};

struct CriticalSummary {
    int Rows = 0;        // rows of critical_train.csv
    int InDomain = 0;    // of them inside the domain
    int DiagramRows = 0; // in-domain diagrams with a measured Ac1 or Ac3
    int Screened = 0;    // values screened out as implausible
    int Ac1 = 0, Ac3 = 0;
};

// The measured Ac1/Ac3 of the in-domain diagrams and the in-domain rows of critical_train.csv. A value is
// screened out when Ac1 is outside 650 .. 850 °C, Ac3 outside 700 .. 1000 °C, Ac3 is not at least 5 °C
// above Ac1, or it lies more than 60 °C from Andrews' formula (column shifts and typing slips).
// Groups continue the numbering of the diagrams by steel name.
std::vector<MeasuredCritical> ReadMeasuredCritical(const std::filesystem::path& dataDir,
                                                   const std::vector<MeasuredDiagram>& diagrams,
                                                   CriticalSummary& summary);

} // namespace kelvora::netgen
