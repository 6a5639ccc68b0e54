// The critical temperatures A1, A3 and Ms of the calculated composition, each the mean of five
// network estimates.
#pragma once

#include "model/model_host.h"
#include "model/network_source.h"
#include "model/steel_data.h"

#include <filesystem>
#include <span>
#include <string>

namespace kelvora {

// The mean of five estimates (network outputs in thousands of °C, added in row order) in whole
// °C, rounded to nearest with halves to even.
int MeanTemperature(std::span<const double, 5> estimates);

// "A3,A1,Ms: " followed by A3, A1 and Ms separated by two blanks.
std::string TemperatureResultLine(int A1, int A3, int Ms);

// Evaluates "0-A1.nts", "0-A3.nts", "0-Ms.nts" and "0-ttt1.nts" .. "0-ttt4.nts" in netsDir on
// CalcComp, fills CalcTemp[1..3] and appends the results line. A missing or malformed file (or one
// with the wrong number of outputs) is skipped silently: its estimates stay 0.
void ComputeTemperatures(SteelData& data, const std::filesystem::path& netsDir, ModelHost& host);

// The same with the networks taken from `nets`.
void ComputeTemperatures(SteelData& data, const NetworkSource& nets, ModelHost& host);

} // namespace kelvora
