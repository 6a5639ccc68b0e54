/*
 * Writes the comparison of the cooling model with measured diagrams as Markdown, plus a separate
 * short section on the bainite start. CoolingReport joins the text of the helpers in a fixed
 * order; they share no state and pass nothing to each other. Most error figures are worked out on
 * the spot by ScoreOutcomes from lists of curve outcomes, with an optional filter that picks the
 * curves. Variants, HeldOut and Loss are read with one common index, and Chosen is the index of
 * the variant whose held-out outcomes stand for the calibrated model.
 */
#include "netgen/report/cooling_report.h"

#include "netgen/common/text_format.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kelvora::netgen {

namespace {

// Used both to filter the curves and as the figure in the sentence, so the two stay equal. It is
// printed without decimals and has to remain a floating-point value to match its %.0f placeholder.
constexpr double RichFerritePearlite = 30; // percent: curves told apart in the phase-share check

using gen::Fmt;

// The heading and the measured diagrams: how many, which of them the fit uses.
std::string MeasuredDataParagraph(const CoolingValidation& v, const MeasuredCctSummary& summary,
                                  const std::vector<CctCase>& cases) {
    std::string s;
    // The last two counts are taken among the valid cases, so neither can exceed the first.
    int near = 0, inDomain = 0, boron = 0;
    for (const CctCase& c : cases) {
        near += c.Valid ? 1 : 0;
        // The && is evaluated before the ?:, and it stops at an invalid case, so Diagram is not
        // read there.
        inDomain += c.Valid && c.Diagram->InDomain ? 1 : 0;
        // Boron is in mass %, where 0.0001 is 1 ppm, so the limit is the 5 ppm named in the text.
        // HeldOutTables splits its rows at the same value; the two have to change together.
        boron += c.Valid && c.Diagram->Boron >= 0.0005 ? 1 : 0;
    }
    s += "## Against measured diagrams\n\n";
    s += "*This section is written by `kelvora-netgen` (`--cooling-report`); see docs/model-accuracy.md for "
         "how "
         "to regenerate.*\n\n";
    // The first five figures come from the summary of all the measured diagrams, the next three
    // are counted above from the cases, and the families come from the validation. All nine are
    // printed with %d, so the compiler would not notice a wrong order.
    s += Fmt(
        "Measured data: %d dilatometer CCT diagrams of a university steel institute's laboratory in a public "
        "digitization (heat analyses, measured cooling traces, the hardness at the end of each curve and the "
        "transformation dots; fitting and checking only, never shipped). %d have a composition, an "
        "austenitizing temperature and curves with a t8/5 and a hardness or a first dot (%d curves: %d "
        "hardness values, %d first starts). The fit and the figures below use the %d diagrams whose contents "
        "lie inside the networks' domain or within a quarter of each element's range outside it (%d inside; "
        "%d with at least 5 ppm boron), in %d families.\n\n",
        summary.Diagrams, summary.Used, summary.Curves, summary.HardnessValues, summary.FirstStarts, near,
        inDomain, boron, v.Groups);
    return s;
}

// How a measured curve is followed and what counts as its first start.
std::string MethodParagraph() {
    std::string s;
    s +=
        "Each measured curve is followed as the program follows a t8/5 path: Newtonian cooling with the "
        "measured t8/5 from the measured austenitizing temperature (raised to the program's A3 where lower), "
        "the measured hold and the free boron (what titanium and nitrogen leave; all of it where nitrogen is "
        "not analysed). The first start is the highest start the model gives (ferrite, pearlite, bainite, or "
        "Ms "
        "once 1 % martensite forms), against the highest transformation dot on the measured curve.\n\n";
    return s;
}

// The grouped cross-validation and the held-out loss of every variant.
std::string VariantTable(const CoolingValidation& v) {
    std::string s;
    // The loss width and the two scales are read from default-constructed options. A changed
    // default therefore reaches the text by itself, but the sentence is true only for a fit that
    // ran with the defaults.
    s += Fmt(
        "Grouped %d-fold cross-validation: the steels of one family (the same designation stem or nearly the "
        "same composition, one steel at two austenitizing temperatures included) are always in the same "
        "fold. Every variant is refitted on the other folds (Nelder–Mead over the kinetic coefficients, the "
        "hardness coefficients by reweighted least squares inside it) with a Huber loss of width %.1f in "
        "units of %.0f °C and %.0f HV, the hardness and the first start each averaged over its own values "
        "and the two weighed alike, and scored on the held-out diagrams. Held-out loss per variant:\n\n",
        v.Folds, CoolingFitOptions{}.HuberWidth, CoolingFitOptions{}.TemperatureScale,
        CoolingFitOptions{}.HardnessScale);
    s += "| variant | held-out loss | HV MAE | first start MAE, °C |\n|---|---|---|---|\n";
    for (std::size_t m = 0; m < v.Variants.size(); ++m) {
        // Without a filter every held-out curve of the variant counts. This gives the two mean
        // errors, while the loss in the row is the stored one that belongs to the fit.
        const CctErrors e = ScoreOutcomes(v.HeldOut[m]);
        // BrokeTrends is a list of pairs, variant index and first broken trend, not an array with
        // a slot per variant, so it has to be searched.
        const bool broke = std::any_of(v.BrokeTrends.begin(), v.BrokeTrends.end(),
                                       [m](const auto& b) { return b.first == m; });
        // One label at most: "(chosen)" is tested first and takes precedence over "(breaks a
        // trend)".
        s += Fmt("| %s%s | %.1f | %.1f | %.1f |\n", v.Variants[m].Name.c_str(),
                 m == v.Chosen ? " (chosen)" : (broke ? " (breaks a trend)" : ""), v.Loss[m], e.HardnessMae,
                 e.StartMae);
    }
    s += "\nThe variant of the lowest held-out loss whose fit on all diagrams keeps the physical trends over "
         "the domain (slower cooling never harder or more martensitic; more C, Mn, Cr, Ni, Mo or boron and a "
         "hotter austenitizing never softer; checked on 24 steels spread through the domain, 9 paths each) "
         "ships.";
    // Adds one sentence per entry, naming the trend behind the label in the table.
    for (const auto& [m, first] : v.BrokeTrends)
        s += Fmt(" \"%s\" breaks a trend (%s).", v.Variants[m].Name.c_str(), first.c_str());
    // Ends in a colon and an empty line because the list of coefficients has to follow directly.
    s += " The chosen variant, fitted on all these diagrams, is what ships "
         "(`data/Nets/cooling-model.txt`):\n\n";
    return s;
}

// The coefficients that ship.
std::string ShippedCoefficientsList(const CoolingCoefficients& shipped) {
    // In the time and undercooling arrays, index 0 is ferrite, 1 pearlite and 2 bainite. The
    // optional lines appear only when a coefficient departs from its neutral or default value, so
    // the list shows the corrections in force.
    std::string s;
    s += Fmt("- top undercooling of the start curves: ferrite %.0f °C, pearlite %.0f °C, bainite %.0f °C;\n",
             shipped.TopUndercooling[0], shipped.TopUndercooling[1], shipped.TopUndercooling[2]);
    // The factors are stored as base-10 logarithms: 0 prints as ×1.00, no change, and 0.30 as
    // ×2.00, times twice as long.
    s += Fmt("- factor on the times on cooling: ferrite ×%.2f, pearlite ×%.2f, bainite ×%.2f;\n",
             std::pow(10.0, shipped.LogIncubation[0]), std::pow(10.0, shipped.LogIncubation[1]),
             std::pow(10.0, shipped.LogIncubation[2]));
    // Ferrite and pearlite are described by one figure, taken from slot 0; slot 1 is not printed.
    // The sentence relies on both holding the same value, as does the line on grain-size
    // exponents.
    s += Fmt("- saturated free boron at 0 %% C: ferrite and pearlite times ×%.1f, bainite ×%.1f;\n",
             std::pow(10.0, shipped.LogBoron[0]), std::pow(10.0, shipped.LogBoron[2]));
    // The hold is given in seconds, 600 for the 10 minutes in the text. The ASTM number falls as
    // grains coarsen, so growth shows as smaller figures at the hotter temperatures.
    if (shipped.HasGrainGrowth())
        s +=
            Fmt("- grain growth: ASTM %.1f after 10 min at 900 °C, %.1f at 1000 °C, %.1f at 1100 °C, %.1f at "
                "1250 °C;\n",
                GrainSizeAfterHold(shipped, 900, 600), GrainSizeAfterHold(shipped, 1000, 600),
                GrainSizeAfterHold(shipped, 1100, 600), GrainSizeAfterHold(shipped, 1250, 600));
    else
        s += "- no grain-growth law (grain size 7 unless given);\n";
    // Compared exactly with a default-constructed set: a coefficient the fit left alone still
    // equals its default, so no tolerance is needed.
    if (shipped.GrainSensitivity != CoolingCoefficients{}.GrainSensitivity)
        s += Fmt("- grain-size exponents: Li's times %.2f for ferrite and pearlite, %.2f for bainite;\n",
                 shipped.GrainSensitivity[0], shipped.GrainSensitivity[2]);
    // FerriteTopAr3 acts as the switch and Ar3Shift is the figure shown. The plus in the format
    // keeps the sign, so 15 reads "+15" and is clear as a shift.
    if (shipped.FerriteTopAr3 != 0)
        s += Fmt("- ferrite starts on cooling no higher than Ouchi's Ar3 %+.0f °C;\n", shipped.Ar3Shift);
    // Stored as a logarithm per decade of the alloy factor: 0.30 doubles the times for each
    // tenfold rise of that factor. Zero means no effect, and the line is left out.
    if (shipped.LogHardenability[0] != 0)
        s += Fmt("- ferrite and pearlite times ×%.2f per decade of Grossmann's alloy factor;\n",
                 std::pow(10.0, shipped.LogHardenability[0]));
    if (shipped.LogGrowthSpread != CoolingCoefficients{}.LogGrowthSpread)
        s += Fmt("- time from start to finish on cooling: ferrite ×%.2f, pearlite ×%.2f, bainite ×%.2f;\n",
                 std::pow(10.0, shipped.LogGrowthSpread[0]), std::pow(10.0, shipped.LogGrowthSpread[1]),
                 std::pow(10.0, shipped.LogGrowthSpread[2]));
    if (shipped.HardnessSiliconLimit != CoolingCoefficients{}.HardnessSiliconLimit)
        s += Fmt("- Maynier's equations taken at no more than %.2f %% silicon;\n",
                 shipped.HardnessSiliconLimit);
    // The hardness arrays use another order than the time arrays above: 0 is martensite, 1
    // bainite, 2 ferrite-pearlite. Scale and offset act in turn: 0.95 and -12 turn a Maynier value
    // of 400 HV into 0.95 × 400 - 12 = 368 HV.
    s += Fmt(
        "- hardness: martensite %.2f × Maynier %+.0f HV, bainite %.2f × %+.0f HV, ferrite-pearlite %.2f × "
        "%+.0f HV.\n\n",
        shipped.HardnessScale[0], shipped.HardnessOffset[0], shipped.HardnessScale[1],
        shipped.HardnessOffset[1], shipped.HardnessScale[2], shipped.HardnessOffset[2]);
    return s;
}

// One row of the error tables: hardness and first-start errors of the outcomes kept; nothing when none.
std::string ErrorRow(const std::string& name, const std::vector<CurveOutcome>& o,
                     const std::function<bool(const CurveOutcome&)>& keep) {
    // The filter is handed on as it is, empty or not. A group without hardness values and without
    // first starts yields an empty string, so its row vanishes instead of showing zero errors.
    const CctErrors e = ScoreOutcomes(o, keep);
    if (e.Hardness == 0 && e.Starts == 0)
        return {};
    // A dash stands for a mean over no values, while its count still shows 0: 12 hardness values
    // with error 23.4 and bias -5.2 and no starts give "23 | -5 | 12 | – | – | 0". The inner Fmt
    // strings are temporaries that live until the outer call is done, which makes their c_str()
    // usable here.
    return Fmt("| %s | %s | %s | %d | %s | %s | %d |\n", name.c_str(),
               e.Hardness > 0 ? Fmt("%.0f", e.HardnessMae).c_str() : "–",
               e.Hardness > 0 ? Fmt("%+.0f", e.HardnessBias).c_str() : "–", e.Hardness,
               e.Starts > 0 ? Fmt("%.0f", e.StartMae).c_str() : "–",
               e.Starts > 0 ? Fmt("%+.0f", e.StartBias).c_str() : "–", e.Starts);
}

// One table of the held-out errors of every model over the outcomes kept.
std::string ModelTable(const CoolingValidation& v, const std::string& title,
                       const std::function<bool(const CurveOutcome&)>& keep) {
    // The title becomes the heading of the first column and so tells which curves were kept; it
    // must describe the same choice as the filter.
    std::string s =
        "| " + title + " | HV MAE | HV bias | curves | first start MAE, °C | bias, °C | curves |\n";
    s += "|---|---|---|---|---|---|---|\n";
    // The same filter goes to all four lists, so the rows of one table describe the same kind of
    // curve. The row labels are the models' names in the introduction of HeldOutTables.
    s += ErrorRow("calibrated", v.HeldOut[v.Chosen], keep);
    s += ErrorRow("before the calibration", v.Today, keep);
    s += ErrorRow("plain Li et al. 1998", v.PlainLi, keep);
    s += ErrorRow("mean hardness", v.MeanHardness, keep);
    s += "\n";
    return s;
}

// The held-out errors of the calibrated model beside the references: all diagrams, with and without
// boron, inside the domain.
std::string HeldOutTables(const CoolingValidation& v) {
    std::string s;
    s += "Held-out figures of the calibrated model beside the model before the calibration (the same code "
         "with "
         "no corrections and grain size 7, on the same networks), the plain 1998 model of Li, Niebuhr, "
         "Meekisho "
         "and Atteridge (its own law and tops: Andrews' extended Ac3 and Ac1, Li's Bs, Andrews' linear Ms, "
         "grain "
         "size 7, additive fractions, Koistinen–Marburger martensite, Maynier's hardness) and the mean "
         "hardness "
         "of the training folds. Bias is predicted minus measured.\n\n";
    // The braces make an empty std::function, meaning no filter. Calling an empty one throws, so
    // the scoring has to test it first.
    s += ModelTable(v, "all diagrams", {});
    // This filter and the next are complements: a steel at exactly 0.0005 % counts as a boron
    // steel. The domain table further down is a separate cut and overlaps both.
    s += ModelTable(v, "boron steels (≥ 5 ppm)",
                    [](const CurveOutcome& o) { return o.Diagram->Boron >= 0.0005; });
    s += ModelTable(v, "no boron", [](const CurveOutcome& o) { return o.Diagram->Boron < 0.0005; });
    s += ModelTable(v, "inside the domain", [](const CurveOutcome& o) { return o.Diagram->InDomain; });
    return s;
}

// The same by t8/5.
std::string ByCoolingTimeTables(const CoolingValidation& v) {
    std::string s;
    s += "By t8/5 (calibrated, held out):\n\n";
    s += "| t8/5, s | HV MAE | HV bias | curves | first start MAE, °C | bias, °C | curves "
         "|\n|---|---|---|---|---|---|---|\n";
    // Seven edges make six ranges of one decade each. A curve outside 0.1 to 10^5 s falls in no
    // row, so the counts here can add up to less than those of the table for all diagrams.
    const double decades[] = {0.1, 1, 10, 100, 1000, 1e4, 1e5};
    for (std::size_t i = 0; i + 1 < std::size(decades); ++i) {
        const double low = decades[i], high = decades[i + 1];
        const auto keep = [low, high](const CurveOutcome& o) {
            // The lower edge belongs to the range and the upper does not, so a curve with t8/5 of
            // exactly 10 s is counted once, under "10 – 100".
            return o.Measured->T85 >= low && o.Measured->T85 < high;
        };
        s += ErrorRow(Fmt("%g – %g", low, high), v.HeldOut[v.Chosen], keep);
    }
    s += "\nThe same by t8/5 for the model before the calibration and the plain 1998 model:\n\n";
    s += "| t8/5, s | model | HV MAE | HV bias | curves | first start MAE, °C | bias, °C | curves |\n"
         "|---|---|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i + 1 < std::size(decades); ++i) {
        const double low = decades[i], high = decades[i + 1];
        const auto keep = [low, high](const CurveOutcome& o) {
            return o.Measured->T85 >= low && o.Measured->T85 < high;
        };
        // The bar inside the name splits it into two cells, range and model. That is how ErrorRow,
        // which writes seven cells, fills the eight columns of this table.
        s += ErrorRow(Fmt("%g – %g | before", low, high), v.Today, keep);
        s += ErrorRow(Fmt("%g – %g | Li 1998", low, high), v.PlainLi, keep);
    }
    return s;
}

// The networks' Ms against the measured Ms of the diagrams.
std::string MsParagraph(const std::vector<CctCase>& cases) {
    std::string s;
    double msSum = 0, msBias = 0;
    int msCount = 0;
    for (const CctCase& c : cases) {
        // NaN marks a diagram without a measured Ms. A single one let through would turn both sums
        // into NaN. Valid is tested first, before Diagram is read.
        if (!c.Valid || std::isnan(c.Diagram->Ms))
            continue;
        // The absolute sum gives the typical size of the error, the signed one its direction:
        // differences of +20 and -10 °C give a mean error of 15 and a bias of +5.
        msSum += std::fabs(c.Input.Ms - c.Diagram->Ms);
        msBias += c.Input.Ms - c.Diagram->Ms;
        ++msCount;
    }
    // With no measured value there is nothing to divide by, and the paragraph is left out.
    if (msCount > 0)
        s += Fmt("\nMs (the networks' mean of five) against the measured Ms of %d of these diagrams: mean "
                 "absolute "
                 "error %.0f °C, bias %+.0f °C.\n",
                 msCount, msSum / msCount, msBias / msCount);
    return s;
}

// The phase shares against the printed shares, a check the fit does not use.
std::string PhaseShareParagraph(const CoolingValidation& v) {
    std::string s;
    // The choice is made on the measured share, not on the predicted one, so the same curves
    // qualify whichever model is scored.
    const auto richInFerrite = [](const CurveOutcome& o) {
        return o.Measured->FerritePearlite >= RichFerritePearlite;
    };
    const CctErrors calibrated = ScoreOutcomes(v.HeldOut[v.Chosen]);
    // Shares counts the scored curves that have a printed share; when there are none the function
    // returns an empty string and the report simply runs on.
    if (calibrated.Shares > 0) {
        const CctErrors rich = ScoreOutcomes(v.HeldOut[v.Chosen], richInFerrite);
        const CctErrors before = ScoreOutcomes(v.Today), beforeRich = ScoreOutcomes(v.Today, richInFerrite);
        const CctErrors li = ScoreOutcomes(v.PlainLi), liRich = ScoreOutcomes(v.PlainLi, richInFerrite);
        // The figures come as error and bias pairs in the order calibrated, before the
        // calibration, plain 1998 model, first for all curves and then for the rich ones. The
        // count of rich curves and the threshold stand between the two groups.
        s +=
            Fmt("\nPhase shares, a check the fit does not use: on %d of these curves the diagram prints "
                "percentages along the curve, and those printed above van Bohemen's Bs of the steel are "
                "taken as its ferrite and pearlite (none there: 0 %%). The model's ferrite and pearlite "
                "differ from them by %.0f percentage points held out (bias %+.0f), before the calibration "
                "%.0f (%+.0f), the plain 1998 model %.0f (%+.0f); on the %d curves with at least %.0f %% "
                "ferrite and pearlite by %.0f (%+.0f), %.0f (%+.0f) and %.0f (%+.0f).\n",
                calibrated.Shares, calibrated.ShareMae, calibrated.ShareBias, before.ShareMae,
                before.ShareBias, li.ShareMae, li.ShareBias, rich.Shares, RichFerritePearlite, rich.ShareMae,
                rich.ShareBias, beforeRich.ShareMae, beforeRich.ShareBias, liRich.ShareMae, liRich.ShareBias);
    }
    return s;
}

// The calibrated model's errors told against the scatter of repeated measurements of one steel.
std::string RepeatsParagraph(const CoolingValidation& v, const MeasuredCctSummary& summary,
                             const RepeatSpread& repeats) {
    std::string s;
    const CctErrors calibrated = ScoreOutcomes(v.HeldOut[v.Chosen]);
    // The text compares both hardness and first start, so it needs repeated values of both; with
    // either missing it is left out.
    if (repeats.Hardness > 0 && repeats.Starts > 0) {
        // Default tolerances, printed as the definition of a repeat. They describe the pairs
        // correctly as long as the pairs were looked for with the same defaults.
        const RepeatTolerance t;
        // The factor 1e4 turns mass % of free boron into ppm, so 0.0003 % reads as 3 ppm. The last
        // two figures are the overall held-out errors of the chosen variant, the same ones as in
        // its row for all diagrams.
        s += Fmt(
            "\nHow far apart two measurements of the same steel lie: %zu pairs of the %d measured diagrams "
            "hold nearly the same steel (carbon within %.2f %%, every other element within %.1f %%, free "
            "boron within %.0f ppm, austenitizing within %.0f °C: one grade as two heats, or one heat "
            "measured twice). Each one's values against the other's at the same t8/5 (linear in log t8/5 "
            "between its curves, inside its range) differ by %.0f HV in the final hardness (%d values) and "
            "%.0f °C in the first start (%d values). The calibrated model's held-out errors, %.0f HV and "
            "%.0f °C, lie well above this scatter of the measurements themselves: what is left is the "
            "model's.\n",
            repeats.Pairs.size(), summary.Used, t.Carbon, t.Alloy, t.FreeBoron * 1e4, t.Austenitizing,
            repeats.HardnessMae, repeats.Hardness, repeats.StartMae, repeats.Starts, calibrated.HardnessMae,
            calibrated.StartMae);
    }
    return s;
}

} // namespace

std::string CoolingReport(const CoolingValidation& v, const MeasuredCctSummary& summary,
                          const CoolingCoefficients& shipped, const std::vector<CctCase>& cases,
                          const RepeatSpread& repeats) {
    // The order carries meaning: the variant table ends by announcing the coefficient list, and
    // later paragraphs speak of "these diagrams" and "these curves". The last three helpers may
    // return nothing; each starts its text with a line break of its own, so leaving one out does
    // not disturb the spacing.
    return MeasuredDataParagraph(v, summary, cases) + MethodParagraph() + VariantTable(v) +
           ShippedCoefficientsList(shipped) + HeldOutTables(v) + ByCoolingTimeTables(v) + MsParagraph(cases) +
           PhaseShareParagraph(v) + RepeatsParagraph(v, summary, repeats);
}

// The check carries sums over its diagrams, not means; the division by their number happens here.
std::string BainiteOnCoolingSection(const BainiteStartCheck& check) {
    const int n = check.Diagrams;
    std::string s = std::string(BainiteOnCoolingHeading) + "\n\n";
    s += "The bainite curve's top (Tmax of 4-Bs_T03, the bainite-start temperature) is the Bs model of \"Bs "
         "against "
         "measured data\" itself: the curve calibration fits the bainite nose and times to the atlas curves "
         "but "
         "does not move the top, since the atlas curves start their bainite some 25 °C above the measured Bs "
         "of "
         "steels they were not fitted on. The measured continuous-cooling diagrams (see "
         "docs/continuous-cooling.md) arbitrate: ";
    // Returns before the divisions when no diagram qualifies. The introduction ends in "arbitrate:
    // ", so this branch and the normal one each have to complete that sentence.
    if (n == 0) {
        s += "none of their paths starts with bainite in the calibrated cooling model.\n";
        return s;
    }
    // Signed and absolute sums are divided alike: over 4 diagrams, a ProgramBias of -40 and a
    // ProgramSum of 60 read as -10 °C on average with a mean absolute 15 °C. The first pair is the
    // program's top, the second van Bohemen's formula, both measured against the same starts.
    s += Fmt(
        "on %d diagrams whose paths start with bainite in the calibrated cooling model, the highest measured "
        "first start of those paths is the bainite start on cooling. The program's top lies %+.0f °C from it "
        "on average (mean absolute %.0f °C), van Bohemen's Bs %+.0f °C (mean absolute %.0f °C); positive "
        "means above the measured start.\n",
        n, check.ProgramBias / n, check.ProgramSum / n, check.FormulaBias / n, check.FormulaSum / n);
    return s;
}

} // namespace kelvora::netgen
