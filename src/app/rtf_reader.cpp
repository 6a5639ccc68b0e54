#include "app/rtf_reader.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace kelvora {

namespace {

// Upper halves (bytes 0x80..0xFF) of the Windows code pages; 0xFFFD where a code page defines nothing.
constexpr std::array<char16_t, 128> Cp1250 = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

constexpr std::array<char16_t, 64> Cp1251Low = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Bytes 0x80..0x9F of code page 1252; from 0xA0 on it is Latin-1.
constexpr std::array<char16_t, 32> Cp1252Low = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// The code page that a font's \fcharsetN stands for; 0 means "the document's code page".
int CodePageOfCharset(int charset) {
    switch (charset) {
    case 77:
        return 10000;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

enum class Destination { Text, FontTable, ColorTable, Skip };

// What a control word does.
enum class Word {
    Par,
    Line,
    Tab,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    StrikeOut,
    FontSize,
    Color,
    Font,
    Plain,
    Pard,
    AlignLeft,
    AlignCentre,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    Unicode,
    UnicodeSkip,
    AnsiCodePage,
    DefaultFont,
    Charset,
    FontCodePage,
    Red,
    Green,
    Blue,
    Character,
    FontTable,
    ColorTable,
    SkipDestination,
};

struct WordInfo {
    Word Kind;
    char16_t Char = 0; // for Word::Character
};

const std::unordered_map<std::string_view, WordInfo>& Words() {
    static const std::unordered_map<std::string_view, WordInfo> words = [] {
        std::unordered_map<std::string_view, WordInfo> w = {
            {"par", {Word::Par}},
            {"sect", {Word::Par}},
            {"page", {Word::Par}},
            {"row", {Word::Par}},
            {"nestrow", {Word::Par}},
            {"line", {Word::Line}},
            {"tab", {Word::Tab}},
            {"cell", {Word::Tab}},
            {"nestcell", {Word::Tab}},
            {"b", {Word::Bold}},
            {"i", {Word::Italic}},
            {"ul", {Word::Underline}},
            {"uld", {Word::Underline}},
            {"uldb", {Word::Underline}},
            {"uldash", {Word::Underline}},
            {"uldashd", {Word::Underline}},
            {"uldashdd", {Word::Underline}},
            {"ulth", {Word::Underline}},
            {"ulw", {Word::Underline}},
            {"ulwave", {Word::Underline}},
            {"ulnone", {Word::UnderlineNone}},
            {"strike", {Word::StrikeOut}},
            {"striked", {Word::StrikeOut}},
            {"fs", {Word::FontSize}},
            {"cf", {Word::Color}},
            {"f", {Word::Font}},
            {"plain", {Word::Plain}},
            {"pard", {Word::Pard}},
            {"ql", {Word::AlignLeft}},
            {"qc", {Word::AlignCentre}},
            {"qr", {Word::AlignRight}},
            {"qj", {Word::AlignJustify}},
            {"li", {Word::LeftIndent}},
            {"ri", {Word::RightIndent}},
            {"fi", {Word::FirstIndent}},
            {"sb", {Word::SpaceBefore}},
            {"sa", {Word::SpaceAfter}},
            {"u", {Word::Unicode}},
            {"uc", {Word::UnicodeSkip}},
            {"ansicpg", {Word::AnsiCodePage}},
            {"deff", {Word::DefaultFont}},
            {"fcharset", {Word::Charset}},
            {"cpg", {Word::FontCodePage}},
            {"red", {Word::Red}},
            {"green", {Word::Green}},
            {"blue", {Word::Blue}},
            {"emdash", {Word::Character, 0x2014}},
            {"endash", {Word::Character, 0x2013}},
            {"bullet", {Word::Character, 0x2022}},
            {"lquote", {Word::Character, 0x2018}},
            {"rquote", {Word::Character, 0x2019}},
            {"ldblquote", {Word::Character, 0x201C}},
            {"rdblquote", {Word::Character, 0x201D}},
            {"emspace", {Word::Character, 0x2003}},
            {"enspace", {Word::Character, 0x2002}},
            {"qmspace", {Word::Character, 0x2005}},
            {"fonttbl", {Word::FontTable}},
            {"colortbl", {Word::ColorTable}},
        };
        // Destinations whose content is never text of the document.
        for (std::string_view name : {"stylesheet",
                                      "info",
                                      "pict",
                                      "object",
                                      "objdata",
                                      "objclass",
                                      "result",
                                      "header",
                                      "headerl",
                                      "headerr",
                                      "headerf",
                                      "footer",
                                      "footerl",
                                      "footerr",
                                      "footerf",
                                      "footnote",
                                      "annotation",
                                      "atnid",
                                      "atnauthor",
                                      "atntime",
                                      "atnref",
                                      "atndate",
                                      "atnicn",
                                      "bkmkstart",
                                      "bkmkend",
                                      "xe",
                                      "tc",
                                      "txe",
                                      "rxe",
                                      "fldinst",
                                      "filetbl",
                                      "listtable",
                                      "listoverridetable",
                                      "revtbl",
                                      "rsidtbl",
                                      "themedata",
                                      "colorschememapping",
                                      "latentstyles",
                                      "datastore",
                                      "generator",
                                      "xmlnstbl",
                                      "nonshppict",
                                      "shpinst",
                                      "pgdsctbl",
                                      "ftnsep",
                                      "ftnsepc",
                                      "ftncn",
                                      "aftnsep",
                                      "aftnsepc",
                                      "aftncn",
                                      "fchars",
                                      "lchars",
                                      "template",
                                      "private",
                                      "userprops",
                                      "docvar",
                                      "mmathPr",
                                      "author",
                                      "operator",
                                      "title",
                                      "subject",
                                      "keywords",
                                      "comment",
                                      "doccomm",
                                      "company",
                                      "category",
                                      "hlinkbase",
                                      "pn",
                                      "falt",
                                      "panose",
                                      "blipuid",
                                      "passwordhash"}) {
            w.emplace(name, WordInfo{Word::SkipDestination});
        }
        return w;
    }();
    return words;
}

struct GroupState {
    RtfCharFormat Char;
    RtfParagraphFormat Para;
    Destination Dest = Destination::Text;
    int UnicodeSkip = 1; // \ucN: fallback characters after each \uN
};

constexpr int MaxWordLetters = 32;     // longer names are read whole but match nothing
constexpr int MaxFontNameLength = 128; // characters kept of a font name
constexpr int MaxParameter = std::numeric_limits<int>::max();
constexpr int MaxTwips = 31680;     // 22 inches, the largest page dimension RTF knows
constexpr int MaxHalfPoints = 3276; // 1638 pt

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

//! One pass over the bytes: tokenises and interprets at once, so every byte is looked at a bounded
//! number of times.
class Parser {
public:
    explicit Parser(const QByteArray& bytes) : Data(bytes.constData()), Size(bytes.size()) {}

    RtfDocument Run() {
        qsizetype start = 0;
        if (Size >= 3 && static_cast<unsigned char>(Data[0]) == 0xEF &&
            static_cast<unsigned char>(Data[1]) == 0xBB && static_cast<unsigned char>(Data[2]) == 0xBF)
            start = 3;
        while (start < Size &&
               (Data[start] == ' ' || Data[start] == '\t' || Data[start] == '\r' || Data[start] == '\n'))
            ++start;
        if (start >= Size)
            throw RtfError("Документ пуст.");
        if (std::string_view(Data + start, static_cast<size_t>(std::min<qsizetype>(5, Size - start))) !=
            "{\\rtf")
            throw RtfError("Документ не в формате RTF: он должен начинаться с «{\\rtf».");
        Pos = start;

        bool closed = false;
        while (Pos < Size && !closed) {
            const char c = Data[Pos++];
            switch (c) {
            case '{':
                Fallback = 0;
                OpenGroup();
                break;
            case '}':
                Fallback = 0;
                closed = CloseGroup();
                break;
            case '\\':
                ReadControl();
                break;
            case '\r':
            case '\n':
                break;
            default:
                if (Fallback > 0) {
                    --Fallback;
                } else if (Active()) {
                    if (c == '\t')
                        Text(u'\t');
                    else if (static_cast<unsigned char>(c) >= 0x20)
                        Byte(static_cast<unsigned char>(c));
                }
                break;
            }
        }
        Doc.Unterminated = !closed;
        FinishParagraph(LastTextPara, false);
        return std::move(Doc);
    }

private:
    const char* Data;
    qsizetype Size;
    qsizetype Pos = 0;
    RtfDocument Doc;
    std::vector<GroupState> Stack;
    int SkippedDepth = 0; // groups opened beyond RtfMaxGroupDepth; skipped whole
    int Fallback = 0;     // characters still to skip after a \uN
    char16_t PendingHigh = 0;
    RtfParagraph Current;
    RtfParagraphFormat LastTextPara;
    int TableFont = -1; // font number of the font table entry being read
    QString TableFontName;
    RtfColor TableColor;

    bool Active() const { return SkippedDepth == 0 && !Stack.empty(); }
    GroupState& State() { return Stack.back(); }

    void OpenGroup() {
        if (SkippedDepth > 0 || static_cast<int>(Stack.size()) >= RtfMaxGroupDepth) {
            ++SkippedDepth;
            Doc.DeepGroupsSkipped = true;
            return;
        }
        Stack.push_back(Stack.empty() ? GroupState{} : Stack.back());
    }

    // Returns true when the document's outermost group is closed.
    bool CloseGroup() {
        if (SkippedDepth > 0) {
            --SkippedDepth;
            return false;
        }
        if (Stack.empty())
            return true;
        if (State().Dest == Destination::FontTable && Stack.size() >= 2 &&
            Stack[Stack.size() - 2].Dest == Destination::FontTable)
            CommitFont(); // an entry "{\f1 ... Name}" without its ';'
        if (Stack.size() == 1)
            return true;
        Stack.pop_back();
        return false;
    }

    void ReadControl() {
        if (Pos >= Size)
            return;
        const char c = Data[Pos];
        if (IsLetter(c)) {
            char name[MaxWordLetters];
            int length = 0;
            bool tooLong = false;
            while (Pos < Size && IsLetter(Data[Pos])) {
                if (length < MaxWordLetters)
                    name[length++] = Data[Pos];
                else
                    tooLong = true;
                ++Pos;
            }
            bool hasParam = false;
            bool negative = false;
            long long value = 0;
            if (Pos + 1 < Size && Data[Pos] == '-' && IsDigit(Data[Pos + 1])) {
                negative = true;
                ++Pos;
            }
            while (Pos < Size && IsDigit(Data[Pos])) {
                hasParam = true;
                value = std::min<long long>(value * 10 + (Data[Pos] - '0'), MaxParameter);
                ++Pos;
            }
            if (Pos < Size && Data[Pos] == ' ')
                ++Pos;
            const int param = static_cast<int>(negative ? -value : value);
            const std::string_view word(name, static_cast<size_t>(length));
            if (!tooLong && word == "bin") {
                // Raw binary data: skipped, and never read as text or braces.
                if (hasParam && param > 0)
                    Pos += std::min<qsizetype>(param, Size - Pos);
                if (Fallback > 0)
                    --Fallback;
                return;
            }
            if (Fallback > 0) {
                --Fallback;
                return;
            }
            if (!Active() || tooLong)
                return;
            ControlWord(word, hasParam, param);
            return;
        }

        ++Pos;
        if (c == '\'') {
            const int high = Pos < Size ? HexValue(Data[Pos]) : -1;
            if (high < 0)
                return;
            ++Pos;
            const int low = Pos < Size ? HexValue(Data[Pos]) : -1;
            if (low < 0)
                return;
            ++Pos;
            if (Fallback > 0) {
                --Fallback;
                return;
            }
            if (Active()) {
                Byte(static_cast<unsigned char>(high * 16 + low));
            }
            return;
        }
        if (Fallback > 0) {
            --Fallback;
            return;
        }
        if (!Active())
            return;
        switch (c) {
        case '*':
            if (Stack.size() >= 2) // an ignorable group; the document's own group is never ignored
                State().Dest = Destination::Skip;
            return;
        case '\\':
        case '{':
        case '}':
            Byte(static_cast<unsigned char>(c));
            return;
        case '~':
            Text(u'\u00A0');
            return;
        case '_':
            Text(u'\u2011');
            return;
        case '\r':
        case '\n':
            if (State().Dest == Destination::Text)
                FinishParagraph(State().Para, true);
            return;
        default: // \- optional hyphen, \| \: and the rest have no text
            return;
        }
    }

    void ControlWord(std::string_view word, bool hasParam, int param) {
        const auto found = Words().find(word);
        if (found == Words().end())
            return;
        const WordInfo info = found->second;
        GroupState& state = State();
        // Destinations: only inside a group, so that a stray word cannot swallow the document's text.
        if (info.Kind == Word::FontTable || info.Kind == Word::ColorTable ||
            info.Kind == Word::SkipDestination) {
            if (Stack.size() < 2)
                return;
            if (info.Kind == Word::FontTable) {
                state.Dest = Destination::FontTable;
                TableFont = -1;
                TableFontName.clear();
            } else if (info.Kind == Word::ColorTable) {
                state.Dest = Destination::ColorTable;
                TableColor = RtfColor{};
            } else {
                state.Dest = Destination::Skip;
            }
            return;
        }
        const bool on = !hasParam || param != 0;
        switch (state.Dest) {
        case Destination::Skip:
            return;
        case Destination::FontTable:
            if (info.Kind == Word::Font) {
                TableFont = param;
                TableFontName.clear();
            } else if (info.Kind == Word::Charset && TableFont >= 0) {
                SetFontCodePage(TableFont, CodePageOfCharset(param), false);
            } else if (info.Kind == Word::FontCodePage && TableFont >= 0 && param > 0) {
                SetFontCodePage(TableFont, param, true);
            } else if (info.Kind == Word::Unicode) {
                Unicode(param);
            } else if (info.Kind == Word::UnicodeSkip) {
                state.UnicodeSkip = std::clamp(param, 0, 16);
            }
            return;
        case Destination::ColorTable:
            if (info.Kind == Word::Red || info.Kind == Word::Green || info.Kind == Word::Blue) {
                const auto component = static_cast<std::uint8_t>(std::clamp(param, 0, 255));
                TableColor.Auto = false;
                if (info.Kind == Word::Red)
                    TableColor.Red = component;
                else if (info.Kind == Word::Green)
                    TableColor.Green = component;
                else
                    TableColor.Blue = component;
            }
            return;
        case Destination::Text:
            break;
        }
        switch (info.Kind) {
        case Word::Par:
            FinishParagraph(state.Para, true);
            break;
        case Word::Line:
            Text(u'\u2028');
            break;
        case Word::Tab:
            Text(u'\t');
            break;
        case Word::Character:
            Text(info.Char);
            break;
        case Word::Bold:
            state.Char.Bold = on;
            break;
        case Word::Italic:
            state.Char.Italic = on;
            break;
        case Word::Underline:
            state.Char.Underline = on;
            break;
        case Word::UnderlineNone:
            state.Char.Underline = false;
            break;
        case Word::StrikeOut:
            state.Char.StrikeOut = on;
            break;
        case Word::FontSize:
            state.Char.HalfPoints = param > 0 ? std::min(param, MaxHalfPoints) : 24;
            break;
        case Word::Color:
            state.Char.ColorIndex = std::max(param, 0);
            break;
        case Word::Font:
            state.Char.FontIndex = hasParam ? param : -1;
            break;
        case Word::Plain:
            state.Char = RtfCharFormat{};
            break;
        case Word::Pard:
            state.Para = RtfParagraphFormat{};
            break;
        case Word::AlignLeft:
            state.Para.Alignment = RtfAlignment::Left;
            break;
        case Word::AlignCentre:
            state.Para.Alignment = RtfAlignment::Centre;
            break;
        case Word::AlignRight:
            state.Para.Alignment = RtfAlignment::Right;
            break;
        case Word::AlignJustify:
            state.Para.Alignment = RtfAlignment::Justify;
            break;
        case Word::LeftIndent:
            state.Para.LeftIndent = std::clamp(param, -MaxTwips, MaxTwips);
            break;
        case Word::RightIndent:
            state.Para.RightIndent = std::clamp(param, -MaxTwips, MaxTwips);
            break;
        case Word::FirstIndent:
            state.Para.FirstLineIndent = std::clamp(param, -MaxTwips, MaxTwips);
            break;
        case Word::SpaceBefore:
            state.Para.SpaceBefore = std::clamp(param, 0, MaxTwips);
            break;
        case Word::SpaceAfter:
            state.Para.SpaceAfter = std::clamp(param, 0, MaxTwips);
            break;
        case Word::Unicode:
            Unicode(param);
            break;
        case Word::UnicodeSkip:
            state.UnicodeSkip = std::clamp(param, 0, 16);
            break;
        case Word::AnsiCodePage:
            if (param > 0)
                Doc.CodePage = param;
            break;
        case Word::DefaultFont:
            Doc.DefaultFont = param;
            break;
        default:
            break;
        }
    }

    void SetFontCodePage(int font, int codePage, bool overrides) {
        if (!FontSlot(font))
            return;
        RtfFont& entry = Doc.Fonts[font];
        if (overrides || entry.CodePage == 0)
            entry.CodePage = codePage;
    }

    bool FontSlot(int font) const {
        return Doc.Fonts.count(font) > 0 || static_cast<int>(Doc.Fonts.size()) < RtfMaxTableEntries;
    }

    void CommitFont() {
        if (TableFont >= 0 && FontSlot(TableFont)) {
            QString& name = Doc.Fonts[TableFont].Name;
            if (name.isEmpty())
                name = TableFontName.trimmed();
        }
        TableFontName.clear();
    }

    // \uN: a UTF-16 unit (negative N counts from 65536), then the fallback characters are skipped.
    void Unicode(int param) {
        long long unit = param;
        if (unit < 0)
            unit += 65536;
        Text(unit >= 0 && unit <= 0xFFFF ? static_cast<char16_t>(unit) : u'\uFFFD');
        Fallback = State().UnicodeSkip;
    }

    // A byte of text in the current font's code page.
    void Byte(unsigned char byte) {
        const GroupState& state = State();
        if (byte < 0x80 || state.Dest != Destination::Text) {
            Text(DecodeCodePageByte(Doc.CodePage, byte));
            return;
        }
        int codePage = Doc.CodePage;
        const int font = state.Char.FontIndex >= 0 ? state.Char.FontIndex : Doc.DefaultFont;
        if (const auto it = Doc.Fonts.find(font); it != Doc.Fonts.end() && it->second.CodePage != 0)
            codePage = it->second.CodePage;
        Text(DecodeCodePageByte(codePage, byte));
    }

    // A character for the current destination.
    void Text(char16_t c) {
        GroupState& state = State();
        switch (state.Dest) {
        case Destination::Skip:
            return;
        case Destination::FontTable:
            if (c == u';')
                CommitFont();
            else if (TableFontName.size() < MaxFontNameLength && c >= 0x20)
                TableFontName.append(QChar(c));
            return;
        case Destination::ColorTable:
            if (c == u';') {
                if (static_cast<int>(Doc.Colors.size()) < RtfMaxTableEntries)
                    Doc.Colors.push_back(TableColor);
                TableColor = RtfColor{};
            }
            return;
        case Destination::Text:
            break;
        }
        if (c == 0x2029) {
            FinishParagraph(state.Para, true);
            return;
        }
        // Surrogate halves are kept only as complete pairs.
        if (PendingHigh != 0) {
            const char16_t high = PendingHigh;
            PendingHigh = 0;
            if (c >= 0xDC00 && c <= 0xDFFF) {
                Append(high, state);
                Append(c, state);
                return;
            }
            Append(u'\uFFFD', state);
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            PendingHigh = c;
            return;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            Append(u'\uFFFD', state);
            return;
        }
        if (c < 0x20 && c != u'\t')
            return;
        // Characters that QTextDocument keeps for its own structure are not text of ours.
        if ((c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFC || c == 0xFFFE || c == 0xFFFF)
            c = u'\uFFFD';
        Append(c, state);
    }

    void Append(char16_t c, const GroupState& state) {
        if (Current.Runs.empty() || !(Current.Runs.back().Format == state.Char))
            Current.Runs.push_back(RtfRun{QString(), state.Char});
        Current.Runs.back().Text.append(QChar(c));
        LastTextPara = state.Para;
    }

    // Ends the paragraph being filled. A paragraph mark always makes one; the end of the document only
    // when text is left.
    void FinishParagraph(const RtfParagraphFormat& format, bool mark) {
        if (PendingHigh != 0) {
            PendingHigh = 0;
            if (!Stack.empty())
                Append(u'\uFFFD', State());
        }
        if (!mark && Current.Runs.empty())
            return;
        Current.Format = format;
        Doc.Paragraphs.push_back(std::move(Current));
        Current = RtfParagraph{};
    }
};

QTextCharFormat CharFormatOf(const RtfCharFormat& run, const RtfDocument& parsed) {
    QTextCharFormat format;
    format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(run.Italic);
    format.setFontUnderline(run.Underline);
    format.setFontStrikeOut(run.StrikeOut);
    format.setFontPointSize(run.HalfPoints / 2.0);
    if (run.ColorIndex > 0 && run.ColorIndex < static_cast<int>(parsed.Colors.size())) {
        const RtfColor& color = parsed.Colors[static_cast<size_t>(run.ColorIndex)];
        if (!color.Auto)
            format.setForeground(QColor(color.Red, color.Green, color.Blue));
    }
    const int font = run.FontIndex >= 0 ? run.FontIndex : parsed.DefaultFont;
    if (const auto it = parsed.Fonts.find(font); it != parsed.Fonts.end() && !it->second.Name.isEmpty())
        format.setFontFamilies({it->second.Name});
    return format;
}

// Twips to the document's pixels at 96 dots per inch.
qreal Pixels(int twips) {
    return twips / 15.0;
}

QTextBlockFormat BlockFormatOf(const RtfParagraphFormat& para) {
    QTextBlockFormat format;
    switch (para.Alignment) {
    case RtfAlignment::Left:
        format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case RtfAlignment::Centre:
        format.setAlignment(Qt::AlignHCenter);
        break;
    case RtfAlignment::Right:
        format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case RtfAlignment::Justify:
        format.setAlignment(Qt::AlignJustify);
        break;
    }
    format.setLeftMargin(Pixels(std::max(para.LeftIndent, 0)));
    format.setRightMargin(Pixels(std::max(para.RightIndent, 0)));
    format.setTextIndent(Pixels(para.FirstLineIndent));
    format.setTopMargin(Pixels(para.SpaceBefore));
    format.setBottomMargin(Pixels(para.SpaceAfter));
    return format;
}

} // namespace

QString RtfParagraph::PlainText() const {
    QString text;
    for (const RtfRun& run : Runs)
        text += run.Text;
    return text;
}

QString RtfDocument::PlainText() const {
    QString text;
    for (size_t i = 0; i < Paragraphs.size(); ++i) {
        if (i > 0)
            text += u'\n';
        text += Paragraphs[i].PlainText();
    }
    return text;
}

char16_t DecodeCodePageByte(int codePage, std::uint8_t byte) {
    if (byte < 0x80)
        return byte;
    switch (codePage) {
    case 1250:
        return Cp1250[byte - 0x80];
    case 1251:
        return byte >= 0xC0 ? static_cast<char16_t>(0x0410 + (byte - 0xC0)) : Cp1251Low[byte - 0x80];
    default:
        return byte >= 0xA0 ? static_cast<char16_t>(byte) : Cp1252Low[byte - 0x80];
    }
}

RtfDocument ParseRtf(const QByteArray& bytes) {
    return Parser(bytes).Run();
}

void BuildTextDocument(const RtfDocument& parsed, QTextDocument& document) {
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    bool first = true;
    for (const RtfParagraph& paragraph : parsed.Paragraphs) {
        const QTextBlockFormat block = BlockFormatOf(paragraph.Format);
        if (first) {
            cursor.setBlockFormat(block);
            first = false;
        } else {
            cursor.insertBlock(block);
        }
        for (const RtfRun& run : paragraph.Runs)
            cursor.insertText(run.Text, CharFormatOf(run.Format, parsed));
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

std::unique_ptr<QTextDocument> ReadRtf(const QByteArray& bytes) {
    const RtfDocument parsed = ParseRtf(bytes);
    auto document = std::make_unique<QTextDocument>();
    BuildTextDocument(parsed, *document);
    return document;
}

std::unique_ptr<QTextDocument> ReadRtfFile(const std::filesystem::path& path) {
    const QString name = QString::fromStdString(path.string());
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw RtfError(QStringLiteral("Не удалось открыть файл «%1».").arg(name).toStdString());
    if (file.size() > RtfMaxFileSize)
        throw RtfError(QStringLiteral("Файл «%1» слишком велик для документа.").arg(name).toStdString());
    const QByteArray bytes = file.read(RtfMaxFileSize + 1);
    file.close();
    try {
        return ReadRtf(bytes);
    } catch (const RtfError& error) {
        throw RtfError(
            QStringLiteral("Файл «%1»: %2").arg(name, QString::fromStdString(error.what())).toStdString());
    }
}

} // namespace kelvora
