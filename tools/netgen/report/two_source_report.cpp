/*
 * Turns the computed and measured cooling curves of two sources, the laboratory and the atlas,
 * into Markdown text. Everything rests on one scoring pass that takes a list of outcomes and a
 * filter and gives mean errors with their counts; the tables differ only in list and filter. The
 * full section compares three models on the same groups of steels, then splits the chosen one by
 * decade of cooling time. A short log line reuses the scoring, while the band paragraph counts for
 * itself how many held-out errors fall inside the error bands. The outcomes point to their diagram
 * and measured curve, which must outlive these calls.
 */
#include "netgen/report/two_source_report.h"

#include "netgen/common/text_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace kelvora::netgen {

namespace {

constexpr double HotAustenitizing = 950; // °C: the atlas's second temperature (about 1050) lies above
constexpr double BoronSteel = 0.0005;    // mass %, as for the laboratory's diagrams

// Percentage points between the model's three shares (ferrite and pearlite, bainite, martensite with
// retained austenite) and the measured ones, averaged over the three; NaN without measured shares.
double ShareError(const CurveOutcome& o) {
    const MeasuredCoolingCurve& m = *o.Measured;
    // Only the bainite share is tested on the measured side. A curve without a computed hardness
    // is left out as well, so its fractions are not scored.
    if (std::isnan(m.Bainite) || std::isnan(o.Hardness))
        return NotMeasured;
    const PhaseFractions& f = o.Fractions;
    // Measured shares of 20, 50 and 30 against computed 30, 35 and 35 give (10 + 15 + 5) / 3 = 10
    // points.
    return (std::fabs(f.Ferrite + f.Pearlite - m.FerritePearlite) + std::fabs(f.Bainite - m.Bainite) +
            std::fabs(f.Martensite + f.Austenite - m.Martensite)) /
           3;
}

// The bainite share's signed error (points), NaN without measured shares.
double BainiteBias(const CurveOutcome& o) {
    if (std::isnan(o.Measured->Bainite) || std::isnan(o.Hardness))
        return NotMeasured;
    // Positive where the model forms too much bainite.
    return o.Fractions.Bainite - o.Measured->Bainite;
}

// Holds sums while Score runs and means once it returns. Hardness, first start and shares have a
// count each, because a curve may have one value and lack another.
struct Figures {
    double HvMae = 0, HvBias = 0, StartMae = 0, StartBias = 0, Share = 0, BainiteBias = 0;
    int Hv = 0, Starts = 0, Shares = 0;
};

// One pass over the outcomes that keep accepts. A value enters only when both its measured and its
// computed side are numbers, so each mean is over its own set of curves.
Figures Score(const std::vector<CurveOutcome>& outcomes,
              const std::function<bool(const CurveOutcome&)>& keep) {
    Figures f;
    for (const CurveOutcome& o : outcomes) {
        if (!keep(o))
            continue;
        if (!std::isnan(o.Measured->Hardness) && !std::isnan(o.Hardness)) {
            f.HvMae += std::fabs(o.Hardness - o.Measured->Hardness);
            f.HvBias += o.Hardness - o.Measured->Hardness;
            ++f.Hv;
        }
        if (!std::isnan(o.Measured->FirstStart) && !std::isnan(o.FirstStart)) {
            f.StartMae += std::fabs(o.FirstStart - o.Measured->FirstStart);
            f.StartBias += o.FirstStart - o.Measured->FirstStart;
            ++f.Starts;
        }
        // BainiteBias returns NaN under the same two conditions as ShareError, so a curve that
        // gets past this test adds a number to both sums and one count serves both.
        if (const double e = ShareError(o); !std::isnan(e)) {
            f.Share += e;
            f.BainiteBias += BainiteBias(o);
            ++f.Shares;
        }
    }
    // A count of 0 leaves the sums at 0 instead of dividing by zero; the counts tell such a 0 from
    // a true one.
    if (f.Hv > 0)
        f.HvMae /= f.Hv, f.HvBias /= f.Hv;
    if (f.Starts > 0)
        f.StartMae /= f.Starts, f.StartBias /= f.Starts;
    if (f.Shares > 0)
        f.Share /= f.Shares, f.BainiteBias /= f.Shares;
    return f;
}

// Gives one table line with nine cells after name. The name may itself hold a cell border, which
// is how the table per decade fills its first two columns.
std::string Row(const std::string& name, const Figures& f) {
    using gen::Fmt;
    std::string s = "| " + name + Fmt(" | %.0f | %+.0f | %d | ", f.HvMae, f.HvBias, f.Hv);
    s += f.Starts > 0 ? Fmt("%.0f | %+.0f | %d | ", f.StartMae, f.StartBias, f.Starts) : "– | – | 0 | ";
    s += f.Shares > 0 ? Fmt("%.1f | %+.1f | %d |\n", f.Share, f.BainiteBias, f.Shares) : "– | – | 0 |\n";
    return s;
}

// Lean: no boron and less than 0.5 % Cr + Ni + Mo together.
bool Lean(const MeasuredCctDiagram& d) {
    // Places 3, 4 and 5 of the composition are Cr, Ni and Mo. A boron steel is not lean, however
    // little alloy it has.
    return d.FreeBoron < BoronSteel && d.Comp[3] + d.Comp[4] + d.Comp[5] < 0.5;
}

} // namespace

// Builds the section from top to bottom: the account of the sources, a table per group, the
// decades and the screened curves. v.Chosen must be a valid index of both v.Variants and
// v.HeldOut, which run in parallel.
std::string TwoSourceSection(const CoolingValidation& v, const AtlasSummary& atlas,
                             const std::vector<CurveOutcome>& shippedBefore) {
    using gen::Fmt;
    std::string s;
    // (Fmt writes at most 1023 characters: the paragraph in pieces)
    s +=
        Fmt("Second source: a classical CCT atlas of low-alloy grades in a public digitization (per-heat "
            "analyses of C, Si, Mn, Cr, Mo, Ni; shares of ferrite and pearlite, bainite and martensite, and "
            "the hardness per curve; fitting and checking only, never shipped): %d curves of %d grades in %d "
            "diagrams, most grades austenitized at about 850 and 1050 °C. ",
            atlas.Rows, atlas.Grades, atlas.Diagrams);
    // By these formulas an austenitizing temperature of 850 °C and t500 = 100 s give tau = 100 /
    // ln(830 / 480), about 183 s, and t8/5 of about 89 s. The text only states the conversion; the
    // curves arrive here with their t8/5 set.
    s += "Each atlas curve is taken as Newtonian cooling from its austenitizing temperature towards 20 °C; "
         "its "
         "time to 500 °C from the start of cooling, t500, gives tau = t500 / ln((T_aust - 20) / 480) and the "
         "program's t8/5 = tau ln(780 / 480), and the program cools from the atlas's austenitizing "
         "temperature "
         "(raised to A3 where lower) along that t8/5. ";
    s += Fmt(
        "The shares of %d curves were screened out as mis-digitized (martensite more than 10 points "
        "above, or ferrite and pearlite more than 10 points below, the last kept faster curve of the same "
        "diagram); their hardness is kept. Each grade is one cross-validation group, the two "
        "austenitizing temperatures in the same fold. The fit adds the atlas's shares to its loss (the "
        "mean of the three shares' absolute errors, in units of 15 points, as a third figure weighed "
        "alike with the hardness and the first start). ",
        atlas.ScreenedShares);
    s += "\"Shipped before\" is the coefficient file the laboratory's diagrams alone gave: on the laboratory "
         "it is not held out, on the atlas it is.\n\n";
    const auto atlasOf = [](const CurveOutcome& o) { return o.Diagram->Atlas; };
    const auto labOf = [](const CurveOutcome& o) { return !o.Diagram->Atlas; };
    const std::string header =
        "| model | HV MAE | HV bias | curves | first start MAE, °C | bias, °C | curves | "
        "shares MAE, points | bainite bias, points | curves |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n";
    // The same filter goes to all three lists, so the rows of a block speak of the same group of
    // steels. The curve counts can still differ where a model gives no value.
    const auto block = [&](const char* title, const std::function<bool(const CurveOutcome&)>& keep) {
        std::string b = Fmt("%s (held out):\n\n", title) + header;
        b += Row("calibrated (" + v.Variants[v.Chosen].Name + ")", Score(v.HeldOut[v.Chosen], keep));
        b += Row("shipped before (one source)", Score(shippedBefore, keep));
        b += Row("plain Li et al. 1998", Score(v.PlainLi, keep));
        return b + "\n";
    };
    s += block("Dilatometer laboratory", labOf);
    s += block("CCT atlas", atlasOf);
    s += block("Laboratory, lean steels (no boron, Cr + Ni + Mo below 0.5 %)",
               [&](const CurveOutcome& o) { return labOf(o) && Lean(*o.Diagram); });
    s += block("Laboratory, boron steels",
               [&](const CurveOutcome& o) { return labOf(o) && o.Diagram->FreeBoron >= BoronSteel; });
    // With the two blocks above, this splits the laboratory's diagrams of known boron content
    // without overlap: boron steels by their boron alone, the others by the lean limit.
    s += block("Laboratory, alloyed steels", [&](const CurveOutcome& o) {
        return labOf(o) && !Lean(*o.Diagram) && o.Diagram->FreeBoron < BoronSteel;
    });
    // The cut at 950 °C decides, not the range in the title: an atlas diagram at 940 °C would be
    // counted here.
    s += block("Atlas, austenitized at 830–930 °C", [&](const CurveOutcome& o) {
        return atlasOf(o) && o.Diagram->Austenitizing < HotAustenitizing;
    });
    s += block("Atlas, austenitized at 1050 °C", [&](const CurveOutcome& o) {
        return atlasOf(o) && o.Diagram->Austenitizing >= HotAustenitizing;
    });
    s += "Per decade of t8/5 (calibrated, held out):\n\n| source | t8/5, s | HV MAE | HV bias | curves | "
         "first "
         "start MAE, °C | bias, °C | curves | shares MAE, points | bainite bias, points | curves |\n"
         "|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const bool isAtlas : {false, true}) {
        // Six decades, from 0.1 s up to 100000 s. Each includes its lower end and not its upper:
        // t8/5 = 10 s has the logarithm 1 and falls in 10 – 100. A curve outside this span appears
        // in no row.
        for (int decade = -1; decade < 5; ++decade) {
            const Figures f = Score(v.HeldOut[v.Chosen], [&](const CurveOutcome& o) {
                const double t = std::log10(o.Measured->T85);
                return o.Diagram->Atlas == isAtlas && t >= decade && t < decade + 1;
            });
            if (f.Hv + f.Starts + f.Shares == 0)
                continue;
            // The border inside the name makes two cells of it, source and decade, to match the
            // eleven columns of this header.
            s += Row(std::string(isAtlas ? "atlas" : "laboratory") +
                         Fmt(" | %g – %g", std::pow(10.0, decade), std::pow(10.0, decade + 1)),
                     f);
        }
    }
    s += "\n";
    if (!atlas.Screened.empty()) {
        s += "Atlas curves whose shares were screened out:";
        for (std::size_t i = 0; i < atlas.Screened.size(); ++i)
            s += (i == 0 ? " " : "; ") + atlas.Screened[i];
        s += ".\n\n";
    }
    return s;
}

// Scores each source as a whole, then again per decade, since errors of opposite sign in fast and
// slow cooling can cancel in the overall bias. The laboratory comes first and the atlas follows on
// the same line.
std::string SourceFiguresLine(const std::vector<CurveOutcome>& outcomes) {
    using gen::Fmt;
    std::string s;
    for (const bool isAtlas : {false, true}) {
        const Figures f = Score(outcomes, [&](const CurveOutcome& o) { return o.Diagram->Atlas == isAtlas; });
        double low = 0, high = 0;
        for (int decade = -1; decade < 5; ++decade) {
            const Figures d = Score(outcomes, [&](const CurveOutcome& o) {
                const double t = std::log10(o.Measured->T85);
                return o.Diagram->Atlas == isAtlas && t >= decade && t < decade + 1;
            });
            if (d.Hv > 0)
                low = std::min(low, d.HvBias), high = std::max(high, d.HvBias);
        }
        s += Fmt("%s HV %.1f (%+.1f), start %.1f °C, shares %.1f, decade bias %+.0f .. %+.0f",
                 isAtlas ? " | atlas" : "lab", f.HvMae, f.HvBias, f.StartMae, f.Share, low, high);
        if (isAtlas) {
            const Figures fast = Score(
                outcomes, [](const CurveOutcome& o) { return o.Diagram->Atlas && o.Measured->T85 < 10; });
            s += Fmt(", fast HV bias %+.0f, bainite %+.1f points", fast.HvBias, fast.BainiteBias);
        }
    }
    return s;
}

// For each source, counts the errors no larger than the half-width of the band at the curve's own
// t8/5 and composition distance. The bands were fitted on these same values, so the shares
// describe the fit and are no independent test.
std::string BandCoverageBySource(const ErrorBands& bands, const std::vector<CurveOutcome>& heldOut) {
    using gen::Fmt;
    std::string s = "How the shipped bands hold on each source (the held-out values of the chosen variant, "
                    "against the bands fitted on all of them):";
    for (const bool isAtlas : {false, true}) {
        std::array<int, 2> hardnessIn{}, startIn{};
        int hardness = 0, starts = 0;
        for (const CurveOutcome& o : heldOut) {
            // A curve without a computed hardness is dropped whole, its first start included.
            if (o.Diagram->Atlas != isAtlas || std::isnan(o.Hardness))
                continue;
            const double distance = bands.Distance(o.Diagram->Comp);
            const CctPathIntervals in =
                CctIntervalsOfPath(bands, {CoolingKind::Newtonian, o.Measured->T85}, distance);
            if (!std::isnan(o.Measured->Hardness)) {
                ++hardness;
                // Index 0 is the 68 % band and 1 the 95 % band, the order in which the text below
                // prints them. An error equal to the half-width counts as inside.
                for (std::size_t l = 0; l < 2; ++l)
                    hardnessIn[l] += std::fabs(o.Hardness - o.Measured->Hardness) <= in.Hardness[l] ? 1 : 0;
            }
            if (!std::isnan(o.Measured->FirstStart) && !std::isnan(o.FirstStart)) {
                ++starts;
                for (std::size_t l = 0; l < 2; ++l)
                    startIn[l] += std::fabs(o.FirstStart - o.Measured->FirstStart) <= in.Start[l] ? 1 : 0;
            }
        }
        const auto share = [](int in, int n) { return n > 0 ? 100.0 * in / n : 0.0; };
        s += Fmt(" %s: hardness %.1f %% and %.1f %% inside the 68 %% and 95 %% bands (%d values)",
                 isAtlas ? "the atlas" : "the laboratory", share(hardnessIn[0], hardness),
                 share(hardnessIn[1], hardness), hardness);
        if (starts > 0)
            s += Fmt(", first start %.1f %% and %.1f %% (%d values)", share(startIn[0], starts),
                     share(startIn[1], starts), starts);
        // The laboratory's part ends with a semicolon and the atlas's with a full stop, so the two
        // form one sentence; this relies on the loop's order.
        s += isAtlas ? ".\n\n" : ";";
    }
    return s;
}

} // namespace kelvora::netgen
