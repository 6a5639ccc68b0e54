// The continuous-cooling step of the generator: the calibration on the measured CCT diagrams, its
// coefficient file, its bands and its docs sections.
#pragma once

#include "netgen/generator/generator.h"
#include "netgen/measured/cct_measured.h"

#include <ostream>
#include <vector>

namespace kelvora::netgen {

// Calibrates the continuous-cooling model on the diagrams (those in or near the domain) with the networks
// in options.OutDir / "Nets": grouped cross-validation of the variants, the chosen one fitted on all,
// written to the coefficient file there; its report section to options.CoolingReportFile and the bainite
// section into options.ReportFile, when given.
void CalibrateCooling(const std::vector<MeasuredCctDiagram>& diagrams, const MeasuredCctSummary& summary,
                      const GeneratorOptions& options, std::ostream& log);

// Cross-validates the study variants (StudyVariants) on both measured sources with the networks in
// options.OutDir / "Nets" and logs their held-out figures per source and whether each, fitted on all,
// keeps the physical trends; writes nothing.
void RunCoolingStudy(const GeneratorOptions& options, std::ostream& log);

} // namespace kelvora::netgen
