/*
 * Fits the cooling model to the measured diagrams and writes what comes of it. The diagrams near
 * the domain become cases, a cross-validation picks a variant, and that variant is then fitted
 * once more on all cases for the coefficient file. The error bands come from the validation, and
 * the report sections are replaced in place, so a run can be repeated on the same files.
 */
#include "netgen/cct_bands.h"
#include "netgen/cct_calibration.h"
#include "netgen/cct_measured.h"
#include "netgen/generator.h"

#include "model/atomic_file.h"
#include "model/cooling_model.h"

#include <fstream>
#include <sstream>

namespace kelvora::netgen {

namespace {

// Replaces the part of file from the line `heading` to the next "## " heading (or the end) with section, or
// appends section when the heading is not there yet.
void ReplaceSection(const std::filesystem::path& file, const std::string& heading,
                    const std::string& section) {
    // Binary mode keeps the file's bytes as they are. A file that cannot be opened reads as empty
    // text, and the section then becomes its whole content.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    std::string body = section;
    // Trailing newlines are cut to exactly one, so repeated runs do not pile up blank lines.
    while (!body.empty() && body.back() == '\n')
        body.pop_back();
    body += '\n';
    const auto begin = s.find(heading + "\n");
    if (begin == std::string::npos) {
        if (!s.empty() && s.back() != '\n')
            s += '\n';
        s += (s.empty() ? "" : "\n") + body;
    } else {
        // The search starts at the newline that ends the heading, so a next heading directly below
        // is found too. The replaced part stops just before its "## ", and the extra newline
        // leaves one blank line between the sections.
        const auto next = s.find("\n## ", begin + heading.size());
        if (next == std::string::npos)
            s.replace(begin, s.size() - begin, body);
        else
            s.replace(begin, next + 1 - begin, body + "\n");
    }
    WriteFileAtomically(file, s);
}

} // namespace

void CalibrateCooling(const std::vector<MeasuredCctDiagram>& diagrams, const MeasuredCctSummary& summary,
                      const GeneratorOptions& options, std::ostream& log) {
    log << "Continuous cooling: measured CCT diagrams used " << summary.Used << " of " << summary.Diagrams
        << " (" << summary.Groups << " families), curves " << summary.Curves << ", hardness "
        << summary.HardnessValues << ", first starts " << summary.FirstStarts << std::endl;
    std::vector<MeasuredCctDiagram> near;
    for (const auto& d : diagrams)
        if (d.NearDomain)
            near.push_back(d);
    const auto netsDir = options.OutDir / "Nets";
    const auto cases = PrepareCctCases(near, netsDir);
    CoolingFitOptions fit;
    if (options.Small)
        fit.Evaluations = 40;
    const CoolingValidation v = ValidateCooling(cases, fit, options.Small ? 2 : 5, log);
    // The bands use the validation's held-out results for the chosen variant, not the final fit
    // below, which sees every case.
    WriteCctBands(netsDir / ErrorBandsFileName, v.HeldOut[v.Chosen], log);
    // These pointers refer into cases, which must not change or go away while all is in use.
    std::vector<const CctCase*> all;
    for (const CctCase& c : cases)
        all.push_back(&c);
    CoolingFitOptions final = fit;
    // With one fit left to run, a full run doubles the evaluations; a small run stays at 40.
    final.Evaluations = options.Small ? 40 : 2 * fit.Evaluations;
    const CoolingCoefficients shipped = FitCooling(all, v.Variants[v.Chosen], final);
    WriteFileAtomically(netsDir / CoolingModelFileName, CoolingCoefficientsText(shipped));
    log << "  " << CoolingModelFileName << " written with the coefficients of \"" << v.Variants[v.Chosen].Name
        << "\"" << std::endl;
    if (!options.CoolingReportFile.empty())
        ReplaceSection(options.CoolingReportFile, "## Against measured diagrams",
                       CoolingReport(v, summary, shipped, cases));
    if (!options.ReportFile.empty())
        ReplaceSection(options.ReportFile, BainiteOnCoolingHeading, BainiteOnCoolingSection(cases, shipped));
}

void RunCoolingCalibration(const GeneratorOptions& options, std::ostream& log) {
    MeasuredCctSummary summary;
    const auto diagrams = ReadMeasuredCct(options.DataDir, summary);
    CalibrateCooling(diagrams, summary, options, log);
}

} // namespace kelvora::netgen
