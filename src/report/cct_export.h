// The continuous-cooling diagram as files: the picture (PNG or PDF) and the table of phase shares and
// hardness (CSV), as the CCT window saves them and as kelvora-cli writes them.
#pragma once

#include "diagram/any_graph.h"
#include "diagram/cct_graph.h"
#include "model/continuous_cooling.h"

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// Size of a CCT picture when none is given, pixels.
constexpr int DefaultCctWidth = 1000;
constexpr int DefaultCctHeight = 700;

// The CCT diagram drawn on a white picture of width x height pixels (RGB32) in the style of `style`
// (margins, pen widths, colours, fonts), numbers with the decimal separator of style: a band at the top
// with the steel and the conditions (when `steel` is given) and the legend, the diagram under it. An
// invalid diagram gives the empty axes. Throws ReportError when the size leaves no plot area or is
// beyond what a picture can hold.
// With bands (the band file's continuous-cooling part), the hardness is printed with its ± and the start
// lines get their bands (AddCctBands).
// Warnings (CctWarnings) are printed under the steel and the conditions.
QImage RenderCctImage(const CctDiagram& diagram, const TAnyGraph& style, int width = DefaultCctWidth,
                      int height = DefaultCctHeight, const std::optional<CctSteel>& steel = std::nullopt,
                      const ErrorBands* bands = nullptr, const std::vector<std::string>& warnings = {});
// Height of the band above the diagram, pixels, as RenderCctImage measures it, with `extraLines` lines of
// warnings.
int CctHeadingHeight(const TAnyGraph& style, bool withSteel, int extraLines = 0);

// Writes a picture; the kind follows the extension: .png, or .pdf (one page of the picture's size at
// 96 dots per inch). Written under a temporary name and renamed at the end; on failure ReportError is
// thrown and no file is left.
void SaveCctImage(const QImage& image, const std::filesystem::path& out);
// The picture of RenderCctImage as a file: .png as that picture, .pdf as a page of its size at 96 dots per
// inch drawn in vectors, text as text, with the document's title and subject (the steel). Same
// guarantees as SaveCctImage.
void SaveCctPicture(const CctDiagram& diagram, const TAnyGraph& style, const std::filesystem::path& out,
                    int width = DefaultCctWidth, int height = DefaultCctHeight,
                    const std::optional<CctSteel>& steel = std::nullopt, const ErrorBands* bands = nullptr,
                    const std::vector<std::string>& warnings = {});
// The same in the default style: what `kelvora-cli cct --render FILE` does.
void SaveCctPicture(const CctDiagram& diagram, const std::filesystem::path& out, int width = DefaultCctWidth,
                    int height = DefaultCctHeight);

// The table as the window saves it (UTF-8 with a byte order mark, CR LF): the steel, the conditions and
// A1, A3, Ms in the first lines, an empty line, a header, then per path the cooling rate (°C/s; a t8/5 or
// measured path its label, CoolingPathLabel, under a header that says so), the
// shares of ferrite, pearlite, bainite, martensite and retained austenite (%), the hardness HV, and the
// time (s) and temperature (°C) where the path meets each transformation line (Фн, Пн, Пк, Бн, Бк) and
// Ms (empty where it does not). With a comma as the decimal separator the fields are separated by
// semicolons, as spreadsheets of that locale read them; with a point, by commas. Free boron, when there
// is any, gets a line after the grain size, and each warning a line "Внимание" before the empty line; with
// the band file's continuous-cooling part (bands) a column after the hardness gives its ± (68 %).
std::string CctTableCsv(const CctDiagram& diagram, const CctSteel& steel, char separator = '.',
                        const ErrorBands* bands = nullptr, const std::vector<std::string>& warnings = {});
// Writes CctTableCsv with the same guarantees as SaveCctImage.
void SaveCctTable(const CctDiagram& diagram, const CctSteel& steel, char separator,
                  const std::filesystem::path& out, const ErrorBands* bands = nullptr,
                  const std::vector<std::string>& warnings = {});

} // namespace kelvora
