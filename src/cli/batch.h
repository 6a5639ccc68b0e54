// Batch screening: many compositions from a comma-separated table, computed on several threads with
// the networks loaded once, written as one table in input order.
#pragma once

#include "diagram/any_graph.h"
#include "model/network_source.h"
#include "model/steel_data.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {
class TOurGraph;
}

namespace kelvora::cli {

// Element columns of the input, in entry order.
extern const std::array<std::string, UiElementCount> BatchElementNames;

// One input row: its id and the nine entry texts ("" where the table has no such column or cell), or
// the reason it cannot be read.
struct BatchRow {
    std::string Id;
    std::array<std::string, UiElementCount> Entries;
    std::string Error;
};

// What the compute command gives for one row.
struct BatchResult {
    std::array<int, TempCount + 1> CalcTemp{}; // [1] A1, [2] A3, [3] Ms
    CurveParamTable CurveParams{};
    std::array<bool, CurveCount + 1> Built{}; // [k]: curve k has points
    std::string Error;                        // empty unless the row could not be computed
    std::string Line;                         // the row's output line (BatchLine), once RunBatch made it
};

// Reads the table: a header naming any of C, Mn, Si, Cr, Ni, Mo, W, V, Al (any case, blanks around
// allowed) and optionally id, then one row per composition; rows without an id column get their
// number (from 1). A row whose number of fields differs from the header's is kept with its Error set.
// Throws CliError when the header is missing, empty, names an unknown or repeated column or no
// element, or when the text is not a comma-separated table.
std::vector<BatchRow> ReadBatchTable(std::string_view text);

// The compute command on graph, with the networks taken from nets: empty entries become "0",
// ClearComputed, TakeComposition(1), the temperatures, the five curves, FinishCurves (unless
// finishCurves is false), CalcShown := 1. Gives the same numbers as TOurGraph::Compute reading the same
// networks from its NetsDir.
void ComputeWithNetworks(TOurGraph& graph, const NetworkSource& nets, bool finishCurves = true);

// Computes one row on graph (its entry texts and messages go through graph's host). The curve
// finishing is left out: it moves points and marks crossings but changes none of the row's numbers
// and never empties a curve.
BatchResult ComputeBatchRow(const BatchRow& row, TOurGraph& graph, const NetworkSource& nets);

// Computes every row on `threads` threads, each on its own copy of a diagram of `style`'s size and
// style, and makes each row's output line. progress(done, total) is called from the calling thread now
// and then.
std::vector<BatchResult> RunBatch(const std::vector<BatchRow>& rows, const NetworkSource& nets,
                                  const TAnyGraph& style, int threads,
                                  const std::function<void(std::size_t, std::size_t)>& progress = {});

// The output line of one row (with its line feed).
std::string BatchLine(const BatchRow& row, const BatchResult& result);

// The output table: header "id,A1,A3,Ms,Fs_Tmax,Fs_Tnose,Fs_TauNose,Fs_built,...,Bf_built,error",
// then one line per row in input order; reals written shortest so that they read back exactly.
std::string BatchTable(const std::vector<BatchRow>& rows, const std::vector<BatchResult>& results);

// A real in the shortest form that reads back exactly, with a point.
std::string RoundTripReal(double value);

} // namespace kelvora::cli
