/*
 * Joins the steel, curve and optional share tables into one list of diagrams and sorts these into
 * steel families. Curves and shares are first collected in maps by steel and curve id, then each
 * steel row picks up its own. Boron and niobium are reduced to their free amounts on the way,
 * since both depend on the titanium and nitrogen of the same row. Grouping comes last because it
 * compares the kept diagrams pairwise and uses their final indices.
 */
#include "netgen/measured/cct_measured.h"

#include "netgen/measured/csv_table.h"
#include "netgen/published/reference_models.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>

namespace kelvora::netgen {

namespace {

// The order is the index order of Composition here; ContentRange and the lower limits in
// NearModelDomain follow it, so the three must change together.
const std::vector<std::string> CctElements = {"C", "Mn", "Si", "Cr", "Ni", "Mo", "W", "V", "Al"};
constexpr double TitaniumPerNitrogen = 47.87 / 14.01; // mass ratio in TiN
constexpr double BoronPerNitrogen = 10.81 / 14.01;    // mass ratio in BN
constexpr double CarbonPerNiobium = 12.011 / 92.906;  // mass ratio in NbC
constexpr double CarbonPerNitrogen = 12.011 / 14.007; // nitrogen counted as carbon in Nb(C,N)
constexpr double BoronSteel = 0.0005;                 // mass %: 5 ppm free boron makes a boron steel
// Contents divided by these ranges: two diagrams closer than FamilyDistance are one steel family.
const std::array<double, 9> ContentRange = {0.6, 1.8, 1.9, 3.5, 4.5, 1.0, 1.0, 0.3, 0.1};
constexpr double FamilyDistance = 0.1;

double OptionalNumber(const CsvTable& t, std::size_t row, const std::string& name,
                      const std::filesystem::path& file) {
    const std::string& text = t.Rows[row][t.Columns.at(name)];
    // Only text made up entirely of dashes counts as a gap; "-5" still goes to ParseNumber.
    if (text.empty() || text.find_first_not_of('-') == std::string::npos)
        return NotMeasured; // blank or "-----": not measured
    return ParseNumber(text, file, t.LineNumbers[row]);
}

// "P=0.01;S=0.006;B=0.0022" -> the value of one element, NaN when not listed.
double OtherElement(const std::string& list, const std::string& element, const std::filesystem::path& file,
                    int lineNo) {
    std::size_t pos = 0;
    while (pos < list.size()) {
        // The last item has no semicolon after it, so find returns npos and the minimum cuts the
        // item at the end of the list.
        const std::size_t end = std::min(list.find(';', pos), list.size());
        const std::string item = list.substr(pos, end - pos);
        const std::size_t equals = item.find('=');
        // The whole name before the equals sign must match, so a search for "B" does not stop at
        // "Nb=0.03".
        if (equals != std::string::npos && item.substr(0, equals) == element)
            return ParseNumber(item.substr(equals + 1), file, lineNo);
        pos = end + 1;
    }
    return NotMeasured;
}

// The letters a designation starts with ("LC-6" -> "lc", "HDB 3" -> "hdb"); empty below two letters.
std::string DesignationStem(const std::string& designation) {
    std::string stem;
    for (const char ch : designation) {
        if (std::isalpha(static_cast<unsigned char>(ch)))
            stem += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        else
            break;
    }
    return stem.size() >= 2 ? stem : std::string();
}

// Every content within a quarter of its range below or above the domain, the sum at most 10 %.
bool NearModelDomain(const Composition& c) {
    const std::array<double, 9> low = {0.1, 0.2, 0.1, 0, 0, 0, 0, 0, 0};
    double sum = 0;
    for (std::size_t k = 0; k < low.size(); ++k) {
        const double margin = 0.25 * ContentRange[k];
        // For carbon the margin is 0.25 * 0.6 = 0.15, so contents from -0.05 to 0.85 % pass.
        if (c[k] < low[k] - margin || c[k] > low[k] + ContentRange[k] + margin)
            return false;
        sum += c[k];
    }
    return sum <= 10;
}

// Finds the representative of a family in the union-find forest, where a root is its own parent.
// Each step also links the node to its grandparent, which shortens the path for later calls.
std::size_t Root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

} // namespace

// With 0.0030 % B, 0.0100 % Ti and 0.0060 % N, titanium binds 0.0029 % N and leaves 0.0031 %. That
// binds 0.0024 % B, so about 0.0006 % stays free, just enough for BoronSteel.
double FreeBoronOf(double boron, double titanium, double nitrogen) {
    // Written as a negation so that NaN also gives 0.
    if (!(boron > 0))
        return 0;
    if (std::isnan(nitrogen))
        return boron;
    const double freeNitrogen =
        std::max(0.0, nitrogen - (std::isnan(titanium) ? 0.0 : titanium) / TitaniumPerNitrogen);
    return std::max(0.0, boron - BoronPerNitrogen * freeNitrogen);
}

// With 0.05 % Nb and 0.10 % C at 1000 °C, no titanium or nitrogen, the product in solution would
// be 0.005 against a limit of 0.00088. The quadratic then gives 0.041 % Nb precipitated and about
// 0.009 % left in solution.
double FreeNiobiumOf(double niobium, double carbon, double titanium, double nitrogen, double austenitizing) {
    if (!(niobium > 0))
        return 0;
    const double freeNitrogen =
        std::max(0.0, (std::isnan(nitrogen) ? 0.0 : nitrogen) -
                          (std::isnan(titanium) ? 0.0 : titanium) / TitaniumPerNitrogen);
    const double interstitial = std::max(0.0, carbon) + CarbonPerNitrogen * freeNitrogen;
    const double product = std::pow(10.0, 2.26 - 6770 / (austenitizing + 273.15));
    if (niobium * interstitial <= product)
        return niobium;
    // (Nb - x) (I - r x) = K for the precipitated niobium x, the root below both Nb and I / r.
    const double r = CarbonPerNiobium;
    const double b = interstitial + r * niobium;
    // Mathematically the discriminant equals (I - r Nb)² + 4 r K and cannot be negative; the
    // maximum only guards against rounding. The minus sign picks the smaller root, as the larger
    // one would precipitate more than there is.
    const double precipitated =
        (b - std::sqrt(std::max(0.0, b * b - 4 * r * (niobium * interstitial - product)))) / (2 * r);
    return std::clamp(niobium - precipitated, 0.0, niobium);
}

std::vector<MeasuredCctDiagram> ReadMeasuredCct(const std::filesystem::path& dataDir,
                                                MeasuredCctSummary& summary) {
    const auto steelFile = dataDir / "cct_train_steels.csv";
    const auto curveFile = dataDir / "cct_train_curves.csv";
    std::vector<std::string> required = CctElements;
    for (const char* c :
         {"id", "other_elements", "in_domain", "designation", "T_aust_C", "hold_s", "Ac1_C", "Ac3_C", "Ms_C"})
        required.emplace_back(c);
    const CsvTable steels = ReadCsv(steelFile, required, true);
    const CsvTable curves =
        ReadCsv(curveFile, {"curve_id", "steel_id", "t85_s", "HV", "T_first_marker_C"}, true);
    summary = MeasuredCctSummary{};
    summary.Diagrams = static_cast<int>(steels.Rows.size());

    // Keyed by steel id and filled before the steels are read, so the two tables may list their
    // rows in any order relative to each other.
    std::map<std::string, std::vector<MeasuredCoolingCurve>> curvesOf;
    for (std::size_t r = 0; r < curves.Rows.size(); ++r) {
        MeasuredCoolingCurve c;
        c.Id = curves.Rows[r][curves.Columns.at("curve_id")];
        c.T85 = OptionalNumber(curves, r, "t85_s", curveFile);
        c.Hardness = OptionalNumber(curves, r, "HV", curveFile);
        c.FirstStart = OptionalNumber(curves, r, "T_first_marker_C", curveFile);
        curvesOf[curves.Rows[r][curves.Columns.at("steel_id")]].push_back(c);
    }

    // The printed shares per curve: (percent, °C).
    std::map<std::string, std::vector<std::pair<double, double>>> sharesOf;
    const auto shareFile = dataDir / "cct_train_fraction_labels.csv";
    // This table may be absent; FerritePearlite then stays NotMeasured on the curves and nothing
    // is thrown.
    if (std::filesystem::exists(shareFile)) {
        const CsvTable shares = ReadCsv(shareFile, {"curve_id", "value_pct", "T_C"}, true);
        for (std::size_t r = 0; r < shares.Rows.size(); ++r) {
            const double value = OptionalNumber(shares, r, "value_pct", shareFile);
            const double T = OptionalNumber(shares, r, "T_C", shareFile);
            if (!std::isnan(value) && !std::isnan(T))
                sharesOf[shares.Rows[r][shares.Columns.at("curve_id")]].emplace_back(value, T);
        }
    }

    std::vector<MeasuredCctDiagram> diagrams;
    for (std::size_t r = 0; r < steels.Rows.size(); ++r) {
        const int lineNo = steels.LineNumbers[r];
        MeasuredCctDiagram d;
        d.Id = steels.Rows[r][steels.Columns.at("id")];
        d.Designation = steels.Rows[r][steels.Columns.at("designation")];
        const double carbon = OptionalNumber(steels, r, "C", steelFile);
        d.Austenitizing = OptionalNumber(steels, r, "T_aust_C", steelFile);
        // Carbon is tested before the loop below, which turns blank contents into 0 and would hide
        // a missing analysis.
        if (std::isnan(carbon) || std::isnan(d.Austenitizing)) {
            ++summary.NoComposition;
            continue;
        }
        for (std::size_t k = 0; k < CctElements.size(); ++k) {
            const double v = OptionalNumber(steels, r, CctElements[k], steelFile);
            d.Comp[k] = std::isnan(v) ? 0.0 : v;
        }
        const std::string& others = steels.Rows[r][steels.Columns.at("other_elements")];
        const double boron = OtherElement(others, "B", steelFile, lineNo);
        d.Boron = std::isnan(boron) ? 0.0 : boron;
        const double titanium = OtherElement(others, "Ti", steelFile, lineNo);
        const double nitrogen = OtherElement(others, "N", steelFile, lineNo);
        d.FreeBoron = FreeBoronOf(d.Boron, titanium, nitrogen);
        const double niobium = OtherElement(others, "Nb", steelFile, lineNo);
        d.Niobium = std::isnan(niobium) ? 0.0 : niobium;
        d.FreeNiobium = FreeNiobiumOf(d.Niobium, carbon, titanium, nitrogen, d.Austenitizing);
        d.Hold = OptionalNumber(steels, r, "hold_s", steelFile);
        if (std::isnan(d.Hold))
            d.Hold = 0;
        d.Ac1 = OptionalNumber(steels, r, "Ac1_C", steelFile);
        d.Ac3 = OptionalNumber(steels, r, "Ac3_C", steelFile);
        d.Ms = OptionalNumber(steels, r, "Ms_C", steelFile);
        // A blank flag is NaN, which compares unequal to 1 and leaves the steel outside the
        // domain.
        d.InDomain = OptionalNumber(steels, r, "in_domain", steelFile) == 1;
        d.NearDomain = d.InDomain || NearModelDomain(d.Comp);
        const double bs = BsVanBohemen(d.Comp);
        // A steel without curves gets an empty list here and is dropped by the check after the
        // loop.
        for (auto& c : curvesOf[d.Id]) {
            const auto printed = sharesOf.find(c.Id);
            if (printed != sharesOf.end()) {
                c.FerritePearlite = 0;
                // With a bs of 560 °C, printed shares of 20 % at 720 °C, 30 % at 650 °C and 50 %
                // at 480 °C add up to 50 %. The sum starts from 0 because NotMeasured would turn
                // it into NaN.
                for (const auto& [value, T] : printed->second)
                    c.FerritePearlite += T > bs ? value : 0;
                c.FerritePearlite = std::min(c.FerritePearlite, 100.0);
            }
            // A curve needs a positive t8/5 and at least one of hardness and first start; printed
            // shares alone do not keep it.
            if (std::isnan(c.T85) || !(c.T85 > 0) || (std::isnan(c.Hardness) && std::isnan(c.FirstStart))) {
                ++summary.SkippedCurves;
                continue;
            }
            d.Curves.push_back(c);
            ++summary.Curves;
            summary.HardnessValues += std::isnan(c.Hardness) ? 0 : 1;
            summary.FirstStarts += std::isnan(c.FirstStart) ? 0 : 1;
        }
        if (d.Curves.empty()) {
            ++summary.NoComposition;
            continue;
        }
        summary.BoronDiagrams += d.FreeBoron >= BoronSteel ? 1 : 0;
        diagrams.push_back(std::move(d));
    }
    summary.Used = static_cast<int>(diagrams.size());

    // Families: the same designation stem, or contents (over the domain ranges) within FamilyDistance.
    std::vector<std::size_t> parent(diagrams.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < diagrams.size(); ++i) {
        for (std::size_t j = i + 1; j < diagrams.size(); ++j) {
            double distance = 0;
            // The largest single difference counts, not the sum. Manganese of 1.2 and 1.3 % is 0.1
            // / 1.8 = 0.056 apart and close enough, while carbon of 0.20 and 0.27 % is 0.117 apart
            // and too far.
            for (std::size_t k = 0; k < ContentRange.size(); ++k)
                distance = std::max(distance,
                                    std::fabs(diagrams[i].Comp[k] - diagrams[j].Comp[k]) / ContentRange[k]);
            const std::string stem = DesignationStem(diagrams[i].Designation);
            // Links are transitive: if A is close to B and B to C, all three form one family even
            // when A and C are further apart than FamilyDistance.
            if (distance < FamilyDistance ||
                (!stem.empty() && stem == DesignationStem(diagrams[j].Designation))) {
                const std::size_t a = Root(parent, i), b = Root(parent, j);
                // The smaller index becomes the root, so the root of a family is its first
                // diagram.
                parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    std::map<std::size_t, std::size_t> groupOf;
    for (std::size_t i = 0; i < diagrams.size(); ++i) {
        const std::size_t root = Root(parent, i);
        // Numbers the families from 0 without gaps in order of first appearance; emplace leaves
        // the number of a known root unchanged.
        const auto it = groupOf.emplace(root, groupOf.size()).first;
        diagrams[i].Group = it->second;
    }
    summary.Groups = static_cast<int>(groupOf.size());
    return diagrams;
}

} // namespace kelvora::netgen
