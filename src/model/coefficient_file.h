// The text form of the generator's coefficient files beside the network files: one "Name = v v ..." line
// per key, '#' starting a comment, each value a finite number inside its key's range.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// One key of a coefficient file and the members its values go to.
struct CoefficientKey {
    const char* Name;
    std::vector<double*> Values;
    double Low;
    double High;
    bool Optional = false; // a key added after the first files were written: absent, it keeps its default
    // written only when a value is not 0, so that files written before the key existed stay as they were
    bool WrittenWhenSet = false;
};

// The "Name = v v ..." lines of the keys, their values written shortest (a WrittenWhenSet key whose
// values are all 0 left out).
std::string CoefficientLines(const std::vector<CoefficientKey>& keys);

// Reads text into the keys' members. Throws FileError "<fileWhat>, строка N: ..." for a line without
// '=', an unknown or repeated key, a wrong number or count of values or a value out of range, and
// "<fileWhat>: нет ключа ..." for a missing key that is not optional.
void ParseCoefficientLines(const std::string& text, std::vector<CoefficientKey>& keys,
                           const std::string& fileWhat);

} // namespace kelvora
