#!/usr/bin/env python3
"""Writes the shipped RTF documents (data/HelpKlv.rtf, data/LicAgreeKlvDemo.rtf) from their UTF-8 sources.

The sources use a small line markup:
  # text       document title (centred, large, bold)
  = text       centred line
  ## text      section heading        ### text   subsection heading
  - text       bullet item (indented continuation lines join it)
  > text       note (italic)
  ~~~          starts and ends a block of monospaced lines
  @license     the English text of the project's LICENSE file, one paragraph per block
  blank line   ends a paragraph; other lines of a paragraph are joined with a blank
Inline: **bold**, //italic//, __underline__.

The RTF is written in code page 1251 with \\'hh escapes for Cyrillic and \\uN? escapes for characters
outside it, so any RTF reader shows it.

Usage: tools/docs/make_rtf.py            (from anywhere; writes into data/)
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOCS = {
    "HelpKlv.txt": "HelpKlv.rtf",
    "LicAgreeKlvDemo.txt": "LicAgreeKlvDemo.rtf",
}

HEADER = (
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049\r\n"
    "{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}{\\f1\\fmodern\\fcharset204 Courier New;}}\r\n"
    "{\\colortbl;\\red0\\green51\\blue102;\\red128\\green0\\blue0;}\r\n"
    "{\\*\\generator Kelvora tools/docs/make_rtf.py;}\r\n"
    "{\\info{\\title %s}}\r\n"
    "\\viewkind4\\uc1\r\n"
)

BODY = "\\pard\\sa120\\qj\\plain\\f0\\fs20 "


def escape(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch in "\\{}":
            out.append("\\" + ch)
        elif 0x20 <= code < 0x80:
            out.append(ch)
        elif ch == "\t":
            out.append("\\tab ")
        else:
            try:
                byte = ch.encode("cp1251")
                out.append("\\'%02x" % byte[0])
            except UnicodeEncodeError:
                units = ch.encode("utf-16-le")
                for i in range(0, len(units), 2):
                    unit = int.from_bytes(units[i:i + 2], "little")
                    if unit >= 0x8000:
                        unit -= 0x10000
                    out.append("\\u%d?" % unit)
    return "".join(out)


def inline(text):
    """Inline markup to RTF: bold, italic and underline spans, each in its own group."""
    out = []
    pos = 0
    pattern = re.compile(r"\*\*(.+?)\*\*|//(.+?)//|__(.+?)__")
    for m in pattern.finditer(text):
        out.append(escape(text[pos:m.start()]))
        if m.group(1) is not None:
            out.append("{\\b " + inline(m.group(1)) + "}")
        elif m.group(2) is not None:
            out.append("{\\i " + inline(m.group(2)) + "}")
        else:
            out.append("{\\ul " + inline(m.group(3)) + "}")
        pos = m.end()
    out.append(escape(text[pos:]))
    return "".join(out)


def wrap(rtf, width=100):
    """Breaks long RTF source lines after blanks; line ends are not text in RTF."""
    lines = []
    while len(rtf) > width:
        cut = rtf.rfind(" ", 0, width)
        if cut <= 0:
            cut = rtf.find(" ", width)
            if cut < 0:
                break
        lines.append(rtf[:cut + 1])
        rtf = rtf[cut + 1:]
    lines.append(rtf)
    return "\r\n".join(lines)


def paragraph(kind, text):
    if kind == "title":
        return "{\\pard\\qc\\sb120\\sa240\\b\\fs36\\cf1 " + inline(text) + "\\par}"
    if kind == "centre":
        return "{\\pard\\qc\\sa240\\fs20 " + inline(text) + "\\par}"
    if kind == "h2":
        return "{\\pard\\ql\\sb240\\sa120\\b\\fs28\\cf1 " + inline(text) + "\\par}"
    if kind == "h3":
        return "{\\pard\\ql\\sb120\\sa60\\b\\fs22 " + inline(text) + "\\par}"
    if kind == "bullet":
        return "{\\pard\\ql\\li360\\fi-200\\sa60 \\bullet  " + inline(text) + "\\par}"
    if kind == "note":
        return "{\\pard\\qj\\li284\\sa120\\i\\cf2 " + inline(text) + "\\par}"
    if kind == "mono":
        return "{\\pard\\ql\\li284\\sa0\\f1\\fs18 " + inline(text) + "\\par}"
    return "{\\pard\\qj\\sa120 " + inline(text) + "\\par}"


def license_paragraphs():
    text = (ROOT / "LICENSE").read_text(encoding="utf-8")
    blocks = [" ".join(line.strip() for line in block.splitlines()) for block in text.strip().split("\n\n")]
    result = [paragraph("h3", blocks[0])]
    result += [paragraph("text", block) for block in blocks[1:]]
    return result


def convert(source):
    lines = source.read_text(encoding="utf-8").splitlines()
    title = next((l[2:] for l in lines if l.startswith("# ")), "")
    out = []
    kind, buffer = None, []
    mono = False

    def flush():
        nonlocal kind, buffer
        if kind is not None:
            out.append(paragraph(kind, " ".join(buffer)))
        kind, buffer = None, []

    for raw in lines:
        line = raw.rstrip()
        if line == "~~~":
            flush()
            mono = not mono
            continue
        if mono:
            out.append(paragraph("mono", line if line else " "))
            continue
        if not line:
            flush()
        elif line == "@license":
            flush()
            out.extend(license_paragraphs())
        elif line.startswith("# "):
            flush()
            out.append(paragraph("title", line[2:]))
        elif line.startswith("= "):
            flush()
            out.append(paragraph("centre", line[2:]))
        elif line.startswith("### "):
            flush()
            out.append(paragraph("h3", line[4:]))
        elif line.startswith("## "):
            flush()
            out.append(paragraph("h2", line[3:]))
        elif line.startswith("- "):
            flush()
            kind, buffer = "bullet", [line[2:]]
        elif line.startswith("> "):
            flush()
            kind, buffer = "note", [line[2:]]
        elif raw.startswith("  ") and kind is not None:
            buffer.append(line.strip())
        else:
            if kind not in ("text", "note"):
                flush()
                kind = "text"
            buffer.append(line.strip() if kind == "text" else line)
    flush()
    body = "\r\n".join(wrap(p) for p in out)
    return HEADER % escape(title) + BODY + "\r\n" + body + "\r\n}\r\n"


def main():
    for source, target in DOCS.items():
        rtf = convert(pathlib.Path(__file__).with_name(source))
        rtf.encode("ascii")  # every non-ASCII character is escaped
        path = ROOT / "data" / target
        path.write_bytes(rtf.encode("ascii"))
        print("written", path.relative_to(ROOT))


if __name__ == "__main__":
    sys.exit(main())
