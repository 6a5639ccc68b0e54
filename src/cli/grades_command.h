// kelvora-cli grades: the steel grade table of the working folder, searched; and --grade NAME, the
// middle composition of a grade wherever a composition is asked.
#pragma once

#include "model/steel_grades.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kelvora::cli {

struct GradesArguments {
    std::string WorkDir = ".";
    std::string Search; // empty = every grade
    bool Json = false;
};

// Adds the grades subcommand to `app`.
CLI::App* AddGradesCommand(CLI::App& app, GradesArguments& arguments);

// Lists the grades matching the search (the best matches first) as a table or a JSON array. Lines of
// the file that are refused are named on `err`; a file that gives no grades is an error.
int RunGradesCommand(const GradesArguments& arguments, std::ostream& out, std::ostream& err);

// The grade table of workDir (WORKDIR/grades.csv), refused lines named on `err`; throws CliError when
// the file cannot be read or gives no grade.
GradeTable LoadGradeTable(const std::filesystem::path& workDir, std::ostream& err);

// The grade `name` stands for; throws CliError naming the candidates when it is unknown or ambiguous.
SteelGrade ResolveGrade(const std::filesystem::path& workDir, const std::string& name, std::ostream& err);

// The nine entry texts of a grade's middle composition, written with a full stop.
std::vector<std::string> GradeEntryTexts(const SteelGrade& grade);

} // namespace kelvora::cli
