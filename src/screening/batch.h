// Batch screening: many compositions from a comma-separated table, computed on several threads with
// the networks loaded once, written as one table in input order. The table is read, computed and
// written in blocks of rows, so that memory stays bounded by the block whatever the table's length.
#pragma once

#include "diagram/any_graph.h"
#include "model/continuous_cooling.h"
#include "model/error_bands.h"
#include "model/hardenability.h"
#include "model/network_source.h"
#include "model/steel_data.h"
#include "model/tempering.h"
#include "screening/batch_jominy.h"
#include "screening/csv_table.h"

#include <array>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {
class TOurGraph;
}

namespace kelvora::screening {

// Element columns of the input, in entry order.
extern const std::array<std::string, UiElementCount> BatchElementNames;

// Rows read, computed and written at a time, and the most bytes of ids and error texts a block keeps
// (a block ends at whichever comes first).
constexpr std::size_t BatchBlockRows = 1024;
constexpr std::size_t BatchBlockBytes = 1024 * 1024;
// A longer field of the input table makes its row unreadable (and is not kept).
constexpr std::size_t BatchMaxFieldBytes = 64 * 1024;

// Columns of a table that set the conditions of their row, overriding the batch's options for it.
enum RowCondition : std::size_t {
    ConditionBoron,         // B: free boron, mass percent
    ConditionAustenitizing, // T_aust: austenitizing temperature, °C
    ConditionHold,          // hold: at the austenitizing temperature, s
    ConditionGrainSize,     // grain_size: ASTM number
    ConditionTemperT,       // temper_T: tempering temperature, °C
    ConditionTemperTime,    // temper_time: tempering time, s
    RowConditionCount
};

// Header names of the condition columns, in RowCondition order (read in any case, as the elements).
extern const std::array<std::string, RowConditionCount> RowConditionNames;

// A row's condition cells: empty where the table has no such column or the cell is blank (the batch's
// option then holds for the row).
using RowConditions = std::array<std::optional<double>, RowConditionCount>;

// One input row, read: its id and the nine values in mass percent (0 where the table has no such
// column or the cell is blank), its conditions, or the reason it cannot be computed.
struct BatchRow {
    std::string Id;
    std::array<double, UiElementCount> Values{};
    RowConditions Conditions{};
    std::string Error; // empty unless the row cannot be read
};

// One cooling path of one composition: what ComputeCct gives for the path, without its drawing samples.
struct CoolingNumbers {
    CoolingPath Path;
    double Rate700 = 0;                          // °C/s, cooling rate at 700 °C
    std::array<CctEvent, CurveCount + 1> Events; // [k]: where the path meets curve k (Fs, Ps, Pf, Bs, Bf)
    CctEvent MsCrossing;                         // where the path passes Ms
    PhaseFractions Fractions;                    // percent, sum 100
    double Hardness = 0;                         // HV
    double TemperedHardness = 0;                 // HV after BatchSettings::Tempering, when asked
};

// What a batch computes besides the isothermal numbers of each row.
struct BatchSettings {
    // The domain column (DomainOf) before the error column.
    bool Domain = false;
    // Continuous cooling of each row along these paths (ComputeCct on the row's computed diagram):
    // one output line per row and path instead of one per row.
    std::optional<CctOptions> Cooling;
    // The end-quench columns of each row (batch_jominy.h) instead of the isothermal numbers.
    std::optional<JominySettings> Jominy;
    // The calibrated corrections of the cooling model (ReadCoolingCoefficients of the network folder,
    // as kelvora-cli cct reads them); default none.
    CoolingCoefficients Coefficients;
    // The band file's intervals of each row: its distance from the measured steels and, per curve, the
    // nose time's 68 % and 95 % bands (with Cooling instead: per path the ± of the hardness and of the
    // start temperatures).
    std::optional<ErrorBands> Intervals;
    // RunBatch makes each row's output line (BatchResult::Line); false for a caller that takes only the
    // numbers. StreamBatch always writes the lines.
    bool Lines = true;
    // The warnings column (WarningsOf, per cooling path with Cooling) before the error column.
    bool Warnings = false;
    // With Cooling: the hardness of each path after this tempering (columns HV_tempered, HRC_tempered
    // before domain and error), by the tempering coefficients of the network folder.
    std::optional<TemperingSchedule> Tempering;
    TemperingCoefficients TemperingModel;
    // The condition columns the table has (RowConditionNames); StreamBatch takes them from its reader.
    // With any of them, a row's cells override the options above for that row, and the lines echo the
    // conditions each row was computed with: "grain_size,boron,hold" after austenitizing (the ASTM number
    // in force, mass percent, s) and, when tempering is asked by the options or the columns,
    // "temper_T,temper_time" before HV_tempered. A table with tempering columns gets HV_tempered and
    // HRC_tempered even without Tempering (empty for a row without a schedule).
    std::array<bool, RowConditionCount> ConditionColumns{};
    // With Cooling: the critical cooling of each row (as batch --jominy gives it: rate50, rate90,
    // t85_50, t85_90) on every path line, before domain.
    bool Critical = false;
    // Asked by RunBatch and StreamBatch from the calling thread every tenth of a second; true stops the
    // batch: the threads finish the rows they hold (a few dozen) and BatchCancelled is thrown.
    std::function<bool()> Cancelled;
};

// Settings that would fail every row: cooling options that no steel takes (CheckCctOptions).
struct BatchSettingsError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// The text of BatchSettingsError when the cooling options give no cooling path.
inline constexpr const char* NoCoolingPathText =
    "no cooling path: give at least one cooling rate or t8/5 time";

// Whether settings have any condition column.
bool HasConditionColumns(const BatchSettings& settings);
// Whether the lines of settings have the tempering columns (Tempering, or the tempering condition
// columns with Cooling).
bool HasTemperingColumns(const BatchSettings& settings);

// The options of a row: base with the row's condition cells in place of its austenitizing temperature,
// hold, boron and grain size. Gives base itself when the row sets none, else scratch filled so.
const CctOptions& RowCoolingOptions(const CctOptions& base, const RowConditions& conditions,
                                    CctOptions& scratch);

// The tempering of a row: the run's (nullopt for none) with the row's tempering cells in its place.
// Throws std::invalid_argument when the row gives one of the two without the other and the run has none.
std::optional<TemperingSchedule> RowTempering(const std::optional<TemperingSchedule>& run,
                                              const RowConditions& conditions);

// Refuses condition columns that settings cannot use (TableError): any of them without Cooling or
// Jominy, the tempering columns with Jominy.
void CheckConditionColumns(const BatchSettings& settings);

// Refuses settings that would fail every row before any row is read: with Cooling, no cooling path
// (NoCoolingPathText) or a rate, t8/5 time, hold, boron, grain size or austenitizing temperature that
// no steel takes ("cooling options: " and the model's message). Throws BatchSettingsError. RunBatch
// and StreamBatch check their settings so; callers check them before they read a table.
void CheckBatchSettings(const BatchSettings& settings);

// A batch stopped on the caller's request (BatchSettings::Cancelled).
struct BatchCancelled : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the compute command gives for one row.
struct BatchResult {
    std::array<int, TempCount + 1> CalcTemp{}; // [1] A1, [2] A3, [3] Ms
    CurveParamTable CurveParams{};
    std::array<bool, CurveCount + 1> Built{}; // [k]: curve k has points
    std::string Error;                        // empty unless the row could not be computed
    std::string Line;                         // the row's output line(s) (BatchLine), once computed
    std::string Domain;                       // with BatchSettings::Domain, for a row that was read
    double Austenitizing = 0;                 // °C, with BatchSettings::Cooling
    double GrainSize = 0;                     // ASTM number in force, with BatchSettings::Cooling
    double Boron = 0;                         // mass %, with Cooling: the row's free boron
    double Hold = 0;                          // s, with Cooling: the row's hold
    CriticalCooling Critical;                 // with BatchSettings::Critical, for a computed row
    std::vector<CoolingNumbers> Cooling;      // with BatchSettings::Cooling: one per path, in order;
                                              // empty when the row's diagram is not valid (Error says why)
    double Distance = 0;                      // with BatchSettings::Intervals, from the measured steels
    std::string Warnings;                     // with BatchSettings::Warnings: WarningsOf, for a row read
    std::string Jominy;                       // with BatchSettings::Jominy: the row's cells
    // With Cooling: the row's tempering, when it has one.
    std::optional<TemperingSchedule> Tempering;
};

// Whether a composition (nine values, entry order) lies outside what the model covers: "inside" when
// it does not, otherwise joined by "+": "<El><0" and "<El>>100" for each content below 0 or above 100 %
// and "sum>100" for contents that add up to more (such a row is not computed: CheckContents), then the
// warnings compute would give: "carbon" (carbon outside the model's 0.1 .. 0.7 %) and "alloys"
// (alloying above 10 % in all).
std::string DomainOf(const std::array<double, UiElementCount>& values);

// The warnings of a row that was read, joined by "+" ("" for none): its domain unless "inside" (see
// DomainOf), "missing-networks" when the networks were loaded with files missing or malformed (their
// estimates count as 0), and with a cooling path's hardness (HV, or nullopt) "HV>martensite" when it
// lies above what martensite of the row's carbon reaches (MaxMartensiteHardness).
std::string WarningsOf(const std::array<double, UiElementCount>& values, bool missingNetworks,
                       std::optional<double> hardness = std::nullopt);

// The cooling paths of options in the order ComputeCct takes them: the constant rates, then the
// t8/5 paths.
std::vector<CoolingPath> CoolingPaths(const CctOptions& options);

// Reads the table: a header naming any of C, Mn, Si, Cr, Ni, Mo, W, V, Al (any case, blanks around
// allowed), optionally id and any of the condition columns (RowConditionNames), then one row per
// composition; rows without an id column get their number (from 1). A row whose number of fields differs from
// the header's, with a field longer than BatchMaxFieldBytes or with an element text that is not a number
// (blanks only included; an empty cell is 0) is kept with its Error set.
class BatchReader {
public:
    // Reads the header; throws TableError when it is missing, empty, names an unknown or repeated column
    // or no element, or when the text is not a comma-separated table.
    explicit BatchReader(std::string_view text);
    explicit BatchReader(std::istream& in);
    // A part of a longer table: text is the table's header line and then rows of it, the first of
    // which is row firstRow of the table (numbered from 1) and stands on line firstLine: rows without
    // an id and the lines named in error texts are numbered as in the whole table.
    BatchReader(std::string_view text, std::size_t firstRow, long long firstLine);

    // Replaces rows by the next rows of the table: at most maxRows, fewer when the ids and error texts
    // reach maxBytes or the table ends. False when no row was left. Throws TableError when the text
    // stops being a comma-separated table (a quote never closed).
    bool ReadBlock(std::vector<BatchRow>& rows, std::size_t maxRows = BatchBlockRows,
                   std::size_t maxBytes = BatchBlockBytes);

    // Rows read so far.
    std::size_t RowsRead() const { return RowsRead_; }
    // The condition columns the header names.
    std::array<bool, RowConditionCount> ConditionColumns() const;

private:
    void ReadHeader();
    void ReadRow(BatchRow& row);

    CsvReader Csv_;
    CsvRecord Record_;
    std::size_t HeaderSize_ = 0;
    std::optional<std::size_t> IdColumn_;
    std::array<std::optional<std::size_t>, UiElementCount> ElementColumns_{};
    std::array<std::optional<std::size_t>, RowConditionCount> ConditionColumns_{};
    std::size_t RowsRead_ = 0;
    std::size_t RowsBefore_ = 0; // rows of the table before the text's first
};

// One element cell of a table as the reader reads it into value: an empty cell is 0; blanks only, or a
// text that is not a number, give the error naming the element ("Cr: ..."), value 0. "" when read.
std::string ReadBatchCell(std::size_t element, std::string_view field, double& value);

// One condition cell as the reader reads it into value: an empty (or blank) cell is none; a text that is
// not a number gives the error naming the column ("B: ..."). "" when read.
std::string ReadConditionCell(std::size_t condition, std::string_view field, std::optional<double>& value);

// The whole table at once (for small tables); see BatchReader.
std::vector<BatchRow> ReadBatchTable(std::string_view text);

// The compute command on graph, with the networks taken from nets: empty entries become "0",
// ClearComputed, TakeComposition(1) (contents that are not a steel's throw ConversionError naming the
// element, as CheckContents finds them), the temperatures, the five curves, FinishCurves (unless
// finishCurves is false), CalcShown := 1. Gives the same numbers as TOurGraph::Compute reading the same
// networks from its NetsDir.
void ComputeWithNetworks(TOurGraph& graph, const NetworkSource& nets, bool finishCurves = true);

// Computes one row on graph as the compute command does with the row's values in the entry fields
// (messages go through graph's host); a row whose contents are not a steel's (CheckContents) gets the
// problem as its error and is not computed. The curve finishing is left out: it moves points and marks
// crossings but changes none of the row's numbers and never empties a curve.
BatchResult ComputeBatchRow(const BatchRow& row, TOurGraph& graph, const NetworkSource& nets);

// Computes every row on `threads` threads, each on its own copy of a diagram of `style`'s size and
// style, and makes each row's output line. progress(done, total) is called from the calling thread now
// and then.
std::vector<BatchResult> RunBatch(const std::vector<BatchRow>& rows, const NetworkSource& nets,
                                  const TAnyGraph& style, int threads,
                                  const std::function<void(std::size_t, std::size_t)>& progress = {});
// The same with what settings add to each row.
std::vector<BatchResult> RunBatch(const std::vector<BatchRow>& rows, const NetworkSource& nets,
                                  const TAnyGraph& style, int threads, const BatchSettings& settings,
                                  const std::function<void(std::size_t, std::size_t)>& progress = {});

// Reads the rest of reader's table block by block, computes each block on `threads` threads (as
// RunBatch) while the next block is read, and writes the output table to out: the header first, then
// each block's lines in input order. progress(rowsDone) is called from the calling thread now and then
// and once at the end. Gives the number of rows. Throws TableError when the table turns out damaged
// further on (the lines before are written by then) or when out fails.
std::size_t StreamBatch(BatchReader& reader, std::ostream& out, const NetworkSource& nets,
                        const TAnyGraph& style, int threads,
                        const std::function<void(std::size_t)>& progress = {},
                        std::size_t blockRows = BatchBlockRows);
// The same with what settings add: the header and lines of BatchHeader(settings) and
// BatchLine(row, result, settings). Gives the number of input rows.
std::size_t StreamBatch(BatchReader& reader, std::ostream& out, const NetworkSource& nets,
                        const TAnyGraph& style, int threads, const BatchSettings& settings,
                        const std::function<void(std::size_t)>& progress = {},
                        std::size_t blockRows = BatchBlockRows);

// The output line of one row (with its line feed).
std::string BatchLine(const BatchRow& row, const BatchResult& result);
// The output lines of one row under settings: one line, or with Cooling one per path (each with its
// line feed).
std::string BatchLine(const BatchRow& row, const BatchResult& result, const BatchSettings& settings);

// The output table's header line (with its line feed): "id,A1,A3,Ms,Fs_Tmax,Fs_Tnose,Fs_TauNose,
// Fs_built,...,Bf_built,error".
std::string BatchHeader();
// The header under settings. With Cooling: "id,path,value,A1,A3,Ms,austenitizing,rate700,Fs_time,Fs_T,
// ...,Bf_time,Bf_T,Ms_time,ferrite,pearlite,bainite,martensite,austenite,HV,error" (path "rate" or
// "t85", value in °C/s or s, times in s, temperatures in °C, shares in percent, hardness HV); with
// Intervals, then "distance,far" and per curve k "<k>_TauNose_lo68,<k>_TauNose_hi68,<k>_TauNose_lo95,
// <k>_TauNose_hi95" (s; empty for a curve not built), with Cooling instead "distance,far,HV_pm68,HV_pm95,
// start_pm68,start_pm95" (± HV and °C; empty when the band file has no continuous-cooling bands); a
// band that is not a finite number is an empty cell too; with Domain, "domain", and with Warnings,
// "warnings", before "error".
std::string BatchHeader(const BatchSettings& settings);

// The output table: BatchHeader, then one line per row in input order; reals written shortest so that
// they read back exactly.
std::string BatchTable(const std::vector<BatchRow>& rows, const std::vector<BatchResult>& results);

// A real in the shortest form that reads back exactly, with a point.
std::string RoundTripReal(double value);

} // namespace kelvora::screening
