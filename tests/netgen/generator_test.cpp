/*
 * Runs the whole generator into temporary folders, checks the network, table, report and band
 * files it writes, and holds the files stored in the data folder to the same rules. The checks of
 * networks and tables are shared helpers, so a format change has to suit both generated and stored
 * files. One test uses the measured data and is skipped where it is missing; another first writes
 * CSV files computed from formulas and needs nothing from outside. The last test computes the
 * catalogue steels from the stored networks and compares temperatures, noses and curve shapes.
 */
#include "netgen/generator/generator.h"
#include "netgen/isothermal/reference_curves.h"
#include "netgen/isothermal/table_file.h"
#include "netgen/published/reference_models.h"

#include "model/critical_temperatures.h"
#include "model/curve_synthesis.h"
#include "model/error_bands.h"
#include "model/model_host.h"
#include "model/network_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kelvora::netgen {
namespace {

using test::ReadAll;

const std::filesystem::path SourceDir = KELVORA_SOURCE_DIR;
// Lies beside the project, not in it, so a checkout on its own may lack this folder.
const std::filesystem::path TrainingDataDir = SourceDir / ".." / "shared" / "data";

// Names a folder after the test and the process id, so test processes running side by side do not
// share one. The folder is not created here: the code under test has to do that, and the
// missing-data test relies on it being absent.
class TempDir {
public:
    explicit TempDir(const std::string& name) {
        Path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, for instance after a
        // crash that skipped the destructor.
        std::filesystem::remove_all(Path);
    }
    ~TempDir() { std::filesystem::remove_all(Path); }
    std::filesystem::path Path;
};

// The 27 network files with their number of outputs.
std::vector<std::pair<std::string, int>> NetworkFiles() {
    // The count adds up as 3 temperature networks, 4 named 0-ttt and 5 curves with 4 files each: 3
    // + 4 + 20 = 27.
    std::vector<std::pair<std::string, int>> files = {{"0-A1.nts", 1}, {"0-A3.nts", 1}, {"0-Ms.nts", 1}};
    for (int r = 1; r <= 4; ++r)
        files.emplace_back("0-ttt" + std::to_string(r) + ".nts", 3);
    const char* names[] = {"Fs", "Ps", "Pf", "Bs", "Bf"};
    // The curve number leads the name, so curve 4 gives 4-Bs_T03.nts, 4-Bs_TN3.nts, 4-Bs_TauN3.nts
    // and 4-Bs_TTauN3.nts. Only the last has two outputs.
    for (int k = 1; k <= 5; ++k) {
        const std::string stem = std::to_string(k) + "-" + names[k - 1] + "_";
        files.emplace_back(stem + "T03.nts", 1);
        files.emplace_back(stem + "TN3.nts", 1);
        files.emplace_back(stem + "TauN3.nts", 1);
        files.emplace_back(stem + "TTauN3.nts", 2);
    }
    return files;
}

// Loads each file with the program's own reader and checks its output count, its nine inputs and
// its time options. The ASSERT lines leave only this helper; the calling test goes on.
void ExpectNetworkFilesLoad(const std::filesystem::path& netsDir) {
    const auto files = NetworkFiles();
    ASSERT_EQ(files.size(), 27u);
    for (const auto& [name, outputs] : files) {
        TOurNet net;
        ASSERT_TRUE(net.LoadFromFile(netsDir / name)) << name;
        EXPECT_EQ(net.OutputCount(), outputs) << name;
        EXPECT_EQ(net.Sizes[0], 9) << name;
        // The options follow from the file name. Names with "Tau" have a time output and carry
        // TimeKTau; the others keep 5. Matching is case sensitive, so 0-ttt1.nts does not count as
        // a time network.
        const bool time = name.find("Tau") != std::string::npos;
        EXPECT_EQ(net.KTau, time ? TimeKTau : 5) << name;
        // Log is 2 only for the time networks of curve 4, 4-Bs_TauN3.nts and 4-Bs_TTauN3.nts.
        // 4-Bs_T03.nts has no time output and stays at 1.
        EXPECT_EQ(net.Log, time && name.starts_with("4-Bs") ? 2 : 1) << name;
    }
}

struct TableCurve {
    std::vector<std::pair<double, double>> Points; // (°C, s)
};

// Reads a table file the way the program does (header up to the first "/", five count lines).
std::array<TableCurve, 6> ReadTable(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<TableCurve, 6> curves;
    std::string line;
    // Stops at the first line with a slash, which is already the count line of curve 1. It stays
    // in line for the loop below, so the header itself must be free of slashes.
    while (std::getline(in, line) && line.find('/') == std::string::npos) {
    }
    for (int k = 1; k <= 5; ++k) {
        // Curve 1 has its count line from the header loop; reading another here would shift all
        // the curves by one line.
        if (k > 1)
            std::getline(in, line);
        // The file is opened in binary mode, so a carriage return before the line feed stays in
        // the string.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The count follows a three-character label such as "Fs/": "Fs/12" gives 12.
        const int n = std::stoi(line.substr(3));
        // A curve with count 0 has neither a lead line nor points, so the next line is already the
        // next count line.
        if (n <= 0)
            continue;
        std::getline(in, line); // lead line
        for (int j = 0; j < n; ++j) {
            std::getline(in, line);
            // A point is a temperature, a blank and a time: "600 12.5" becomes 600 °C and 12.5 s.
            // std::stod stops at a trailing carriage return, so these lines need no trimming.
            const auto blank = line.find(' ');
            curves[static_cast<std::size_t>(k)].Points.emplace_back(std::stod(line.substr(0, blank)),
                                                                    std::stod(line.substr(blank + 1)));
        }
    }
    return curves;
}

// Checks each catalogue steel's table twice: the header as raw text, then the points as ReadTable
// parses them. Slot 0 of the curves is unused because curves are numbered from 1.
void ExpectTablesSound(const std::filesystem::path& tableDir) {
    for (const auto& steel : CatalogueSteels) {
        const auto file = tableDir / steel.TableFile;
        const std::string text = ReadAll(file);
        // The header is everything before the first count line. A slash in it would make ReadTable
        // take a header line for that count line.
        const auto header = text.substr(0, text.find("Fs/"));
        EXPECT_EQ(header.find('/'), std::string::npos) << steel.TableFile;
        // The header has to say in Russian that the values are not results of measurements. The
        // search compares bytes, so the table must use the same encoding as this source.
        EXPECT_NE(header.find("не результаты измерений"), std::string::npos) << steel.TableFile;
        EXPECT_NE(header.find("Кирколди"), std::string::npos) << steel.TableFile;
        const auto curves = ReadTable(file);
        for (int k = 1; k <= 5; ++k) {
            const auto& pts = curves[static_cast<std::size_t>(k)].Points;
            EXPECT_GE(pts.size(), 5u) << steel.TableFile << " curve " << k;
            EXPECT_LE(pts.size(), 25u) << steel.TableFile << " curve " << k;
            for (std::size_t j = 0; j < pts.size(); ++j) {
                // Times stay between 0.5 and 1e6 s and no point lies below the steel's Ms.
                EXPECT_GE(pts[j].second, 0.5);
                EXPECT_LE(pts[j].second, 1e6);
                EXPECT_GE(pts[j].first, steel.Ms);
                // Temperatures fall strictly from point to point, so a curve runs from its top
                // downwards and no temperature occurs twice.
                if (j > 0) {
                    EXPECT_LT(pts[j].first, pts[j - 1].first);
                }
            }
        }
    }
}

TEST(Generator, SmallRunWritesLoadableFilesReproducibly) {
    // ms_train.csv stands for the whole data folder here: if it is there, the other inputs are
    // expected too.
    if (!std::filesystem::exists(TrainingDataDir / "ms_train.csv"))
        GTEST_SKIP() << "the measured training data is not at " << TrainingDataDir;
    TempDir dir("netgen_small_run");
    GeneratorOptions o;
    o.DataDir = TrainingDataDir;
    o.OutDir = dir.Path / "a";
    o.ReportFile = dir.Path / "a" / "report.md";
    o.Small = true;
    std::ostringstream log;
    RunGenerator(o, log);
    ExpectNetworkFilesLoad(o.OutDir / "Nets");
    ExpectTablesSound(o.OutDir / "Table");
    EXPECT_NE(ReadAll(o.ReportFile).find("## Ms against measured data"), std::string::npos);
    EXPECT_NE(ReadAll(o.ReportFile).find("## Curves against measured diagrams"), std::string::npos);

    // A second run gives the same bytes.
    GeneratorOptions again = o;
    // The copied options still name the report in folder a. Clearing the path keeps the second run
    // away from the first run's report.
    again.OutDir = dir.Path / "b";
    again.ReportFile.clear();
    RunGenerator(again, log);
    // Only the network files are compared; tables and reports of the two runs are not.
    for (const auto& [name, outputs] : NetworkFiles())
        EXPECT_EQ(ReadAll(o.OutDir / "Nets" / name), ReadAll(again.OutDir / "Nets" / name)) << name;
}

// A stand-in for the measured data made from published formulas (no measured value): the columns the
// generator reads, enough rows for each of its fits.
void WriteSyntheticData(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    // The streams close, and so flush, when the function returns. The generator may read the
    // folder only after that.
    std::ofstream ms(dir / "ms_train.csv"), bs(dir / "bs_train.csv"), ttt(dir / "ttt_train.csv"),
        pts(dir / "ttt_train_points.csv"), crit(dir / "critical_train.csv"),
        cctSteels(dir / "cct_train_steels.csv"), cctCurves(dir / "cct_train_curves.csv"),
        atlas(dir / "cct_atlas_train.csv");
    // Column orders differ between the files: here silicon comes before manganese and molybdenum
    // before nickel, unlike the other headers. Each row below has to follow its own header.
    atlas << "C,Si,Mn,Cr,Mo,Ni,T_aust_C,t_aust_min,t500_s,f_FP,f_B,f_M,steel,HV\n";
    cctSteels << "id,C,Mn,Si,Cr,Ni,Mo,W,V,Al,other_elements,in_domain,designation,T_aust_C,hold_s,Ac1_C,Ac3_"
                 "C,Ms_C\n";
    cctCurves << "curve_id,steel_id,t85_s,HV,T_first_marker_C\n";
    ms << "C,Mn,Si,Cr,Ni,Mo,W,V,Al,Co,Cu,Nb,Ti,B,N,Ms_C,source\n";
    bs << "C,Mn,Si,Cr,Ni,Mo,V,Co,Al,Bs_C,source_ref\n";
    ttt << "id,steel,C,Mn,Si,Cr,Ni,Mo,W,V,Al,Ac1,Ac3,curves,near_duplicate_of,in_domain\n";
    pts << "id,curve,T_C,t_s\n";
    crit << "steel,C,Mn,Si,Cr,Ni,Mo,W,V,Al,Ac1,Ac3,in_domain\n";
    // Makes 40 steels with carbon rising from 0.15 to 0.618. The other elements cycle with the
    // different prime lengths 17, 11, 13, 7 and 5, so no two of them rise and fall together and a
    // fit can tell their effects apart.
    for (int i = 0; i < 40; ++i) {
        Composition c{};
        c[C] = 0.15 + 0.012 * i;
        c[Mn] = 0.4 + 0.03 * (i % 17);
        c[Si] = 0.2 + 0.02 * (i % 11);
        c[Cr] = 0.1 * (i % 13);
        c[Ni] = 0.15 * (i % 7);
        c[Mo] = 0.05 * (i % 5);
        char comp[200];
        // Holds the nine fields C, Mn, Si, Cr, Ni, Mo, W, V, Al in the order most of the headers
        // share, with the last three at 0. A row built from it is about 41 characters long.
        std::snprintf(comp, sizeof comp, "%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,0,0,0", c[C], c[Mn], c[Si], c[Cr],
                      c[Ni], c[Mo]);
        ms << comp << ",0,0,0,0,0,0," << MsAndrewsLinear(c) << ",synthetic\n";
        // This file has no W column and puts Co between V and Al, so comp cannot be used. The row
        // number fills source_ref and differs for each steel.
        bs << c[C] << "," << c[Mn] << "," << c[Si] << "," << c[Cr] << "," << c[Ni] << "," << c[Mo]
           << ",0,0,0," << BsVanBohemen(c) << "," << i << "\n";
        const std::string id = "S" + std::to_string(i);
        ttt << id << ",steel" << i << "," << comp << "," << AndrewsAc1(c) << "," << AndrewsAc3(c)
            << ",Fs;Ps;Pf;Bs;Bf,,1\n";
        // The values lie 5 °C off the formulas, Ac1 above and Ac3 below, so they do not agree
        // exactly with the ones written to ttt_train.csv.
        crit << "crit" << i << "," << comp << "," << AndrewsAc1(c) + 5 << "," << AndrewsAc3(c) - 5 << ",1\n";
        // Takes every fourth steel, ten in all, and marks every second one of them as in the
        // domain. The quoted list of other elements and the dashes for Ms give the reader fields
        // that are not plain numbers.
        if (i % 4 == 0) {
            // A continuous-cooling diagram: harder and lower starting on faster paths.
            cctSteels << "cct" << i << "," << comp << ",\"B=0.002;Ti=0.02\"," << (i % 8 == 0 ? 1 : 0) << ",D"
                      << i << ",900,600," << AndrewsAc1(c) << "," << AndrewsAc3(c) << ",-----\n";
            for (int p = 0; p < 5; ++p) {
                // The paths have t8/5 of 1, 10, 100, 1000 and 10000 s. For the first steel with
                // 0.15 C the hardness falls from 565 at 1 s to 245 at 10000 s, while the start
                // rises by 60 °C per step.
                const double t85 = std::pow(10.0, p);
                cctCurves << "cct" << i << "#c" << p << ",cct" << i << "," << t85 << ","
                          << 550 - 80 * p + 100 * c[C] << "," << MsAndrewsLinear(c) + 60 * p << "\n";
            }
        }
        // Picks steels 4, 12, 20, 28 and 36, each with two temperatures and five paths, so the
        // file gets 50 rows. Both temperatures get the same fractions and hardness.
        if (i % 8 == 4) {
            // An atlas diagram at two austenitizing temperatures: martensite on fast paths, bainite, then
            // ferrite and pearlite on slow ones.
            for (const int austenitizing : {860, 1050})
                for (int p = 0; p < 5; ++p) {
                    // Martensite takes what the other two leave, so each row adds up to 1. For p =
                    // 1 it is 0.2 ferrite and pearlite, 0.5 bainite and 0.3 martensite; from p = 3
                    // on practically no martensite is left.
                    const double bainite = p == 0 ? 0 : p == 4 ? 0.2 : p == 3 ? 0.4 : 0.5;
                    const double ferrite = 0.2 * p;
                    atlas << c[C] << "," << c[Si] << "," << c[Mn] << "," << c[Cr] << "," << c[Mo] << ","
                          << c[Ni] << "," << austenitizing << ",10," << std::pow(10.0, p) << "," << ferrite
                          << "," << bainite << "," << 1 - ferrite - bainite << ",grade" << i << ","
                          << 600 - 90 * p + 100 * c[C] << "\n";
                }
        }
        // Starts are taken at 1 % transformed and finishes at 99 %. Top is the temperature the
        // curve hangs from: Ac3 for ferrite, Ac1 for pearlite, Bs for bainite.
        const struct {
            const char* Name;
            Phase Kind;
            double X, Top;
        } curves[] = {{"Fs", Phase::Ferrite, 0.01, AndrewsAc3(c)},
                      {"Ps", Phase::Pearlite, 0.01, AndrewsAc1(c)},
                      {"Pf", Phase::Pearlite, 0.99, AndrewsAc1(c)},
                      {"Bs", Phase::Bainite, 0.01, BsVanBohemen(c)},
                      {"Bf", Phase::Bainite, 0.99, BsVanBohemen(c)}};
        // Points go down in steps of 25 °C from 10 °C below Top and stop above 420 °C. With Top at
        // 720 that is 710, 685 and so on to 435, twelve points. Bainite begins at 520 °C at most;
        // 1e9 means no such cap for the other curves.
        for (const auto& k : curves)
            for (double T = std::min(k.Top - 10, k.Kind == Phase::Bainite ? 520.0 : 1e9); T > 420; T -= 25)
                pts << id << "," << k.Name << "," << T << "," << LiTime(k.Kind, c, k.Top, T, k.X, 7.0)
                    << "\n";
    }
}

TEST(Generator, SmallRunWorksWithoutTheMeasuredData) {
    // The measured data is kept outside the project; a stand-in made from formulas exercises every step.
    TempDir dir("netgen_synthetic_run");
    WriteSyntheticData(dir.Path / "data");
    GeneratorOptions o;
    o.DataDir = dir.Path / "data";
    o.OutDir = dir.Path / "out";
    o.ReportFile = dir.Path / "out" / "report.md";
    o.Small = true;
    // Turned on only in this test; the run above on the measured data leaves it at its default.
    o.CoolingAtlas = true;
    std::ostringstream log;
    RunGenerator(o, log);
    ExpectNetworkFilesLoad(o.OutDir / "Nets");
    ExpectTablesSound(o.OutDir / "Table");
    const std::string report = ReadAll(o.ReportFile);
    EXPECT_NE(report.find("## Curves against measured diagrams"), std::string::npos);
    EXPECT_NE(report.find("## A1 and A3 against measured Ac1 and Ac3"), std::string::npos);
    EXPECT_NE(report.find("## How sure is a curve"), std::string::npos);

    // The band file reads back, with the continuous-cooling bands of the cooling step, and the bands
    // alone are made again to the same bytes: from nothing the isothermal part (the continuous-cooling
    // part comes from the cooling step), over the file all of it.
    const auto bandFile = o.OutDir / "Nets" / ErrorBandsFileName;
    const auto bands = ReadErrorBands(bandFile);
    ASSERT_TRUE(bands.Bands) << bands.Problem;
    EXPECT_FALSE(bands.Bands->CctHardness.empty());
    EXPECT_FALSE(bands.Bands->CctStartTemperature.empty());
    const std::string bandText = ReadAll(bandFile);
    // The expected text of a run from nothing: the band file without the lines that begin with
    // "cct ". Each kept line gets its line feed back, because getline drops it and the comparison
    // is byte for byte.
    std::string isothermalText;
    std::istringstream lines(bandText);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("cct ", 0) != 0)
            isothermalText += line + "\n";
    // With the old file gone, the next run has no continuous-cooling lines to keep.
    std::filesystem::remove(bandFile);
    GeneratorOptions bandsOnly = o;
    bandsOnly.BandsOnly = true;
    RunGenerator(bandsOnly, log);
    EXPECT_EQ(ReadAll(bandFile), isothermalText);
    // A run for the bands alone must leave the report as the full run wrote it, its section on the
    // bands included.
    EXPECT_EQ(ReadAll(o.ReportFile), report);
    // The temporary stream closes at the end of this statement, so the complete file is on disk
    // before the generator starts.
    std::ofstream(bandFile, std::ios::binary) << bandText;
    RunGenerator(bandsOnly, log);
    // This time the "cct " lines have to survive the rewriting of the file.
    EXPECT_EQ(ReadAll(bandFile), bandText);
}

TEST(Generator, MissingDataIsNamedAndNothingIsWritten) {
    TempDir dir("netgen_no_data");
    GeneratorOptions o;
    o.DataDir = dir.Path / "nowhere";
    o.OutDir = dir.Path / "out";
    std::ostringstream log;
    // Caught by hand because the text of the error is checked too. FAIL leaves the test at once,
    // and an exception of another type is reported by GoogleTest as a failure.
    try {
        RunGenerator(o, log);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("ms_train.csv"), std::string::npos) << e.what();
    }
    // TempDir does not create its folder, so an output folder found here could only come from the
    // generator. The inputs must therefore be checked before anything is written.
    EXPECT_FALSE(std::filesystem::exists(o.OutDir));
}

// Collects the messages of the model so that a test can require that there are none. Result lines
// and entry texts are dropped, and entries read as empty.
class QuietHost final : public ModelHost {
public:
    std::vector<std::string> Messages;
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void AddResultLine(const std::string&) override {}
    char DecimalSeparator() const override { return '.'; }
    std::string EntryText(int) const override { return {}; }
    void SetEntryText(int, const std::string&) override {}
};

TEST(ShippedData, NetworkFilesAndTablesAreComplete) {
    ExpectNetworkFilesLoad(SourceDir / "data" / "Nets");
    ExpectTablesSound(SourceDir / "data" / "Table");
}

TEST(ShippedData, CatalogueSteelsComputeToPlausibleDiagrams) {
    const auto netsDir = SourceDir / "data" / "Nets";
    for (const auto& steel : CatalogueSteels) {
        SteelData data;
        data.CalcComp = steel.Comp;
        CurveParamTable params{};
        QuietHost host;
        // Fills CalcTemp before the curves are computed from data. Any message shown on the way,
        // such as one about a file that cannot be used, ends up in host.Messages.
        ComputeTemperatures(data, netsDir, host);
        for (int k = 1; k <= 5; ++k)
            ComputeCurve(k, data, params, netsDir, host);
        SCOPED_TRACE(steel.TableFile);
        EXPECT_TRUE(host.Messages.empty());
        // CalcTemp is numbered from 1: A1, A3, Ms. Ms gets the wider tolerance of 40 °C.
        EXPECT_NEAR(data.CalcTemp[1], steel.A1, 30);
        EXPECT_NEAR(data.CalcTemp[2], steel.A3, 30);
        EXPECT_NEAR(data.CalcTemp[3], steel.Ms, 40);
        for (int k = 1; k <= 5; ++k)
            EXPECT_FALSE(data.CalcCurve[static_cast<std::size_t>(k)].empty()) << "curve " << k;
        // Finish after start; the bainite nose below the pearlite and ferrite noses. In measured diagrams
        // the ferrite and pearlite noses lie close together (either may be the higher by a few tens of
        // degrees, about the nose error of the model), so only their distance is bounded.
        EXPECT_GT(params[3][2], params[2][2]);
        // Rows of params are the curves in the order Fs, Ps, Pf, Bs, Bf. Column 1 is compared as
        // the nose temperature and column 2 as its time, so this line asks for bainite to finish
        // after it starts.
        EXPECT_GT(params[5][2], params[4][2]);
        EXPECT_LT(params[4][1], params[2][1]);
        EXPECT_LT(params[4][1], params[1][1]);
        EXPECT_NEAR(params[2][1], params[1][1], 40);
        // Every curve bends back from its nose: the time at its top is longer than its shortest time.
        for (int k = 1; k <= 5; ++k) {
            const auto& curve = data.CalcCurve[static_cast<std::size_t>(k)];
            // The first point of a curve is its top. The strict comparison below fails if the
            // shortest time already lies there, that is, if the curve has no upper branch.
            double shortest = curve.front().Tau;
            for (const auto& p : curve)
                shortest = std::min(shortest, p.Tau);
            EXPECT_GT(curve.front().Tau, shortest) << "curve " << k;
        }
    }
}

} // namespace
} // namespace kelvora::netgen
