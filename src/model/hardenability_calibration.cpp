/*
 * Carries the calibration between its text form and the struct, and applies its HRC offsets to
 * converted hardnesses. One key table, CalibrationKeys, serves both writing and parsing, so a
 * key's name, targets and limits are stated once. Its entries hold pointers into the caller's
 * struct and jet variable, which must outlive the use of the table.
 */
#include "model/hardenability_calibration.h"

#include "model/coefficient_file.h"
#include "model/errors.h"
#include "model/hardness_conversion.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace kelvora {
namespace {

// The keys of the file; JetHtc is read into jet and handed to the optional afterwards.
std::vector<CoefficientKey> CalibrationKeys(HardenabilityCalibration& c, double& jet) {
    return {
        {"JetHtc", {&jet}, 1000, 100000},
        {"PathTimeScale", {&c.PathTimeScale}, 0.2, 5},
        {"HrcOffset", {&c.HrcOffsetLow, &c.HrcOffsetHigh}, -10, 10},
    };
}

} // namespace

double HardenabilityCalibration::CorrectedRockwellC(double hrc) const {
    // The clamp keeps the offset constant outside 20 to 60 HRC. With offsets 2 and -1, 30 HRC
    // gives w = 0.25 and 30 + 1.5 - 0.25 = 31.25.
    const double w =
        std::clamp((hrc - OffsetLowRockwellC) / (OffsetHighRockwellC - OffsetLowRockwellC), 0.0, 1.0);
    return hrc + (1 - w) * HrcOffsetLow + w * HrcOffsetHigh;
}

std::optional<double> CalibratedRockwellC(const HardenabilityCalibration& calibration, double hv) {
    const std::optional<double> hrc = VickersToRockwellC(hv);
    // With both offsets zero the table's value passes through untouched, without the limits below.
    if (!hrc || (calibration.HrcOffsetLow == 0 && calibration.HrcOffsetHigh == 0)) {
        return hrc;
    }
    const double corrected = calibration.CorrectedRockwellC(*hrc);
    if (corrected < MinRockwellC) {
        return std::nullopt;
    }
    return std::min(corrected, MaxRockwellC);
}

std::string HardenabilityCalibrationText(const HardenabilityCalibration& calibration) {
    HardenabilityCalibration copy = calibration;
    double jet = calibration.JetHtc.value_or(0);
    std::vector<CoefficientKey> keys = CalibrationKeys(copy, jet);
    if (!calibration.JetHtc) {
        // JetHtc must stay first in CalibrationKeys for this. Leaving its line out lets the parser
        // return an empty jet again.
        keys.erase(keys.begin());
    }
    return "# Kelvora end-quench calibration, written by kelvora-netgen; see docs/hardenability.md.\n"
           "# JetHtc: the end-quench jet, W/(m2 K). PathTimeScale: a heat-flow path's times are multiplied "
           "by it\n# before the cooling model reads it. HrcOffset: HRC added to the converted hardness at 20 "
           "and at 60 HRC\n# (linear between, constant beyond).\n" +
           CoefficientLines(keys);
}

HardenabilityCalibration ParseHardenabilityCalibration(const std::string& text, const std::string& source) {
    HardenabilityCalibration c;
    double jet = 0;
    std::vector<CoefficientKey> keys = CalibrationKeys(c, jet);
    for (CoefficientKey& key : keys) {
        key.Optional = true;
    }
    ParseCoefficientLines(text, keys, "Файл калибровки прокаливаемости «" + source + "»");
    // jet keeps its 0 when the text has no JetHtc line; the key's lower limit is 1000, so 0 can't
    // be a given value.
    if (jet > 0) {
        c.JetHtc = jet;
    }
    return c;
}

HardenabilityCalibration ReadHardenabilityCalibration(const std::filesystem::path& netsDir) {
    const std::filesystem::path file = netsDir / HardenabilityModelFileName;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open shows in the stream's state. An empty file fails text instead, so it goes on
    // to the parser.
    if (!in || in.bad()) {
        throw FileError("Файл калибровки прокаливаемости «" + file.string() + "» не читается.");
    }
    return ParseHardenabilityCalibration(text.str(), file.string());
}

} // namespace kelvora
