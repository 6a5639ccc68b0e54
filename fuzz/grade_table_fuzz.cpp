// Fuzzes the grade table reader: any bytes give grades and refused lines without a crash; every grade
// read has ordered limits within 0 .. 100 %, middles within its limits and finds itself by its name.
#include "model/steel_grades.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kelvora::GradeTable table = kelvora::ParseGradeTable(text);
    for (const kelvora::GradeProblem& problem : table.Problems) {
        if (kelvora::DescribeGradeProblem(problem).empty()) {
            std::abort();
        }
    }
    double total = 0;
    for (const kelvora::SteelGrade& grade : table.Grades) {
        for (const kelvora::ElementLimit& limit : grade.Limits) {
            const double middle = limit.Middle();
            if ((limit.Min && (*limit.Min < 0 || *limit.Min > 100 || middle < *limit.Min)) ||
                (limit.Max && (*limit.Max > 100 || middle > *limit.Max)) ||
                (limit.Min && limit.Max && *limit.Min > *limit.Max)) {
                std::abort();
            }
            total += middle;
        }
        const kelvora::GradeLookup lookup = kelvora::FindGrade(table, grade.Name);
        const bool found = lookup.Outcome == kelvora::GradeLookupOutcome::Found && lookup.Grade == &grade;
        const bool shared = lookup.Outcome == kelvora::GradeLookupOutcome::Ambiguous;
        if (!found && !shared) {
            std::abort();
        }
        if (kelvora::SearchGrades(table, grade.Name).empty()) {
            std::abort();
        }
    }
    (void)total;
    (void)kelvora::SearchGrades(table, text.substr(0, 16));
    return 0;
}
