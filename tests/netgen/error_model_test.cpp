/*
 * Checks three separate parts of the error bands: the clustering of steel compositions into
 * centres, the placing of a section in a report text, and the band file in the data folder. The
 * last test runs the model chain for each catalogue steel, temperatures first and then the curves,
 * and hands the results to ComputeIntervals. Its limits are ranges of plausible widths, not exact
 * numbers.
 */
#include "netgen/bands/error_model.h"
#include "netgen/isothermal/table_file.h"
#include "netgen/report/report_file.h"

#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/error_bands.h"
#include "model/model_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora::netgen {
namespace {

const std::filesystem::path SourceDir = KELVORA_SOURCE_DIR;

Composition Steel(double c, double mn, double cr, double ni) {
    Composition x{};
    // Entries are set by position: carbon, manganese, silicon (fixed at 0.3), chromium, nickel.
    // The other elements stay 0.
    x[0] = c, x[1] = mn, x[2] = 0.3, x[3] = cr, x[4] = ni;
    return x;
}

TEST(SteelCentres, MeansOfClustersOfAtLeastMinMembersAndNoSingleSteel) {
    // Three steels around each of two grades and one steel on its own.
    const std::vector<Composition> steels = {
        Steel(0.40, 0.7, 1.0, 0), Steel(0.42, 0.7, 1.0, 0), Steel(0.44, 0.7, 1.0, 0),
        Steel(0.20, 0.5, 0, 3.0), Steel(0.20, 0.5, 0, 3.1), Steel(0.20, 0.5, 0, 3.2),
        Steel(0.65, 1.9, 3.4, 0),
    };
    // Three clusters are asked for, with at least 2 members each. The steel with 0.65 C stands
    // alone, so it must give no centre.
    auto centres = SteelCentres(steels, 3, 2);
    // The order of the centres is not part of the check. Sorting compares carbon first, which puts
    // the 0.20 group before the 0.42 group.
    std::sort(centres.begin(), centres.end());
    ASSERT_EQ(centres.size(), 2u);
    EXPECT_DOUBLE_EQ(centres[0][0], 0.2);
    EXPECT_DOUBLE_EQ(centres[0][4], 3.1);
    EXPECT_DOUBLE_EQ(centres[1][0], 0.42);
    EXPECT_DOUBLE_EQ(centres[1][3], 1.0);
    // Too few steels for any cluster: their mean.
    const auto lone = SteelCentres({Steel(0.2, 0.5, 0, 0), Steel(0.4, 0.5, 0, 0)}, 2, 3);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_DOUBLE_EQ(lone[0][0], 0.3);
    EXPECT_TRUE(SteelCentres({}, 4, 1).empty());
}

TEST(ReportSection, ReplacedInPlaceOrPutBeforeTheLimits) {
    const std::string section = "## How sure is a curve\n\nnew\n\n";
    // The cases in turn: no such section yet, so it goes before the limits; an old one between two
    // headings; an old one running to the end of the text; neither section nor limits, so it is
    // appended after a blank line.
    struct Case {
        std::string Report, Expect;
    };
    const Case cases[] = {
        {"# A\n\n## B\n\nb\n\n## Limits\n\n- x\n", "# A\n\n## B\n\nb\n\n" + section + "## Limits\n\n- x\n"},
        {"# A\n\n## How sure is a curve\n\nold\nold\n\n## Limits\n\n- x\n",
         "# A\n\n" + section + "## Limits\n\n- x\n"},
        {"# A\n\n## How sure is a curve\n\nold\n", "# A\n\n" + section},
        {"# A\n", "# A\n\n" + section},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithSection(c.Report, section), c.Expect) << c.Report;
}

TEST(ShippedData, BandFileGivesTheCatalogueSteelsPlausibleBands) {
    const auto netsDir = SourceDir / "data" / "Nets";
    const auto file = ReadErrorBands(netsDir / ErrorBandsFileName);
    ASSERT_TRUE(file.Bands) << file.Problem;
    const FolderNetworkSource nets(netsDir);
    for (const auto& steel : CatalogueSteels) {
        SteelData data;
        CurveParamTable params{};
        SilentHost host;
        data.CalcComp = steel.Comp;
        // The temperatures come first because data carries them on to the curves, and
        // ComputeIntervals needs both data and the filled params.
        ComputeTemperatures(data, nets, host);
        for (int k = 1; k <= CurveCount; ++k)
            ComputeCurve(k, data, params, nets, host);
        const DiagramIntervals in = ComputeIntervals(*file.Bands, data, params, nets);
        SCOPED_TRACE(steel.TableFile);
        EXPECT_LT(in.Distance, file.Bands->FarDistance); // the catalogue grades are well measured
        for (int j = 1; j <= TempCount; ++j) {
            const auto& t = in.Temperatures[static_cast<std::size_t>(j)];
            EXPECT_GT(t[0], 5.0);
            EXPECT_LT(t[0], 40.0);
            EXPECT_GT(t[1], t[0]);
        }
        for (int k = 1; k <= CurveCount; ++k) {
            const auto& curve = data.CalcCurve[static_cast<std::size_t>(k)];
            const auto& band = in.Curves[static_cast<std::size_t>(k)];
            ASSERT_EQ(band[0].size(), curve.size());
            for (std::size_t i = 0; i < curve.size(); ++i) {
                // Half the band width in decades of time: 0.1 is a factor of about 1.26 and 2.0 a
                // factor of 100. The 95 % band may equal the 68 % band but not be narrower.
                const double half68 = std::log10(band[0][i].Upper / curve[i].Tau);
                const double half95 = std::log10(band[1][i].Upper / curve[i].Tau);
                EXPECT_GT(half68, 0.1);
                EXPECT_LT(half68, 2.0);
                EXPECT_GE(half95, half68);
            }
        }
    }
}

} // namespace
} // namespace kelvora::netgen
