/*
 * Turns parsed arguments into the reports of two commands, jominy and quench.
 * AddHardenabilityOptions binds the options to a HardenabilityArguments; after parsing,
 * JominyReport or QuenchReport checks them, builds a HardenabilityModel, asks it for the points
 * along the bar or across the section, and tempers those points when --temper is given. From then
 * on points and tempered hardness are matched by index, and an empty tempered vector means no
 * tempered columns. The report text is built first, the picture is written last, and the text goes
 * back to the caller, so nothing here prints.
 */
#include "cli/jominy_command.h"

#include "cli/cli_error.h"
#include "cli/number_text.h"
#include "cli/output_file.h"
#include "cli/temper_command.h"
#include "diagram/hardness_chart.h"
#include "diagram/svg_canvas.h"
#include "model/errors.h"
#include "model/messages.h"
#include "model/steel_data.h"
#include "model/tempered_profile.h"
#include "screening/hardenability_json.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvora::cli {

namespace {

// Largest accepted distance from the quenched end in mm, the limit itself included. The heading in
// JominyReport spells out the same length as 25 x 100 mm, so the two must change together.
constexpr double EndQuenchLengthMm = 100;

// A missing HRC becomes a right-aligned dash, so the columns after it stay in place: width 6 gives
// five spaces and the dash. The width must be at least 1, since the padding is width - 1 taken as
// an unsigned size.
std::string HrcText(const std::optional<double>& hrc, int width) {
    return hrc ? Fixed(*hrc, 1, width) : std::string(static_cast<std::size_t>(width - 1), ' ') + "-";
}

// Without a diameter, BelowRange picks between the texts for less than 1 mm and more than 1000 mm.
// Those two limits are written into the messages and are not read from the model.
std::string DiameterText(const CriticalDiameter& d) {
    if (d.Diameter) {
        return Say("{} мм", Fixed(*d.Diameter, 1, 0));
    }
    return d.BelowRange ? Say("меньше 1 мм") : Say("больше 1000 мм");
}

// The column order must follow CsvRow field by field: 18 columns, with the 68 % band before the 95
// % one. CsvRows relies on the closing newline, which it cuts off to append the tempered columns.
std::string CsvHeader(const std::string& position) {
    return position +
           ",HRC,HV,HRC_lo68,HRC_hi68,HRC_lo95,HRC_hi95,HV_lo68,HV_hi68,HV_lo95,HV_hi95,rate700,t85,ferrite,"
           "pearlite,bainite,martensite,austenite\n";
}

// Builds one line whose field count does not depend on the data: a missing HRC is an empty field,
// and without bands each level still adds two empty fields. Numbers go through Shortest, so they
// read back exactly. Austenite gets its own column here, while TableRows adds it to martensite.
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

// sixteenths adds the J column after the millimetres. tempered must be empty or hold an entry for
// each point in the same order, as it is indexed by i without a check.
std::string TableRows(const std::vector<HardnessPoint>& points, bool bands, bool sixteenths,
                      const std::vector<TemperedHardness>& tempered) {
    std::string text = std::string(sixteenths ? "   mm    J16" : "   mm") +
                       "   HRC     HV  HRC 68 %       HRC 95 %    ferrite pearlite bainite martensite" +
                       (tempered.empty() ? "" : "  HV temp  HRC temp") + "\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const HardnessPoint& p = points[i];
        const HardnessValue& h = p.Hardness;
        text += Fixed(p.Position, 2, 6);
        if (sixteenths) {
            // Converted back from millimetres, so a distance given in millimetres gets its J value
            // too: 12.7 mm is J 8.0.
            text += Fixed(p.Position / MillimetresPerSixteenth, 1, 6);
        }
        text += HrcText(h.HRC, 6) + Fixed(h.HV, 0, 7);
        for (std::size_t l = 0; l < BandLevelCount; ++l) {
            text += bands ? "  " + HrcText(h.HRCBand[l][0], 5) + " .." + HrcText(h.HRCBand[l][1], 5)
                          : std::string("             -");
        }
        const PhaseFractions& f = p.Fractions;
        // The last column is martensite plus austenite: 90 and 4 are shown as 94.0. The CSV keeps
        // them apart.
        text += Fixed(f.Ferrite, 1, 9) + Fixed(f.Pearlite, 1, 9) + Fixed(f.Bainite, 1, 8) +
                Fixed(f.Martensite + f.Austenite, 1, 11);
        if (!tempered.empty()) {
            // as cct --temper writes them
            text += Fixed(tempered[i].HV, 0, 9) + HrcText(tempered[i].HRC, 10);
        }
        text += "\n";
    }
    return text;
}

// The CSV of the points, with ",HV_tempered,HRC_tempered" at the end when tempered.
std::string CsvRows(const std::string& position, const std::vector<HardnessPoint>& points, bool bands,
                    const std::vector<TemperedHardness>& tempered) {
    std::string header = CsvHeader(position);
    std::string text =
        tempered.empty() ? header : header.substr(0, header.size() - 1) + ",HV_tempered,HRC_tempered\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::string row = CsvRow(Shortest(points[i].Position), points[i], bands);
        if (!tempered.empty()) {
            // Takes off the newline CsvRow put at the end, so the tempered fields join the same
            // row; a missing tempered HRC leaves its field empty.
            row.pop_back();
            row += "," + Shortest(tempered[i].HV) + "," +
                   (tempered[i].HRC ? Shortest(*tempered[i].HRC) : "") + "\n";
        }
        text += row;
    }
    return text;
}

// The JSON with "tempered": {temperature, time, HV, HRC} in each point, as cct --temper gives each path.
std::string WithTemperedPoints(const std::string& json, const std::vector<TemperedHardness>& tempered) {
    if (tempered.empty()) {
        return json;
    }
    auto object = nlohmann::ordered_json::parse(json);
    auto& points = object["points"];
    // Entry i belongs to point i. The second condition keeps the loop inside the report's array,
    // because writing past its end would make new elements.
    for (std::size_t i = 0; i < tempered.size() && i < points.size(); ++i) {
        const TemperedHardness& t = tempered[i];
        points[i]["tempered"] = {{"temperature", t.Temperature},
                                 {"time", t.Time},
                                 {"HV", t.HV},
                                 {"HRC", t.HRC ? nlohmann::ordered_json(*t.HRC) : nullptr}};
    }
    // Indent -1 writes the object on one line, non-ASCII letters stay as UTF-8, and bytes that are
    // not valid UTF-8 are replaced instead of making dump throw. dump ends without a newline, so
    // one is added.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The hardness after the arguments' tempering of each point; empty without --temper.
std::vector<TemperedHardness> TemperedPoints(const CctInput& input, const HardenabilityArguments& arguments,
                                             const TemperingCoefficients* tempering,
                                             const std::vector<HardnessPoint>& points) {
    if (arguments.Temper.empty() || tempering == nullptr) {
        return {};
    }
    const TemperingSchedule schedule = ParseTemperingSchedule(arguments.Temper, "--temper");
    TemperedProfileOutcome profile = TemperProfile(*tempering, input.Comp, input.A1, points, schedule);
    if (profile.Problem) {
        throw CliError("--temper: " + TemperingProblemText(*profile.Problem, true));
    }
    // Points is a member of a local object, which a plain return would copy; std::move hands its
    // storage over.
    return std::move(profile.Points);
}

// Label for the tempered hardness in the picture, naming 600 °C and 3600 s for 600:3600; empty
// without --temper. It parses the option again by the same rules as TemperedPoints, before the
// picture is written.
std::string TemperedLabel(const HardenabilityArguments& arguments) {
    if (arguments.Temper.empty()) {
        return {};
    }
    const TemperingSchedule s = ParseTemperingSchedule(arguments.Temper, "--temper");
    return Say("после отпуска {} °C, {} с", s.Temperature, s.Time);
}

// Both reports call this first, so a wrong picture name is refused before the model runs. The
// ending is compared in lower case: curve.SVG passes, while curve and curve.png are refused. An
// empty name means no picture and passes.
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

// The options keep references to the fields of arguments, so arguments must outlive the parsing of
// command. Defaults shown in the help are read from the fields during this call, so they must be
// set before it.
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
        // This refuses giving both; giving neither passes the parser and is refused by
        // QuenchReport.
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
    command.add_option("--temper", arguments.Temper,
                       "add the hardness after tempering T:t (°C, s) to every point");
}

CctOptions MakeHardenabilityOptions(const HardenabilityArguments& arguments) {
    CctOptions options;
    options.Austenitizing = arguments.Austenitize;
    options.GrainSize = arguments.GrainSize;
    options.Hold = arguments.Hold;
    options.Boron = arguments.Boron;
    // The cooling of these commands follows from positions in a bar or section, so no list of
    // rates goes along.
    options.Rates.clear();
    return options;
}

// Joins the two lists without sorting or removing duplicates, so the points keep the order given.
// The ISO distances step in only when both lists are empty. The range is checked after conversion:
// 62 sixteenths are 98.425 mm and pass, 64 are 101.6 mm and throw.
std::vector<double> EndQuenchDistances(const HardenabilityArguments& arguments) {
    std::vector<double> distances = arguments.DistancesMm;
    for (const double j : arguments.Sixteenths) {
        distances.push_back(j * MillimetresPerSixteenth);
    }
    if (arguments.DistancesMm.empty() && arguments.Sixteenths.empty()) {
        distances = IsoEndQuenchDistances;
    }
    for (const double d : distances) {
        // NaN fails both comparisons, so without the isfinite test it would pass as inside the
        // bar.
        if (!std::isfinite(d) || d < 0 || d > EndQuenchLengthMm) {
            throw CliError(Say("--distances-mm: {} мм вне образца (от 0 до {} мм от торца)", Shortest(d),
                               Shortest(EndQuenchLengthMm)));
        }
    }
    return distances;
}

std::string HardnessSvg(const std::vector<HardnessPoint>& points,
                        const std::vector<TemperedHardness>& tempered, const std::string& title,
                        const std::string& positionLabel, const std::string& temperedLabel) {
    SvgCanvas canvas(DefaultHardnessChartWidth, DefaultHardnessChartHeight);
    DrawHardnessChart(canvas, MakeHardnessChart(points, tempered, {}, positionLabel, {title}, temperedLabel));
    return canvas.Text();
}

// CheckFormat and the distances come before the model is built, so wrong ones cost no computation.
// Closeness().HasBands switches the bands for the whole table or CSV, and messages go only into
// the JSON. A KelvoraError from the model or the tempering comes out as a CliError whose text
// starts with the command's name.
std::string JominyReport(const CctInput& input, const HardenabilityArguments& arguments,
                         const ErrorBandsOutcome& bands, const std::vector<std::string>& messages,
                         const TemperingCoefficients* tempering,
                         const HardenabilityCalibration& calibration) {
    CheckFormat(arguments);
    const std::vector<double> distances = EndQuenchDistances(arguments);
    try {
        const HardenabilityModel model(input, MakeHardenabilityOptions(arguments), &bands, {},
                                       !arguments.NoLatentHeat, calibration);
        const std::vector<HardnessPoint> points = model.EndQuench(distances);
        const std::vector<TemperedHardness> tempered = TemperedPoints(input, arguments, tempering, points);
        std::string text;
        if (arguments.Csv) {
            text = CsvRows("distance_mm", points, model.Closeness().HasBands, tempered);
        } else {
            // Not asked for in CSV, where each row belongs to one point and has no place for
            // values of the whole steel.
            const CriticalDiameters diameters = model.Diameters();
            const CriticalCooling critical = model.Critical();
            if (arguments.Json) {
                text = WithTemperedPoints(screening::JominyJson(model, points, diameters, critical, messages),
                                          tempered);
            } else {
                const BandCloseness& c = model.Closeness();
                text = Say("торцевой образец 25 x 100 мм от {} °C; номер зерна {}", model.Austenitizing(),
                           Fixed(model.GrainSize(), 1, 0)) +
                       "\n";
                if (c.Far) {
                    text += "warning: " + screening::FarWarning(c) + "\n";
                }
                if (!c.HasBands && !c.Problem.empty()) {
                    text += Say("без полос: {}", c.Problem) + "\n";
                }
                text += TableRows(points, c.HasBands, true, tempered);
                const auto opt = [](const std::optional<double>& v, int decimals, const std::string& unit) {
                    return v ? Fixed(*v, decimals, 0) + unit : Say("вне пределов поиска");
                };
                text += Say("идеальный критический диаметр DI {}; в спокойной воде {}; в спокойном масле {}",
                            DiameterText(diameters.Ideal), DiameterText(diameters.Water),
                            DiameterText(diameters.Oil)) +
                        "\n";
                text +=
                    Say("критическая скорость охлаждения для 50 % мартенсита {}, для 90 % {}; t8/5 для 50 % "
                        "{}, для 90 % {}",
                        opt(critical.Rate50, 2, " °C/s"), opt(critical.Rate90, 2, " °C/s"),
                        opt(critical.T85For50, 2, Say(" с")), opt(critical.T85For90, 2, Say(" с"))) +
                    "\n";
            }
        }
        // Done last, so a failure in the computation leaves an existing picture as it was. If the
        // write fails, the exception replaces the report and no text is returned.
        if (!arguments.Render.empty()) {
            WriteTextFile(arguments.Render,
                          HardnessSvg(points, tempered, Say("Кривая торцевой закалки"),
                                      Say("Расстояние от закалённого торца, мм"), TemperedLabel(arguments)));
        }
        return text;
    } catch (const KelvoraError& e) {
        throw CliError(Say("{}: {}", "jominy", e.what()));
    }
}

// Follows the same path as JominyReport, with Section in place of EndQuench. The parser does not
// insist on either --medium or --htc, so that is checked here, before anything is computed.
std::string QuenchReport(const CctInput& input, const HardenabilityArguments& arguments,
                         const ErrorBandsOutcome& bands, const std::vector<std::string>& messages,
                         const TemperingCoefficients* tempering,
                         const HardenabilityCalibration& calibration) {
    CheckFormat(arguments);
    if (arguments.Medium.empty() && !arguments.Htc) {
        throw CliError(Say("quench: укажите --medium ИМЯ или --htc Вт_на_м2К"));
    }
    try {
        const SurfaceCooling surface = QuenchSurface(arguments.Medium, arguments.Htc);
        const SectionShape shape = arguments.Shape == "plate" ? SectionShape::Plate : SectionShape::Bar;
        const HardenabilityModel model(input, MakeHardenabilityOptions(arguments), &bands, {},
                                       !arguments.NoLatentHeat, calibration);
        const std::vector<HardnessPoint> points =
            model.Section(shape, arguments.SizeMm, surface, arguments.Nodes);
        const std::vector<TemperedHardness> tempered = TemperedPoints(input, arguments, tempering, points);
        std::string text;
        if (arguments.Json) {
            text = WithTemperedPoints(
                screening::QuenchJson(model, points, shape, arguments.SizeMm, surface, messages), tempered);
        } else if (arguments.Csv) {
            text = CsvRows("position_mm", points, model.Closeness().HasBands, tempered);
        } else {
            const BandCloseness& c = model.Closeness();
            // The heading shows the coefficient in use and the severity derived from it, so a
            // quench given by medium name is reported by its numbers too.
            const std::string htc = Fixed(surface.Htc, 0, 0);
            const std::string severity = Fixed(SeverityOfHtc(surface.Htc), 2, 0);
            text = (shape == SectionShape::Bar
                        ? Say("круглый пруток диаметром {} мм, h {} Вт/(м2 К) (H {} 1/дюйм), от {} °C; "
                              "положения от центра",
                              arguments.SizeMm, htc, severity, model.Austenitizing())
                        : Say("плита толщиной {} мм, h {} Вт/(м2 К) (H {} 1/дюйм), от {} °C; положения от "
                              "центра",
                              arguments.SizeMm, htc, severity, model.Austenitizing())) +
                   "\n";
            if (c.Far) {
                text += "warning: " + screening::FarWarning(c) + "\n";
            }
            if (!c.HasBands && !c.Problem.empty()) {
                text += Say("без полос: {}", c.Problem) + "\n";
            }
            text += TableRows(points, c.HasBands, false, tempered);
        }
        if (!arguments.Render.empty()) {
            WriteTextFile(arguments.Render,
                          HardnessSvg(points, tempered,
                                      shape == SectionShape::Bar ? Say("Круглый пруток") : Say("Плита"),
                                      Say("Расстояние от центра, мм"), TemperedLabel(arguments)));
        }
        return text;
    } catch (const KelvoraError& e) {
        throw CliError(Say("{}: {}", "quench", e.what()));
    }
}

} // namespace kelvora::cli
