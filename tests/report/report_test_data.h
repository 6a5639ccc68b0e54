// A screen diagram with both sets filled, shared by the report tests.
#pragma once

#include "diagram/any_graph.h"

#include <cstdio>
#include <string>

namespace kelvora::testing {

inline TAnyGraph MakeScreenDiagram(int height = 500, int width = 600) {
    TAnyGraph graph(height, width);
    graph.ExpTemp = {0, 727, 850, 300};
    graph.CalcTemp = {0, 715, 842, 310};
    graph.ExpCount[1] = 3;
    graph.ExpCurve[1][0] = {0, 1.5, 10, 100};
    graph.ExpCurve[1][1] = {0, 700, 650, 600};
    graph.ExpCount[4] = 1;
    graph.ExpCurve[4][0][1] = 20;
    graph.ExpCurve[4][1][1] = 450;
    graph.CalcCurve[2] = {{800, 2.5, 1}, {700, 0.1 + 0.2, 1}, {600, 30, -1}};
    graph.CalcCurve[5] = {{400, 1e5, 1}};
    graph.CrossPt[1] = {612.5, 42.25};
    graph.SelComp = {0.4, 0.65, 0.27, 1.1, 0, 0.2, 0, 0, 0.02};
    graph.EditComp = {0.36, 0.7, 0.3, 1, 0.05, 0.25, 0, 0.1, 0};
    graph.ExpComp = graph.SelComp;
    graph.CalcComp = graph.EditComp;
    graph.ExpShown = 1;
    graph.CalcShown = 1;
    return graph;
}

// What a shell command prints on standard output; empty when it cannot run. PDF checks use poppler-utils
// (pdfinfo, pdffonts, pdftotext, pdfimages), which scripts/bootstrap installs.
inline std::string CommandOutput(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    ::pclose(pipe);
    return out;
}

// The lines of a listing from its third on (pdffonts and pdfimages print two header lines).
inline int ListedRows(const std::string& listing) {
    int lines = 0;
    for (const char c : listing) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines > 2 ? lines - 2 : 0;
}

} // namespace kelvora::testing
