#include "diagram/temper_chart.h"

#include "model/hardness_conversion.h"
#include "model/number_text.h"
#include "model/steel_hardness.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

namespace {

constexpr ColorValue TemperCurveColors[] = {ColorBlue, ColorRed};
constexpr const char* TemperTimeNames[] = {"1 ч", "10 ч"};

// The text of a number with the separator in place of the point.
std::string TemperChartNumber(double value, int decimals, char separator) {
    std::string text = FixedNumber(value, decimals);
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

} // namespace

TemperChart ComputeTemperChart(const TemperingCoefficients& coefficients, const Composition& composition,
                               double a1, const TemperingStart& start, std::string heading) {
    TemperChart chart;
    chart.Heading = std::move(heading);
    chart.HighTemperature = std::max(TemperChartLowTemperature + TemperChartStep, a1 - 1);
    double high = 0;
    double low = 1e9;
    for (std::size_t i = 0; i < TemperChartTimes.size(); ++i) {
        for (double T = TemperChartLowTemperature; T <= chart.HighTemperature; T += TemperChartStep) {
            const TemperingOutcome o = Temper(coefficients, composition, a1, start, T, TemperChartTimes[i]);
            if (o.Result) {
                const TemperedHardness& r = *o.Result;
                chart.Curves[i].push_back({T, r.HV, r.Band68[0], r.Band68[1]});
                high = std::max(high, r.Band68[1]);
                low = std::min(low, r.Band68[0]);
            }
        }
    }
    if (high > 0) {
        chart.TopHV = std::ceil(high / 100 + 0.01) * 100;
        chart.BottomHV = std::max(0.0, std::floor(low / 100 - 0.01) * 100);
    }
    return chart;
}

std::string TemperChartHeading(const std::string& steel, const std::string& structure,
                               const TemperingStart& start, char separator) {
    const double hv = MixedHardness(start.Constituents, start.Fractions);
    const auto hrc = VickersToRockwellC(hv);
    std::string text = steel.empty() ? std::string() : steel + "; ";
    return text + "до отпуска: " + structure + ", " + TemperChartNumber(hv, 0, separator) + " HV" +
           (hrc ? " (" + TemperChartNumber(*hrc, 1, separator) + " HRC)" : std::string());
}

void DrawTemperChart(Canvas& canvas, const TemperChart& chart) {
    const int width = canvas.Width();
    const int height = canvas.Height();
    canvas.SetBrushColor(ColorWhite);
    canvas.FillRect({0, 0, width, height});
    FontSpec font;
    font.Height = -13;
    canvas.SetFont(font);
    canvas.SetFontColor(ColorBlack);
    const int line = canvas.TextHeight("Hg");
    const int headingLines = chart.Heading.empty() ? 1 : 2;
    const Rect plot{90, 10 + headingLines * (line + 4), width - 30, height - 2 * line - 20};
    if (plot.Width() < 10 || plot.Height() < 10) {
        return;
    }
    const double span = std::max(chart.HighTemperature - TemperChartLowTemperature, 1.0);
    const auto x = [&](double T) {
        return plot.Left +
               static_cast<int>(std::lround((T - TemperChartLowTemperature) / span * plot.Width()));
    };
    const auto y = [&](double hv) {
        return plot.Bottom - static_cast<int>(std::lround((hv - chart.BottomHV) /
                                                          (chart.TopHV - chart.BottomHV) * plot.Height()));
    };
    const auto centred = [&](int middle, int top, const std::string& text) {
        canvas.TextOut(middle - canvas.TextWidth(text) / 2, top, text);
    };

    int top = 6;
    if (!chart.Heading.empty()) {
        centred(width / 2, top, chart.Heading);
        top += line + 4;
    }
    centred(width / 2, top,
            "Твёрдость после отпуска HV (HRC): синяя — 1 ч, красная — 10 ч, пунктир — полоса 68 %");

    canvas.SetPenColor(ColorBlack);
    canvas.SetPenWidth(1);
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.MoveTo(plot.Left, plot.Top);
    canvas.LineTo(plot.Right, plot.Top);
    canvas.LineTo(plot.Right, plot.Bottom);
    canvas.LineTo(plot.Left, plot.Bottom);
    canvas.LineTo(plot.Left, plot.Top);
    for (double hv = chart.BottomHV; hv <= chart.TopHV + 1e-9; hv += 100) {
        const int py = y(hv);
        canvas.MoveTo(plot.Left - 5, py);
        canvas.LineTo(plot.Left, py);
        const auto hrc = VickersToRockwellC(hv);
        const std::string text = FixedNumber(hv, 0) + (hrc ? " (" + FixedNumber(*hrc, 0) + ")" : "");
        canvas.TextOut(plot.Left - 8 - canvas.TextWidth(text), py - line / 2, text);
    }
    for (double T = 100; T <= chart.HighTemperature; T += 100) {
        const int px = x(T);
        canvas.MoveTo(px, plot.Bottom);
        canvas.LineTo(px, plot.Bottom + 5);
        centred(px, plot.Bottom + 7, FixedNumber(T, 0));
    }
    centred((plot.Left + plot.Right) / 2, height - line - 6, "Температура отпуска, °C");

    for (std::size_t i = 0; i < chart.Curves.size(); ++i) {
        const std::vector<TemperChartPoint>& curve = chart.Curves[i];
        if (curve.empty()) {
            continue;
        }
        canvas.SetPenColor(TemperCurveColors[i]);
        const auto polyline = [&](double TemperChartPoint::*value) {
            canvas.MoveTo(x(curve.front().Temperature), y(curve.front().*value));
            for (const TemperChartPoint& p : curve) {
                canvas.LineTo(x(p.Temperature), y(p.*value));
            }
        };
        canvas.SetPenWidth(1);
        canvas.SetPenStyle(PenStyle::Dot);
        polyline(&TemperChartPoint::Low68);
        polyline(&TemperChartPoint::High68);
        canvas.SetPenWidth(2);
        canvas.SetPenStyle(PenStyle::Solid);
        polyline(&TemperChartPoint::HV);
    }
    canvas.SetPenWidth(1);
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.SetPenColor(ColorBlack);
}

std::string TemperChartCsv(const TemperChart& chart, char separator) {
    const char field = separator == ',' ? ';' : ',';
    std::string text = "\xEF\xBB\xBF";
    if (!chart.Heading.empty()) {
        text += chart.Heading + "\r\n\r\n";
    }
    text += "Температура отпуска, °C";
    for (const char* time : TemperTimeNames) {
        for (const char* what : {"HV", "HRC", "HV −68 %", "HV +68 %"}) {
            text += field + std::string(what) + " " + time;
        }
    }
    text += "\r\n";
    const std::size_t rows = chart.Curves.front().size();
    for (std::size_t r = 0; r < rows; ++r) {
        text += TemperChartNumber(chart.Curves.front()[r].Temperature, 0, separator);
        for (const std::vector<TemperChartPoint>& curve : chart.Curves) {
            if (r >= curve.size()) {
                text += std::string(4, field);
                continue;
            }
            const TemperChartPoint& p = curve[r];
            const auto hrc = VickersToRockwellC(p.HV);
            text += field + TemperChartNumber(p.HV, 1, separator) + field +
                    (hrc ? TemperChartNumber(*hrc, 1, separator) : std::string()) + field +
                    TemperChartNumber(p.Low68, 1, separator) + field +
                    TemperChartNumber(p.High68, 1, separator);
        }
        text += "\r\n";
    }
    return text;
}

} // namespace kelvora
