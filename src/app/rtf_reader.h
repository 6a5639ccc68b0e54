// Our own reader of RTF documents (the help and licence texts), building a QTextDocument.
//
// Reading happens in two steps so that each can be checked on its own: ParseRtf turns the bytes into a
// plain RtfDocument (paragraphs of formatted runs, the colour and font tables) and needs no
// application object; BuildTextDocument lays that out into a QTextDocument. ReadRtf does both.
//
// Supported: groups, control words and symbols, \'hh escapes decoded through the document's code page
// (\ansicpgN, or the code page of the current font's \fcharsetN; 1250, 1251 and 1252 are known, 1251 is
// the default), \uN with its \ucN fallback skip, \par \line \tab \page, \b \i \ul \ulnone \strike \fsN
// \cfN \fN \plain, \ql \qc \qr \qj \li \ri \fi \sb \sa \pard, the font and colour tables, \binN. Ignored
// groups ({\*\...}, \info, \stylesheet, \pict, headers, footers and other non-text destinations) are
// skipped. Any byte sequence is read in linear time: group nesting, numeric parameters and table sizes
// are bounded, and text after the document's closing brace is ignored.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTextDocument>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kelvora {

//! A document that cannot be read: not RTF at all, or a file that cannot be opened. The text is Russian
//! and ready to be shown to the user.
class RtfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

//! Limits that keep any input cheap to read.
inline constexpr int RtfMaxGroupDepth = 256;       // deeper groups are skipped whole
inline constexpr int RtfMaxTableEntries = 4096;    // colour and font table entries kept
inline constexpr qint64 RtfMaxFileSize = 64 << 20; // bytes, for ReadRtfFile

enum class RtfAlignment { Left, Centre, Right, Justify };

//! Character formatting of a run.
struct RtfCharFormat {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int HalfPoints = 24; // font size in half-points (\fsN)
    int ColorIndex = 0;  // index into RtfDocument::Colors; 0 is the default (automatic) colour
    int FontIndex = -1;  // \fN; -1 is the document's default font

    bool operator==(const RtfCharFormat&) const = default;
};

//! Paragraph formatting. Distances are in twips (1/20 point).
struct RtfParagraphFormat {
    RtfAlignment Alignment = RtfAlignment::Left;
    int LeftIndent = 0;
    int RightIndent = 0;
    int FirstLineIndent = 0;
    int SpaceBefore = 0;
    int SpaceAfter = 0;

    bool operator==(const RtfParagraphFormat&) const = default;
};

//! A piece of text in one character format.
struct RtfRun {
    QString Text;
    RtfCharFormat Format;
};

struct RtfParagraph {
    RtfParagraphFormat Format;
    std::vector<RtfRun> Runs;

    QString PlainText() const;
};

//! One colour table entry; the automatic colour (an empty entry) has Auto set.
struct RtfColor {
    bool Auto = true;
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
};

struct RtfFont {
    QString Name;
    int CodePage = 0; // 0: the document's code page
};

//! A parsed document: what BuildTextDocument lays out.
struct RtfDocument {
    std::vector<RtfParagraph> Paragraphs;
    std::vector<RtfColor> Colors;   // as listed by \colortbl, entry 0 usually Auto
    std::map<int, RtfFont> Fonts;   // by font number
    int DefaultFont = 0;            // \deffN (font 0 when the document names none)
    int CodePage = 1251;            // \ansicpgN, or 1251 when the document names none
    bool DeepGroupsSkipped = false; // groups nested deeper than RtfMaxGroupDepth were dropped
    bool Unterminated = false;      // the bytes ended before the document's closing brace

    //! The text of all paragraphs, joined by '\n'.
    QString PlainText() const;
};

//! Parses RTF bytes. Throws RtfError when the bytes do not begin with "{\rtf" (after blanks and a
//! UTF-8 byte order mark). Anything after that is accepted: unknown words are ignored, missing closing
//! braces are supplied, malformed escapes are dropped.
RtfDocument ParseRtf(const QByteArray& bytes);

//! Replaces the content of `document` with the parsed document. Needs a QGuiApplication (fonts).
void BuildTextDocument(const RtfDocument& parsed, QTextDocument& document);

//! ParseRtf and BuildTextDocument into a new document. Throws RtfError as ParseRtf.
std::unique_ptr<QTextDocument> ReadRtf(const QByteArray& bytes);

//! Reads an RTF file. Throws RtfError when the file is missing, unreadable, larger than RtfMaxFileSize
//! or not RTF; the message names the file.
std::unique_ptr<QTextDocument> ReadRtfFile(const std::filesystem::path& path);

//! The character that byte `byte` stands for in code page `codePage` (1250, 1251 or 1252; any other
//! code page is read as 1252). Bytes below 0x80 are ASCII.
char16_t DecodeCodePageByte(int codePage, std::uint8_t byte);

} // namespace kelvora
