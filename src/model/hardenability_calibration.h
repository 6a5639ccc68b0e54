// What is specific to the quenched piece and not to the cooling model: the end-quench jet's coefficient,
// how much longer or shorter a point of a piece takes over its path than a dilatometer specimen on the
// same path, and an offset of the HV→HRC conversion. The generator fits them to measured hardenability
// bands (tools/netgen/hardenability) and writes them beside the networks; without that file the
// defaults leave every answer as the heat flow and the cooling model give it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvora {

inline constexpr const char* HardenabilityModelFileName = "hardenability-model.txt";

// HRC at which the two conversion offsets hold; between them the offset is linear, beyond constant.
constexpr double OffsetLowRockwellC = 20;
constexpr double OffsetHighRockwellC = 60;

struct HardenabilityCalibration {
    std::optional<double> JetHtc; // W/(m² K), the end-quench jet; empty: the bar's own (EndQuenchBar)
    double PathTimeScale = 1;     // times of a heat-flow path are multiplied by it before the cooling model
    double HrcOffsetLow = 0;      // HRC added at OffsetLowRockwellC
    double HrcOffsetHigh = 0;     // HRC added at OffsetHighRockwellC

    // hrc + the offset at hrc.
    double CorrectedRockwellC(double hrc) const;
    bool operator==(const HardenabilityCalibration&) const = default;
};

// HRC of a hardness (HV) by the conversion table with the calibration's offset; empty where the table
// gives none (below 20 HRC) or the offset takes it below 20 HRC; at most 68 HRC.
std::optional<double> CalibratedRockwellC(const HardenabilityCalibration& calibration, double hv);

// The file's text: a comment naming what each key means, then "Name = value" lines.
std::string HardenabilityCalibrationText(const HardenabilityCalibration& calibration);
// Reads the text; throws FileError (in Russian) naming source on a wrong line, key or value.
HardenabilityCalibration ParseHardenabilityCalibration(const std::string& text, const std::string& source);
// netsDir / HardenabilityModelFileName; the defaults when there is no such file; throws FileError when it
// is there but cannot be read or is wrong.
HardenabilityCalibration ReadHardenabilityCalibration(const std::filesystem::path& netsDir);

} // namespace kelvora
