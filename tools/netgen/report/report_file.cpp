/*
 * Swaps one section of a Markdown page for new text and keeps the rest. The page is read whole,
 * edited as one string and written back whole; a section runs to the next line starting with "##
 * ", so its "### " parts go with it. One route looks for a fixed heading and refuses an unreadable
 * or empty report, the other takes the heading from its caller and also works from an empty text.
 */
#include "netgen/report/report_file.h"

#include "model/atomic_file.h"
#include "netgen/isothermal/table_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvora::netgen {

std::string WithSection(const std::string& report, const std::string& section) {
    const std::string heading = "## How sure is a curve\n";
    const auto at = report.find(heading);
    if (at != std::string::npos) {
        const auto next = report.find("\n## ", at + heading.size());
        // next is the newline before the following heading; the + 1 drops it with the old section,
        // so the new section must bring its own line end.
        const auto end = next == std::string::npos ? report.size() : next + 1;
        return report.substr(0, at) + section + report.substr(end);
    }
    const auto limits = report.find("## Limits\n");
    if (limits != std::string::npos)
        return report.substr(0, limits) + section + report.substr(limits);
    return report + "\n" + section;
}

void UpdateReportSection(const std::filesystem::path& report, const std::string& section) {
    std::ifstream in(report, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty())
        throw std::runtime_error(report.string() +
                                 ": the report cannot be read; run the full generation first");
    WriteTextFile(report, WithSection(text.str(), section));
}

void ReplaceSection(const std::filesystem::path& file, const std::string& heading,
                    const std::string& section) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    // Trailing newlines are cut to one, so repeated runs leave the same spacing.
    std::string body = section;
    while (!body.empty() && body.back() == '\n')
        body.pop_back();
    body += '\n';
    const auto begin = s.find(heading + "\n");
    if (begin == std::string::npos) {
        if (!s.empty() && s.back() != '\n')
            s += '\n';
        s += (s.empty() ? "" : "\n") + body;
    } else {
        // The search starts on the newline that ends the heading line, so a section without text
        // is found too.
        const auto next = s.find("\n## ", begin + heading.size());
        if (next == std::string::npos)
            s.replace(begin, s.size() - begin, body);
        else
            s.replace(begin, next + 1 - begin, body + "\n");
    }
    WriteFileAtomically(file, s);
}

} // namespace kelvora::netgen
