/*
 * Turns fitted error-band figures into Markdown for two documents: the isothermal section comes
 * from an ErrorModel, the continuous-cooling one from a CctBandFit. Both functions read their
 * argument, append text to a string in reading order and return it; nothing is fitted or written
 * to disk here. Most sentences are fixed words describing calculations done elsewhere, so a change
 * to the method needs the matching words changed here too. In the pairs of shares and half-widths,
 * index 0 is the 68 % band and index 1 the 95 % band.
 */
#include "netgen/report/bands_sections.h"

#include "netgen/common/text_format.h"

namespace kelvora::netgen {

// Goes from how the bands are made, through how well they held on held-out data, to the shipped
// widths and the file format. Pieces with figures go through Fmt and the others are appended as
// they are, which decides how a percent sign is written: doubled inside a Fmt format, single
// elsewhere.
std::string ErrorModelSection(const ErrorModel& m) {
    using gen::Fmt;
    // Shares are kept as fractions, so 0.683 becomes "68.3 %". The result must be appended to the
    // text, not placed in a format string, where its percent sign would start a conversion.
    const auto percent = [](double share) { return Fmt("%.1f %%", 100.0 * share); };
    std::string s = "## How sure is a curve\n\n";
    s += "With \"Показывать погрешность\" (Options window) the diagram draws a light band around each "
         "computed "
         "curve and around A1, A3 and Ms: the darker band holds the measured value with a probability of "
         "about 68 %, the lighter one 95 %. `kelvora-cli compute --json` and `Model.compute` give the same "
         "intervals. The bands come from `data/Nets/error-bands.txt`, which the generator writes with the "
         "networks; the program never reads measured data.\n\n"
         "![Steel 35 computed with its bands, beside its known diagram (kelvora-cli render --steel 1 --known "
         "--compute-steel --bands)](error-bands.png)\n\n";
    // The arguments must follow the order and types of the placeholders: folds, points, diagrams,
    // centres, slope. The slope is formatted on its own with %g and passed as a C string; that
    // temporary lives until the outer Fmt returns. The divisors of the contents are typed into the
    // sentence, not read from the model, so they have to be kept equal to the scale that the
    // distances use.
    s += Fmt(
        "How they are made. The grouped %d-fold cross-validation above leaves every measured diagram out "
        "once; at each of its measured points that the held-out model draws, the error is the computed "
        "minus the measured log10 t (%zu points of %d diagrams). The half-width of the band is a quantile "
        "of the absolute error, taken separately for each curve at five places along it (the top, "
        "halfway down to the nose, the nose, 50 °C and 150 °C below it; linear in between) and "
        "multiplied by 1 + s·d, where d is the distance of the composition from the nearest centre of the "
        "measured steels (contents divided by the domain range: C 0.6, Mn 1.8, Si 1.9, Cr 3.5, Ni 4.5, "
        "Mo 1, W 1, V 0.3, Al 0.1 %%). The centres are %zu k-means centres of the measured steels, each "
        "the mean of at least three; in the cross-validation a held-out steel's distance is taken to the "
        "centres of its fold's training steels. The slope s = %s was chosen so that the bands hold their "
        "share equally near and far from the measured steels.\n\n",
        m.Folds, m.Points.size(), m.Diagrams, m.Bands.Centres.size(),
        Fmt("%g", m.Bands.DistanceSlope).c_str());
    // Joined with + rather than formatted, so the percent signs stay single and the one figure,
    // the far distance, is inserted as its own %g text (0.50 appears as 0.5).
    s += "A1, A3 and Ms get ± f·√(a² + (z·σ)²), where σ is the standard deviation of the five estimates "
         "(z = 1 for 68 %, 2 for 95 %), f the same distance factor and a fitted so that the band holds its "
         "share: A1 and A3 against the held-out measured Ac1 and Ac3 of the same folds (calibrated formulas "
         "refitted without the fold), Ms against the Ms lines of the measured diagrams, a source the Ms "
         "networks were not fitted to. The results list says \"состав далеко от измеренных сталей: "
         "погрешность больше\" "
         "when d exceeds " +
         Fmt("%g", m.Bands.FarDistance) + ", the distance nine in ten held-out steels stayed within.\n\n";
    // The goal ranges are fixed words for the reader to hold against the tables below; no row is
    // marked or dropped by them.
    s += "How well they are calibrated. Every figure below comes from bands fitted without the fold they are "
         "checked on (a second cross-validation over the held-out errors), so the shares are what a new "
         "steel can expect. Goal: 60–76 % inside the 68 % band, 90–98 % inside the 95 % band.\n\n";
    // The three coverage tables share this order of five columns, so a column added here has to be
    // added to every row builder that fills the table.
    s += "| curve | held-out points | inside 68 % band | inside 95 % band | median 68 % half-width, decades "
         "|\n"
         "|---|---|---|---|---|\n";
    // Curves are numbered from 1, and slot 0 of CurveCoverage holds the total. Starting at 0 would
    // put the total among the curves.
    for (std::size_t k = 1; k <= 5; ++k) {
        const Coverage& c = m.CurveCoverage[k];
        // A count of 412, shares of 0.68 and 0.951 and a median of 0.213 end the row as "412 |
        // 68.0 % | 95.1 % | 0.21". The widths are in decades of time: 0.21 means a factor of about
        // 1.6 either way.
        s += "| " + CurveNames[k] + " | " + std::to_string(c.Count) + " | " + percent(c.Inside[0]) + " | " +
             percent(c.Inside[1]) + " | " + Fmt("%.2f", c.MedianHalfWidth) + " |\n";
    }
    {
        // The total comes last and ends with two line breaks; the empty line closes the Markdown
        // table before the next paragraph.
        const Coverage& c = m.CurveCoverage[0];
        s += "| all | " + std::to_string(c.Count) + " | " + percent(c.Inside[0]) + " | " +
             percent(c.Inside[1]) + " | " + Fmt("%.2f", c.MedianHalfWidth) + " |\n\n";
    }
    s += "By distance from the measured steels (thirds of the held-out points):\n\n"
         "| distance d | held-out points | inside 68 % band | inside 95 % band | median 68 % half-width, "
         "decades |\n|---|---|---|---|---|\n";
    // Each entry pairs the two ends of a distance range with its coverage. The loop prints
    // whatever entries there are, while the heading above speaks of thirds, so the model has to
    // supply three.
    for (const auto& [range, c] : m.ByDistance)
        s += Fmt("| %.2f–%.2f | %d | ", range[0], range[1], c.Count) + percent(c.Inside[0]) + " | " +
             percent(c.Inside[1]) + " | " + Fmt("%.2f", c.MedianHalfWidth) + " |\n";
    // The leading line break makes an empty line after the last row; without it Markdown would
    // read this header as one more row of the distance table.
    s += "\n| temperature | held-out values | inside 68 % band | inside 95 % band | median 68 % half-width, "
         "°C "
         "|\n|---|---|---|---|---|\n";
    // Slot 0 is a blank filler that lets the names share the index of TemperatureCoverage: 1 is
    // A1, 2 is A3, 3 is Ms.
    static const char* against[4] = {"", "A1 (measured Ac1)", "A3 (measured Ac3)", "Ms (diagrams' Ms)"};
    for (std::size_t j = 1; j <= 3; ++j) {
        const Coverage& c = m.TemperatureCoverage[j];
        // The explicit std::string is needed because two C strings cannot be joined with +.
        // Half-widths here are in °C, hence one decimal instead of the two used for decades.
        s += std::string("| ") + against[j] + " | " + std::to_string(c.Count) + " | " + percent(c.Inside[0]) +
             " | " + percent(c.Inside[1]) + " | " + Fmt("%.1f", c.MedianHalfWidth) + " |\n";
    }
    s += "\nShipped half-widths at a measured steel (d = 0), 68 % / 95 %, decades of log10 t:\n\n"
         "| curve | top | halfway | nose | 50 °C below | 150 °C below |\n|---|---|---|---|---|---|\n";
    for (std::size_t k = 1; k <= 5; ++k) {
        s += "| " + CurveNames[k];
        // Every knot adds a bar and its cell, and the closing bar follows the loop. The header
        // names five places, so a curve needs five knots, ordered from the top to 150 °C below the
        // nose, for the widths to land under the right names.
        for (const auto& knot : m.Bands.Curves[k])
            s += Fmt(" | %.2f / %.2f", knot.HalfWidth[0], knot.HalfWidth[1]);
        s += " |\n";
    }
    s += "\nA1, A3, Ms: a = ";
    for (std::size_t j = 1; j <= 3; ++j) {
        const auto& t = m.Bands.Temperatures[j];
        // Base is the a of the formula given earlier, the half-width before the spread of the
        // estimates is added. The separator is empty for the first temperature, so the list
        // neither starts nor ends with a comma.
        s += Fmt("%s%.1f / %.1f °C", j > 1 ? ", " : "", t.Base[0], t.Base[1]);
    }
    s += " (68 % / 95 %). Distance slope, calibration loss (sum of squared share errors over the thirds): ";
    // Each pair is a slope that was tried and its loss: 0.5 with 0.0123 prints as "0.5 (0.0123)".
    // The full stop that ends the list opens the next piece of text.
    for (std::size_t i = 0; i < m.SlopeLoss.size(); ++i)
        s += Fmt("%s%g (%.4f)", i > 0 ? ", " : "", m.SlopeLoss[i].first, m.SlopeLoss[i].second);
    // Fixed text, including the description of the band file, so a change to the file's keywords
    // or units has to be repeated here. The 300 in 300 / r is the 800 to 500 °C interval: a
    // constant 3 °C/s counts as t8/5 = 100 s, which is the knot at log10 t8/5 = 2.
    s +=
        ".\n\nThe bands describe the calibrated model, which the curve files follow to a few hundredths of a "
        "decade (table \"Curve files against the reference model\"). They say nothing about compositions "
        "outside the domain.\n\n"
        "Continuous cooling. The cooling model's grouped cross-validation (docs/continuous-cooling.md, "
        "\"Against measured diagrams\") leaves every measured CCT diagram out once; the held-out curves of "
        "the chosen variant give the error of the final hardness and of the first start temperature. Their "
        "half-widths are quantiles of the absolute error at log10 t8/5 = 0, 1, 2, 3 and 4 (t8/5 from 1 s to "
        "10^4 s; a constant rate r counts as t8/5 = 300 / r), each from the curves within a decade of it "
        "(weights falling linearly), linear in between and constant beyond, after each error is divided by "
        "exp(g (d - d0)), d the steel's distance from the measured steels above and d0 the median of the "
        "measured CCT steels'; a composition's bands are the knots' times exp(g (d - d0)), g chosen so "
        "that they hold their share near and far alike (docs/continuous-cooling.md, \"How sure\"). With "
        "\"Показывать "
        "погрешность\" the cooling window gives the hardness as \"420 ± 25\" (68 %) and draws the start-"
        "temperature bands around the start lines Фн, Пн and Бн; `kelvora-cli cct --json` (\"intervals\"), "
        "`batch --cct --intervals` and `Model.cct(..., intervals=True)` give the ± at both levels.\n\n"
        "The band file (`error-bands.txt`, text, `#` starts a comment): a first line "
        "`kelvora-error-bands 1`; `scale` with the nine divisors of the contents (C Mn Si Cr Ni Mo W V Al, "
        "mass %); one `centre` line per centre (nine contents, mass %); `distance-slope s`; `far-distance "
        "D`; "
        "per curve `curve Fs P h68 h95` lines with decreasing positions P (1 the top, 0 the nose, −1 100 °C "
        "below it) and half-widths in decades; per temperature `temperature A1 a68 z68 a95 z95` (°C and "
        "multipliers of σ); optionally `cct hardness L h68 h95` (HV) and `cct start-temperature L h68 h95` "
        "(°C) lines with increasing log10 t8/5 L (a file with one `cct hardness h68 h95` line without L, as "
        "earlier generators wrote it, has one width for every path) and `cct distance-growth g d0 dmax` "
        "(d taken as dmax beyond it; without the line, the same width everywhere). "
        "A missing or malformed file gives a message and the diagram without bands.\n\n";
    return s;
}

// Describes how the bands are made, then their coverage, how they widen with distance, the
// coverage by thirds and last the shipped widths.
std::string CctBandsSection(const CctBandFit& fit) {
    // The shipped half-widths at t8/5 of 1, 10, 100, 1000 and 10^4 s: "37 / 72, 43 / 93, ..."
    const auto widths = [](const std::vector<CctBandKnot>& knots) {
        std::string text;
        // The times are passed in seconds, not as logarithms. No distance is passed, so the widths
        // are those before any widening. The separator depends on the text being empty, which
        // holds for the first time alone.
        for (const double t85 : {1.0, 10.0, 100.0, 1000.0, 10000.0}) {
            text +=
                (text.empty() ? "" : ", ") + gen::Fmt("%.0f / %.0f", ErrorBands::CctHalfWidth(knots, t85, 0),
                                                      ErrorBands::CctHalfWidth(knots, t85, 1));
        }
        return text;
    };
    // In this function s is the coverage of the first starts, and the output is collected in text;
    // in ErrorModelSection s is the output.
    const CctCoverage& h = fit.HardnessCoverage;
    const CctCoverage& s = fit.StartCoverage;
    std::string text = std::string(CctBandsHeading) + "\n\n";
    text += "*This section is written by `kelvora-netgen` (`--cooling-report`) with the bands.*\n\n";
    text +=
        "With «Показывать погрешность» (Options window) the window's table and picture give each path's "
        "hardness as \"420 ± 25\" and the picture draws light bands above and below the start lines (Фн, "
        "Пн, Бн): the darker holds the measured value with a probability of about 68 %, the lighter 95 %. "
        "The ± come from `data/Nets/error-bands.txt`: the held-out curves of the cross-validation above "
        "(the variant that ships), their absolute errors of the final hardness and of the first start "
        "temperature taken as quantiles along log10 t8/5 (a constant rate r counts as t8/5 = 300 / r; "
        "docs/model-accuracy.md, \"How sure is a curve\").\n\n";
    // Four hardness figures come first, then the same four for the first start; both groups are
    // numbers, so swapping them would compile and print wrong statements.
    text +=
        gen::Fmt("Checked the same way (bands fitted without a fold of families, counted on it), the %d "
                 "held-out hardness values lie %.1f %% inside the 68 %% band and %.1f %% inside the 95 %% "
                 "band (median 68 %% half-width %.0f HV), the %d first starts %.1f %% and %.1f %% (median "
                 "%.0f °C).\n\n",
                 h.Count, 100 * h.Inside[0], 100 * h.Inside[1], h.MedianHalfWidth, s.Count, 100 * s.Inside[0],
                 100 * s.Inside[1], s.MedianHalfWidth);
    // A growth of exactly 0 means no widening, as exp(0) is 1, and the text then leaves out the
    // formula. Otherwise, with g = 0.5 and d0 = 0.2, a steel at d = 1.2 gets half-widths exp(0.5)
    // = 1.65 times the printed ones. Both branches end by introducing the table that follows.
    text +=
        fit.Widening.Growth == 0
            ? std::string("The bands are the same at every distance from the measured steels. Held out, by "
                          "thirds of the distance d:\n\n")
            : gen::Fmt("The errors grow with the steel's distance d from the measured steels of the "
                       "isothermal calibration (contents divided by the domain range, docs/model-"
                       "accuracy.md), so the bands widen with it: a composition's half-widths are those "
                       "below times exp(%g (d - %.2f)) with d no larger than %.2f (the farthest measured "
                       "diagram's), the growth of %zu tried whose bands hold their share best in each third "
                       "of the distances. Held out, by thirds of d:\n\n",
                       fit.Widening.Growth, fit.Widening.Reference, fit.Widening.Limit,
                       fit.GrowthLoss.size());
    text += "| d | hardness: curves | inside 68 % | inside 95 % | median 68 % half-width, HV | first start: "
            "curves | inside 68 % | inside 95 % | median 68 % half-width, °C |\n"
            "|---|---|---|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < 3; ++i) {
        // Two bounds make three ranges: 0.15 and 0.32 give "up to 0.15", "0.15 to 0.32" and "above
        // 0.32".
        const std::string d = i == 0   ? gen::Fmt("up to %.2f", fit.ThirdBounds[0])
                              : i == 1 ? gen::Fmt("%.2f to %.2f", fit.ThirdBounds[0], fit.ThirdBounds[1])
                                       : gen::Fmt("above %.2f", fit.ThirdBounds[1]);
        // Hardness and first start keep separate counts, because a measured curve may have one
        // value and not the other.
        const CctCoverage& a = fit.HardnessByThird[i];
        const CctCoverage& b = fit.StartByThird[i];
        text += gen::Fmt("| %s | %d | %.1f %% | %.1f %% | %.0f | %d | %.1f %% | %.1f %% | %.0f |\n",
                         d.c_str(), a.Count, 100 * a.Inside[0], 100 * a.Inside[1], a.MedianHalfWidth, b.Count,
                         100 * b.Inside[0], 100 * b.Inside[1], b.MedianHalfWidth);
    }
    text += "\n";
    // The widths are quoted at the reference distance, where the widening factor exp(g (d - d0))
    // is 1, so the knots can be printed unscaled. The brackets around the condition matter: +
    // binds tighter than ?:, and without them the whole sum would become part of the condition.
    // The two sample factors appear only when the bands widen.
    text +=
        gen::Fmt("The shipped 68 %% / 95 %% half-widths at t8/5 of 1, 10, 100, 1000 and 10^4 s, at d = %.2f: "
                 "hardness ",
                 fit.Widening.Reference) +
        widths(fit.Hardness) + " HV; first start " + widths(fit.StartTemperature) +
        " °C (wide where few measured curves are)" +
        (fit.Widening.Growth == 0 ? std::string(".\n\n")
                                  : gen::Fmt("; times %.2f at d = 0.3, %.2f at d = 1.\n\n",
                                             fit.Widening.Factor(0.3), fit.Widening.Factor(1)));
    text += "The start bands are those of the first start, drawn around every start line. `kelvora-cli cct "
            "--json` gives them in `intervals`, `batch --cct --intervals` and `Model.cct(..., "
            "intervals=True)` as columns.\n";
    return text;
}

} // namespace kelvora::netgen
