// A composition between the nine entry fields and the composition arrays: text form, key filter,
// plausibility warnings.
#pragma once

#include "model/model_host.h"
#include "model/steel_data.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// Largest content of one element and of all nine together (mass percent): more is not a steel.
inline constexpr double MaxContent = 100.0;

// Why nine contents cannot be a steel's: the first one outside 0 .. MaxContent, or their sum above it.
struct ContentProblem {
    int Element = -1; // entry index (C, Mn, Si, Cr, Ni, Mo, W, V, Al), -1 for the sum
    double Value = 0; // the content or the sum, mass percent
};

// The rule every composition is held to before it is computed or saved: each content from 0 to 100 %
// (a number that is not finite included) and the nine together at most 100 %. nullopt when it holds.
std::optional<ContentProblem> CheckContents(const std::array<double, UiElementCount>& contents);
// The same on the first nine elements of a composition.
std::optional<ContentProblem> CheckContents(const Composition& composition);

// The problem in the run's language, naming the element: "Cr = -50 % is outside 0 .. 100 %", "the
// contents add up to 120 % (more than 100 %)".
std::string DescribeContentProblem(const ContentProblem& problem);

// Text form of a composition value: general format, at most 15 significant digits, no trailing
// zeros, decimalSeparator in place of the point (0.36 -> "0,36" with a comma).
std::string FormatCompositionValue(double value, char decimalSeparator);

// Reads a composition value written with decimalSeparator (no thousands separators; blanks around
// the number are allowed). Throws ConversionError naming the text when it is not a number.
double ParseCompositionValue(const std::string& text, char decimalSeparator);

// The same without an error: nullopt where ParseCompositionValue throws.
std::optional<double> TryParseCompositionValue(std::string_view text, char decimalSeparator);

// Key filter of the entry fields: backspace (8) and digits pass, a comma or a full stop becomes the
// decimal separator, every other character is discarded (nullopt).
std::optional<char> FilterCompositionKey(char typed, char decimalSeparator);

// Why a composition cannot be a steel.
struct CompositionProblem {
    int Element = -1; // the first content outside 0 .. 100 %; -1 when it is the sum above 100 %
    std::string Text; // Russian, naming the element and its value, without a final full stop
};

// The problem CheckContents finds in the nine entries of a composition, in the window's words; nullopt
// when they can be a steel.
std::optional<CompositionProblem> FindCompositionProblem(const Composition& composition);

// The Russian templates of the two plausibility warnings (see messages.h).
inline constexpr const char* CarbonOutsideModelMessage =
    "При углероде меньше 0.1 или больше 0.7 данная модель неадекватна.";
inline constexpr const char* AlloysAboveModelMessage = "Сумма легирующих не должна превышать 10%.";

// The two plausibility warnings; each is shown and waited for, nothing is refused.

void TestComposition(const Composition& composition, ModelHost& host);

// Source 0: the selected steel's composition to the entry fields (and ExpComp), then tested.
// Source 1: the entry fields to EditComp and CalcComp, then tested; a field that is not a number
// throws ConversionError after the fields before it were read. Any other source does nothing.
void TakeComposition(int source, SteelData& data, ModelHost& host);

} // namespace kelvora
