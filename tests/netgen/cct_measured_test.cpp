#include "netgen/measured/cct_measured.h"
#include "netgen/published/reference_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace kelvora::netgen {
namespace {

// The printed percentages along a measured curve count as ferrite and pearlite above van Bohemen's Bs of
// the steel: summed (at most 100), 0 where all lie below it, not measured where the curve has none.
TEST(MeasuredCct, PrintedSharesAboveBsAreFerriteAndPearlite) {
    const auto dir = std::filesystem::temp_directory_path() / ("cct_shares_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Composition c{};
    c[0] = 0.2;
    c[1] = 1.0;
    c[2] = 0.3;
    const double bs = BsVanBohemen(c);
    std::ofstream(dir / "cct_train_steels.csv") << "id,C,Mn,Si,Cr,Ni,Mo,W,V,Al,other_elements,in_domain,"
                                                   "designation,T_aust_C,hold_s,Ac1_C,Ac3_C,Ms_C\n"
                                                << "S1,0.2,1.0,0.3,0,0,0,0,0,0,,1,D1,900,600,,,\n";
    std::ofstream(dir / "cct_train_curves.csv") << "curve_id,steel_id,t85_s,HV,T_first_marker_C\n"
                                                << "S1#c1,S1,100,200,700\n"
                                                << "S1#c2,S1,10,350,550\n"
                                                << "S1#c3,S1,1,450,420\n"
                                                << "S1#c4,S1,1000,180,720\n";
    std::ofstream labels(dir / "cct_train_fraction_labels.csv");
    labels << "curve_id,steel_id,value_pct,t_s,T_C,dist_to_curve_pt\n";
    labels << "S1#c1,S1,40,100," << bs + 30 << ",1\nS1#c1,S1,30,200," << bs + 15 << ",1\n";
    labels << "S1#c1,S1,30,300," << bs - 190 << ",1\n";
    labels << "S1#c2,S1,60,50," << bs - 90 << ",1\nS1#c2,S1,40,80," << bs - 300 << ",1\n";
    labels << "S1#c4,S1,80,500," << bs + 60 << ",1\nS1#c4,S1,50,900," << bs + 10 << ",1\n";
    labels.close();

    MeasuredCctSummary summary;
    const auto diagrams = ReadMeasuredCct(dir, summary);
    ASSERT_EQ(diagrams.size(), 1u);
    std::map<std::string, double> share;
    for (const MeasuredCoolingCurve& curve : diagrams[0].Curves)
        share[curve.Id] = curve.FerritePearlite;
    EXPECT_EQ(share.at("S1#c1"), 70);
    EXPECT_EQ(share.at("S1#c2"), 0);
    EXPECT_TRUE(std::isnan(share.at("S1#c3")));
    EXPECT_EQ(share.at("S1#c4"), 100);

    // Without the file of printed shares no curve has one.
    std::filesystem::remove(dir / "cct_train_fraction_labels.csv");
    const auto withoutShares = ReadMeasuredCct(dir, summary);
    ASSERT_EQ(withoutShares.size(), 1u);
    for (const MeasuredCoolingCurve& curve : withoutShares[0].Curves)
        EXPECT_TRUE(std::isnan(curve.FerritePearlite)) << curve.Id;
    std::filesystem::remove_all(dir);
}

// Free niobium is what the carbon and the nitrogen titanium leaves bind of it at the austenitizing
// temperature: all of it where the solubility product allows, otherwise exactly the product's share, less
// with free nitrogen; the reader gives each diagram its own.
TEST(MeasuredCct, FreeNiobiumIsWhatCarbonAndNitrogenLeaveInSolution) {
    const double none = NotMeasured;
    EXPECT_EQ(FreeNiobiumOf(0, 0.1, none, none, 900), 0);
    EXPECT_EQ(FreeNiobiumOf(0.03, 0.1, none, none, 1250), 0.03);

    const double free = FreeNiobiumOf(0.04, 0.1, none, none, 900);
    const double product = std::pow(10.0, 2.26 - 6770 / (900 + 273.15));
    const double carbonLeft = 0.1 - 12.011 / 92.906 * (0.04 - free);
    EXPECT_NEAR(free * carbonLeft / product, 1, 1e-9);
    EXPECT_LT(FreeNiobiumOf(0.04, 0.1, none, none, 880), free);
    EXPECT_EQ(FreeNiobiumOf(0.04, 0.1, 0.03, 0.005, 900), free); // TiN takes all the nitrogen
    EXPECT_LT(FreeNiobiumOf(0.04, 0.1, none, 0.005, 900), free); // NbN takes its share

    const auto dir = std::filesystem::temp_directory_path() / ("cct_niobium_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "cct_train_steels.csv")
        << "id,C,Mn,Si,Cr,Ni,Mo,W,V,Al,other_elements,in_domain,"
           "designation,T_aust_C,hold_s,Ac1_C,Ac3_C,Ms_C\n"
        << "S1,0.1,1.2,0.3,0,0,0,0,0,0,Nb=0.04;N=0.005,1,D1,900,600,,,\n"
        << "S2,0.1,1.2,0.3,0,0,0,0,0,0,P=0.01,1,D2,900,600,,,\n";
    std::ofstream(dir / "cct_train_curves.csv") << "curve_id,steel_id,t85_s,HV,T_first_marker_C\n"
                                                << "S1#c1,S1,10,200,700\nS2#c1,S2,10,200,700\n";
    MeasuredCctSummary summary;
    const auto diagrams = ReadMeasuredCct(dir, summary);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(diagrams.size(), 2u);
    EXPECT_EQ(diagrams[0].Niobium, 0.04);
    EXPECT_EQ(diagrams[0].FreeNiobium, FreeNiobiumOf(0.04, 0.1, none, 0.005, 900));
    EXPECT_EQ(diagrams[1].FreeNiobium, 0);
}

} // namespace
} // namespace kelvora::netgen
