#include "cli/cct_command.h"

#include "cli/cli_error.h"
#include "cli/diagram_output.h"
#include "cli/number_text.h"
#include "diagram/our_graph.h"
#include "model/cooling_curve_file.h"
#include "model/errors.h"
#include "model/messages.h"
#include "screening/batch.h"

#if KELVORA_CLI_REPORTS
#include "report/cct_export.h"
#include "report/coordinates_file.h"
#endif

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <filesystem>

namespace kelvora::cli {

namespace {

std::string PathName(const CoolingPath& path) {
    if (path.Kind == CoolingKind::Tabulated) {
        return "curve";
    }
    return path.Kind == CoolingKind::ConstantRate ? Shortest(path.Value) + " °C/s"
                                                  : "t8/5 " + Shortest(path.Value) + " s";
}

// The numbers of an option's texts, empty texts left out; a text that is not a number is refused.
std::vector<double> Reals(const std::string& option, const std::vector<std::string>& texts) {
    std::vector<double> values;
    for (const std::string& text : texts) {
        if (text.empty()) {
            continue;
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
            throw CliError(Say("{}: «{}» не является числом", option, text));
        }
        values.push_back(value);
    }
    return values;
}

// The name of a path's kind in CSV and JSON, and its value there (a tabulated path's: its t8/5).
std::string KindName(const CoolingPath& path) {
    return path.Kind == CoolingKind::ConstantRate ? "rate"
           : path.Kind == CoolingKind::Newtonian  ? "t85"
                                                  : "curve";
}
double KindValue(const CoolingPath& path) {
    return path.Kind == CoolingKind::Tabulated ? PathT85(path) : path.Value;
}

std::string Padded(std::string text, std::size_t width) {
    // the degree sign takes two bytes but one column
    const std::size_t columns = text.size() - static_cast<std::size_t>(text.find("°") != std::string::npos);
    if (columns < width) {
        text.append(width - columns, ' ');
    }
    return text;
}

} // namespace

void AddCctOptions(CLI::App& command, CctArguments& arguments) {
    command.add_option("composition", arguments.Composition, "C Mn Si Cr Ni Mo W V Al, mass percent")
        ->required()
        ->expected(UiElementCount);
    command
        .add_option(
            "--rates", arguments.Rates,
            "constant cooling rates in °C/s, blank- or comma-separated (default 0.1 0.3 1 3 10 30 100 300)")
        ->delimiter(',');
    command.add_option("--t85", arguments.T85, "Newtonian cooling paths by their time from 800 to 500 °C, s")
        ->delimiter(',');
    command.add_option("--curve", arguments.Curves,
                       "a tabulated cooling path: a CSV file with the header t_s,T_C (time in s from the "
                       "start of cooling, temperature in °C), after the rates and t8/5 paths; repeatable");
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
    auto* csv = command.add_flag("--csv", arguments.Csv, "print one CSV row per cooling path");
    json->excludes(csv);
#if KELVORA_CLI_REPORTS
    command.add_option(
        "--render", arguments.Render,
        "also draw the diagram into a .png or .pdf file (1000x700 pixels unless --graph-size)");
#endif
}

CctOptions MakeCctOptions(const CctArguments& arguments) {
    CctOptions options;
    options.Austenitizing = arguments.Austenitize;
    options.GrainSize = arguments.GrainSize;
    options.Hold = arguments.Hold;
    options.Boron = arguments.Boron;
    const std::vector<double> rates = Reals("--rates", arguments.Rates);
    options.T85 = Reals("--t85", arguments.T85);
    if (arguments.RatesGiven || !rates.empty() || !options.T85.empty() || !arguments.Curves.empty()) {
        options.Rates = rates;
    }
    for (const std::string& file : arguments.Curves) {
        try {
            options.Curves.push_back(ReadCoolingCurve(file));
            options.CurveNames.push_back(std::filesystem::path(file).stem().string());
        } catch (const FileError& e) {
            throw CliError(Say("{}: {}", "--curve", e.what()));
        }
    }
    screening::BatchSettings settings;
    settings.Cooling = options;
    try {
        screening::CheckBatchSettings(settings);
    } catch (const screening::BatchSettingsError& e) {
        throw CliError(e.what());
    }
    return options;
}

CctDiagram ComputeCctDiagram(const TOurGraph& graph, const CctArguments& arguments) {
    CoolingCoefficients coefficients;
    try {
        coefficients = ReadCoolingCoefficients(graph.NetsDir);
    } catch (const FileError& e) {
        throw CliError(Say("{}: {}", "cct", e.what()));
    }
    CctDiagram diagram =
        ComputeSteelCct(MakeCctInput(graph, graph.CurveParams, coefficients), MakeCctOptions(arguments));
    if (!diagram.Valid) {
        throw CliError(Say("{}: {}", "cct", diagram.Message));
    }
    return diagram;
}

void RenderCctPicture(const CctDiagram& diagram, const TAnyGraph& style, int width, int height,
                      const std::string& file, const Composition& composition) {
#if KELVORA_CLI_REPORTS
    EnsureGuiApplication();
    try {
        SaveCctPicture(diagram, style, file, width, height, CctSteel{"", composition});
    } catch (const ReportError& e) {
        throw CliError(Say("--render {}: {}", file, e.what()));
    }
#else
    (void)diagram;
    (void)style;
    (void)width;
    (void)height;
    (void)composition;
    throw CliError(Say("--render {}: этот kelvora-cli собран без рисунков", file));
#endif
}

std::string CctTable(const CctDiagram& diagram) {
    std::string text =
        "A3 " + Shortest(diagram.A3) + " °C, A1 " + Shortest(diagram.A1) + " °C, Ms " + Shortest(diagram.Ms) +
        " °C; austenitizing " + Shortest(diagram.Austenitizing) + " °C; grain size " +
        (diagram.GrainSizeFromAustenitizing ? Fixed(diagram.GrainSize, 1, 0) : Shortest(diagram.GrainSize)) +
        (diagram.GrainSizeFromAustenitizing ? " (from the austenitizing temperature)" : "") +
        (diagram.Boron > 0 ? "; boron " + Shortest(diagram.Boron) + " %" : "") + "\n";
    text += "path          v700 °C/s  ferrite %  pearlite %  bainite %  martensite %  austenite %     HV\n";
    for (const CoolingResult& r : diagram.Paths) {
        const PhaseFractions& f = r.Fractions;
        text += Padded(PathName(r.Path), 13) + Fixed(r.Rate700, 3, 10) + Fixed(f.Ferrite, 1, 11) +
                Fixed(f.Pearlite, 1, 12) + Fixed(f.Bainite, 1, 11) + Fixed(f.Martensite, 1, 14) +
                Fixed(f.Austenite, 1, 13) + Fixed(r.Hardness, 0, 7) + "\n";
    }
    return text;
}

std::string CctCsv(const CctDiagram& diagram) {
    std::string text = "path,value,rate700";
    for (int k = 1; k <= CurveCount; ++k) {
        const std::string& name = CurveNames[static_cast<std::size_t>(k)];
        text.append(",").append(name).append("_time,").append(name).append("_T");
    }
    text += ",Ms_time,ferrite,pearlite,bainite,martensite,austenite,HV\n";
    const auto event = [](const CctEvent& e) {
        return e.Reached ? "," + Shortest(e.Time) + "," + Shortest(e.T) : std::string(",,");
    };
    for (const CoolingResult& r : diagram.Paths) {
        text += KindName(r.Path) + "," + Shortest(KindValue(r.Path)) + "," + Shortest(r.Rate700);
        for (int k = 1; k <= CurveCount; ++k) {
            text += event(r.Events[static_cast<std::size_t>(k)]);
        }
        text += "," + (r.MsCrossing.Reached ? Shortest(r.MsCrossing.Time) : std::string());
        const PhaseFractions& f = r.Fractions;
        for (const double share : {f.Ferrite, f.Pearlite, f.Bainite, f.Martensite, f.Austenite, r.Hardness}) {
            text += "," + Shortest(share);
        }
        text += "\n";
    }
    return text;
}

std::string CctJson(const CctDiagram& diagram, const std::vector<std::string>& messages,
                    const ErrorBandsOutcome* bands, const Composition& composition) {
    using Json = nlohmann::ordered_json;
    const auto point = [](double time, double T) { return Json::array({time, T}); };
    const auto event = [&](const CctEvent& e) { return e.Reached ? point(e.Time, e.T) : Json(nullptr); };
    Json object = Json::object();
    object["A1"] = diagram.A1;
    object["A3"] = diagram.A3;
    object["Ms"] = diagram.Ms;
    object["austenitizing"] = diagram.Austenitizing;
    object["grainSize"] = diagram.GrainSize;
    object["grainSizeFromAustenitizing"] = diagram.GrainSizeFromAustenitizing;
    object["boron"] = diagram.Boron;
    // the messages of the compute, then those of the diagram's conditions (an austenitizing raised to A3)
    Json allMessages = messages;
    for (const std::string& note : diagram.Notes) {
        if (IsAustenitizingRaisedNote(note)) {

            allMessages.push_back(note);
        }
    }
    object["messages"] = std::move(allMessages);
    object["notes"] = diagram.Notes;
    Json paths = Json::array();
    for (const CoolingResult& r : diagram.Paths) {
        Json path = Json::object();
        path["kind"] = KindName(r.Path);
        path["value"] = KindValue(r.Path);
        path["rate700"] = r.Rate700;
        Json events = Json::object();
        for (int k = 1; k <= CurveCount; ++k) {
            events[CurveNames[static_cast<std::size_t>(k)]] = event(r.Events[static_cast<std::size_t>(k)]);
        }
        events["Ms"] = event(r.MsCrossing);
        path["events"] = std::move(events);
        const PhaseFractions& f = r.Fractions;
        path["fractions"] = {{"ferrite", f.Ferrite},
                             {"pearlite", f.Pearlite},
                             {"bainite", f.Bainite},
                             {"martensite", f.Martensite},
                             {"austenite", f.Austenite}};
        path["hardness"] = {{"HV", r.Hardness},
                            {"martensite", r.Constituents.Martensite},
                            {"bainite", r.Constituents.Bainite},
                            {"ferritePearlite", r.Constituents.FerritePearlite}};
        if (r.Constituents.Austenite) {
            path["hardness"]["austenite"] = *r.Constituents.Austenite;
        }
        Json samples = Json::array();
        for (const PathPoint& p : r.Samples) {
            samples.push_back(point(p.Time, p.T));
        }
        path["samples"] = std::move(samples);
        paths.push_back(std::move(path));
    }
    object["paths"] = std::move(paths);
    Json lines = Json::object();
    for (int k = 1; k <= CurveCount; ++k) {
        Json line = Json::array();
        for (const PathPoint& p : diagram.Lines[static_cast<std::size_t>(k)]) {
            line.push_back(point(p.Time, p.T));
        }
        lines[CurveNames[static_cast<std::size_t>(k)]] = std::move(line);
    }
    object["lines"] = std::move(lines);
    if (bands != nullptr && !bands->Bands) {
        object["intervals"] = {{"problem", bands->Problem}};
    } else if (bands != nullptr) {
        const CctIntervals in = ComputeCctIntervals(*bands->Bands, diagram, composition);
        Json intervals = Json::object();
        intervals["levels"] = BandLevelPercent;
        intervals["distance"] = in.Distance;
        intervals["far"] = in.Far;
        // a band the file does not have is no value (null), as the batch's empty cells
        const auto widths = [](const std::vector<CctBandKnot>& knots, const auto& values) {
            Json levels = Json::array();
            for (const double value : values) {
                levels.push_back(knots.empty() || !std::isfinite(value) ? Json(nullptr) : Json(value));
            }
            return levels;
        };
        Json perPath = Json::array();
        for (const CctPathIntervals& p : in.Paths) {
            perPath.push_back({{"t85", p.T85},
                               {"hardness", widths(bands->Bands->CctHardness, p.Hardness)},
                               {"start", widths(bands->Bands->CctStartTemperature, p.Start)}});
        }
        intervals["paths"] = std::move(perPath);
        if (in.Paths.empty() && !diagram.Paths.empty()) {
            intervals["problem"] = Say("в файле погрешностей нет полос непрерывного охлаждения");
        }
        object["intervals"] = std::move(intervals);
    }
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace kelvora::cli
