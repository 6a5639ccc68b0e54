/*
 * Turns an already calculated graph into the JSON text of a compute run. ComputeJson copies out
 * the temperatures, curve parameters, curve points and crossings, then asks Intervals for the
 * error bands, which are read from the graph's NetsDir and computed anew on each call. Keys come
 * out in the order they are set, because ordered_json keeps insertion order, so moving an
 * assignment changes the printed text.
 */
#include "screening/compute_output.h"

#include "model/error_bands.h"

#include <nlohmann/json.hpp>

namespace kelvora::screening {

namespace {

// A band file that gives no bands becomes the value {"problem": ...} instead of an exception, so
// the calculated curves are still printed without their intervals.
nlohmann::ordered_json Intervals(const TOurGraph& graph, const NetworkSource& nets) {
    using Json = nlohmann::ordered_json;
    const ErrorBandsOutcome file = ReadErrorBands(graph.NetsDir / ErrorBandsFileName);
    if (!file.Bands) {
        return {{"problem", file.Problem}};
    }
    const DiagramIntervals in = ComputeIntervals(*file.Bands, graph, graph.CurveParams, nets);
    Json object = Json::object();
    object["levels"] = BandLevelPercent;
    object["distance"] = in.Distance;
    object["far"] = in.Far;
    object["CalcTemp"] = {in.Temperatures[1], in.Temperatures[2], in.Temperatures[3]};
    Json curves = Json::array();
    for (std::size_t k = 1; k <= CurveCount; ++k) {
        Json points = Json::array();
        // Level 0 (68 %) sets the number of points and level 1 (95 %) is read at the same index,
        // so the second list must be at least as long as the first.
        for (std::size_t i = 0; i < in.Curves[k][0].size(); ++i) {
            points.push_back({in.Curves[k][0][i].Lower, in.Curves[k][0][i].Upper, in.Curves[k][1][i].Lower,
                              in.Curves[k][1][i].Upper});
        }
        curves.push_back(std::move(points));
    }
    object["CalcCurve"] = std::move(curves);
    return object;
}

} // namespace

std::string ComputeJson(const TOurGraph& graph, const std::vector<std::string>& results,
                        const std::vector<std::string>& messages, const NetworkSource& nets) {
    using Json = nlohmann::ordered_json;
    Json object = Json::object();
    object["graph"] = {{"width", graph.GraphW}, {"height", graph.GraphH}};
    object["results"] = results;
    object["messages"] = messages;
    object["CalcTemp"] = {graph.CalcTemp[1], graph.CalcTemp[2], graph.CalcTemp[3]};
    Json params = Json::array();
    Json curves = Json::array();
    Json crossings = Json::array();
    // The graph's arrays are used from index 1, while the JSON lists start at 0: curve k = 1
    // becomes the first element of all three lists.
    for (std::size_t k = 1; k <= CurveCount; ++k) {
        params.push_back(graph.CurveParams[k]);
        Json points = Json::array();
        for (const CurvePoint& point : graph.CalcCurve[k]) {
            points.push_back({point.T, point.Tau, point.Solid});
        }
        curves.push_back(std::move(points));
        crossings.push_back(graph.CrossPt[k]);
    }
    object["CurveParams"] = std::move(params);
    object["CalcCurve"] = std::move(curves);
    object["CrossPt"] = std::move(crossings);
    object["intervals"] = Intervals(graph, nets);
    // nlohmann writes doubles in the shortest form that reads back exactly, with a point
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace kelvora::screening
