#include "screening/compute_output.h"

#include <nlohmann/json.hpp>

namespace kelvora::screening {

std::string ComputeJson(const TOurGraph& graph, const std::vector<std::string>& results,
                        const std::vector<std::string>& messages) {
    using Json = nlohmann::ordered_json;
    Json object = Json::object();
    object["graph"] = {{"width", graph.GraphW}, {"height", graph.GraphH}};
    object["results"] = results;
    object["messages"] = messages;
    object["CalcTemp"] = {graph.CalcTemp[1], graph.CalcTemp[2], graph.CalcTemp[3]};
    Json params = Json::array();
    Json curves = Json::array();
    Json crossings = Json::array();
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
    // nlohmann writes doubles in the shortest form that reads back exactly, with a point
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace kelvora::screening
