/*
 * Compares the computed curves with the known points of the same curves and puts the result into
 * one line of text per curve. KnownMismatch reads the computed curve at each known temperature
 * through ComputedLogTime, averages the distances and sets the two noses side by side;
 * MismatchResultLine prints what it gathered. Distances are taken in log10 of time, so 20 s
 * against 10 s and 200 s against 100 s both count 0.30.
 */
#include "model/diagram_mismatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvora {

namespace {

std::string Fixed(double v, int decimals, char separator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    std::string s = buffer;
    std::replace(s.begin(), s.end(), '.', separator);
    std::replace(s.begin(), s.end(), ',', separator);
    return s;
}

// log10 of the computed time at temperature T, or NaN outside the curve's temperatures.
double ComputedLogTime(const Curve& curve, double T) {
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const CurvePoint& a = curve[i - 1];
        const CurvePoint& b = curve[i];
        const double high = std::max(a.T, b.T), low = std::min(a.T, b.T);
        // A time of zero or less has no logarithm, so its segments are passed over; the first
        // remaining segment that spans T decides.
        if (T > high || T < low || !(a.Tau > 0) || !(b.Tau > 0))
            continue;
        if (high == low)
            return std::log10(a.Tau);
        // Between 700 °C / 100 s and 690 °C / 10 s, T = 695 gives s = 0.5 and a result of 1.5,
        // about 31.6 s.
        const double s = (T - a.T) / (b.T - a.T);
        return std::log10(a.Tau) + s * (std::log10(b.Tau) - std::log10(a.Tau));
    }
    return NAN;
}

} // namespace

bool SameSteel(const Composition& a, const Composition& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        // 0.196 and 0.204 both round to 20 hundredths and count as equal.
        const bool same = static_cast<int>(i) < UiElementCount
                              ? std::nearbyint(a[i] * 100) == std::nearbyint(b[i] * 100)
                              : a[i] == b[i];
        if (!same) {
            return false;
        }
    }
    return true;
}

std::vector<CurveMismatch> KnownMismatch(const SteelData& data) {
    std::vector<CurveMismatch> out;
    for (int k = 1; k <= CurveCount; ++k) {
        const auto ku = static_cast<std::size_t>(k);
        const Curve& calc = data.CalcCurve[ku];
        const int n = std::min(data.ExpCount[ku], MaxExpPoints);
        if (calc.empty() || n <= 0)
            continue;
        CurveMismatch m;
        m.K = k;
        double sum = 0;
        std::size_t knownNose = 0;
        for (int i = 1; i <= n; ++i) {
            const auto iu = static_cast<std::size_t>(i);
            const double t = data.ExpCurve[ku][0][iu];
            const double T = data.ExpCurve[ku][1][iu];
            if (!(t > 0) || !std::isfinite(t) || !std::isfinite(T))
                continue;
            // Index 0 means no nose yet, as the points count from 1. The nose is taken before the
            // range test, so it may lie outside the computed temperatures.
            if (knownNose == 0 || t < data.ExpCurve[ku][0][knownNose])
                knownNose = iu;
            const double computed = ComputedLogTime(calc, T);
            if (std::isfinite(computed)) {
                sum += std::fabs(computed - std::log10(t));
                ++m.Points;
            }
        }
        if (m.Points > 0)
            m.MeanAbsLog = sum / m.Points;
        const auto computedNose = std::min_element(
            calc.begin(), calc.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.Tau < b.Tau; });
        if (knownNose > 0 && computedNose->Tau > 0) {
            m.HasNose = true;
            m.NoseTimeFactor = computedNose->Tau / data.ExpCurve[ku][0][knownNose];
            m.NoseShift = computedNose->T - data.ExpCurve[ku][1][knownNose];
        }
        if (m.Points > 0 || m.HasNose)
            out.push_back(m);
    }
    return out;
}

std::string MismatchResultLine(const CurveMismatch& m, char decimalSeparator) {
    std::string line = CurveNames.at(static_cast<std::size_t>(m.K)) + ": от известной";
    if (m.Points > 0)
        line += " |Δlg t| " + Fixed(m.MeanAbsLog, 2, decimalSeparator) + ";";
    if (m.HasNose) {
        const double factor = m.NoseTimeFactor;
        line += " нос: время ×" + Fixed(factor, factor < 10 ? 2 : 0, decimalSeparator) + ", T " +
                (m.NoseShift >= 0 ? "+" : "") + Fixed(m.NoseShift, 0, decimalSeparator) + " °C";
    }
    // Without a nose part the line would end in the separator.
    if (line.back() == ';')
        line.pop_back();
    return line;
}

} // namespace kelvora
