// The five transformation curves of the calculated set: three network predictions per curve (top
// temperature, nose temperature, nose time) turned into points by a fixed C-shaped law.
#pragma once

#include "model/model_host.h"
#include "model/network_source.h"
#include "model/steel_data.h"

#include <array>
#include <filesystem>
#include <string>

namespace kelvora {

constexpr double NoTransformationTime = 999000; // s, the time at a curve's upper temperature
constexpr double BainiteTopTemperature = 520;   // °C, highest temperature of a bainite curve

// The temperature a curve starts from: Tmax, held at or below A3 (Fs), A1 (Ps, Pf) or the bainite top
// (Bs, Bf).
double CurveTopTemperature(int k, double Tmax, double A1, double A3);

// Seconds from a time-network output y: 10^((KTau + 1) y - 1), or with Log = 2 the double
// logarithmic scale 10^((10^y - 1)(KTau + 1) / 9 - 1). Both give 0.1 s at y = 0, 10^KTau s at y = 1.
double TimeFromOutput(int KTau, int Log, double y);

// Inverse temperature 1000 / (T + 273), T in °C.
double InvTemp(double T);

// The C-shaped law of one curve, prepared from its top temperature, nose temperature and nose time.
struct CurveLaw {
    double uMax = 0;  // InvTemp(Tmax)
    double uNose = 0; // InvTemp(Tnose)
    double LMax = 0;  // ln 999000
    double LNose = 0; // ln TauNose
    double TauNose = 0;

    static CurveLaw Prepare(double Tmax, double Tnose, double TauNose);
    // Time (s) at temperature T (°C): 999000 s at Tmax, TauNose at Tnose, growing again below the nose.
    double CurveTime(double T) const;
};

// Builds CalcCurve[k] from Tmax, Tnose (°C) and TauNose (s), capped at A3 (Fs), A1 (Ps, Pf) or
// 520 °C (Bs, Bf), on the 10-degree grid down to Ms. Shows "Нет расчётных точек." or "Расчётные
// точки совпадают -> деление на 0." and leaves the curve empty when the law is undefined; leaves it
// empty without a message when TauNose is not positive, Tmax is not above Tnose, or a time would not
// be finite. Returns whether the curve got points.
bool BuildCurve(int k, double Tmax, double Tnose, double TauNose, SteelData& data, ModelHost& host);

// Whether BuildCurve(k, Tmax, Tnose, TauNose) would give curve k points with these critical
// temperatures (CalcTemp [1] A1, [2] A3, [3] Ms), found without computing the points where their times
// are sure to be finite numbers, else by building the curve aside.
bool CurveGetsPoints(int k, double Tmax, double Tnose, double TauNose,
                     const std::array<int, TempCount + 1>& CalcTemp);

// "Fs: " + Tnose rounded to whole degrees in 4 characters + TauNose with one decimal in 9
// characters, decimalSeparator for the point; halves go to the even neighbour.
std::string CurveResultLine(int k, double Tnose, double TauNose, char decimalSeparator);

// Empties the calculated set (ClearCalc) and the curve parameters of the last compute.
void ClearComputed(SteelData& data, CurveParamTable& params);

// Predicts curve k (1 Fs .. 5 Bf) from its four network files in netsDir, builds it when the
// predictions are acceptable, stores them in params[k] and appends the curve's results line.
void ComputeCurve(int k, SteelData& data, CurveParamTable& params, const std::filesystem::path& netsDir,
                  ModelHost& host);

// The same with the networks taken from `nets`.
void ComputeCurve(int k, SteelData& data, CurveParamTable& params, const NetworkSource& nets,
                  ModelHost& host);

} // namespace kelvora
