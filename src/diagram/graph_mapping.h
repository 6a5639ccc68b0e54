// The mapping of a diagram as the model's PixelMapping, for the curve finishing.
#pragma once

#include "diagram/any_graph.h"
#include "model/pixel_mapping.h"

namespace kelvora {

// Reads the diagram's current size, margins and scales; the diagram must outlive the mapping.
class GraphMapping final : public PixelMapping {
public:
    explicit GraphMapping(const TAnyGraph& graph) : Graph_(graph) {}
    int TimeToX(double t) const override { return Graph_.TimeToX(t); }
    int TempToY(double T) const override { return Graph_.TempToY(T); }
    double YToTemp(int y) const override { return Graph_.YToTemp(y); }
    double XToTime(int x) const override { return Graph_.XToTime(x); }

private:
    const TAnyGraph& Graph_;
};

} // namespace kelvora
