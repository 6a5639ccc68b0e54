// The Python module's model: one working folder with its networks loaded once and its diagram style,
// computing and drawing as kelvora-cli does with the same folder.
#pragma once

#include "diagram/our_graph.h"
#include "model/continuous_cooling.h"
#include "model/hardenability_calibration.h"
#include "model/heat_flow.h"
#include "model/network_source.h"
#include "model/steel_data.h"
#include "model/tempering.h"
#include "screening/batch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::python {

// A working folder or network folder that does not exist.
struct FolderMissing : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Network files of the folder that are missing or malformed, when the caller did not allow them.
struct NetworksUnusable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or written.
struct FileFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Asked now and then while a batch runs (every tenth of a second), without the interpreter lock; true
// stops the batch with screening::BatchCancelled.
using CancelCheck = std::function<bool()>;

// Size of the screen diagram in pixels.
struct GraphSize {
    int W = 600;
    int H = 500;
};

// "WxH" (as kelvora-cli's --graph-size) to a size; throws std::invalid_argument otherwise.
GraphSize ParseGraphSize(const std::string& text);

// Batch columns that take one value per row and result, row after row.
constexpr std::size_t BatchTempColumns = TempCount;       // A1, A3, Ms
constexpr std::size_t BatchParamColumns = 3 * CurveCount; // Tmax, Tnose, TauNose of Fs, Ps, Pf, Bs, Bf
constexpr std::size_t BatchBuiltColumns = CurveCount;

// Where a batch writes its results: arrays of columns x rows, column after column (each column one
// contiguous run of rows, the form a DataFrame keeps), owned by the caller.
struct BatchOutput {
    std::int64_t* Temps = nullptr;    // BatchTempColumns x rows, °C
    double* Params = nullptr;         // BatchParamColumns x rows, °C and s
    std::int64_t* Built = nullptr;    // BatchBuiltColumns x rows, 1 when the curve has points
    std::vector<std::string> Errors;  // one per row, empty for a computed row
    std::vector<std::string> Domains; // one per row: DomainOf, empty for a row that was not read
};

// Columns of a cooling batch line after its path: A1, A3, Ms, austenitizing (°C), rate700 (°C/s), time
// (s) and temperature (°C) where the path meets Fs, Ps, Pf, Bs, Bf, the time it passes Ms (s), the
// shares of ferrite, pearlite, bainite, martensite and austenite (percent) and the hardness (HV).
constexpr std::size_t CoolingColumns = 3 + 1 + 1 + 2 * CurveCount + 1 + 5 + 1;

// Interval columns of a cooling batch line: distance, far (0 or 1), the ± of the hardness at 68 and 95 %
// (HV) and of the start temperatures at 68 and 95 % (°C).
constexpr std::size_t CoolingIntervalColumns = 2 + 4;

// Columns of the critical cooling of a cooling batch row.
constexpr std::size_t CriticalColumns = 4;

// Condition columns a cooling batch takes per row from arrays: B, T_aust, hold, grain_size, temper_T,
// temper_time (screening::RowCondition order).
constexpr std::size_t ArrayConditionColumns = screening::RowConditionCount;

// Where a cooling batch writes its results, owned by the caller.
struct CoolingOutput {
    double* Values = nullptr;         // (rows x paths) x CoolingColumns, row-major; NaN where there is
                                      // no number (a path that does not meet a curve, a failed row)
    double* GrainSizes = nullptr;     // rows: the ASTM number in force; NaN for a failed row
    double* Borons = nullptr;         // rows: free boron, mass %; NaN for a failed row
    double* Holds = nullptr;          // rows: hold at the austenitizing temperature, s; NaN for a failed row
    double* Critical = nullptr;       // with critical: rows x CriticalColumns (rate50, rate90 in °C/s,
                                      // t85_50, t85_90 in s), NaN where there is none
    double* Intervals = nullptr;      // with bands: (rows x paths) x CoolingIntervalColumns, NaN where
                                      // there is no number (a failed row, no cooling bands in the file)
    std::vector<std::string> Errors;  // one per row, empty for a computed row
    std::vector<std::string> Domains; // one per row
    // With a tempering: each path's hardness after it (HV), (rows x paths), NaN where there is none,
    // as kelvora-cli batch --cct --temper gives it.
    // With Tempered, the rows' tempering cells (conditions) override this one per row.
    std::optional<TemperingSchedule> Tempering;
    double* Tempered = nullptr;
    // With Tempered: rows x 2, the tempering (°C, s) each row was computed with, NaN for none or a
    // failed row (the temper_T, temper_time that batch --cct echoes).
    double* Schedules = nullptr;
};

// The selection of a picture, as kelvora-cli render takes it.
struct PictureRequest {
    int Steel = 0;                    // catalogue row 1 .. 4; 0 = none
    bool Known = false;               // show the selected steel's known diagram
    std::vector<std::string> Compute; // nine entry texts to compute, or none
    bool ComputeSteel = false;        // compute the selected steel's composition
};

// What Model.jominy and Model.quench ask for (the options of kelvora-cli jominy and quench).
struct HardenabilityRequest {
    bool Quench = false;
    CctOptions Cooling;            // austenitizing, grain size, hold, boron
    std::vector<double> Distances; // jominy: mm from the quenched end
    SectionShape Shape = SectionShape::Bar;
    double SizeMm = 0;
    std::string Medium;
    std::optional<double> Htc; // W/(m² K)
    int Nodes = 21;
    bool LatentHeat = true;
};

class ModelSession {
public:
    // Loads the networks of netsDir (empty: workDir / "Nets") once and the style of
    // workDir / "kelvora-demo.ini" when present. Throws FolderMissing for a folder that does not exist and
    // std::invalid_argument for a settings file that cannot be read.
    // Throws NetworksUnusable naming the network files that are missing or malformed, unless
    // allowMissingNetworks (then they count as missing, as in the window).
    ModelSession(const std::filesystem::path& workDir, const std::filesystem::path& netsDir, GraphSize size,
                 bool allowMissingNetworks = false);

    // kelvora-cli compute --json on the nine entry texts (C Mn Si Cr Ni Mo W V Al; empty means 0) on a
    // diagram of `size`. Throws std::invalid_argument for a text that is not a number.
    std::string ComputeJson(const std::array<std::string, UiElementCount>& entries, GraphSize size) const;

    // kelvora-cli jominy --json or quench --json on the nine entry texts. Throws std::invalid_argument
    // with the CLI's message for a text that is not a number, a distance outside the bar, a wrong size,
    // medium or coefficient.
    std::string HardenabilityJson(const std::array<std::string, UiElementCount>& entries,
                                  const HardenabilityRequest& request, GraphSize size) const;

    // kelvora-cli temper --json on the nine entry texts. Throws std::invalid_argument with the CLI's
    // message for a text that is not a number, a refused schedule or as-quenched hardness.
    std::string TemperJson(const std::array<std::string, UiElementCount>& entries,
                           const std::vector<TemperingSchedule>& schedules,
                           const std::optional<double>& asQuenchedHrc) const;

    // kelvora-cli batch on rows x 9 values (entry order, row-major) on `threads` threads. A row with an
    // error text in rowErrors (empty, or one per row) is not computed and keeps its text; so is a row
    // with a value that is not a finite number, with the text the table reader gives it.
    // cancelled, when given, is asked while the rows are computed; when it says so, the batch stops
    // within a few dozen rows and screening::BatchCancelled is thrown.
    void Batch(const double* values, std::size_t rows, const std::vector<std::string>& rowErrors, int threads,
               BatchOutput& out, const CancelCheck& cancelled = {}) const;

    // kelvora-cli batch --cct on the same rows: per row and path (in CoolingPaths(options) order) the
    // CoolingColumns numbers of cct --json. A row whose diagram cannot be computed (or not with these
    // options) gets the model's message as its error.
    // With bands, out.Intervals gets the intervals of kelvora-cli batch --cct --intervals.
    // conditions, when given: rows x ArrayConditionColumns, row-major, NaN where the options hold; a row's
    // numbers override the options for it as the condition columns of a table do. critical adds the
    // critical cooling of each row (batch --cct --critical).
    void BatchCooling(const double* values, std::size_t rows, const std::vector<std::string>& rowErrors,
                      int threads, const CctOptions& options, const ErrorBands* bands, CoolingOutput& out,
                      const CancelCheck& cancelled = {}, const double* conditions = nullptr,
                      bool critical = false) const;

    // kelvora-cli batch on a part of a table (see screening::BatchReader's part constructor): the output
    // lines of its rows, without the header, as the CLI writes them (with settings' domain column and
    // cooling paths). Throws std::invalid_argument when the text is not such a table.
    // header, when given, receives the output table's header line (it follows the table's condition
    // columns).
    std::string BatchTable(std::string_view text, std::size_t firstRow, long long firstLine, int threads,
                           const screening::BatchSettings& settings, std::string* header = nullptr) const;

    // BatchTable on the bytes start .. end of the file input (whole lines of its table, whose header line
    // is header), read straight from the file, with the output table (its header first) written straight
    // into the file output, which is created or replaced. Gives the number of input rows. Throws
    // std::invalid_argument as BatchTable, FileFailure when a file cannot be read or written.
    std::size_t BatchFile(const std::filesystem::path& input, std::string_view header, std::uint64_t start,
                          std::uint64_t end, std::size_t firstRow, long long firstLine, int threads,
                          const screening::BatchSettings& settings,
                          const std::filesystem::path& output) const;

    // The picture kelvora-cli render draws for this selection, encoded as "PNG" or "BMP". Throws
    // std::invalid_argument for a wrong selection or an unreadable table.
    std::string Picture(const PictureRequest& request, GraphSize size, const std::string& format) const;

    const std::filesystem::path& WorkDir() const { return WorkDir_; }
    const std::filesystem::path& NetsDir() const { return NetsDir_; }
    GraphSize Size() const { return Size_; }
    // How many of the 27 network files were loaded.
    int LoadedNetworks() const { return Nets_->LoadedCount(); }
    // The network files the model cannot use, and the digest of the network set.
    const std::vector<NetworkProblem>& NetworkProblems() const { return Nets_->Problems(); }
    const std::string& NetworkDigest() const { return Nets_->Digest(); }
    // The band file as read with the networks (the bytes the digest covers), or its problem.
    const ErrorBandsOutcome& Bands() const { return Nets_->Bands(); }

private:
    // The cooling model's coefficients of the network folder; throws NetworksUnusable when the file
    // cannot be read.
    CoolingCoefficients Coefficients() const;
    // The tempering coefficients of the network folder; throws NetworksUnusable when the file cannot be
    // read.
    TemperingCoefficients TemperingModel() const;
    // settings completed for a table read by reader: the cooling coefficients, and the tempering
    // coefficients when its columns ask for tempering. Throws NetworksUnusable when a file cannot be read.
    screening::BatchSettings TableSettings(const screening::BatchSettings& given,
                                           const screening::BatchReader& reader) const;
    // The end-quench calibration of the network folder (defaults without the file); throws
    // NetworksUnusable when the file is there but wrong.
    HardenabilityCalibration Calibration() const;

    // A diagram of `size` in the folder's style, talking to host.
    std::unique_ptr<TOurGraph> MakeGraph(ModelHost& host, GraphSize size) const;

    std::filesystem::path WorkDir_;
    std::filesystem::path NetsDir_;
    GraphSize Size_;
    std::unique_ptr<ModelHost> StyleHost_;
    std::unique_ptr<TOurGraph> Style_;
    std::unique_ptr<CachedNetworkSource> Nets_;
};

// The error the batch table reader gives a cell of element column `element` (0 .. 8, entry order) with
// this text ("C: ..."), or empty when the text is a number (a blank text is 0), which value receives.
std::string ParseCell(int element, const std::string& text, double& value);

// The bytes start .. end of a file, after prefix. Throws FileFailure when they cannot be read.
std::string ReadFileRange(const std::filesystem::path& path, std::string_view prefix, std::uint64_t start,
                          std::uint64_t end);

// Records and line feeds (screening::CountCsvRecords) of the bytes start .. end of a file. Throws
// FileFailure when they cannot be read, screening::TableError as CountCsvRecords.
screening::CsvCount CountFileRecords(const std::filesystem::path& path, std::uint64_t start,
                                     std::uint64_t end);

// A table file cut into blocks of whole records, by the batch table reader's rules (a line break inside
// quotes stays inside its record), so that each block can be screened as a part of the table.
struct TableBlocks {
    std::string Header;              // the file's bytes up to the end of its header record, with a line end
    std::uint64_t HeaderEnd = 0;     // where the rows start
    long long HeaderLines = 0;       // line feeds before HeaderEnd
    std::vector<std::uint64_t> Ends; // where each block ends; the first starts at HeaderEnd, the last
                                     // ends at the end of the file (one empty block for no rows)
};

// Cuts the file into blocks of about blockBytes. Throws FileFailure when it cannot be read and
// screening::TableError when it has no header or a quote is never closed.
TableBlocks SplitTable(const std::filesystem::path& path, std::uint64_t blockBytes);

// A real in the shortest form that reads back exactly (as the batch table writes it).
std::string FormatReal(double value);

} // namespace kelvora::python
