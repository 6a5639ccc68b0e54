#include "cli/jominy_command.h"

#include "cli/cli_error.h"
#include "cli/number_text.h"
#include "cli/output_file.h"
#include "model/errors.h"
#include "model/messages.h"
#include "model/steel_data.h"
#include "screening/hardenability_json.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvora::cli {

namespace {

constexpr double EndQuenchLengthMm = 100;

std::string HrcText(const std::optional<double>& hrc, int width) {
    return hrc ? Fixed(*hrc, 1, width) : std::string(static_cast<std::size_t>(width - 1), ' ') + "-";
}

std::string DiameterText(const CriticalDiameter& d) {
    if (d.Diameter) {
        return Fixed(*d.Diameter, 1, 0) + " mm";
    }
    return d.BelowRange ? "under 1 mm" : "over 1000 mm";
}

std::string CsvHeader(const std::string& position) {
    return position +
           ",HRC,HV,HRC_lo68,HRC_hi68,HRC_lo95,HRC_hi95,HV_lo68,HV_hi68,HV_lo95,HV_hi95,rate700,t85,ferrite,"
           "pearlite,bainite,martensite,austenite\n";
}

std::string CsvRow(const std::string& position, const HardnessPoint& point, bool bands) {
    const HardnessValue& h = point.Hardness;
    const auto opt = [](const std::optional<double>& v) { return v ? Shortest(*v) : std::string(); };
    std::string row = position + "," + opt(h.HRC) + "," + Shortest(h.HV);
    for (std::size_t l = 0; l < BandLevelCount; ++l) {
        row += bands ? "," + opt(h.HRCBand[l][0]) + "," + opt(h.HRCBand[l][1]) : ",,";
    }
    for (std::size_t l = 0; l < BandLevelCount; ++l) {
        row += bands ? "," + Shortest(h.HVBand[l][0]) + "," + Shortest(h.HVBand[l][1]) : ",,";
    }
    const PhaseFractions& f = point.Fractions;
    row += "," + Shortest(point.Rate700) + "," + Shortest(point.T85);
    for (const double share : {f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite}) {
        row += "," + Shortest(share);
    }
    return row + "\n";
}

std::string TableRows(const std::vector<HardnessPoint>& points, bool bands, bool sixteenths) {
    std::string text = std::string(sixteenths ? "   mm    J16" : "   mm") +
                       "   HRC     HV  HRC 68 %       HRC 95 %    ferrite pearlite bainite martensite\n";
    for (const HardnessPoint& p : points) {
        const HardnessValue& h = p.Hardness;
        text += Fixed(p.Position, 2, 6);
        if (sixteenths) {
            text += Fixed(p.Position / MillimetresPerSixteenth, 1, 6);
        }
        text += HrcText(h.HRC, 6) + Fixed(h.HV, 0, 7);
        for (std::size_t l = 0; l < BandLevelCount; ++l) {
            text += bands ? "  " + HrcText(h.HRCBand[l][0], 5) + " .." + HrcText(h.HRCBand[l][1], 5)
                          : std::string("             -");
        }
        const PhaseFractions& f = p.Fractions;
        text += Fixed(f.Ferrite, 1, 9) + Fixed(f.Pearlite, 1, 9) + Fixed(f.Bainite, 1, 8) +
                Fixed(f.Martensite + f.Austenite, 1, 11) + "\n";
    }
    return text;
}

void CheckFormat(const HardenabilityArguments& arguments) {
    if (!arguments.Render.empty()) {
        std::string ext = std::filesystem::path(arguments.Render).extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (ext != ".svg") {
            throw CliError(Say("--render {}: имя должно оканчиваться на .svg", arguments.Render));
        }
    }
}

} // namespace

void AddHardenabilityOptions(CLI::App& command, HardenabilityArguments& arguments, bool quench) {
    command.add_option("composition", arguments.Composition, "C Mn Si Cr Ni Mo W V Al, mass percent")
        ->required()
        ->expected(UiElementCount);
    if (quench) {
        command
            .add_option("--shape", arguments.Shape,
                        "bar (round, --size its diameter) or plate (--size its thickness)")
            ->check(CLI::IsMember({"bar", "plate"}))
            ->capture_default_str();
        command.add_option("--size", arguments.SizeMm, "diameter or thickness, mm")->required();
        auto* medium =
            command.add_option("--medium", arguments.Medium,
                               "quenching medium: air, oil, oil-agitated, oil-strong, polymer, water, "
                               "water-agitated, water-strong, "
                               "brine, brine-agitated (see docs/hardenability.md for their severities)");
        auto* htc =
            command.add_option("--htc", arguments.Htc, "heat-transfer coefficient of the surface, W/(m² K)");
        medium->excludes(htc);
        command.add_option("--nodes", arguments.Nodes, "points from the centre to the surface (2 .. 2001)")
            ->capture_default_str();
    } else {
        command
            .add_option("--distances-mm", arguments.DistancesMm,
                        "distances from the quenched end, mm (default: the ISO 642 distances 1.5 .. 50)")
            ->delimiter(',');
        command
            .add_option("--sixteenths", arguments.Sixteenths,
                        "distances from the quenched end in sixteenths of an inch (SAE J406)")
            ->delimiter(',');
    }
    command.add_option("--austenitize", arguments.Austenitize,
                       "austenitizing temperature in °C (default: computed A3 + 50)");
    command.add_option("--grain-size", arguments.GrainSize,
                       "ASTM austenite grain size number (0 .. 14); default: from the austenitizing "
                       "temperature and hold");
    command.add_option("--hold", arguments.Hold, "hold at the austenitizing temperature in s (0 .. 86400)")
        ->capture_default_str();
    command.add_option("--boron", arguments.Boron, "free boron, mass percent (0 .. 0.005)")
        ->capture_default_str();
    auto* json = command.add_flag("--json", arguments.Json, "print one JSON object instead of the table");
    auto* csv = command.add_flag("--csv", arguments.Csv, "print one CSV row per point");
    json->excludes(csv);
    command.add_option("--render", arguments.Render, "also draw hardness against position into a .svg file");
    command.add_flag("--no-latent-heat", arguments.NoLatentHeat,
                     "leave the heat of the transformations out of the heat flow");
}

CctOptions MakeHardenabilityOptions(const HardenabilityArguments& arguments) {
    CctOptions options;
    options.Austenitizing = arguments.Austenitize;
    options.GrainSize = arguments.GrainSize;
    options.Hold = arguments.Hold;
    options.Boron = arguments.Boron;
    options.Rates.clear();
    return options;
}

std::vector<double> EndQuenchDistances(const HardenabilityArguments& arguments) {
    std::vector<double> distances = arguments.DistancesMm;
    for (const double j : arguments.Sixteenths) {
        distances.push_back(j * MillimetresPerSixteenth);
    }
    if (arguments.DistancesMm.empty() && arguments.Sixteenths.empty()) {
        distances = IsoEndQuenchDistances;
    }
    for (const double d : distances) {
        if (!std::isfinite(d) || d < 0 || d > EndQuenchLengthMm) {
            throw CliError(Say("--distances-mm: {} мм вне образца (от 0 до {} мм от торца)", Shortest(d),
                               Shortest(EndQuenchLengthMm)));
        }
    }
    return distances;
}

std::string HardnessSvg(const std::vector<HardnessPoint>& points, const std::string& title,
                        const std::string& positionLabel) {
    constexpr double W = 640;
    constexpr double H = 420;
    constexpr double L = 60;
    constexpr double R = 20;
    constexpr double T = 40;
    constexpr double B = 50;
    const bool rockwell = std::all_of(points.begin(), points.end(),
                                      [](const HardnessPoint& p) { return p.Hardness.HRC.has_value(); });
    const auto value = [&](const HardnessPoint& p) { return rockwell ? *p.Hardness.HRC : p.Hardness.HV; };
    double xMax = 1;
    double yMax = rockwell ? 70 : 100;
    for (const HardnessPoint& p : points) {
        xMax = std::max(xMax, p.Position);
        yMax = std::max(yMax, rockwell ? 0.0 : p.Hardness.HVBand[1][1] * 1.05);
        yMax = std::max(yMax, value(p) * 1.05);
    }
    const double yMin = rockwell ? 20 : 0;
    const auto x = [&](double v) { return L + (W - L - R) * v / xMax; };
    const auto y = [&](double v) {
        return H - B - (H - T - B) * (std::clamp(v, yMin, yMax) - yMin) / (yMax - yMin);
    };
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"420\" viewBox=\"0 0 640 420\">\n"
        "<rect width=\"640\" height=\"420\" fill=\"white\"/>\n";
    svg += "<text x=\"320\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" + title + "</text>\n";
    svg += "<path d=\"M" + Fixed(L, 1, 0) + "," + Fixed(T, 1, 0) + " V" + Fixed(H - B, 1, 0) + " H" +
           Fixed(W - R, 1, 0) + "\" stroke=\"black\" fill=\"none\"/>\n";
    for (int i = 0; i <= 5; ++i) {
        const double v = yMin + (yMax - yMin) * i / 5;
        svg += "<text x=\"" + Fixed(L - 6, 1, 0) + "\" y=\"" + Fixed(y(v) + 4, 1, 0) +
               "\" text-anchor=\"end\" font-size=\"11\">" + Fixed(v, 0, 0) + "</text>\n";
        const double u = xMax * i / 5;
        svg += "<text x=\"" + Fixed(x(u), 1, 0) + "\" y=\"" + Fixed(H - B + 16, 1, 0) +
               "\" text-anchor=\"middle\" font-size=\"11\">" + Fixed(u, 1, 0) + "</text>\n";
    }
    svg += "<text x=\"320\" y=\"" + Fixed(H - 12, 1, 0) + "\" text-anchor=\"middle\" font-size=\"12\">" +
           positionLabel + "</text>\n";
    svg += "<text x=\"16\" y=\"" + Fixed(H / 2, 1, 0) + "\" font-size=\"12\" transform=\"rotate(-90 16 " +
           Fixed(H / 2, 1, 0) + ")\" text-anchor=\"middle\">" + (rockwell ? "HRC" : "HV") + "</text>\n";
    const bool bands = !points.empty() && points.front().Hardness.HVBand[1][1] > 0;
    if (bands) {
        std::string band = "<path fill=\"#cfe0f5\" stroke=\"none\" d=\"";
        for (std::size_t i = 0; i < points.size(); ++i) {
            const HardnessValue& h = points[i].Hardness;
            const double hi = rockwell ? h.HRCBand[1][1].value_or(yMin) : h.HVBand[1][1];
            band += (i == 0 ? "M" : " L") + Fixed(x(points[i].Position), 1, 0) + "," + Fixed(y(hi), 1, 0);
        }
        for (std::size_t i = points.size(); i-- > 0;) {
            const HardnessValue& h = points[i].Hardness;
            const double lo = rockwell ? h.HRCBand[1][0].value_or(yMin) : h.HVBand[1][0];
            band += " L" + Fixed(x(points[i].Position), 1, 0) + "," + Fixed(y(lo), 1, 0);
        }
        svg += band + " Z\"/>\n";
    }
    std::string line = "<path fill=\"none\" stroke=\"#1f4e9a\" stroke-width=\"2\" d=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
        line += (i == 0 ? "M" : " L") + Fixed(x(points[i].Position), 1, 0) + "," +
                Fixed(y(value(points[i])), 1, 0);
    }
    svg += line + "\"/>\n</svg>\n";
    return svg;
}

std::string JominyReport(const CctInput& input, const HardenabilityArguments& arguments,
                         const ErrorBandsOutcome& bands, const std::vector<std::string>& messages) {
    CheckFormat(arguments);
    const std::vector<double> distances = EndQuenchDistances(arguments);
    try {
        const HardenabilityModel model(input, MakeHardenabilityOptions(arguments), &bands, {},
                                       !arguments.NoLatentHeat);
        const std::vector<HardnessPoint> points = model.EndQuench(distances);
        std::string text;
        if (arguments.Csv) {
            text = CsvHeader("distance_mm");
            for (const HardnessPoint& p : points) {
                text += CsvRow(Shortest(p.Position), p, model.Closeness().HasBands);
            }
        } else {
            const CriticalDiameters diameters = model.Diameters();
            const CriticalCooling critical = model.Critical();
            if (arguments.Json) {
                text = screening::JominyJson(model, points, diameters, critical, messages);
            } else {
                const BandCloseness& c = model.Closeness();
                text = "end-quench bar 25 x 100 mm from " + Shortest(model.Austenitizing()) +
                       " °C; grain size " + Fixed(model.GrainSize(), 1, 0) + "\n";
                if (c.Far) {
                    text += "warning: " + screening::FarWarning(c) + "\n";
                }
                if (!c.HasBands && !c.Problem.empty()) {
                    text += "no bands: " + c.Problem + "\n";
                }
                text += TableRows(points, c.HasBands, true);
                const auto opt = [](const std::optional<double>& v, int decimals, const std::string& unit) {
                    return v ? Fixed(*v, decimals, 0) + unit : std::string("not within the searched range");
                };
                text += "ideal critical diameter DI " + DiameterText(diameters.Ideal) + "; in still water " +
                        DiameterText(diameters.Water) + "; in still oil " + DiameterText(diameters.Oil) +
                        "\n";
                text += "critical cooling rate 50 % martensite " + opt(critical.Rate50, 2, " °C/s") +
                        ", 90 % " + opt(critical.Rate90, 2, " °C/s") + "; t8/5 for 50 % " +
                        opt(critical.T85For50, 2, " s") + ", for 90 % " + opt(critical.T85For90, 2, " s") +
                        "\n";
            }
        }
        if (!arguments.Render.empty()) {
            WriteTextFile(arguments.Render,
                          HardnessSvg(points, "End-quench curve", "distance from the quenched end, mm"));
        }
        return text;
    } catch (const KelvoraError& e) {
        throw CliError(Say("{}: {}", "jominy", e.what()));
    }
}

std::string QuenchReport(const CctInput& input, const HardenabilityArguments& arguments,
                         const ErrorBandsOutcome& bands, const std::vector<std::string>& messages) {
    CheckFormat(arguments);
    if (arguments.Medium.empty() && !arguments.Htc) {
        throw CliError(Say("quench: укажите --medium ИМЯ или --htc Вт_на_м2К"));
    }
    try {
        const SurfaceCooling surface = QuenchSurface(arguments.Medium, arguments.Htc);
        const SectionShape shape = arguments.Shape == "plate" ? SectionShape::Plate : SectionShape::Bar;
        const HardenabilityModel model(input, MakeHardenabilityOptions(arguments), &bands, {},
                                       !arguments.NoLatentHeat);
        const std::vector<HardnessPoint> points =
            model.Section(shape, arguments.SizeMm, surface, arguments.Nodes);
        std::string text;
        if (arguments.Json) {
            text = screening::QuenchJson(model, points, shape, arguments.SizeMm, surface, messages);
        } else if (arguments.Csv) {
            text = CsvHeader("position_mm");
            for (const HardnessPoint& p : points) {
                text += CsvRow(Shortest(p.Position), p, model.Closeness().HasBands);
            }
        } else {
            const BandCloseness& c = model.Closeness();
            text = std::string(shape == SectionShape::Bar ? "round bar, diameter " : "plate, thickness ") +
                   Shortest(arguments.SizeMm) + " mm, h " + Fixed(surface.Htc, 0, 0) + " W/(m2 K) (H " +
                   Fixed(SeverityOfHtc(surface.Htc), 2, 0) + " 1/in), from " +
                   Shortest(model.Austenitizing()) + " °C; positions from the centre\n";
            if (c.Far) {
                text += "warning: " + screening::FarWarning(c) + "\n";
            }
            if (!c.HasBands && !c.Problem.empty()) {
                text += "no bands: " + c.Problem + "\n";
            }
            text += TableRows(points, c.HasBands, false);
        }
        if (!arguments.Render.empty()) {
            WriteTextFile(arguments.Render,
                          HardnessSvg(points, shape == SectionShape::Bar ? "Round bar" : "Plate",
                                      "distance from the centre, mm"));
        }
        return text;
    } catch (const KelvoraError& e) {
        throw CliError(Say("{}: {}", "quench", e.what()));
    }
}

} // namespace kelvora::cli
