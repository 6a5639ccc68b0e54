/*
 * Computes the hardness of one steel after quenching and a series of temperings and writes it as
 * JSON. TemperSteel gets a single starting structure from TemperingStartOf, tempers it separately
 * by each schedule and gathers results and messages in a TemperReport, which TemperJson then
 * prints. A refusal at either stage leaves as TemperingRefused, so a caller gets a complete report
 * or none.
 */
#include "screening/temper_json.h"

#include "model/hardness_conversion.h"
#include "model/messages.h"
#include "model/number_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kelvora::screening {

TemperingStart TemperingStartOf(const Composition& composition, const std::optional<double>& asQuenchedHrc) {
    if (!asQuenchedHrc) {
        return QuenchedMartensite(composition);
    }
    // Checked before the structure is built from it; with a given hardness the composition plays
    // no part in the start.
    if (const auto problem = CheckAsQuenchedHardness(*asQuenchedHrc)) {
        throw TemperingRefused(TemperingProblemText(*problem));
    }
    return QuenchedMartensiteOfHardness(*asQuenchedHrc);
}

TemperReport TemperSteel(const TemperingCoefficients& coefficients, const Composition& composition, double a1,
                         const std::vector<TemperingSchedule>& schedules,
                         const std::optional<double>& asQuenchedHrc) {
    TemperReport report;
    const TemperingStart start = TemperingStartOf(composition, asQuenchedHrc);
    if (!asQuenchedHrc) {
        const double hv = start.Constituents.Martensite;
        const auto hrc = VickersToRockwellC(hv);
        report.Messages.push_back(Say("после закалки: рассчитан полный мартенсит, {} HV ({} HRC)",
                                      FixedNumber(hv, 0), hrc ? FixedNumber(*hrc, 1) : std::string()));
    }
    for (const TemperingSchedule& s : schedules) {
        // Each schedule begins from the same start, not from the previous result, so the schedules
        // are alternatives and not successive steps.
        const TemperingOutcome outcome = Temper(coefficients, composition, a1, start, s.Temperature, s.Time);
        if (outcome.Problem) {
            throw TemperingRefused(TemperingProblemText(*outcome.Problem));
        }
        report.Results.push_back(*outcome.Result);
    }
    // One message serves the whole report, however many results lack an HRC value.
    if (std::any_of(report.Results.begin(), report.Results.end(),
                    [](const TemperedHardness& r) { return !r.HRC; })) {
        report.Messages.push_back(Say("ниже 20 HRC (238 HV) шкала Роквелла C не применяется: см. HV"));
    }
    return report;
}

std::string TemperJson(const TemperReport& report) {
    using Json = nlohmann::ordered_json;
    const auto optional = [](const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); };
    // The report keeps the bands in HV only, so their HRC limits are converted here, each on its
    // own: a band of 230 to 300 HV has null as its lower limit and a number as its upper, as the C
    // scale starts at about 238 HV.
    const auto rockwell = [&](double hv) { return optional(VickersToRockwellC(hv)); };
    Json results = Json::array();
    for (const TemperedHardness& r : report.Results) {
        Json item = Json::object();
        item["temperature"] = r.Temperature;
        item["time"] = r.Time;
        item["HRC"] = optional(r.HRC);
        item["HV"] = r.HV;
        item["band68"] = Json::array({rockwell(r.Band68[0]), rockwell(r.Band68[1])});
        item["band95"] = Json::array({rockwell(r.Band95[0]), rockwell(r.Band95[1])});
        item["band68HV"] = Json::array({r.Band68[0], r.Band68[1]});
        item["band95HV"] = Json::array({r.Band95[0], r.Band95[1]});
        results.push_back(std::move(item));
    }
    Json object = Json::object();
    object["results"] = std::move(results);
    object["messages"] = report.Messages;
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace kelvora::screening
