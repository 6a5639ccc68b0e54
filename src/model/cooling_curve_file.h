// A cooling curve as a comma-separated table: a header "t_s,T_C" and one row per point, time in
// seconds from the start of cooling, temperature in °C; what a thermocouple logs or a computed section
// gives, read as a tabulated cooling path.
#pragma once

#include "model/continuous_cooling.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelvora {

// Temperatures a measured cooling curve may hold, °C: below liquid nitrogen no quench reaches, above the
// melting range of steels no thermocouple logs austenite (a Kelvin or Fahrenheit column is caught here).
constexpr double MinCurveTemperature = -200;
constexpr double MaxCurveTemperature = 1600;

// The points of the table's text; throws FileError naming source and the line when the header is not
// t_s,T_C (any case, blanks around), a row does not hold two numbers, a time is negative or falls
// below the one before, a temperature lies outside MinCurveTemperature .. MaxCurveTemperature, or the
// table has fewer than two points. Blank lines are skipped.
std::vector<PathPoint> ParseCoolingCurve(const std::string& text, const std::string& source);

// The same from a file; throws FileError when it cannot be read.
std::vector<PathPoint> ReadCoolingCurve(const std::filesystem::path& file);

// The table's text of points, reals written so that they read back exactly.
std::string CoolingCurveText(const std::vector<PathPoint>& points);

} // namespace kelvora
