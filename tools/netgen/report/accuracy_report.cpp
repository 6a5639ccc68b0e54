/*
 * Turns the finished results of a generator run into one Markdown page. Each section function
 * reads the const ReportInputs, or a part of it, and returns its text; WriteReport joins the
 * pieces in page order, merges in the error-model section and writes the file. Nothing is fitted
 * here: the code averages, pools, converts to percent and picks a sentence by whether a correction
 * was chosen or a check was run. The functions share no state, but they rely on fixed index
 * conventions (curves 1 to 5 are Fs, Ps, Pf, Bs, Bf) and on result lists that run in step. Figures
 * typed into the prose do not follow the data and have to be edited along with the code they
 * describe.
 */
#include "netgen/report/accuracy_report.h"

#include "netgen/common/text_format.h"
#include "netgen/fit/statistics.h"
#include "netgen/isothermal/table_file.h"
#include "netgen/report/bands_sections.h"
#include "netgen/report/report_file.h"

#include <algorithm>
#include <cmath>

namespace kelvora::netgen::gen {

namespace {

// The lines of one report section, each ended by a newline.
struct Section {
    // The text so far; a section function returns it when its last line is added.
    std::string Text;
    // Makes a local object named add callable like a function. An empty string yields a blank
    // line, which Markdown needs to end a paragraph and to set off a table or a list; within a
    // table there must be none.
    void operator()(const std::string& line) { Text += line + "\n"; }
};

// The title and how to regenerate the page.
std::string HeaderSection() {
    // This section takes no inputs: the commands and paths are fixed text and have to be kept in
    // line with the options the generator accepts.
    Section add;
    add("# Accuracy of the shipped network and table files");
    add("");
    add("This page is written by `kelvora-netgen`, the generator of `data/Nets/*.nts`, "
        "`data/Nets/cooling-model.txt` and `data/Table/*.txt`. "
        "Regenerate everything (network files, tables, this page and the section \"Against measured "
        "diagrams\" "
        "of docs/continuous-cooling.md) from the repository root with");
    add("");
    // The fence opened here is closed after the command lines; without its partner the rest of the
    // page would be shown as code.
    add("```");
    add("cmake --preset release && cmake --build build/release --target kelvora-netgen");
    // The escaped pair leaves a single backslash at the end of the printed line, so the shell
    // joins it with the option line that follows.
    add("build/release/bin/kelvora-netgen --data ../shared/data --out data --report docs/model-accuracy.md "
        "\\");
    add("    --cooling-report docs/continuous-cooling.md");
    add("```");
    add("");
    add("`--cooling-only` refits only the continuous-cooling coefficients on the networks already in "
        "`--out`.");
    add("");
    add("All random numbers come from fixed seeds and nothing depends on the clock or on threads, so the "
        "same build reproduces the files byte for byte. The measured data is not part of the project; "
        "without it the generator stops and names the missing file.");
    add("");
    return add.Text;
}

// "Data used": the measured sets, what was kept of them, the published models and the samples.
std::string DataUsedSection(const ReportInputs& in) {
    // Lines passed through Fmt double their literal percent signs, while lines given to add
    // directly carry a single one. Moving a sentence from one form to the other means changing its
    // percent signs too.
    Section add;
    add("## Data used");
    add("");
    add("Measured data (not committed, read from the folder given with `--data`):");
    add("");
    // The five counts follow the order of the sentence: read, outside the domain, merged, screened
    // out, used. The limits named between them are typed text, not values taken from the summary.
    add(Fmt(
        "- `ms_train.csv`: martensite-start temperatures. Sources: the martensite-start data set of the "
        "Materials Algorithms Project (University of Cambridge, public-domain research data) and Ms values "
        "tabulated from Chinese handbooks and atlases of transformation diagrams. %d rows; %d outside the "
        "composition domain or with more than traces of elements the networks cannot see (any Co; Nb, Ti "
        "or N above 0.05 %%, B above 0.01 %%, Cu above 0.3 %%); %d merged into an earlier row of the same "
        "composition (median Ms); %d screened out as outliers because their Ms lies more than 100 °C from "
        "every one of Andrews' linear and product formulas, Steven–Haynes and van Bohemen; %d rows used.",
        in.MsSummary.Rows, in.MsSummary.OutsideDomain, in.MsSummary.Duplicates, in.MsSummary.Outliers,
        in.MsSummary.Kept));
    // There is no outlier count here, unlike for Ms, so the sentence has four numbers.
    add(Fmt("- `bs_train.csv`: bainite-start temperatures of low-alloy steels from a published supplement "
            "compiling measured Bs values (reference numbers of the compilation are kept with the rows). "
            "%d rows; %d outside the domain (silicon down to 0 %% accepted) or with cobalt; %d merged as "
            "duplicates; %d rows used.",
            in.BsSummary.Rows, in.BsSummary.OutsideDomain, in.BsSummary.Duplicates, in.BsSummary.Kept));
    add("");
    // The heading and its blank lines appear only when something was screened out; otherwise the
    // page would show a heading over an empty list.
    if (!in.MsSummary.OutlierLines.empty()) {
        add("Ms rows screened out:");
        add("");
        for (const auto& l : in.MsSummary.OutlierLines)
            add("- " + l);
        add("");
    }
    // Points is indexed by curve number, so entries 1 to 5 fill the five slots of the Fs / Ps / Pf
    // / Bs / Bf phrase in that order and entry 0 is not printed.
    add(Fmt(
        "- `ttt_train.csv` and `ttt_train_points.csv`: isothermal transformation diagrams digitized from a "
        "published German steel-knowledge database of isothermal diagrams (a public digitization; the "
        "diagrams are copyrighted and used here for fitting and checking only). %d diagrams, %d inside the "
        "composition domain (%d groups of steels of one grade or near-duplicates), with %d / %d / %d / %d / "
        "%d measured points on the Fs / Ps / Pf / Bs / Bf curves; %d points of the ferrite finish and of "
        "the bainite 50/90/95 %% curves have no counterpart among the program's curves and are not used. "
        "%d in-domain diagrams have no ferrite-start curve of their own (ferrite and pearlite start as one "
        "curve there); their start curve is compared with Ps.",
        in.DiagramSummary.Diagrams, in.DiagramSummary.InDomain, in.DiagramSummary.Groups,
        in.DiagramSummary.Points[1], in.DiagramSummary.Points[2], in.DiagramSummary.Points[3],
        in.DiagramSummary.Points[4], in.DiagramSummary.Points[5], in.DiagramSummary.DroppedPoints,
        in.DiagramSummary.NoFerrite));
    // Screened counts single values, not rows: one row can lose its Ac1 and keep its Ac3. The used
    // Ac1 and Ac3 are therefore counted separately and need not be equal.
    add(Fmt("- `critical_train.csv`: Ac1, Ac3 and Ms measured by dilatometry, from an in-house dilatometer "
            "database published with the same digitization. %d rows, %d inside the domain; together with the "
            "Ac1/Ac3 of %d in-domain diagrams. %d values screened out (Ac1 outside 650–850 °C, Ac3 outside "
            "700–1000 °C, Ac3 less than 5 °C above Ac1, or more than 60 °C from Andrews' formula: column "
            "shifts and slips); %d Ac1 and %d Ac3 values used. Its Ms values are not used (the Ms networks "
            "keep the larger Ms set above).",
            in.CriticalRowsSummary.Rows, in.CriticalRowsSummary.InDomain, in.CriticalRowsSummary.DiagramRows,
            in.CriticalRowsSummary.Screened, in.CriticalRowsSummary.Ac1, in.CriticalRowsSummary.Ac3));
    add("");
    add("Published models: Andrews (1965) Ac1, Ac3 and extended Ac3; Eldis Ae1, Ae3; Grange (1961) Ae1, Ae3; "
        "Ms formulas of Andrews (linear and product), Kung and Rayment, Steven and Haynes, van Bohemen "
        "(2012); Bs formulas of Steven and Haynes, van Bohemen (2012), Li et al. (1998), Kirkaldy and "
        "Venugopalan (1983); the isothermal kinetics of Li, Niebuhr, Meekisho and Atteridge (1998), "
        "recalibrated to the measured diagrams for the curve files, and of Kirkaldy and Venugopalan (1983) "
        "for the tables.");
    add("");
    // The test count is passed twice because it applies to each kind of composition. Under
    // FullBudget each training sample holds 2400 + 800 = 3200 compositions, and the held-out
    // samples hold 1000 each.
    add(Fmt("Compositions for the model-based networks: sample A and sample B each hold %d realistic "
            "compositions (a measured Ms, Bs or diagram steel of the domain, each content perturbed by a "
            "normal error of "
            "10 %% of the content plus 2 %% of the element's range, kept inside the domain) and %d drawn "
            "uniformly over the domain box (sum at most 10 %%). Accuracy is measured on two further held-out "
            "samples of %d realistic and %d uniform compositions.",
            in.Plan.Realistic, in.Plan.Uniform, in.Plan.Test, in.Plan.Test));
    add("");
    return add.Text;
}

// "The networks": how they are made, one row per written file, and the read-back check.
std::string NetworksSection(const ReportInputs& in) {
    // The three long paragraphs describe the recipes of network_fitting.h in words; the table and
    // the read-back sentence after them are filled from the results.
    Section add;
    add("## The networks");
    add("");
    // The error units are the last arguments of TemperatureScale and TimeScale: an error of 10 °C
    // and one of 0.1 decade both count as 2 units, which lets one network learn a temperature and
    // a time together. The exception for Bs comes from Recipes::TimeLog, which returns 2 for curve
    // 4 and 1 for the others.
    add("Every file is a feed-forward network of logistic neurons (slope 1) whose inputs are the raw mass "
        "percentages `C100 Mn100 Si100 Cr100 Ni100 Mo100 W100 V100 Al100`; the input scaling is folded into "
        "the first layer. Temperatures are 1000 × output (°C). Time outputs use `KTau = 7` (0.1 s to 1e7 s); "
        "nose times of curves that do not form within 999000 s are taught as 10^6.5 s, nose times below "
        "0.126 s as 0.126 s (the time output cannot go below 0.1 s). The bainite-start time files use the "
        "double-logarithmic scale (`Log = 2`), which spends more of the output on the short times of "
        "bainite noses; the others `Log = 1`. Fitting: L-BFGS on the mean squared error (errors counted in "
        "units of 5 °C and 0.05 decade), 15 % of the samples held out for early stopping, fixed seeds. The "
        "Ms "
        "networks carry a small weight decay.");
    add("");
    // Which formula and which rows each estimate learns is spelled out because the spread of the
    // five is reported later; had they the same labels, that spread would show little more than
    // fitting noise.
    add("The five estimates of A1 and A3 learn calibrated formulas: each is a published formula plus a "
        "linear correction in C, Mn, Si, Cr, Ni, Mo and V (contents divided by their domain range, "
        "least absolute error with a ridge pull) fitted to the measured Ac1 or Ac3; A3 also gets a local "
        "correction (see \"A1 and A3 against measured Ac1 and Ac3\"). A1: Andrews' Ac1 (0-A1, and 0-ttt2, "
        "0-ttt4 "
        "each on a bootstrap resample of the measured rows), Eldis' Ae1 (0-ttt1, bootstrap) and Grange's Ae1 "
        "(0-ttt3); A3: Andrews' Ac3 (0-A3, and 0-ttt1, 0-ttt4 on bootstrap resamples), his extended Ac3 "
        "(0-ttt2, bootstrap) and Grange's Ae3 (0-ttt3). The members differ in the formula and in the rows "
        "they saw, so the spread of the five still shows how uncertain the temperature is. The five Ms "
        "estimates are networks of different sizes fitted to the measured Ms (0-Ms on all rows, 0-ttt1 … "
        "0-ttt4 each on its own bootstrap resample).");
    add("");
    // The split between the samples mirrors Recipes::CurveFile, where file 3 reads sample B and
    // files 0 to 2 read sample A. Averaging helps only as far as the errors of the two estimates
    // are independent.
    add("Curve files: labels from the calibrated curve model (see \"Curves against measured diagrams\"): "
        "Li's "
        "law at the nose, starts at 1 % and finishes at 99 % transformed, with its own composition "
        "coefficients, activation energy and exponents refitted to the measured diagrams. The top "
        "temperature starts from the calibrated A3 (Fs), the calibrated A1 (Ps, Pf) or Bs (Bs, Bf; van "
        "Bohemen's formula with a linear correction fitted to the measured Bs, see below); Pf and Bf keep "
        "their Tmax at least 1 °C below that of Ps and Bs. stem_TTauN3 is fitted on sample B with its own "
        "seed and architecture, independently of stem_TN3 and stem_TauN3 (sample A), so that the program's "
        "average of the two reduces the error.");
    add("");
    // The header, the separator row and the row format below each have ten cells; a new column has
    // to be added to the three together, or the cells shift.
    add("| file | layers | learns | trained on | samples | fit RMS | validation RMS | unit | KTau | Log |");
    add("|---|---|---|---|---|---|---|---|---|---|");
    // Rows keep the order of the records. Architecture returns a temporary string whose c_str()
    // stays valid until the statement ends, which covers the call of Fmt; the pointer must not be
    // stored for later. KTau and Log are read from the fitted network itself, so the row shows
    // what was really used even if the prose above is not updated.
    for (const auto& r : in.Records)
        add(Fmt("| %s | %s | %s | %s | %zu | %.3f | %.3f | %s | %d | %d |", r.File.c_str(),
                Architecture(r.Fit.Net).c_str(), r.Learns.c_str(), r.Data.c_str(), r.Samples, r.Fit.TrainRms,
                r.Fit.ValidationRms, r.FitUnit.c_str(), r.Fit.Net.KTau, r.Fit.Net.Log));
    add("");
    // The difference is printed with three significant digits, not fixed decimals, so that a tiny
    // rounding difference still shows as a number and not as 0.000.
    add(Fmt("Every file was read back through the program's own reader (`TOurNet`) and evaluated on %zu "
            "compositions; the largest difference from the fitted network was %.3g.",
            in.CheckSample.size(), in.WorstReadBack));
    add("");
    return add.Text;
}

// "Ms against measured data": the cross-validation of the Ms networks and formulas.
std::string MsSection(const ReportInputs& in) {
    // The scores come ready from the cross-validation; this section only lays them out.
    Section add;
    add("## Ms against measured data");
    add("");
    // The fold count is that of the plan: 5 under FullBudget and 2 under SmallBudget, so a page
    // from a small run says so itself.
    add(Fmt("%d-fold cross-validation over the %zu measured Ms rows used: every network is refitted without "
            "the fold it is tested on (the A1/A3 parts of the 0-ttt networks included); the formulas are "
            "evaluated on the same folds.",
            in.Plan.Folds, in.MsCv.Rows));
    add("");
    add("| method | mean absolute error, °C | RMS error, °C |");
    add("|---|---|---|");
    // The two lists run in step: entry i of both must belong to the same method. The name and the
    // loop bound are taken from Mae alone, so Rmse has to be at least as long and in the same
    // order.
    for (std::size_t i = 0; i < in.MsCv.Mae.size(); ++i)
        add(Fmt("| %s | %.1f | %.1f |", in.MsCv.Mae[i].first.c_str(), in.MsCv.Mae[i].second,
                in.MsCv.Rmse[i].second));
    add("");
    return add.Text;
}

// "Bs against measured data": the cross-validation of the Bs model and its correction.
std::string BsSection(const ReportInputs& in) {
    // Two things are judged here, the corrected formula and the network that learns it, so the
    // table shows what is lost between the two.
    Section add;
    add("## Bs against measured data");
    add("");
    // The cap of 520 °C is mentioned because the scores concern the Bs temperature itself, while a
    // drawn bainite curve cannot start above the cap.
    add(Fmt("%d-fold cross-validation over the %zu measured Bs rows used. In each fold the correction of van "
            "Bohemen's formula is refitted on the training rows, the Bs top network (4-Bs_T03 recipe) is "
            "refitted to the corrected formula over sample A, and both are tested on the held-out rows. The "
            "curve law caps the top of the drawn bainite curves at 520 °C.",
            in.Plan.Folds, in.BsCv.Rows));
    add("");
    add("| method | mean absolute error, °C | RMS error, °C |");
    add("|---|---|---|");
    for (std::size_t i = 0; i < in.BsCv.Mae.size(); ++i)
        add(Fmt("| %s | %.1f | %.1f |", in.BsCv.Mae[i].first.c_str(), in.BsCv.Mae[i].second,
                in.BsCv.Rmse[i].second));
    add("");
    // The strength named here is BsRidge in network_fitting.h. If that constant or the set of Bs
    // rows changes, the comparison has to be run again and this paragraph rewritten, since none of
    // its numbers is computed.
    add("The ridge strength (20, on contents divided by their domain range) was chosen by comparing "
        "0.3 to 1e9 on these folds: weaker ridges overfit the 66 rows and do worse than van Bohemen, so the "
        "correction is in effect a shift of van Bohemen's formula with small element terms.");
    add("");
    // The sign is printed with each number, so the terms read as one sum. Because contents are
    // divided by their range, a coefficient is the shift over the full range: −9 for Mn would mean
    // −9 · 0.9 / 1.8 = −4.5 °C at 0.9 % Mn. Coefficient 0 is the constant; Mo shows no divisor
    // because its range counts as 1.
    add(Fmt("Correction fitted on all rows (added to van Bohemen's Bs, contents divided by their domain "
            "range): %+.1f %+.1f·C/0.6 %+.1f·Mn/1.8 %+.1f·Si/1.9 %+.1f·Cr/3.5 %+.1f·Ni/4.5 %+.1f·Mo °C.",
            in.Bs.Coef[0], in.Bs.Coef[1], in.Bs.Coef[2], in.Bs.Coef[3], in.Bs.Coef[4], in.Bs.Coef[5],
            in.Bs.Coef[6]));
    add("");
    return add.Text;
}

// "Curves against measured diagrams", first part: the method and the strengths chosen on the folds.
std::string CurveMethodParagraphs(const ReportInputs& in) {
    // The pieces of this chapter are joined by CurvesSection; the heading stands only in this
    // first one.
    Section add;
    add("## Curves against measured diagrams");
    add("");
    // Keeping similar steels in one fold matters for the score: a near-duplicate left in the
    // training part would let the kernel correction recall the held-out diagram instead of
    // predicting it.
    add(Fmt(
        "Grouped %d-fold cross-validation over the %d in-domain measured diagrams: steels of one grade and "
        "near-duplicates are always in the same fold. In every fold the calibrated A1/A3 formulas and the "
        "calibrated curve model are refitted on the other folds and scored on the held-out diagrams, with "
        "the curves drawn exactly as the program draws them: the curve law from Tmax, Tnose and TauNose, "
        "Pf and Bf below Ps and Bs, tops capped at A3 (Fs), A1 (Ps, Pf) and 520 °C (Bs, Bf), down to Ms "
        "(the Ms networks). The absolute error of log10 t is taken at the measured points the program draws; "
        "coverage is the "
        "share of measured points at temperatures where the program draws the curve; the nose error is "
        "the drawn nose temperature against the measured point of shortest time, for curves whose "
        "shortest time lies inside their measured range. The finish curves are compared before the "
        "program moves them behind their start curves.",
        in.CurveCv.Folds, in.DiagramSummary.InDomain));
    add("");
    // The penalty for a point above the drawn top is a fixed cost of 1.25 decades; without one, a
    // fit could lower its loss by drawing less of the curve and leaving hard points out.
    add("The calibrated model: for each curve Tmax = top + shift + linear terms in C, Mn, Si, Cr, Ni, Mo, W, "
        "V; "
        "Tnose from Li's nose relation ΔT = n T_N² / (Q/R) with n refitted, plus a shift and linear terms; "
        "log10 TauNose from Li's law at the nose, ln τ = ln F − n' ln ΔT + Q'/(R T) + const, with the "
        "coefficients of ln F (C, Mn, Si, Cr, Ni, Mo or √Mo, W, V and six products Mo·Ni, Cr·Mo, C·Cr, "
        "C·Mn, Mn·Cr, Ni·Cr), n' and Q' refitted. All start at Li's values at grain size 7 and are pulled "
        "back towards them by an L2 penalty. The fit minimises a Huber loss (scale 0.2 decade) of Δlog10 t "
        "over every measured point above Ms, through the program's curve law and tops; a point above the "
        "drawn top costs as much as an error of 1.25 decades, so that coverage is rewarded. L-BFGS, "
        "gradients by central differences, no randomness.");
    add("");
    {
        // Builds a list such as "0.1 (0.3000), 1 (0.2500)"; the separator is left out while the
        // string is still empty, so there is no leading comma.
        std::string lambdas;
        for (const auto& [l, loss] : in.CurveCv.LambdaLoss)
            lambdas += Fmt("%s%g (%.4f)", lambdas.empty() ? "" : ", ", l, loss);
        add(Fmt("Penalty strength chosen on the folds: %g. Cross-validated robust loss per strength: %s.",
                in.CurveCv.Lambda, lambdas.c_str()));
    }
    add("");
    add("On top of it, a smooth correction of the nose temperature and of log10 TauNose of each curve: for "
        "every training diagram the two offsets that fit its measured curve best through the program's "
        "curve law (same robust loss, a light pull towards zero), regressed on the composition by kernel "
        "ridge regression (contents divided by their domain range, squared-exponential kernel, zero mean). "
        "Far from the measured steels the correction fades to zero and the model is the calibrated one; "
        "Tmax is not corrected, and the nose times of Fs and Ps are not either (a local correction would "
        "let more alloy shorten them; the calibrated fit is held against that). Its centres are the measured "
        "compositions: they exist only while the "
        "generator runs, and the curve files learn the corrected model over the domain sample.");
    {
        // Same joining for the kernel settings, where each entry shows length, ridge and loss as
        // "length / ridge (loss)".
        std::string grid;
        for (const auto& [k, loss] : in.CurveCv.KernelLoss)
            grid += Fmt("%s%g / %g (%.4f)", grid.empty() ? "" : ", ", k.Length, k.Ridge, loss);
        // A ridge of 0 marks that no kernel correction was chosen. Either sentence prints the full
        // list of losses, so the reader can check the choice in both cases.
        if (in.CurveCv.Kernel.Ridge > 0)
            add(Fmt(
                "Kernel length and ridge chosen on the same folds: %g and %g. Cross-validated robust loss "
                "per length / ridge: %s.",
                in.CurveCv.Kernel.Length, in.CurveCv.Kernel.Ridge, grid.c_str()));
        else
            add(Fmt("No kernel length and ridge lowered the cross-validated loss (%s): the correction is not "
                    "applied.",
                    grid.c_str()));
    }
    // There is no closing blank line here: the table that follows begins with its own. A paragraph
    // put between the two needs to keep one blank line on each side.
    return add.Text;
}

// The cross-validated scores of every curve model, one row per model and curve.
std::string CurveScoresTable(const CurveValidation& v) {
    // The same row layout serves cross-validated and in-sample scores, so the method text is what
    // tells them apart.
    Section add;
    add("");
    add("| model | curve | mean abs. Δlog10 t | median abs. Δlog10 t | coverage | measured points | nose "
        "error "
        "MAE, °C | noses |");
    add("|---|---|---|---|---|---|---|---|");
    {
        // Entry 0 is empty so that the curve number indexes the names directly.
        static const char* names[] = {"", "Fs", "Ps", "Pf", "Bs", "Bf"};
        // A copy, because the in-sample row is appended to it and the results passed in must stay
        // as they are for the paragraphs that read them later.
        std::vector<CurveMethodScores> rows = v.Curves;
        // Added last and labelled as not cross-validated: its errors are measured on diagrams the
        // model was fitted to, so it must not be read as a rival of the held-out rows.
        rows.push_back(
            {"calibrated model without the kernel correction, fitted to all diagrams (not cross-validated)",
             v.InSample});
        for (const auto& m : rows) {
            // Errors and counts are pooled over the five curves for the closing row of the method,
            // and start afresh for each method.
            std::vector<double> all, noses;
            int points = 0, covered = 0;
            for (std::size_t k = 1; k <= 5; ++k) {
                const auto& sc = m.Scores[k];
                // Coverage divides by at least 1, so a curve without measured points shows 0.0 %
                // instead of a division by zero. The time errors are stored as absolute values,
                // the nose errors with their sign, hence MeanAbsOf for the latter.
                add(Fmt("| %s | %s | %.2f | %.2f | %.1f %% | %d | %.0f | %zu |", m.Method.c_str(), names[k],
                        MeanOf(sc.AbsError), MedianOf(sc.AbsError),
                        100.0 * sc.Covered / std::max(1, sc.Points), sc.Points, MeanAbsOf(sc.NoseError),
                        sc.NoseError.size()));
                // The single errors are kept, not the curve means, because a median over the five
                // curves cannot be formed from five medians.
                all.insert(all.end(), sc.AbsError.begin(), sc.AbsError.end());
                noses.insert(noses.end(), sc.NoseError.begin(), sc.NoseError.end());
                points += sc.Points;
                covered += sc.Covered;
            }
            // Pooling gives each measured point the same weight: 100 points at 0.2 and 300 at 0.6
            // give 0.50, not the 0.40 that averaging the two curve means would give.
            add(Fmt("| %s | all | **%.2f** | %.2f | %.1f %% | %d | %.0f | %zu |", m.Method.c_str(),
                    MeanOf(all), MedianOf(all), 100.0 * covered / std::max(1, points), points,
                    MeanAbsOf(noses), noses.size()));
        }
    }
    add("");
    return add.Text;
}

// The reference models and the measured points no drawn curve can reach.
std::string CurveReachParagraphs(const CurveValidation& v) {
    // Explains which part of the missing coverage in the table follows from the drawing rules and
    // not from the model.
    Section add;
    // The floor is fitted to the very curve it is scored on, so it shows the limit of the curve
    // law and is no forecast for a new steel.
    add("Li's law is the model the curve files learnt before this calibration (grain size 7, tops from the "
        "uncalibrated formulas); Kirkaldy–Venugopalan uses the same tops with its own Bs formula and its "
        "nose found numerically; neither is refitted, so their figures are the same on every fold. The floor "
        "fits the curve law's three numbers to each measured curve on its own (its Tmax above the curve's "
        "highest point): no model of the three numbers from the composition can do better. Bs coverage is "
        "capped by the 520 °C top of the bainite curves: measured bainite starts above 520 °C are never "
        "drawn.");
    add("");
    // Percentage of the measured points of curve k, with the point count taken from the first
    // method. With no methods or no points the divisor becomes 1, so a count of 0 prints as 0.0 %.
    // Example: 30 of 200 points give 15 %.
    const auto share = [&](int k, int n) {
        const int points = v.Curves.empty() ? 0 : v.Curves[0].Scores[static_cast<std::size_t>(k)].Points;
        return 100.0 * n / std::max(1, points);
    };
    // The two losses are added before dividing, which is right as long as no point is in both
    // counts. With 200 points, 30 above the top and 20 below Ms, 100 − 25 = 75 % can still be
    // reached.
    const auto reach = [&](int k) {
        const auto ku = static_cast<std::size_t>(k);
        return 100.0 - share(k, v.AboveBainiteTop[ku] + v.BelowMeasuredMs[ku]);
    };
    // The arguments go in pairs, Bs (4) then Bf (5): first above the top, then below Ms, then the
    // reachable share.
    add(Fmt("Some measured points lie where the program, by its rules, draws no curve for any composition: "
            "above the 520 °C bainite top (Bs %.1f %%, Bf %.1f %% of their points) or below the "
            "diagram's own measured Ms (the measured bainite curves often run on below it; Bs %.1f %%, "
            "Bf %.1f %%). Even with every top and every Ms exact, coverage could reach at most %.1f %% "
            "for Bs and %.1f %% for Bf.",
            share(4, v.AboveBainiteTop[4]), share(5, v.AboveBainiteTop[5]), share(4, v.BelowMeasuredMs[4]),
            share(5, v.BelowMeasuredMs[5]), reach(4), reach(5)));
    add("");
    return add.Text;
}

// What limits the error: how far the measured diagrams of neighbouring steels lie apart, and what the
// alloy-trend rule costs.
std::string CurveLimitsParagraphs(const CurveValidation& v) {
    // Sets the scatter between similar steels beside the model's error, because a function of
    // composition alone has to give neighbouring steels nearly the same curve.
    Section add;
    const auto& n = v.Neighbours;
    std::string spread;
    // The list reads like "Fs 0.50 (12), Ps 0.40 (15)". The comma is left out for curve number 1,
    // so that curve has to come first in CurveDefinitions.
    for (const auto& curve : CurveDefinitions) {
        const auto k = static_cast<std::size_t>(curve.K);
        spread += Fmt("%s%s %.2f (%d)", k == 1 ? "" : ", ", curve.Name, MeanOf(n.AbsDiff[k]), n.Pairs[k]);
    }
    // The distance is printed from NeighbourDistance and so follows the constant, while the number
    // of training diagrams at the end is typed.
    add(Fmt("What limits the error. Measured diagrams of neighbouring steels (each diagram against the "
            "nearest steel of another grade whose contents, divided by the domain range, lie within %.1f) "
            "differ at the same temperature by %s decades (mean |Δlog10 t|, diagrams compared in "
            "brackets): differences of heat, grain size, austenitizing and digitizing that the "
            "composition does not show. On top of that, the model learns its composition trends from "
            "about 70 diagrams in each fold's training part.",
            NeighbourDistance, spread.c_str()));
    const auto& free = v.TrendFree;
    // Zero checks mean there is nothing to compare with, and the paragraph is dropped together
    // with the blank line that sets it off.
    if (free.Checks > 0) {
        add("");
        // The first figure pools the errors of the curves as the "all" rows do, so it can be
        // compared with them directly; entries 1 and 2 are Fs and Ps, the two curves whose nose
        // times the rule protects.
        add(Fmt("The alloy-trend rule costs accuracy too. Applied to the nose times of Fs and Ps as "
                "well, the kernel correction would reach %.2f decades for all curves on the same folds "
                "(Fs %.2f, Ps %.2f), but more C, Mn, Cr, Ni or Mo would then shorten those nose times "
                "by more than 0.01 decade in %d of %d checks on the trend sample, by up to %.2f decades. "
                "The curve files keep the rule.",
                MeanOf(AllAbsErrors(free.Scores)), MeanOf(free.Scores[1].AbsError),
                MeanOf(free.Scores[2].AbsError), free.Shortened, free.Checks, free.Worst));
    }
    add("");
    return add.Text;
}

// The refitted constants of the calibrated model beside Li's.
std::string RefittedConstantsTable(const CalibratedModel& model) {
    // Printing fitted and starting values side by side shows how far the penalty let each constant
    // move: one that equals its bracket was held by the penalty or had no data to pull it.
    Section add;
    add("Refitted constants of the model fitted to all diagrams (Li's values in brackets):");
    add("");
    add("| curve | Tmax shift, °C | nose n | n' | Q'/R, K | ln F: C | Mn | Si | Cr | Ni | Mo |");
    add("|---|---|---|---|---|---|---|---|---|---|---|");
    // Both columns of values come from the same Describe call, once on the fitted curve and once
    // on the prior of the same curve number, so each pair is in the same units.
    for (const auto& curve : CurveDefinitions) {
        const auto d = model.Curves[static_cast<std::size_t>(curve.K)].Describe();
        const auto p = CalibratedCurve::Prior(curve.K).Describe();
        // The first five cells. Only the shift of Tmax stands without a bracket; it is signed
        // because it is added to the top temperature.
        std::string row =
            Fmt("| %s | %+.0f | %.2f (%.0f) | %.2f (%.0f) | %.0f (%.0f) |", curve.Name, d.TmaxShift,
                d.NoseExponent, p.NoseExponent, d.TauExponent, p.TauExponent, d.QOverR, p.QOverR);
        // Six of the ln F coefficients, C to Mo in the header's order, each closing its own cell:
        // 5 + 6 = 11 cells match the header. The coefficients of W, V and the products are left
        // out of the table.
        for (std::size_t e = 0; e < 6; ++e)
            row += Fmt(" %.2f (%.2f) |", d.LnF[e], p.LnF[e]);
        add(row);
    }
    add("");
    return add.Text;
}

// The physical trends of the calibrated model over the held-out samples.
std::string AlloyTrendParagraph(const ReportInputs& in) {
    // The figures concern the calibrated model, not the networks that learn it; a network could
    // still break a trend that its labels keep.
    Section add;
    // The composition count is the sum of both held-out samples, while the checks count single
    // increases of one element for one curve. One composition therefore yields several checks,
    // fewer where an increase would leave the domain.
    add(Fmt("Physical trends: over the %zu held-out compositions, raising C by 0.05 %%, Mn by 0.2 %%, Cr or "
            "Ni by 0.3 %% or Mo by 0.1 %% (within the domain) shortened the nose time of Fs or Ps of the "
            "calibrated model by more than 0.01 decade in %d of %d cases (largest shortening %.3f decade). "
            "The fit penalises such shortenings on a separate sample of compositions; the shipped networks "
            "are "
            "checked the same way by the test suite.",
            in.TestRealistic.size() + in.TestUniform.size(), in.Trends.Violations, in.Trends.Checks,
            in.Trends.Worst));
    add("");
    return add.Text;
}

// "Curves against measured diagrams".
std::string CurvesSection(const ReportInputs& in) {
    // The order matters for the text as well as for the layout: the first piece ends without a
    // blank line and the second begins with one, and later paragraphs refer to the table above
    // them.
    return CurveMethodParagraphs(in) + CurveScoresTable(in.CurveCv) + CurveReachParagraphs(in.CurveCv) +
           CurveLimitsParagraphs(in.CurveCv) + RefittedConstantsTable(in.Model) + AlloyTrendParagraph(in);
}

// "A1 and A3 against measured Ac1 and Ac3": the cross-validation of the calibrated formulas.
std::string CriticalSection(const ReportInputs& in) {
    // A1 and A3 are judged separately from the curves, although both serve as tops of the drawn
    // curves and an error in them moves the curves too.
    Section add;
    add("## A1 and A3 against measured Ac1 and Ac3");
    add("");
    // The fold count comes from the curve validation and not from the plan, because these scores
    // belong to its grouped folds. The ridge strength is printed from the constant, so this
    // sentence follows a change of it.
    add(Fmt(
        "The same grouped %d folds over the measured Ac1 (%d values) and Ac3 (%d values) of the in-domain "
        "diagrams and dilatometer rows: the calibrated formulas are refitted without the held-out fold; the "
        "published formulas are not fitted. The linear corrections minimise the absolute error (a few "
        "measured values are far off) with a ridge pull of strength %g on contents divided by their domain "
        "range.",
        in.CurveCv.Folds, in.CriticalRowsSummary.Ac1, in.CriticalRowsSummary.Ac3, CriticalRidge));
    add("");
    {
        const auto& choice = in.CurveCv.CriticalChoice;
        std::string grid;
        // Each setting shows two errors, A1 first and A3 second, even though just A3 can get the
        // correction; this lets the reader see what the same setting would do to A1.
        for (const auto& [k, loss] : choice.Loss)
            grid +=
                Fmt("%s%g / %g (%.1f, %.1f)", grid.empty() ? "" : ", ", k.Length, k.Ridge, loss[0], loss[1]);
        // As for the curves, a ridge of 0 means that no correction was chosen. The length and
        // ridge are printed only when there is one, since a length says nothing without it.
        if (choice.A3.Ridge > 0)
            add(Fmt(
                "A3 then gets one local correction of what the mean of its five estimates leaves: kernel "
                "ridge regression on the composition, as for the curves' noses, added to every estimate so "
                "that they keep their differences. Its length and ridge were chosen on the same folds: %g "
                "and "
                "%g. Cross-validated mean absolute error of A1 and A3 per length / ridge (ridge 0: none): "
                "%s. "
                "A1 keeps its linear correction: A1 is also the top of the pearlite curves, and its local "
                "correction made them worse on the same folds by more than it helped A1.",
                choice.A3.Length, choice.A3.Ridge, grid.c_str()));
        else
            add(Fmt("No local correction lowered the cross-validated error of A3 (%s).", grid.c_str()));
        add("");
    }
    // Entry 0 is A1 and entry 1 is A3. These errors include what the networks lose against the
    // formulas they learn, but are measured on rows used for fitting, so they are not comparable
    // with the held-out table below.
    add(Fmt("The temperature networks learn the formulas fitted to all rows over the domain sample. As the "
            "program computes them (mean of the five networks, whole degrees), A1 and A3 lie %.1f °C and "
            "%.1f °C from all the measured Ac1 and Ac3 (in-sample, not cross-validated). The small networks "
            "follow the local correction of A3 only in part: it changes over about a tenth of the domain "
            "range.",
            in.NetworkCriticalMae[0], in.NetworkCriticalMae[1]));
    add("");
    add("| estimate | A1 vs Ac1: mean absolute error, °C | mean error | A3 vs Ac3: mean absolute error, °C | "
        "mean error |");
    add("|---|---|---|---|---|");
    // The stored errors keep their sign, so size and bias come from the same list: errors of +10
    // and −10 give a mean absolute error of 10.0 and a mean error of 0.0. A large second figure
    // therefore points to a constant shift.
    for (const auto& c : in.CurveCv.Critical)
        add(Fmt("| %s | %.1f | %+.1f | %.1f | %+.1f |", c.Method.c_str(), MeanAbsOf(c.A1), MeanOf(c.A1),
                MeanAbsOf(c.A3), MeanOf(c.A3)));
    add("");
    return add.Text;
}

// "Curve files against the reference model": the fidelity of the curve files.
std::string CurveFilesSection(const ReportInputs& in) {
    // Measures only the step from the calibrated model to the networks. The distance from measured
    // diagrams is in the chapter on the curves, and the two errors should not be taken for each
    // other.
    Section add;
    add("## Curve files against the reference model");
    add("");
    // The time errors leave out compositions whose curve does not form or is too fast for the time
    // scale, because their labels were clipped; such compositions still count in the shares of the
    // last three columns.
    add("The program's values from the four files of each curve (Tmax from stem_T03; Tnose the mean of "
        "stem_TN3 and stem_TTauN3; TauNose the mean of the times of stem_TauN3 and stem_TTauN3) against the "
        "calibrated model, over the held-out samples. Nose-time errors are in decades of log10 time, over "
        "the "
        "compositions whose reference curve forms (nose time below 999000 s) and whose nose time is at least "
        "0.126 s; \"built agrees\" is the share of compositions where the program and the reference agree on "
        "whether the curve forms at all.");
    add("");
    add("| curve | sample | Tmax RMS °C | Tnose RMS °C | nose time RMS, decades | TauN3 alone | TTauN3 alone "
        "| largest nose time error | compositions | reference forms | built agrees | reference below 0.126 s "
        "|");
    add("|---|---|---|---|---|---|---|---|---|---|---|---|");
    // The columns do not follow the field order of FidelityRow: the share of curves that form is
    // printed before the agreement. The shares are stored from 0 to 1 and become percent here. The
    // columns for the single files beside the averaged one show what the averaging gains.
    for (const auto& f : in.FidelityRows)
        add(Fmt("| %s | %s | %.2f | %.2f | %.3f | %.3f | %.3f | %.3f | %zu | %.1f %% | %.1f %% | %.1f %% |",
                f.Curve.c_str(), f.Sample.c_str(), f.TmaxRms, f.TnoseRms, f.TauRms, f.TauSingleRms,
                f.TauPairRms, f.TauMaxAbs, f.TauCount, 100.0 * f.RefBuilt, 100.0 * f.Agreement,
                100.0 * f.BelowRange));
    add("");
    return add.Text;
}

// "Spread of the five temperature estimates" over the held-out samples.
std::string SpreadSection(const ReportInputs& in) {
    // A wide spread marks compositions where the estimates disagree; it says nothing about an
    // error they have in common.
    Section add;
    add("## Spread of the five temperature estimates");
    add("");
    add("Standard deviation of the five estimates of each temperature (°C): mean and 95th percentile over "
        "the "
        "held-out samples.");
    add("");
    add("| sample | A1 mean | A1 95 % | A3 mean | A3 95 % | Ms mean | Ms 95 % |");
    add("|---|---|---|---|---|---|---|");
    // The pairs hold pointers, so the lists of deviations are not copied. Both pairs must have the
    // same type for the braced list to work, which they have as both spreads share one type.
    for (const auto& [name, sd] :
         {std::pair{"realistic", &in.RealisticSpread}, std::pair{"uniform", &in.UniformSpread}}) {
        // Index 0 is A1, 1 is A3 and 2 is Ms; the percentile is asked for as a fraction, 0.95. The
        // mean and the percentile are printed together because a few compositions at the edge of
        // the domain can be far above the average.
        add(Fmt("| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f |", name, Mean((*sd)[0]),
                Percentile((*sd)[0], 0.95), Mean((*sd)[1]), Percentile((*sd)[1], 0.95), Mean((*sd)[2]),
                Percentile((*sd)[2], 0.95)));
    }
    add("");
    return add.Text;
}

// "The catalogue steels": computed by the model layer from the written files, beside the handbook.
std::string CatalogueSection(const ReportInputs& in) {
    // This section checks the whole chain, from the written files through the model layer, where
    // the earlier ones look at single steps.
    Section add;
    add("## The catalogue steels");
    add("");
    add("Computed by the program's own model code from the shipped files, next to the handbook values of the "
        "catalogue (the networks were not tuned to these four steels). In brackets: the spread (standard "
        "deviation) of the five estimates.");
    add("");
    add("| steel | A1 computed | A1 handbook | A3 computed | A3 handbook | Ms computed | Ms handbook | "
        "Andrews "
        "Ac1 | Andrews Ac3 | Andrews Ms (linear) |");
    add("|---|---|---|---|---|---|---|---|---|---|");
    // The catalogue results run in step with CatalogueSteels: result i must belong to steel i, and
    // there must be one for each steel.
    for (std::size_t i = 0; i < CatalogueSteels.size(); ++i) {
        const auto& s = CatalogueSteels[i];
        const auto& d = in.Catalogue[i].Data;
        const auto& e = in.Catalogue[i].Spread;
        // The indices are offset by one: the computed temperatures use 1 to 3 for A1, A3 and Ms,
        // while the spreads use 0 to 2. The last three cells are published formulas evaluated here
        // on the steel's composition, as a yardstick that needs no fitting.
        add(Fmt("| %s | %d (±%.0f) | %d | %d (±%.0f) | %d | %d (±%.0f) | %d | %.0f | %.0f | %.0f |",
                s.Grade.c_str(), d.CalcTemp[1], e[0], s.A1, d.CalcTemp[2], e[1], s.A3, d.CalcTemp[3], e[2],
                s.Ms, AndrewsAc1(s.Comp), AndrewsAc3(s.Comp), MsAndrewsLinear(s.Comp)));
    }
    add("");
    add("Curves of the catalogue steels: the program's Tmax, Tnose and TauNose against the calibrated model, "
        "and "
        "whether the program built the curve.");
    add("");
    add("| steel | curve | Tmax | Tnose | TauNose, s | model Tmax | model Tnose | model TauNose, s | points "
        "|");
    add("|---|---|---|---|---|---|---|---|---|");
    // A second pass over the steels, since its table has one row per curve and cannot be
    // interleaved with the one above.
    for (std::size_t i = 0; i < CatalogueSteels.size(); ++i) {
        const auto& s = CatalogueSteels[i];
        const auto& res = in.Catalogue[i];
        for (const auto& curve : CurveDefinitions) {
            // Reference and parameters are both indexed by curve number, so the slot 0 of each is
            // passed over.
            const auto& ref = res.Reference[static_cast<std::size_t>(curve.K)];
            const auto& p = res.Params[static_cast<std::size_t>(curve.K)];
            // The program's parameters hold the nose time in seconds, the reference its logarithm,
            // so the latter is raised first: 1.5 becomes 31.6 s. The last cell is the number of
            // drawn points, and 0 there means that the curve was not built.
            add(Fmt("| %s | %s | %.0f | %.0f | %.3g | %.0f | %.0f | %.3g | %zu |", s.Grade.c_str(),
                    curve.Name, p[0], p[1], p[2], ref.Tmax, ref.Tnose, std::pow(10.0, ref.LogTau),
                    res.Data.CalcCurve[static_cast<std::size_t>(curve.K)].size()));
        }
        // A message takes the third cell and six empty ones follow, which makes up the nine cells
        // of the table. Messages belong to the steel and not to a curve, so they come after its
        // curve rows.
        for (const auto& m : res.Messages)
            add("| " + s.Grade + " | message | " + m + " | | | | | | |");
    }
    add("");
    return add.Text;
}

// "Tables of the catalogue steels": how the table files are made and what their curves span.
std::string TablesSection(const ReportInputs& in) {
    // Keeps the table files apart from measured data: the text says first that they are computed,
    // and by which model.
    Section add;
    add("## Tables of the catalogue steels");
    add("");
    // The time window and the limit of 25 points explain the spans below: a curve can end because
    // its times leave the window, not because the transformation stops there.
    add("`data/Table/35-1.txt`, `20H.txt`, `45G2S.txt` and `12H2N2-1.txt` are not measurements. Their curves "
        "are computed with the Kirkaldy–Venugopalan model (independent of the calibrated model that the "
        "networks learn) at ASTM grain size 7, start at 1 % and finish at 99 % transformed, with the steel's "
        "handbook "
        "A3 and A1 as Ae3 and Ae1, Bs from the Kirkaldy–Venugopalan formula, down to the handbook Ms. Each "
        "curve has at most 25 points, only times from 0.5 s to 1e6 s; the header lines of each file say so "
        "in Russian.");
    add("");
    add("| steel | Fs | Ps | Pf | Bs | Bf |");
    add("|---|---|---|---|---|---|");
    for (std::size_t i = 0; i < CatalogueSteels.size(); ++i) {
        std::string row = "| " + CatalogueSteels[i].Grade + " |";
        // The outer index is the steel, in the order of CatalogueSteels, and the inner one the
        // curve number from 1 to 5.
        for (std::size_t k = 1; k <= 5; ++k) {
            const TableCurveSummary& t = in.Tables[i][k];
            // A curve without points has no temperatures or times to show. The word none still
            // fills its cell, so the curves after it stay under their own headings.
            if (t.Points == 0) {
                row += " none |";
                continue;
            }
            // The shortest time and its temperature describe the nose as the table has it, which
            // lies on one of the listed points and so can differ a little from the model's exact
            // nose.
            row += Fmt(" %zu points, %.0f to %.0f °C, shortest %.3g s at %.0f °C |", t.Points, t.TopT,
                       t.BottomT, t.ShortestTau, t.ShortestT);
        }
        add(row);
    }
    add("");
    return add.Text;
}

// "Limits".
std::string LimitsSection(const ReportInputs& in) {
    // Gathers in words what the tables imply; its conclusions, such as which curve is worst, are
    // typed and have to be checked against the tables after a new fit.
    Section add;
    add("## Limits");
    add("");
    // Entry 0 of the critical scores is taken as the calibrated formulas, so that estimate has to
    // stay first in the list.
    add(Fmt(
        "- Measured Ac1 and Ac3 depend on the heating rate, which the sources do not give, and differ "
        "between sources: the calibrated formulas reach %.1f °C (A1) and %.1f °C (A3) mean absolute error "
        "on held-out steels, better than every single published formula. The spread "
        "of the five A1/A3 estimates is the disagreement of the calibrated formulas, not a measured "
        "uncertainty.",
        MeanAbsOf(in.CurveCv.Critical[0].A1), MeanAbsOf(in.CurveCv.Critical[0].A3)));
    {
        // The same pooling as the "all" rows of the score table, so a figure quoted here equals
        // the one printed there.
        const auto allMean = [](const CurveScores& sc) { return MeanOf(AllAbsErrors(sc)); };
        // Both stay 0 if no method name matches below, and the sentence would then print 0.00.
        double floorMean = 0, calibratedMean = 0;
        for (const auto& m : in.CurveCv.Curves) {
            // The floor is found by a word within its name, the calibrated model by the exact
            // name, which keeps out longer names that begin the same way. Renaming either method
            // where the scores are built means changing the text here as well.
            if (m.Method.find("floor") != std::string::npos)
                floorMean = allMean(m.Scores);
            if (m.Method == "calibrated model")
                calibratedMean = allMean(m.Scores);
        }
        // Entry 0 of the curve scores stands for the model the curve files learn, and
        // CurveReachParagraphs takes its point counts from the same entry, so it has to stay
        // first. The order of the four figures is that model, the floor, the calibrated model held
        // out, and the calibrated model in-sample.
        add(Fmt(
            "- The curves are cross-validated at %.2f decades against the goal of 0.55 (the bainite finish "
            "curve is the worst) and the floor shows the curve law is not what limits them: fitted to each "
            "measured curve alone it comes within %.2f decades. The calibrated model alone, a linear "
            "composition model of the three numbers, reaches %.2f on held-out steels and only %.2f even "
            "fitted to every diagram and scored on the same diagrams; the kernel correction takes part of "
            "the rest, but the compositions are mostly grade midpoints, and austenitizing temperature and "
            "grain size (not inputs of the program) change the times as much as the composition does. "
            "Products of contents lowered the error by about 0.03 decades; fitting each finish curve "
            "jointly with its start curve did not help. The curve files follow the kernel correction only "
            "in part: it changes over about a tenth of the domain range, and their Tnose and log10 TauNose "
            "errors against the corrected model (table \"Curve files against the reference model\") are "
            "several times what they were against the calibrated model alone.",
            allMean(in.CurveCv.Curves[0].Scores), floorMean, calibratedMean, allMean(in.CurveCv.InSample)));
        // The cost is the error with the rule minus the error without it: 0.60 against 0.57 would
        // print 0.03. It is given under the same condition as the paragraph it points back to, so
        // the reference does not lead nowhere. Entries 1 and 5 of the neighbour differences are Fs
        // and Bf.
        if (in.CurveCv.TrendFree.Checks > 0)
            add(Fmt(
                "- Holding the nose times of Fs and Ps to the alloy-trend rule keeps the local correction "
                "off them and costs %.2f decades overall. For Fs and Bf, the curves with the largest errors, "
                "measured diagrams of neighbouring steels already differ by %.2f and %.2f decades, which "
                "no model of the composition alone can follow (see \"What limits the error\" above).",
                allMean(in.CurveCv.Curves[0].Scores) - allMean(in.CurveCv.TrendFree.Scores),
                MeanOf(in.CurveCv.Neighbours.AbsDiff[1]), MeanOf(in.CurveCv.Neighbours.AbsDiff[5])));
    }
    // The figure of 16 °C repeats a result of the Ms table by hand and has to be compared with it
    // after a new fit.
    add("- The Ms networks do better than every formula on the same folds, but their cross-validated mean "
        "absolute error stays near 16 °C: no network size, weight decay or robust (Huber) loss we tried went "
        "lower on this set, which mixes two sources with rounded handbook values.");
    // The computed value is what KirkaldyI returns at 0.01, and 0.640620 / 0.640162 = 1.0007 is
    // the 0.07 % named here. The tables start their curves at this fraction, so the difference
    // carries over to their start times in the same proportion.
    add("- Kirkaldy and Venugopalan's I(X) is computed by accurate quadrature; it lies up to 0.07 % above "
        "the commonly quoted values (for example 0.640620 instead of 0.640162 at X = 0.01).");
    add("- Outside the composition domain the networks extrapolate without any check.");
    return add.Text;
}

} // namespace

// Needs complete inputs: the sections index the result lists without checking their length, so
// fitting, validation and the catalogue run have to be finished before this call.
void WriteReport(const ReportInputs& in, std::ostream& log) {
    // The order of the terms is the order of the page. Each function only reads its inputs, so a
    // section can be moved without changing its numbers, but references such as "see below" or
    // "above" have to be adjusted.
    const std::string md = HeaderSection() + DataUsedSection(in) + NetworksSection(in) + MsSection(in) +
                           BsSection(in) + CurvesSection(in) + CriticalSection(in) + CurveFilesSection(in) +
                           SpreadSection(in) + CatalogueSection(in) + TablesSection(in) + LimitsSection(in);
    // The error-model section is merged into the finished text before the file is written, so the
    // page goes out in one piece. The log line comes after the write and names the path that was
    // used.
    WriteTextFile(in.ReportFile, WithSection(md, ErrorModelSection(in.Bands)));
    log << "Report written to " << in.ReportFile.string() << "\n";
}

} // namespace kelvora::netgen::gen
