/*
 * Stores a SteelData as sectioned, tab-separated text, restores it from that text, and prints a
 * short composition summary for a report. WriteCoordinates and ReadCoordinates form a pair: row
 * names, column order and point numbering in one must match the other. The reader goes line by
 * line, first the signature and version, then the display flags, then sections whose name and
 * column heads precede their rows. WriteCompositionText stands apart and follows the display flags
 * to choose what it prints.
 */
#include "report/coordinates_file.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "model/composition.h"

namespace kelvora {

namespace {

constexpr const char* Magic = "Kelvora coordinates";
// ReadCoordinates accepts exactly this number, so raising it makes files written earlier
// unreadable.
constexpr int FormatVersion = 1;

// Positions are the indices of Composition. The reader skips the row of symbols and assigns values
// by position, so reordering this list would mislabel values without any error on reading.
const std::array<std::string, ElementCount> ElementSymbols = {"C", "Mn", "Si", "Cr", "Ni", "Mo", "W",
                                                              "V", "Al", "Ti", "Nb", "Zr", "Ta", "Cu"};

// Shortest text that reads back to the same double.
std::string Number(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Large values may come out with an exponent, such as 1e+20, which from_chars in the reader
    // accepts.
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char ch : line) {
        // Empty fields are kept, so the field count is the number of tabs plus one: "a", two tabs
        // and "b" give three fields, and an empty line gives one.
        if (ch == '\t') {
            fields.push_back(field);
            // A carriage return is dropped wherever it stands; the signature line relies on this,
            // as it is split without being trimmed first.
            field.clear();
        } else if (ch != '\r') {
            field += ch;
        }
    }
    fields.push_back(field);
    return fields;
}

// Curves are numbered from 1, which leaves 0 free to mean an unknown name.
int CurveIndex(const std::string& name) {
    for (int k = 1; k <= CurveCount; ++k) {
        if (CurveNames[k] == name) {
            return k;
        }
    }
    return 0;
}

} // namespace

void WriteCoordinates(std::ostream& out, const SteelData& data) {
    out << Magic << '\t' << FormatVersion << '\n';
    out << "shown\texperimental\t" << data.ExpShown << "\tcalculated\t" << data.CalcShown << '\n';
    out << '\n' << "[composition]\nset";
    for (const auto& symbol : ElementSymbols) {
        out << '\t' << symbol;
    }
    out << '\n';
    // These row names are the ones ReadCoordinates compares against to find the target
    // composition.
    const std::array<std::pair<const char*, const Composition*>, 4> comps = {{{"experimental", &data.ExpComp},
                                                                              {"selected", &data.SelComp},
                                                                              {"calculated", &data.CalcComp},
                                                                              {"entered", &data.EditComp}}};
    for (const auto& [name, comp] : comps) {
        out << name;
        for (double v : *comp) {
            out << '\t' << Number(v);
        }
        out << '\n';
    }
    out << '\n' << "[temperatures]\nset\tA1\tA3\tMs\n";
    // Index 1 is A1, 2 is A3 and 3 is Ms; slot 0 is not written.
    out << "experimental\t" << data.ExpTemp[1] << '\t' << data.ExpTemp[2] << '\t' << data.ExpTemp[3] << '\n';
    out << "calculated\t" << data.CalcTemp[1] << '\t' << data.CalcTemp[2] << '\t' << data.CalcTemp[3] << '\n';
    out << '\n' << "[experimental curves]\ncurve\tpoint\ttime_s\ttemperature_C\n";
    for (int k = 1; k <= CurveCount; ++k) {
        // The limit keeps the loop within the points the reader will accept, whatever ExpCount
        // says.
        const int count = std::min(data.ExpCount[k], MaxExpPoints);
        for (int i = 1; i <= count; ++i) {
            // Row 0 of a curve holds times and row 1 temperatures, with points counted from 1.
            out << CurveNames[k] << '\t' << i << '\t' << Number(data.ExpCurve[k][0][i]) << '\t'
                << Number(data.ExpCurve[k][1][i]) << '\n';
        }
    }
    out << '\n' << "[calculated curves]\ncurve\tpoint\ttime_s\ttemperature_C\tsolid\n";
    for (int k = 1; k <= CurveCount; ++k) {
        // Points are counted from 0 here, unlike the experimental ones; the reader compares the
        // number with the current size of the vector.
        for (std::size_t i = 0; i < data.CalcCurve[k].size(); ++i) {
            const CurvePoint& p = data.CalcCurve[k][i];
            out << CurveNames[k] << '\t' << i << '\t' << Number(p.Tau) << '\t' << Number(p.T) << '\t'
                << Number(p.Solid) << '\n';
        }
    }
    out << '\n' << "[crossings]\ncrossing\ttemperature_C\ttime_s\n";
    for (int m = 1; m <= CurveCount; ++m) {
        // Temperature comes before time here, the reverse of the curve sections.
        out << m << '\t' << Number(data.CrossPt[m][0]) << '\t' << Number(data.CrossPt[m][1]) << '\n';
    }
}

// The sets are emptied before the first line is read, so a failure does not bring back the old
// contents: data then holds what was read up to the bad line.
void ReadCoordinates(std::istream& in, SteelData& data) {
    data.ClearData();
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        throw ReportError("Файл координат, строка " + std::to_string(lineNo) + ": " + what);
    };
    auto toDouble = [&](const std::string& text) {
        double v = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The whole field has to be consumed: "1,5", "12 " and an empty field are all refused. The
        // text is parsed with a point in any locale.
        if (error != std::errc() || end != text.data() + text.size()) {
            fail("не число «" + text + "»");
        }
        return v;
    };
    auto toInt = [&](const std::string& text) {
        int v = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (error != std::errc() || end != text.data() + text.size()) {
            fail("не целое число «" + text + "»");
        }
        return v;
    };

    if (!std::getline(in, line)) {
        throw ReportError("Файл координат пуст");
    }
    ++lineNo;
    {
        const auto f = SplitTabs(line);
        // The size is tested first so that f[1] exists. A version that is not an integer fails
        // inside toInt with its own message.
        if (f.size() != 2 || f[0] != Magic || toInt(f[1]) != FormatVersion) {
            fail("это не файл координат Kelvora");
        }
    }
    std::string section;
    bool header = false; // the next line is a section's column heads
    while (std::getline(in, line)) {
        ++lineNo;
        // Trimmed before the tests below, so that a blank line with CR LF endings counts as empty
        // and section names compare equal.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            section = line;
            header = true;
            continue;
        }
        // The column heads are passed over unread, so a section without them would lose its first
        // row.
        if (header) {
            header = false;
            continue;
        }
        const auto f = SplitTabs(line);
        // Before the first section only the line of display flags is accepted; its captions in
        // f[1] and f[3] are not compared.
        if (section.empty()) {
            if (f.size() != 5 || f[0] != "shown") {
                fail("неизвестная строка");
            }
            data.ExpShown = toInt(f[2]);
            data.CalcShown = toInt(f[4]);
        } else if (section == "[composition]") {
            if (f.size() != ElementCount + 1) {
                fail("нужно " + std::to_string(ElementCount + 1) + " полей");
            }
            Composition* comp = f[0] == "experimental" ? &data.ExpComp
                                : f[0] == "selected"   ? &data.SelComp
                                : f[0] == "calculated" ? &data.CalcComp
                                : f[0] == "entered"    ? &data.EditComp
                                                       : nullptr;
            if (comp == nullptr) {
                fail("неизвестный состав «" + f[0] + "»");
            }
            // Values start at f[1], after the row name. A repeated name overwrites the earlier
            // row.
            for (int i = 0; i < ElementCount; ++i) {
                (*comp)[i] = toDouble(f[i + 1]);
            }
        } else if (section == "[temperatures]") {
            if (f.size() != 4 || (f[0] != "experimental" && f[0] != "calculated")) {
                fail("нужно: набор и три температуры");
            }
            auto& temps = f[0] == "experimental" ? data.ExpTemp : data.CalcTemp;
            for (int j = 1; j <= TempCount; ++j) {
                temps[j] = toInt(f[j]);
            }
        } else if (section == "[experimental curves]") {
            // A wrong field count and an unknown curve name both end as 0 and share one message.
            const int k = f.size() == 4 ? CurveIndex(f[0]) : 0;
            if (k == 0) {
                fail("нужно: кривая, точка, время, температура");
            }
            const int i = toInt(f[1]);
            // Numbers must run 1, 2, 3 within a curve: after two points only 3 is accepted, so a
            // repeated 2 or a jump to 4 fails. Together with the upper limit this keeps i inside
            // the arrays. Rows of different curves may alternate.
            if (i != data.ExpCount[k] + 1 || i > MaxExpPoints) {
                fail("точки кривой идут не по порядку");
            }
            data.ExpCurve[k][0][i] = toDouble(f[2]);
            data.ExpCurve[k][1][i] = toDouble(f[3]);
            // Raised after both values have parsed, so the count never includes a half-read point.
            data.ExpCount[k] = i;
        } else if (section == "[calculated curves]") {
            const int k = f.size() == 5 ? CurveIndex(f[0]) : 0;
            if (k == 0) {
                fail("нужно: кривая, точка, время, температура, признак");
            }
            if (toInt(f[1]) != static_cast<int>(data.CalcCurve[k].size())) {
                fail("точки кривой идут не по порядку");
            }
            // CurvePoint takes the temperature first, while the file has time in f[2] and
            // temperature in f[3], hence the swapped order.
            data.CalcCurve[k].push_back(CurvePoint{toDouble(f[3]), toDouble(f[2]), toDouble(f[4])});
        } else if (section == "[crossings]") {
            const int m = f.size() == 3 ? toInt(f[0]) : 0;
            // The range is checked before m is used as an index; a wrong field count arrives here
            // as 0.
            if (m < 1 || m > CurveCount) {
                fail("нужно: номер пересечения 1 … 5, температура, время");
            }
            data.CrossPt[m][0] = toDouble(f[1]);
            data.CrossPt[m][1] = toDouble(f[2]);
        } else {
            // Reached at the first row after the column heads, so an unknown section without rows
            // passes.
            fail("неизвестный раздел " + section);
        }
    }
}

void WriteCompositionText(std::ostream& out, const SteelData& data, char decimalSeparator) {
    const bool bothShown = data.ExpShown == 1 && data.CalcShown == 1;
    const bool calcOnly = data.ExpShown == 0 && data.CalcShown == 1;
    // The entered composition is printed whenever the calculated set is on display, alone or with
    // the experimental one. In the remaining cases, including both flags at 0, the selected one is
    // used.
    const Composition& shown = bothShown || calcOnly ? data.EditComp : data.SelComp;
    out << "Химический состав, %\n";
    // Covers the first UiElementCount elements, while the coordinates file holds all ElementCount
    // of them.
    for (int i = 0; i < UiElementCount; ++i) {
        out << (i > 0 ? "\t" : "") << ElementSymbols[i];
    }
    out << '\n';
    for (int i = 0; i < UiElementCount; ++i) {
        out << (i > 0 ? "\t" : "") << FormatCompositionValue(shown[i], decimalSeparator);
    }
    out << '\n';
    auto group = [&](const char* title, const std::array<int, TempCount + 1>& temps) {
        // A3 is printed before A1, so index 2 precedes index 1, unlike in the coordinates file.
        out << '\n' << title << "\nA3\tA1\tMs\n" << temps[2] << '\t' << temps[1] << '\t' << temps[3] << '\n';
    };
    // Flags 1 and 1 print both groups, 0 and 1 the calculated one, and 1 and 0 or 0 and 0 the
    // experimental one, so at least one group is printed.
    if (bothShown || !calcOnly) {
        group("Критические температуры, °C: экспериментальные", data.ExpTemp);
    }
    if (bothShown || calcOnly) {
        group("Критические температуры, °C: рассчитанные", data.CalcTemp);
    }
}

} // namespace kelvora
