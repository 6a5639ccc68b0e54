#include "model/curve_synthesis.h"

#include "model/errors.h"
#include "model/messages.h"

#include <array>
#include <charconv>
#include <cmath>
#include <span>

namespace kelvora {

namespace {

constexpr double SqrtE = 1.6487212707001282; // e to the power one half
constexpr double GridStep = 10;              // °C
constexpr double MaxCurvePoints = 100000;    // far beyond any real curve; bounds a nonsense range

void CheckCurveIndex(int k) {
    if (k < 1 || k > CurveCount) {
        throw KelvoraError(Say("номер кривой {} вне пределов от 1 до 5", k));
    }
}

// value in fixed notation with `decimals` decimals (exact decimal rounding, halves to even),
// right-aligned in `width` characters.
std::string FixedField(double value, int decimals, int width, char decimalSeparator) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("?");
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1); // a value that rounds to zero is shown without a sign
    }
    const auto point = text.find('.');
    if (point != std::string::npos) {
        text[point] = decimalSeparator;
    }
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

} // namespace

double TimeFromOutput(int KTau, int Log, double y) {
    const double decades = static_cast<double>(KTau) + 1; // no integer overflow for any KTau
    if (Log == 2) {
        return std::pow(10.0, (std::pow(10.0, y) - 1) * decades / 9 - 1);
    }
    return std::pow(10.0, decades * y - 1);
}

double InvTemp(double T) {
    return 1000 / (T + 273);
}

CurveLaw CurveLaw::Prepare(double Tmax, double Tnose, double TauNose) {
    CurveLaw law;
    law.uMax = InvTemp(Tmax);
    law.uNose = InvTemp(Tnose);
    law.LMax = std::log(NoTransformationTime);
    law.LNose = std::log(TauNose);
    law.TauNose = TauNose;
    return law;
}

double CurveLaw::CurveTime(double T) const {
    const double u = InvTemp(T);
    const double z = (u - uMax) / (uNose - uMax); // 0 at Tmax, 1 at the nose, growing below it
    const double t = std::exp(LMax + (LNose - LMax) * SqrtE * std::sqrt(z) * std::exp(-z / 2));
    // The factor sqrt(e z) exp(-z / 2) peaks at exactly 1 at the nose, so no time lies below the
    // nose time; the clamp only removes a last-digit rounding below it.
    return std::max(t, TauNose);
}

double CurveTopTemperature(int k, double Tmax, double A1, double A3) {
    if (k == 1 && Tmax > A3)
        return A3;
    if ((k == 2 || k == 3) && Tmax > A1)
        return A1;
    if ((k == 4 || k == 5) && Tmax > BainiteTopTemperature)
        return BainiteTopTemperature;
    return Tmax;
}

bool BuildCurve(int k, double Tmax, double Tnose, double TauNose, SteelData& data, ModelHost& host) {
    CheckCurveIndex(k);
    Curve& curve = data.CalcCurve[k];
    curve.clear();
    if (std::abs(Tmax) < 1e-5 || std::abs(Tnose) < 1e-5) {
        host.ShowMessage(Say("Нет расчётных точек."));
        return false;
    }
    if (std::abs(Tnose - Tmax) < 1e-4) {
        host.ShowMessage(Say("Расчётные точки совпадают -> деление на 0."));

        return false;
    }
    // Where the law is undefined (no nose time: log of 0; a top temperature lowered to or below the
    // nose: square root of a negative z) the curve is not built.
    if (!std::isfinite(Tmax) || !std::isfinite(Tnose) || !std::isfinite(TauNose) || !(TauNose > 0) ||
        !(Tmax > Tnose)) {
        return false;
    }
    const CurveLaw law = CurveLaw::Prepare(Tmax, Tnose, TauNose);

    const double A1 = data.CalcTemp[1];
    const double A3 = data.CalcTemp[2];
    const double Ms = data.CalcTemp[3];
    const double T = CurveTopTemperature(k, Tmax, A1, A3);
    double G = GridStep * std::floor(T / GridStep); // largest multiple of 10 not above T
    if ((G - Ms) / GridStep > MaxCurvePoints) {
        return false;
    }

    // From the top temperature (off the grid when it is not a multiple of 10) down the grid to Ms,
    // ending at Ms exactly; a point at Ms is added only below the points already taken.
    if (T > G) {
        curve.push_back({T, law.CurveTime(T), 1.0});
    }
    while (G >= Ms) {
        curve.push_back({G, law.CurveTime(G), 1.0});
        G -= GridStep;
    }
    if (G + GridStep > Ms && !curve.empty() && Ms < curve.back().T) {
        curve.push_back({Ms, law.CurveTime(Ms), 1.0});
    }
    for (const CurvePoint& point : curve) {
        if (!std::isfinite(point.Tau)) {
            Curve().swap(curve);
            return false;
        }
    }
    return !curve.empty();
}

namespace {

// Temperatures (°C) within which every time of a curve is a finite number: with the top and the nose
// above -200 °C and at most 5000 °C, 1000 / (T + 273) is finite at every point, the nose's inverse
// temperature lies measurably above the top's (they are at least 1e-4 °C apart), so z is finite and not
// negative at every point from the top down, and the exponent stays between ln TauNose and ln 999000.
constexpr double FiniteTimesLow = -200;
constexpr double FiniteTimesHigh = 5000;

bool WithinFiniteTimes(double T) {
    return T > FiniteTimesLow && T <= FiniteTimesHigh;
}

} // namespace

bool CurveGetsPoints(int k, double Tmax, double Tnose, double TauNose,
                     const std::array<int, TempCount + 1>& CalcTemp) {
    CheckCurveIndex(k);
    // BuildCurve's tests, in its order
    if (std::abs(Tmax) < 1e-5 || std::abs(Tnose) < 1e-5 || std::abs(Tnose - Tmax) < 1e-4) {
        return false;
    }
    if (!std::isfinite(Tmax) || !std::isfinite(Tnose) || !std::isfinite(TauNose) || !(TauNose > 0) ||
        !(Tmax > Tnose)) {
        return false;
    }
    const double A1 = CalcTemp[1];
    const double A3 = CalcTemp[2];
    const double Ms = CalcTemp[3];
    if (!WithinFiniteTimes(Tmax) || !WithinFiniteTimes(Tnose) || !WithinFiniteTimes(A1) ||
        !WithinFiniteTimes(A3) || !WithinFiniteTimes(Ms) || !(TauNose < NoTransformationTime)) {
        SteelData aside;
        aside.CalcTemp = CalcTemp;
        SilentHost host;
        return BuildCurve(k, Tmax, Tnose, TauNose, aside, host);
    }
    const double T = CurveTopTemperature(k, Tmax, A1, A3);
    const double G = GridStep * std::floor(T / GridStep);
    // a point off the grid at the top, or at least one grid point at or above Ms
    return T > G || G >= Ms;
}

std::string CurveResultLine(int k, double Tnose, double TauNose, char decimalSeparator) {
    CheckCurveIndex(k);
    // the nose temperature goes to the nearest whole degree, an exact half to the even one
    return CurveNames[k] + ": " + FixedField(std::nearbyint(Tnose), 0, 4, decimalSeparator) +
           FixedField(TauNose, 1, 9, decimalSeparator);
}

void ClearComputed(SteelData& data, CurveParamTable& params) {
    data.ClearCalc();
    params = {};
}

void ComputeCurve(int k, SteelData& data, CurveParamTable& params, const std::filesystem::path& netsDir,
                  ModelHost& host) {
    ComputeCurve(k, data, params, FolderNetworkSource(netsDir), host);
}

void ComputeCurve(int k, SteelData& data, CurveParamTable& params, const NetworkSource& nets,
                  ModelHost& host) {
    CheckCurveIndex(k);
    double Tmax = 0;
    double Tnose = 0;
    double TauNose = 0;
    std::array<double, 2> Y{}; // not reset between the files
    const std::string stem = std::to_string(k) + "-" + CurveNames[k] + "_";

    // The four files form one block: the first missing or malformed file ends it silently, and the
    // values keep what they had.
    NetworkOptions options;
    const std::span<double> single = std::span<double>(Y).first(1);
    if (nets.Evaluate(stem + "T03.nts", data.CalcComp, single, options)) {
        Tmax = 1000 * Y[0];
        if (nets.Evaluate(stem + "TN3.nts", data.CalcComp, single, options)) {
            Tnose = 1000 * Y[0];
            if (nets.Evaluate(stem + "TauN3.nts", data.CalcComp, single, options)) {
                TauNose = TimeFromOutput(options.KTau, options.Log, Y[0]);
                if (nets.Evaluate(stem + "TTauN3.nts", data.CalcComp, Y, options)) {
                    // the nose is averaged over both networks
                    Tnose = (1000 * Y[0] + Tnose) * 0.5;
                    TauNose = (TimeFromOutput(options.KTau, options.Log, Y[1]) + TauNose) * 0.5;
                }
            }
        }
    }

    if (Tmax > Tnose && TauNose < NoTransformationTime) {
        // A finish curve starts below its start curve; when the start curve was not built its
        // stored Tmax is 0 and the finish curve's Tmax becomes -1.
        if ((k == 3 || k == 5) && params[k - 1][0] < Tmax) {
            Tmax = params[k - 1][0] - 1;
        }
        params[k] = {Tmax, Tnose, TauNose};
        BuildCurve(k, Tmax, Tnose, TauNose, data, host);
    }
    host.AddResultLine(CurveResultLine(k, Tnose, TauNose, host.DecimalSeparator()));
}

} // namespace kelvora
