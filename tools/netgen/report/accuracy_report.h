// The accuracy report docs/model-accuracy.md, written from the results the generator's steps return.
#pragma once

#include "netgen/bands/error_model.h"
#include "netgen/isothermal/curve_validation.h"
#include "netgen/isothermal/table_file.h"
#include "netgen/measured/critical_points.h"
#include "netgen/networks/network_fitting.h"

#include <array>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kelvora::netgen::gen {

// Everything the accuracy report shows.
struct ReportInputs {
    std::filesystem::path ReportFile; // docs/model-accuracy.md
    const Budget& Plan;
    const DataSummary& MsSummary;
    const DataSummary& BsSummary;
    const MeasuredCurveSummary& DiagramSummary;
    const CriticalSummary& CriticalRowsSummary;
    const std::vector<NetRecord>& Records;
    const std::map<std::string, LogisticNet>& Nets;
    const std::vector<Composition>& CheckSample;
    double WorstReadBack;
    const MsCvResult& MsCv;
    const BsCvResult& BsCv;
    const BsModel& Bs;
    const std::vector<FidelityRow>& FidelityRows;
    const std::vector<Composition>& TestRealistic;
    const std::vector<Composition>& TestUniform;
    const std::vector<CatalogueResult>& Catalogue;
    const CurveValidation& CurveCv;
    const CalibratedModel& Model;
    std::array<double, 2> NetworkCriticalMae; // the program's A1, A3 against all measured Ac1, Ac3, °C
    const ErrorModel& Bands;
    AlloyTrendCount Trends; // of the calibrated model over the held-out samples
    // Standard deviation of the five estimates of A1, A3 and Ms at each held-out composition, °C.
    const std::array<std::vector<double>, 3>& RealisticSpread;
    const std::array<std::vector<double>, 3>& UniformSpread;
    const std::vector<std::array<TableCurveSummary, 6>>& Tables; // per catalogue steel, curve k = 1 .. 5
};

// Writes docs/model-accuracy.md (in.ReportFile), one function per section.
void WriteReport(const ReportInputs& in, std::ostream& log);

} // namespace kelvora::netgen::gen
