#include "cli/grades_command.h"

#include "cli/cli_error.h"
#include "model/composition.h"
#include "model/messages.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>

namespace kelvora::cli {

namespace {

// Columns a text takes on a terminal: its UTF-8 code points.
std::size_t Columns(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string JoinEquivalents(const SteelGrade& grade) {
    std::string text;
    for (const std::string& other : grade.Equivalents) {
        text += (text.empty() ? "" : ";") + other;
    }
    return text;
}

nlohmann::json GradeJson(const SteelGrade& grade) {
    nlohmann::json limits = nlohmann::json::object();
    nlohmann::json middle = nlohmann::json::object();
    const auto composition = grade.MiddleComposition();
    for (int e = 0; e < GradeElementCount; ++e) {
        const ElementLimit& limit = grade.Limits[static_cast<std::size_t>(e)];
        const std::string& name = GradeElementNames[static_cast<std::size_t>(e)];
        nlohmann::json range = nlohmann::json::object();
        range["min"] = limit.Min ? nlohmann::json(*limit.Min) : nlohmann::json(nullptr);
        range["max"] = limit.Max ? nlohmann::json(*limit.Max) : nlohmann::json(nullptr);
        limits[name] = range;
        middle[name] = e < UiElementCount ? composition[static_cast<std::size_t>(e)] : grade.MiddleBoron();
    }
    return {{"name", grade.Name},
            {"number", grade.Number},
            {"standard", grade.Standard},
            {"family", grade.Family},
            {"equivalents", grade.Equivalents},
            {"limits", limits},
            {"middle", middle},
            {"note", grade.Note},
            {"line", grade.Line}};
}

void PrintTable(const std::vector<const SteelGrade*>& grades, std::ostream& out) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"name", "number", "standard", "family"};
    header.insert(header.end(), GradeElementNames.begin(), GradeElementNames.end());
    header.emplace_back("equivalents");
    rows.push_back(header);
    for (const SteelGrade* grade : grades) {
        std::vector<std::string> row = {grade->Name, grade->Number, grade->Standard, grade->Family};
        for (const ElementLimit& limit : grade->Limits) {
            row.push_back(limit.Text());
        }
        row.push_back(JoinEquivalents(*grade));
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], Columns(row[c]));
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                line.append(widths[c] - Columns(row[c]) + 2, ' ');
            }
        }
        out << line << '\n';
    }
}

} // namespace

CLI::App* AddGradesCommand(CLI::App& app, GradesArguments& arguments) {
    CLI::App* grades = app.add_subcommand(
        "grades",
        "list the steel grades of WORKDIR/grades.csv (GOST, EN, SAE/AISI) with their composition limits");
    grades->add_option("--workdir", arguments.WorkDir, "working folder with grades.csv")
        ->capture_default_str();
    grades->add_option(
        "--search", arguments.Search,
        "only grades whose name, number or equivalents hold TEXT (any case, Cyrillic or Latin)");
    grades->add_flag("--json", arguments.Json, "print a JSON array with the limits and middle composition");
    return grades;
}

GradeTable LoadGradeTable(const std::filesystem::path& workDir, std::ostream& err) {
    const std::filesystem::path file = workDir / GradeFileName;
    GradeTable table = ReadGradeTable(file);
    if (table.Grades.empty()) {
        const std::string why = table.Problems.empty() ? Say("в нём нет ни одной марки")
                                                       : DescribeGradeProblem(table.Problems.front());
        throw CliError(Say("файл марок {}: {}", file.string(), why));
    }
    for (const GradeProblem& problem : table.Problems) {
        err << "warning: " << Say("{}: {} (строка пропущена)", file.string(), DescribeGradeProblem(problem))
            << '\n';
    }
    return table;
}

SteelGrade ResolveGrade(const std::filesystem::path& workDir, const std::string& name, std::ostream& err) {
    const GradeTable table = LoadGradeTable(workDir, err);
    const GradeLookup lookup = FindGrade(table, name);
    if (lookup.Outcome != GradeLookupOutcome::Found) {
        throw CliError(Say("{}: {}", "--grade", DescribeGradeLookup(lookup, name)));
    }
    return *lookup.Grade;
}

std::vector<std::string> GradeEntryTexts(const SteelGrade& grade) {
    std::vector<std::string> texts;
    for (const double value : grade.MiddleComposition()) {
        texts.push_back(FormatCompositionValue(value, '.'));
    }
    return texts;
}

int RunGradesCommand(const GradesArguments& arguments, std::ostream& out, std::ostream& err) {
    const GradeTable table = LoadGradeTable(arguments.WorkDir, err);
    const std::vector<const SteelGrade*> found = SearchGrades(table, arguments.Search);
    if (arguments.Json) {
        nlohmann::json list = nlohmann::json::array();
        for (const SteelGrade* grade : found) {
            list.push_back(GradeJson(*grade));
        }
        out << list.dump(1) << '\n';
    } else {
        PrintTable(found, out);
    }
    out.flush();
    return ExitOk;
}

} // namespace kelvora::cli
