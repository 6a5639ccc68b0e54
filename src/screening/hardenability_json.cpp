/*
 * Writes an end-quench curve or a section profile as one line of JSON. JominyJson and QuenchJson
 * share the same frame: HeaderJson puts the conditions and the closeness to the measured steels
 * first, PointJson fills in the figures of a point after the caller has set its position, and a
 * warnings list closes the object. Values that may be missing go through Optional and appear as
 * null, so their keys stay present. Nothing is calculated here beyond unit conversions; the model,
 * points and critical figures must be ready.
 */
#include "screening/hardenability_json.h"

#include "model/messages.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace kelvora::screening {

namespace {

using Json = nlohmann::ordered_json;

// Formats with a point whatever the locale: 12.3 with 2 decimals gives 12.30. The largest double
// has 309 digits before the point, so with sign and point the 400 characters hold up to 89
// decimals; the result code is not looked at, so keep decimals below that.
std::string Fixed(double value, int decimals) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

Json Optional(const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json Shares(const PhaseFractions& f) {
    return {{"ferrite", f.Ferrite},
            {"pearlite", f.Pearlite},
            {"bainite", f.Bainite},
            {"martensite", f.Martensite},
            {"austenite", f.Austenite}};
}

// The point's numbers after its position: HRC, HV, the bands, rate, t8/5, shares.
void PointJson(Json& p, const HardnessPoint& point, bool bands) {
    const HardnessValue& h = point.Hardness;
    p["HRC"] = Optional(h.HRC);
    p["HV"] = h.HV;
    p["shares"] = Shares(point.Fractions);
    for (std::size_t l = 0; l < BandLevelCount; ++l) {
        // The level becomes part of the key, so 68 gives band68 in HRC and band68_HV in Vickers;
        // changing the levels renames the keys that readers look up.
        const std::string level = std::to_string(BandLevelPercent[l]);
        // Without bands the key holds a plain null instead of a pair. With them, a single HRC
        // limit can still be null while its HV limit is a number.
        p["band" + level] =
            bands ? Json::array({Optional(h.HRCBand[l][0]), Optional(h.HRCBand[l][1])}) : Json(nullptr);
        p["band" + level + "_HV"] = bands ? Json::array({h.HVBand[l][0], h.HVBand[l][1]}) : Json(nullptr);
    }
    p["rate700"] = point.Rate700;
    p["t85"] = point.T85;
}

// The figures common to both reports: conditions and how near the measured steels.
void HeaderJson(Json& object, const HardenabilityModel& model, const std::vector<std::string>& messages) {
    object["austenitizing"] = model.Austenitizing();
    object["grainSize"] = model.GrainSize();
    const BandCloseness& c = model.Closeness();
    object["distance"] = c.Distance;
    object["far"] = c.Far;
    // This key exists only when there is a problem text, so a reader must not expect it in every
    // report.
    if (!c.Problem.empty()) {
        object["bandsProblem"] = c.Problem;
    }
    object["messages"] = messages;
}

// Only the value is written; the BelowRange flag is left to the caller, and JominyJson reports it
// for the ideal diameter alone.
Json DiameterJson(const CriticalDiameter& d) {
    return Optional(d.Diameter);
}

} // namespace

// The distance is rounded to two decimals for the text, so 1.237 reads 1.24; the JSON field
// distance keeps the full value.
std::string FarWarning(const BandCloseness& c) {
    return Say("далеко от измеренных сталей (расстояние {}): твёрдость и её полосы экстраполированы",
               Fixed(c.Distance, 2));
}

std::string JominyJson(const HardenabilityModel& model, const std::vector<HardnessPoint>& points,
                       const CriticalDiameters& diameters, const CriticalCooling& critical,
                       const std::vector<std::string>& messages) {
    Json object = Json::object();
    HeaderJson(object, model, messages);
    // Taken once for the whole report: either all points carry bands or none does.
    const bool bands = model.Closeness().HasBands;
    Json list = Json::array();
    for (const HardnessPoint& point : points) {
        Json p = Json::object();
        p["distance_mm"] = point.Position;
        // The same distance in sixteenths of an inch, so 25.4 mm is position 16.
        p["J16"] = point.Position / MillimetresPerSixteenth;
        PointJson(p, point, bands);
        list.push_back(std::move(p));
    }
    object["points"] = std::move(list);
    object["DI_mm"] = DiameterJson(diameters.Ideal);
    object["D_water_mm"] = DiameterJson(diameters.Water);
    object["D_oil_mm"] = DiameterJson(diameters.Oil);
    object["DI_below_range"] = diameters.Ideal.BelowRange;
    // A rate or time that was not found is null; alwaysHardens stands beside them so that a reader
    // can tell that case apart.
    object["critical"] = {{"rate50", Optional(critical.Rate50)},
                          {"rate90", Optional(critical.Rate90)},
                          {"t85_50", Optional(critical.T85For50)},
                          {"t85_90", Optional(critical.T85For90)},
                          {"alwaysHardens", critical.AlwaysHardens}};
    // The list is written even when empty, so readers can loop over it without checking for the
    // key.
    Json warnings = Json::array();
    if (model.Closeness().Far) {
        warnings.push_back(FarWarning(model.Closeness()));
    }
    object["warnings"] = std::move(warnings);
    // The replace handler swaps invalid UTF-8 in the messages for the replacement character; the
    // default one would throw and lose the whole report.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string QuenchJson(const HardenabilityModel& model, const std::vector<HardnessPoint>& points,
                       SectionShape shape, double sizeMm, const SurfaceCooling& surface,
                       const std::vector<std::string>& messages) {
    Json object = Json::object();
    HeaderJson(object, model, messages);
    // Any shape other than Bar is written as plate, so a new SectionShape value needs its own case
    // here.
    object["shape"] = shape == SectionShape::Bar ? "bar" : "plate";
    object["size_mm"] = sizeMm;
    object["htc"] = surface.Htc;
    // Derived from the same coefficient as htc, so the two figures cannot disagree.
    object["severity"] = SeverityOfHtc(surface.Htc);
    const bool bands = model.Closeness().HasBands;
    Json list = Json::array();
    for (const HardnessPoint& point : points) {
        Json p = Json::object();
        p["position_mm"] = point.Position;
        PointJson(p, point, bands);
        list.push_back(std::move(p));
    }
    object["points"] = std::move(list);
    Json warnings = Json::array();
    if (model.Closeness().Far) {
        warnings.push_back(FarWarning(model.Closeness()));
    }
    object["warnings"] = std::move(warnings);
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace kelvora::screening
