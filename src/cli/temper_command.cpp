#include "cli/temper_command.h"

#include "cli/cli_error.h"
#include "cli/diagram_output.h"
#include "cli/number_text.h"
#include "cli/output_file.h"
#include "model/errors.h"
#include "model/hardness_conversion.h"

#include <CLI/CLI.hpp>
#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvora::cli {

namespace {

constexpr int ChartWidth = 800; // pixels of the tempering chart
constexpr int ChartHeight = 500;
constexpr double ChartLowTemperature = 100;                 // °C, left end of the chart
constexpr double ChartStep = 5;                             // °C between the chart's points
constexpr std::array<double, 2> ChartTimes = {3600, 36000}; // s: 1 h and 10 h

std::string NotAScheduleText(const std::string& option, const std::string& whole, bool russian) {
    return russian
               ? option + ": «" + whole + "» не T:t (температура отпуска в °C и время в с, например 600:3600)"
               : option + ": '" + whole + "' is not T:t (tempering temperature in °C, time in s)";
}

double ReadNumber(std::string_view text, const std::string& option, const std::string& whole, bool russian) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw CliError(NotAScheduleText(option, whole, russian));
    }
    return value;
}

// The HRC ends of a band given in HV: empty below the C scale.
std::array<std::optional<double>, 2> RockwellBand(const std::array<double, 2>& band) {
    return {VickersToRockwellC(band[0]), VickersToRockwellC(band[1])};
}

} // namespace

void AddTemperOptions(CLI::App& command, TemperArguments& arguments) {
    command.add_option("composition", arguments.Composition, "C Mn Si Cr Ni Mo W V Al, mass percent")
        ->required()
        ->expected(UiElementCount);
    command
        .add_option("--schedule", arguments.Schedule,
                    "tempering temperature and time as T:t (°C, s), one or more, e.g. 600:3600 550:36000")
        ->required();
    command.add_option("--as-quenched-hrc", arguments.AsQuenchedHrc,
                       "hardness after quenching, HRC (20 .. 68); default: full martensite computed");
    auto* json = command.add_flag("--json", arguments.Json, "print one JSON object instead of the table");
    auto* csv = command.add_flag("--csv", arguments.Csv, "print one CSV row per tempering");
    json->excludes(csv);
    command.add_option(
        "--render", arguments.Render,
        "also draw hardness against tempering temperature for 1 h and 10 h into a .png or .pdf");
}

TemperingSchedule ParseTemperingSchedule(const std::string& text, const std::string& option, bool russian) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        throw CliError(NotAScheduleText(option, text, russian));
    }
    const std::string_view view(text);
    const TemperingSchedule schedule{ReadNumber(view.substr(0, colon), option, text, russian),
                                     ReadNumber(view.substr(colon + 1), option, text, russian)};
    // checked here as well as by the model, so that a batch refuses the option before any row
    if (schedule.Temperature < 0) {
        throw CliError(
            option + ": " +
            TemperingProblemText({TemperingProblemCode::NegativeTemperature, schedule.Temperature}, russian));
    }
    if (schedule.Time <= 0) {
        throw CliError(option + ": " +
                       TemperingProblemText({TemperingProblemCode::NonPositiveTime, schedule.Time}, russian));
    }
    return schedule;
}

TemperingCoefficients ReadTemperingForCli(const std::filesystem::path& netsDir, const std::string& command) {
    try {
        return ReadTemperingCoefficients(netsDir);
    } catch (const FileError& e) {
        throw CliError(command + ": " + e.what());
    }
}

TemperedHardness TemperCooled(const TemperingCoefficients& coefficients, const Composition& composition,
                              double a1, const TemperingStart& start, const TemperingSchedule& schedule) {
    const TemperingOutcome outcome =
        Temper(coefficients, composition, a1, start, schedule.Temperature, schedule.Time);
    if (outcome.Problem) {
        throw CliError(TemperingProblemText(*outcome.Problem));
    }
    return *outcome.Result;
}

TemperReport ComputeTemperReport(const TemperingCoefficients& coefficients, const Composition& composition,
                                 double a1, const TemperArguments& arguments) {
    TemperReport report;
    TemperingStart start;
    if (arguments.AsQuenchedHrc) {
        if (const auto problem = CheckAsQuenchedHardness(*arguments.AsQuenchedHrc)) {
            throw CliError("--as-quenched-hrc: " + TemperingProblemText(*problem));
        }
        start = QuenchedMartensiteOfHardness(*arguments.AsQuenchedHrc);
    } else {
        start = QuenchedMartensite(composition);
        const double hv = start.Constituents.Martensite;
        report.Messages.push_back("as quenched: full martensite computed, " + Fixed(hv, 0) + " HV (" +
                                  RockwellText(VickersToRockwellC(hv)) + " HRC)");
    }
    std::vector<TemperingSchedule> schedules;
    for (const std::string& text : arguments.Schedule) {
        schedules.push_back(ParseTemperingSchedule(text, "--schedule"));
    }
    for (const TemperingSchedule& s : schedules) {
        report.Results.push_back(TemperCooled(coefficients, composition, a1, start, s));
    }
    if (std::any_of(report.Results.begin(), report.Results.end(),
                    [](const TemperedHardness& r) { return !r.HRC; })) {
        report.Messages.push_back("below 20 HRC (238 HV) the Rockwell C scale is not used: see HV");
    }
    return report;
}

std::string RockwellText(const std::optional<double>& hrc) {
    return hrc ? Fixed(*hrc, 1) : std::string();
}

std::string TemperTable(const TemperReport& report) {
    std::string text = "T °C      t s     HRC     HV   68 % band HV   95 % band HV\n";
    const auto pad = [](std::string s, std::size_t width) {
        return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
    };
    for (const TemperedHardness& r : report.Results) {
        text += pad(Shortest(r.Temperature), 4) + pad(Shortest(r.Time), 9) + pad(RockwellText(r.HRC), 8) +
                pad(Fixed(r.HV, 0), 7) + pad(Fixed(r.Band68[0], 0) + "-" + Fixed(r.Band68[1], 0), 15) +
                pad(Fixed(r.Band95[0], 0) + "-" + Fixed(r.Band95[1], 0), 15) + "\n";
    }
    return text;
}

std::string TemperCsv(const TemperReport& report) {
    std::string text = "temperature,time,HRC,HV,HV_lo68,HV_hi68,HV_lo95,HV_hi95\n";
    for (const TemperedHardness& r : report.Results) {
        text += Shortest(r.Temperature) + "," + Shortest(r.Time) + "," + (r.HRC ? Shortest(*r.HRC) : "") +
                "," + Shortest(r.HV) + "," + Shortest(r.Band68[0]) + "," + Shortest(r.Band68[1]) + "," +
                Shortest(r.Band95[0]) + "," + Shortest(r.Band95[1]) + "\n";
    }
    return text;
}

std::string TemperJson(const TemperReport& report) {
    using Json = nlohmann::ordered_json;
    const auto optional = [](const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); };
    Json results = Json::array();
    for (const TemperedHardness& r : report.Results) {
        const auto b68 = RockwellBand(r.Band68);
        const auto b95 = RockwellBand(r.Band95);
        Json item = Json::object();
        item["temperature"] = r.Temperature;
        item["time"] = r.Time;
        item["HRC"] = optional(r.HRC);
        item["HV"] = r.HV;
        item["band68"] = Json::array({optional(b68[0]), optional(b68[1])});
        item["band95"] = Json::array({optional(b95[0]), optional(b95[1])});
        item["band68HV"] = Json::array({r.Band68[0], r.Band68[1]});
        item["band95HV"] = Json::array({r.Band95[0], r.Band95[1]});
        results.push_back(std::move(item));
    }
    Json object = Json::object();
    object["results"] = std::move(results);
    object["messages"] = report.Messages;
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

void RenderTemperChart(const TemperingCoefficients& coefficients, const Composition& composition, double a1,
                       const TemperingStart& start, const std::string& file) {
    std::string ext = std::filesystem::path(file).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".png" && ext != ".pdf") {
        throw CliError("--render " + file + ": the name must end in .png or .pdf");
    }
    // the curves: HV at every ChartStep °C from ChartLowTemperature to below A1
    std::array<std::vector<QPointF>, ChartTimes.size()> curves;
    double highHv = 0;
    double lowHv = 1e9;
    const double highT = std::max(ChartLowTemperature + ChartStep, a1 - 1);
    for (std::size_t i = 0; i < ChartTimes.size(); ++i) {
        for (double T = ChartLowTemperature; T <= highT; T += ChartStep) {
            const TemperingOutcome o = Temper(coefficients, composition, a1, start, T, ChartTimes[i]);
            if (o.Result) {
                curves[i].emplace_back(T, o.Result->HV);
                highHv = std::max(highHv, o.Result->HV);
                lowHv = std::min(lowHv, o.Result->HV);
            }
        }
    }
    const double top = std::ceil(highHv / 100 + 0.01) * 100;
    const double bottom = std::max(0.0, std::floor(lowHv / 100 - 0.01) * 100);
    EnsureGuiApplication();
    const auto draw = [&](QPainter& painter, int width, int height) {
        painter.fillRect(0, 0, width, height, Qt::white);
        const QRectF plot(70, 30, width - 100, height - 80);
        const auto at = [&](double T, double hv) {
            return QPointF(plot.left() +
                               (T - ChartLowTemperature) / (highT - ChartLowTemperature) * plot.width(),
                           plot.bottom() - (hv - bottom) / (top - bottom) * plot.height());
        };
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(plot);
        QFont font("Arial");
        font.setPixelSize(13);
        painter.setFont(font);
        for (double hv = bottom; hv <= top + 1e-9; hv += 100) {
            const QPointF p = at(ChartLowTemperature, hv);
            painter.drawLine(p, p - QPointF(5, 0));
            const auto hrc = VickersToRockwellC(hv);
            painter.drawText(QRectF(0, p.y() - 8, 64, 16), Qt::AlignRight | Qt::AlignVCenter,
                             QString::fromStdString(Fixed(hv, 0) + (hrc ? " (" + Fixed(*hrc, 0) + ")" : "")));
        }
        for (double T = 100; T <= highT; T += 100) {
            const QPointF p = at(T, bottom);
            painter.drawLine(p, p + QPointF(0, 5));
            painter.drawText(QRectF(p.x() - 30, p.y() + 6, 60, 16), Qt::AlignCenter,
                             QString::fromStdString(Fixed(T, 0)));
        }
        painter.drawText(QRectF(plot.left(), height - 24, plot.width(), 20), Qt::AlignCenter,
                         QString::fromUtf8("tempering temperature, °C"));
        painter.drawText(QRectF(plot.left(), 4, plot.width(), 22), Qt::AlignCenter,
                         QString::fromUtf8("HV (HRC) after tempering: solid 1 h, dashed 10 h"));
        for (std::size_t i = 0; i < curves.size(); ++i) {
            painter.setPen(QPen(i == 0 ? Qt::blue : Qt::red, 2, i == 0 ? Qt::SolidLine : Qt::DashLine));
            QPolygonF line;
            for (const QPointF& p : curves[i]) {
                line << at(p.x(), p.y());
            }
            painter.drawPolyline(line);
        }
    };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (ext == ".png") {
        QImage image(ChartWidth, ChartHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        draw(painter, ChartWidth, ChartHeight);
        painter.end();
        if (!image.save(&buffer, "PNG")) {
            throw CliError("--render " + file + ": the picture cannot be encoded");
        }
    } else {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QSizeF(ChartWidth, ChartHeight), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        draw(painter, pdf.width(), pdf.height());
        painter.end();
    }
    WriteTextFile(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace kelvora::cli

namespace kelvora::cli {

std::vector<TemperedHardness> TemperCctPaths(const TemperingCoefficients& coefficients,
                                             const Composition& composition, const CctDiagram& diagram,
                                             const TemperingSchedule& schedule) {
    std::vector<TemperedHardness> tempered;
    for (const CoolingResult& path : diagram.Paths) {
        tempered.push_back(
            TemperCooled(coefficients, composition, diagram.A1, CooledStructure(path), schedule));
    }
    return tempered;
}

std::string WithTemperedHardness(const std::string& output, const std::vector<TemperedHardness>& tempered,
                                 char format) {
    if (format == 'j') {
        auto object = nlohmann::ordered_json::parse(output);
        auto& paths = object["paths"];
        for (std::size_t i = 0; i < tempered.size() && i < paths.size(); ++i) {
            const TemperedHardness& t = tempered[i];
            paths[i]["tempered"] = {{"temperature", t.Temperature},
                                    {"time", t.Time},
                                    {"HV", t.HV},
                                    {"HRC", t.HRC ? nlohmann::ordered_json(*t.HRC) : nullptr}};
        }
        return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
    // table: two lines of heading; CSV: one
    const std::size_t headingLines = format == 'c' ? 1 : 2;
    std::string text;
    std::size_t line = 0;
    std::size_t begin = 0;
    while (begin < output.size()) {
        const std::size_t end = output.find('\n', begin);
        std::string row = output.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (format == 'c') {
            row += line == 0 ? ",HV_tempered,HRC_tempered"
                             : "," + Shortest(tempered.at(line - 1).HV) + "," +
                                   (tempered.at(line - 1).HRC ? Shortest(*tempered.at(line - 1).HRC) : "");
        } else if (line == 1) {
            row += "  HV temp  HRC temp";
        } else if (line >= headingLines) {
            const TemperedHardness& t = tempered.at(line - headingLines);
            const std::string hv = Fixed(t.HV, 0);
            const std::string hrc = RockwellText(t.HRC);
            row += std::string(9 - std::min<std::size_t>(hv.size(), 8), ' ') + hv +
                   std::string(10 - std::min<std::size_t>(hrc.size(), 9), ' ') + hrc;
        }
        text += row + "\n";
        ++line;
        if (end == std::string::npos) {
            break;
        }
        begin = end + 1;
    }
    return text;
}

} // namespace kelvora::cli
