// The extension _kelvora: ModelSession for Python. The package kelvora (kelvora/__init__.py) wraps it
// into the public API with numpy and pandas.
#include "model/hardenability.h"
#include "python/model_session.h"

#include "model/composition.h"
#include "model/cooling_curve_file.h"
#include "model/errors.h"
#include "model/hardness_conversion.h"
#include "model/messages.h"
#include "model/steel_grades.h"
#include "model/tempering.h"

#include "screening/batch.h"
#include "screening/csv_table.h"
#include "screening/table_error.h"

#include <Python.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace kelvora::python {

namespace {

constexpr int MaxThreads = 1024;

int CheckedThreads(const std::optional<int>& threads) {
    if (!threads) {
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    if (*threads < 1 || *threads > MaxThreads) {
        throw std::invalid_argument(Say("threads: {} не от 1 до {}", *threads, MaxThreads));
    }
    return *threads;
}

// While a batch runs: takes the interpreter lock and runs the signal handlers; a handler that raises
// (KeyboardInterrupt on Ctrl-C) stops the batch, and its exception is raised once the batch has
// stopped.
bool InterruptPending() {
    const py::gil_scoped_acquire acquire;
    return PyErr_CheckSignals() != 0;
}

// Runs compute without the interpreter lock, stopping between blocks on an interrupt.
template <class Compute> void RunReleased(Compute&& compute) {
    try {
        const py::gil_scoped_release release;
        compute(CancelCheck(InterruptPending));
    } catch (const kelvora::screening::BatchCancelled&) {
        throw py::error_already_set(); // the exception the signal handler raised
    }
}

// The texts as a numpy array of str objects; equal texts in a row (most are empty, and a domain has four
// values) share one object, so that a million rows make few.
py::array TextArray(const std::vector<std::string>& texts) {
    py::array array(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(texts.size())});
    auto** slots = static_cast<PyObject**>(array.mutable_data());
    constexpr std::size_t Kept = 8; // the texts seen last
    std::vector<std::pair<std::string_view, py::object>> recent;
    std::size_t oldest = 0;
    for (std::size_t r = 0; r < texts.size(); ++r) {
        const std::string& text = texts[r];
        PyObject* item = nullptr;
        for (const auto& [seen, object] : recent) {
            if (seen == text) {
                item = object.ptr();
                break;
            }
        }
        if (item == nullptr) {
            py::object made = py::reinterpret_steal<py::object>(
                PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "replace"));
            if (!made) {
                throw py::error_already_set();
            }
            item = made.ptr();
            if (recent.size() < Kept) {
                recent.emplace_back(text, std::move(made));
            } else {
                recent[oldest] = {text, std::move(made)};
                oldest = (oldest + 1) % Kept;
            }
        }
        Py_INCREF(item);
        Py_XDECREF(slots[r]);
        slots[r] = item;
    }
    return array;
}

// 1 for each row with an error text.
py::array_t<bool> FailedRows(const std::vector<std::string>& errors) {
    py::array_t<bool> failed(static_cast<py::ssize_t>(errors.size()));
    bool* data = failed.mutable_data();
    for (std::size_t r = 0; r < errors.size(); ++r) {
        data[r] = !errors[r].empty();
    }
    return failed;
}

// Batch on a C-contiguous (n, 9) array of doubles; gives (temps, params, built, errors, domains, failed)
// as arrays of (3, n) int64, (15, n) float64, (5, n) int64 (a column per row of the array, so that a
// DataFrame takes each without a copy), two of n texts (str objects) and n bools (a row not computed).
// The interpreter lock is released while the rows are computed.
py::tuple BatchArrays(const ModelSession& session,
                      const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
                      const std::vector<std::string>& rowErrors, const std::optional<int>& threads) {
    if (values.ndim() != 2 || values.shape(1) != UiElementCount) {
        throw std::invalid_argument(Say("values должны быть массивом формы (n, 9): C Mn Si Cr Ni Mo W V Al"));
    }
    const auto rows = static_cast<std::size_t>(values.shape(0));
    const int threadCount = CheckedThreads(threads);
    const auto n = static_cast<py::ssize_t>(rows);
    py::array_t<std::int64_t> temps({static_cast<py::ssize_t>(BatchTempColumns), n});
    py::array_t<double> params({static_cast<py::ssize_t>(BatchParamColumns), n});
    py::array_t<std::int64_t> built({static_cast<py::ssize_t>(BatchBuiltColumns), n});
    BatchOutput out;
    out.Temps = temps.mutable_data();
    out.Params = params.mutable_data();
    out.Built = built.mutable_data();
    const double* data = values.data();
    RunReleased([&](const CancelCheck& cancelled) {
        session.Batch(data, rows, rowErrors, threadCount, out, cancelled);
    });
    return py::make_tuple(temps, params, built, TextArray(out.Errors), TextArray(out.Domains),
                          FailedRows(out.Errors));
}

// The band file of the session's network folder; ValueError naming the file and the line when it cannot
// be read.
kelvora::ErrorBands SessionBands(const ModelSession& session) {
    const kelvora::ErrorBandsOutcome& read = session.Bands();
    if (!read.Bands) {
        throw std::invalid_argument(read.Problem);
    }
    return *read.Bands;
}

// Refuses a tempering below 0 °C or of no time before any row is computed, as kelvora-cli --temper
// does, with the model's message.
void CheckTemperingSchedule(double temperature, double time) {
    using kelvora::TemperingProblemCode;
    if (!std::isfinite(temperature) || temperature < 0) {
        throw std::invalid_argument(
            "temper: " +
            kelvora::TemperingProblemText({TemperingProblemCode::NegativeTemperature, temperature}));
    }
    if (!std::isfinite(time) || time <= 0) {
        throw std::invalid_argument(
            "temper: " + kelvora::TemperingProblemText({TemperingProblemCode::NonPositiveTime, time}));
    }
}

kelvora::CctOptions MakeCctOptions(const std::vector<double>& rates, const std::vector<double>& t85,
                                   const std::optional<double>& austenitize,
                                   const std::optional<double>& grainSize, double hold, double boron) {
    kelvora::CctOptions options;
    options.Rates = rates;
    options.T85 = t85;
    options.Austenitizing = austenitize;
    options.GrainSize = grainSize;
    options.Hold = hold;
    options.Boron = boron;
    return options;
}

// A cooling curve as Python gives it: times (s) and temperatures (°C).
using CurveArrays = std::pair<std::vector<double>, std::vector<double>>;

std::vector<kelvora::PathPoint> CurvePoints(const CurveArrays& curve) {
    if (curve.first.size() != curve.second.size()) {
        throw py::value_error(Say("у кривой охлаждения времён должно быть столько же, сколько температур"));
    }
    std::vector<kelvora::PathPoint> points;
    for (std::size_t i = 0; i < curve.first.size(); ++i) {
        points.push_back({curve.first[i], curve.second[i]});
    }
    return points;
}

// (times, temperatures, t8/5 in s) of points, with the checks of a curve file: ValueError with the
// reader's message (naming `source` and the table's line) for a curve kelvora-cli cct --curve refuses.
py::tuple CheckedCurve(const std::vector<kelvora::PathPoint>& read, const std::string& source) {
    std::vector<kelvora::PathPoint> points;
    try {
        points = kelvora::ParseCoolingCurve(kelvora::CoolingCurveText(read), source);
    } catch (const kelvora::FileError& e) {
        throw py::value_error(e.what());
    }
    std::vector<double> times;
    std::vector<double> temperatures;
    for (const kelvora::PathPoint& p : points) {
        times.push_back(p.Time);
        temperatures.push_back(p.T);
    }
    return py::make_tuple(py::array(py::cast(times)), py::array(py::cast(temperatures)),
                          kelvora::PathT85(kelvora::TabulatedPath(points)));
}

// A curve file as kelvora-cli cct --curve reads it: FileNotFoundError when it cannot be read, ValueError
// naming the line that is wrong.
py::tuple ReadCurveFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        PyErr_SetString(PyExc_FileNotFoundError, ("no cooling curve file " + file.string()).c_str());
        throw py::error_already_set();
    }
    try {
        return CheckedCurve(kelvora::ReadCoolingCurve(file), file.string());
    } catch (const kelvora::FileError& e) {
        throw py::value_error(e.what());
    }
}

// Cooling batch on a C-contiguous (n, 9) array of doubles: gives (values, errors, domains, failed,
// grain sizes, intervals, borons, holds, critical, tempered): values an (n x paths, CoolingColumns) float64
// array (paths: rates, then t8/5 times, then curves), errors and domains n texts, failed n bools, grain
// sizes n float64 (the ASTM number in force),
// and with intervals an (n x paths, 6) float64 array of distance, far, HV ± 68, 95 and start ± 68, 95
// as kelvora-cli batch --cct --intervals gives them (None without), then borons and holds n float64
// (the row's free boron, mass %, and hold, s) and with critical an (n, 4) float64 array of rate50,
// rate90 (°C/s), t85_50, t85_90 (s), NaN where there is none (None without). conditions: None or an
// (n, 6) array of B, T_aust, hold, grain_size, temper_T, temper_time per row, NaN where the options
// hold. With temper (T °C, t s) or row_tempering (the rows' tempering cells), then an (n x paths, 2)
// float64 array of each path's hardness after its row's tempering, HV and HRC (NaN below the C scale or
// without a tempering), as batch --cct --temper gives them, and an (n, 2) float64 array of the tempering
// (°C, s) each row was computed with, NaN for none (None and None without). curves: measured cooling
// paths after the t8/5 ones. The interpreter lock is released while the rows are computed.
py::tuple BatchCoolingArrays(
    const ModelSession& session, const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
    const std::vector<std::string>& rowErrors, const std::optional<int>& threads,
    const std::vector<double>& rates, const std::vector<double>& t85,
    const std::optional<double>& austenitize, const std::optional<double>& grainSize, double hold,
    double boron, bool intervals,
    const std::optional<py::array_t<double, py::array::c_style | py::array::forcecast>>& conditions,
    bool critical, const std::optional<std::pair<double, double>>& temper,
    const std::vector<CurveArrays>& curves, bool rowTempering) {
    if (values.ndim() != 2 || values.shape(1) != UiElementCount) {
        throw std::invalid_argument(Say("values должны быть массивом формы (n, 9): C Mn Si Cr Ni Mo W V Al"));
    }
    if (temper) {
        CheckTemperingSchedule(temper->first, temper->second);
    }
    const auto rows = static_cast<std::size_t>(values.shape(0));
    if (conditions && (conditions->ndim() != 2 || conditions->shape(0) != values.shape(0) ||
                       conditions->shape(1) != static_cast<py::ssize_t>(ArrayConditionColumns))) {
        throw std::invalid_argument(
            Say("conditions: нужен массив формы (n, 6): B T_aust hold grain_size temper_T temper_time"));
    }
    const int threadCount = CheckedThreads(threads);
    kelvora::CctOptions options = MakeCctOptions(rates, t85, austenitize, grainSize, hold, boron);
    for (const CurveArrays& curve : curves) {
        options.Curves.push_back(CurvePoints(curve));
    }
    const std::size_t paths = rates.size() + t85.size() + curves.size();
    std::optional<kelvora::ErrorBands> bands;
    if (intervals) {
        bands = SessionBands(session);
    }
    py::array_t<double> numbers(
        {static_cast<py::ssize_t>(rows * paths), static_cast<py::ssize_t>(CoolingColumns)});
    py::array_t<double> grainSizes(static_cast<py::ssize_t>(rows));
    py::array_t<double> borons(static_cast<py::ssize_t>(rows));
    py::array_t<double> holds(static_cast<py::ssize_t>(rows));
    py::object criticalCells = py::none();
    py::object widths = py::none();
    CoolingOutput out;
    out.Values = numbers.mutable_data();
    out.GrainSizes = grainSizes.mutable_data();
    out.Borons = borons.mutable_data();
    out.Holds = holds.mutable_data();
    if (critical) {
        py::array_t<double> array(
            {static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(CriticalColumns)});
        out.Critical = array.mutable_data();
        criticalCells = array;
    }
    if (intervals) {
        py::array_t<double> array(
            {static_cast<py::ssize_t>(rows * paths), static_cast<py::ssize_t>(CoolingIntervalColumns)});
        out.Intervals = array.mutable_data();
        widths = array;
    }
    const bool tempering = temper || rowTempering;
    std::vector<double> hv(tempering ? rows * paths : 0);
    py::object schedules = py::none();
    if (temper) {
        out.Tempering = kelvora::TemperingSchedule{temper->first, temper->second};
    }
    if (tempering) {
        out.Tempered = hv.data();
        py::array_t<double> array({static_cast<py::ssize_t>(rows), py::ssize_t{2}});
        out.Schedules = array.mutable_data();
        schedules = array;
    }
    const double* data = values.data();
    const kelvora::ErrorBands* bandsGiven = bands ? &*bands : nullptr;
    const double* conditionData = conditions ? conditions->data() : nullptr;
    RunReleased([&](const CancelCheck& cancelled) {
        session.BatchCooling(data, rows, rowErrors, threadCount, options, bandsGiven, out, cancelled,
                             conditionData, critical);
    });
    py::object tempered = py::none();
    if (tempering) {
        py::array_t<double> both({static_cast<py::ssize_t>(rows * paths), py::ssize_t{2}});
        double* cell = both.mutable_data();
        for (std::size_t i = 0; i < rows * paths; ++i) {
            cell[2 * i] = hv[i];
            cell[2 * i + 1] =
                std::isnan(hv[i]) ? hv[i] : kelvora::VickersToRockwellC(hv[i]).value_or(std::nan(""));
        }
        tempered = both;
    }
    return py::make_tuple(numbers, TextArray(out.Errors), TextArray(out.Domains), FailedRows(out.Errors),
                          grainSizes, widths, borons, holds, criticalCells, tempered, schedules);
}

// kelvora-cli temper --json on the nine entry texts: schedules of (T °C, t s), as_quenched_hrc or None
// for full martensite computed.
std::string TemperJsonText(const ModelSession& session,
                           const std::array<std::string, UiElementCount>& entries,
                           const std::vector<std::pair<double, double>>& schedules,
                           const std::optional<double>& asQuenchedHrc) {
    std::vector<kelvora::TemperingSchedule> list;
    for (const auto& [temperature, time] : schedules) {
        list.push_back({temperature, time});
    }
    return session.TemperJson(entries, list, asQuenchedHrc);
}

// The message the cooling model gives every composition for these options (CheckCctOptions), or empty.
std::string CheckCoolingOptions(const std::vector<double>& rates, const std::vector<double>& t85,
                                const std::optional<double>& austenitize,
                                const std::optional<double>& grainSize, double hold, double boron) {
    return kelvora::CheckCctOptions(MakeCctOptions(rates, t85, austenitize, grainSize, hold, boron));
}

// The intervals of batch --intervals on an (n, 9) array of compositions and an (n, 5) array of nose times
// (s; NaN or 0 for a curve not built): (distance (n), far (n), bands (n, 20): per curve lower 68, upper
// 68, lower 95, upper 95 of the nose time, NaN for a curve not built).
py::tuple NoseIntervals(const ModelSession& session,
                        const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
                        const py::array_t<double, py::array::c_style | py::array::forcecast>& taus) {
    if (values.ndim() != 2 || values.shape(1) != UiElementCount || taus.ndim() != 2 ||
        taus.shape(1) != kelvora::CurveCount || taus.shape(0) != values.shape(0)) {
        throw std::invalid_argument(Say("values должны быть (n, 9), а времена в носу (n, 5)"));
    }
    const kelvora::ErrorBands bands = SessionBands(session);
    const auto rows = static_cast<py::ssize_t>(values.shape(0));
    py::array_t<double> distance(rows);
    py::array_t<bool> far(rows);
    py::array_t<double> out({rows, static_cast<py::ssize_t>(4 * kelvora::CurveCount)});
    const auto v = values.unchecked<2>();
    const auto t = taus.unchecked<2>();
    auto d = distance.mutable_unchecked<1>();
    auto f = far.mutable_unchecked<1>();
    auto o = out.mutable_unchecked<2>();
    for (py::ssize_t r = 0; r < rows; ++r) {
        kelvora::Composition c{};
        for (py::ssize_t e = 0; e < static_cast<py::ssize_t>(UiElementCount); ++e) {
            c[static_cast<std::size_t>(e)] = v(r, e);
        }
        d(r) = bands.Distance(c);
        f(r) = d(r) > bands.FarDistance;
        for (int k = 1; k <= kelvora::CurveCount; ++k) {
            const double tau = t(r, k - 1);
            for (int l = 0; l < kelvora::BandLevelCount; ++l) {
                const double factor = std::pow(10.0, bands.CurveHalfWidthAt(k, 0.0, d(r), l));
                const py::ssize_t col = 4 * (k - 1) + 2 * l;
                o(r, col) = tau > 0 ? tau / factor : std::nan("");
                o(r, col + 1) = tau > 0 ? tau * factor : std::nan("");
            }
        }
    }
    return py::make_tuple(distance, far, out);
}

bool IsNumpyBool(const py::handle& cell) {
    const py::handle type = reinterpret_cast<PyObject*>(Py_TYPE(cell.ptr()));
    return py::str(type.attr("__name__")).cast<std::string>() == "bool_" &&
           py::str(type.attr("__module__")).cast<std::string>() == "numpy";
}

// Reads the cells of one element column as the batch table reader reads its texts: a text is parsed
// (blank is 0), a number is taken as it is, NaN (a blank cell of a DataFrame) is 0, a bool is refused,
// anything else (None, pandas.NA, an object) is read by its text. Gives the values as a float64 array and
// the error of each cell ("" when it reads).
py::tuple ParseColumn(int element, const py::sequence& cells) {
    if (element < 0 || element >= UiElementCount) {
        throw std::invalid_argument(Say("номер элемента {} не от 0 до 8", element));
    }
    const auto count = static_cast<std::size_t>(py::len(cells));
    py::array_t<double> values(static_cast<py::ssize_t>(count));
    double* data = values.mutable_data();
    py::list errors(count);
    for (std::size_t i = 0; i < count; ++i) {
        const py::object cell = cells[i]; // owned: a sequence may make each item as it is asked for
        std::string error;
        if (py::isinstance<py::str>(cell)) {
            error = ParseCell(element, cell.cast<std::string>(), data[i]);
        } else if (PyBool_Check(cell.ptr()) || IsNumpyBool(cell)) {
            error = ParseCell(element, py::str(cell).cast<std::string>(), data[i]); // not taken as 0 or 1
        } else if (!cell.is_none() && (PyFloat_Check(cell.ptr()) || PyLong_Check(cell.ptr()) ||
                                       py::hasattr(cell, "__float__"))) {
            const double value = PyFloat_AsDouble(cell.ptr());
            if (value == -1.0 && PyErr_Occurred() != nullptr) {
                PyErr_Clear(); // pandas.NA and the like: no number, read by its text
                error = ParseCell(element, py::str(cell).cast<std::string>(), data[i]);
            } else if (std::isnan(value)) {
                data[i] = 0; // a blank cell
            } else {
                data[i] = value;
                if (!std::isfinite(value)) {
                    error = ParseCell(element, FormatReal(value), data[i]);
                }
            }
        } else {
            error = ParseCell(element, py::str(cell).cast<std::string>(), data[i]);
        }
        errors[i] = py::str(error);
    }
    return py::make_tuple(values, errors);
}

// The end-quench settings of batch --jominy: distances (mm; none: the ISO distances unless a band is
// given), the text of a band table or empty, the conditions and the latent heat. Throws
// std::invalid_argument for a malformed band or a distance outside the bar.
screening::JominySettings MakeJominySettings(const std::vector<double>& distances, const std::string& hband,
                                             const std::optional<double>& austenitize,
                                             const std::optional<double>& grainSize, double hold,
                                             double boron, bool latentHeat) {
    screening::JominySettings jominy;
    jominy.Cooling.Austenitizing = austenitize;
    jominy.Cooling.GrainSize = grainSize;
    jominy.Cooling.Hold = hold;
    jominy.Cooling.Boron = boron;
    jominy.LatentHeat = latentHeat;
    jominy.Distances = distances;
    if (!hband.empty()) {
        try {
            jominy.HBand = screening::ParseHBand(hband, "hband");
        } catch (const screening::TableError& e) {
            throw std::invalid_argument(e.what());
        }
    }
    if (jominy.Distances.empty() && jominy.HBand.empty()) {
        jominy.Distances = kelvora::IsoEndQuenchDistances;
    }
    for (const double d : jominy.Distances) {
        if (!std::isfinite(d) || d < 0 || d > kelvora::EndQuenchBar{}.LengthMm) {
            throw std::invalid_argument(
                Say("distances_mm: расстояние вне образца (от 0 до 100 мм от торца)"));
        }
    }
    return jominy;
}

// The columns of batch --jominy's table between id and domain, comma-separated, for the distances and
// band text as batch_jominy_table takes them; echo: the table has condition columns. Throws as
// MakeJominySettings for a malformed band or a distance outside the bar.
std::string JominyHeaderText(const std::vector<double>& distances, const std::string& hband, bool echo) {
    screening::JominySettings jominy = MakeJominySettings(distances, hband, {}, {}, 0, 0, true);
    jominy.EchoConditions = echo;
    return screening::JominyHeaderCells(jominy);
}

// The settings of a table screen. cooling: None or (rates, t85, austenitize, grain_size, hold, boron);
// jominy: None or (distances, hband text, austenitize, grain_size, hold, boron, latent_heat).
screening::BatchSettings TableSettings(const ModelSession& session, bool domain, const py::object& cooling,
                                       bool intervals, bool critical, const py::object& jominy) {
    screening::BatchSettings settings;
    settings.Domain = domain;
    settings.Critical = critical && !cooling.is_none();
    if (intervals) {
        settings.Intervals = SessionBands(session);
    }
    if (!cooling.is_none()) {
        const auto [rates, t85, austenitize, grainSize, hold, boron] =
            cooling.cast<std::tuple<std::vector<double>, std::vector<double>, std::optional<double>,
                                    std::optional<double>, double, double>>();
        settings.Cooling.emplace();
        settings.Cooling->Rates = rates;
        settings.Cooling->T85 = t85;
        settings.Cooling->Austenitizing = austenitize;
        settings.Cooling->GrainSize = grainSize;
        settings.Cooling->Hold = hold;
        settings.Cooling->Boron = boron;
    }
    if (!jominy.is_none()) {
        const auto [distances, hband, austenitize, grainSize, hold, boron, latentHeat] =
            jominy.cast<std::tuple<std::vector<double>, std::string, std::optional<double>,
                                   std::optional<double>, double, double, bool>>();
        settings.Jominy =
            MakeJominySettings(distances, hband, austenitize, grainSize, hold, boron, latentHeat);
    }
    return settings;
}

// kelvora-cli batch on a part of a table given as bytes (header line, then rows): the output lines
// as bytes, without the header unless header is true. cooling is None or a tuple (rates, t85,
// austenitize, grain_size, hold, boron); intervals as batch --intervals, critical as batch --critical,
// jominy None or as TableSettings takes it (batch --jominy).
py::bytes BatchTableBytes(const ModelSession& session, const py::bytes& text, std::size_t firstRow,
                          long long firstLine, const std::optional<int>& threads, bool domain,
                          const py::object& cooling, bool intervals, bool header, bool critical,
                          const py::object& jominy) {
    screening::BatchSettings settings = TableSettings(session, domain, cooling, intervals, critical, jominy);
    const int threadCount = CheckedThreads(threads);
    const std::string_view input = text;
    std::string lines;
    std::string headerLine;
    RunReleased([&](const CancelCheck& cancelled) {
        settings.Cancelled = cancelled;
        lines = session.BatchTable(input, firstRow, firstLine, threadCount, settings, &headerLine);
    });
    return py::bytes(header ? headerLine + lines : lines);
}

// kelvora-cli jominy --json (quench false) or quench --json on the nine entry texts.
std::string HardenabilityJsonText(const ModelSession& session,
                                  const std::array<std::string, kelvora::UiElementCount>& entries,
                                  bool quench, const std::vector<double>& distances, const std::string& shape,
                                  double size, const std::string& medium, const std::optional<double>& htc,
                                  int nodes, const std::optional<double>& austenitize,
                                  const std::optional<double>& grainSize, double hold, double boron,
                                  bool latentHeat, const std::string& graphSize) {
    HardenabilityRequest request;
    request.Quench = quench;
    request.Cooling.Austenitizing = austenitize;
    request.Cooling.GrainSize = grainSize;
    request.Cooling.Hold = hold;
    request.Cooling.Boron = boron;
    request.Distances = distances;
    if (shape != "bar" && shape != "plate") {
        throw std::invalid_argument(Say("quench: форма «{}» не bar и не plate", shape));
    }
    request.Shape = shape == "plate" ? kelvora::SectionShape::Plate : kelvora::SectionShape::Bar;
    request.SizeMm = size;
    request.Medium = medium;
    request.Htc = htc;
    request.Nodes = nodes;
    request.LatentHeat = latentHeat;
    std::string json;
    RunReleased([&](const CancelCheck&) {
        json = session.HardenabilityJson(entries, request, ParseGraphSize(graphSize));
    });
    return json;
}

// kelvora-cli batch --jominy on a whole table given as bytes (header line, then rows): the output table
// with its header, as bytes. hband: the text of a band table or empty.
py::bytes BatchJominyBytes(const ModelSession& session, const py::bytes& text,
                           const std::optional<int>& threads, bool domain,
                           const std::vector<double>& distances, const std::string& hband,
                           const std::optional<double>& austenitize, const std::optional<double>& grainSize,
                           double hold, double boron, bool latentHeat) {
    screening::BatchSettings settings;
    settings.Domain = domain;
    settings.Jominy = MakeJominySettings(distances, hband, austenitize, grainSize, hold, boron, latentHeat);
    const int threadCount = CheckedThreads(threads);
    const std::string_view input = text;
    std::string lines;
    std::string header;
    RunReleased([&](const CancelCheck& cancelled) {
        settings.Cancelled = cancelled;
        lines = session.BatchTable(input, 1, 2, threadCount, settings, &header);
    });
    return py::bytes(header + lines);
}

// kelvora-cli batch on the bytes start .. end of the file input (whole lines after its header line,
// given as header), read and written by the batch runner itself: the output table, with its header,
// goes into the file output. Gives the number of input rows.
std::size_t BatchFile(const ModelSession& session, const std::filesystem::path& input,
                      const py::bytes& header, std::uint64_t start, std::uint64_t end, std::size_t firstRow,
                      long long firstLine, const std::optional<int>& threads, bool domain,
                      const py::object& cooling, bool intervals, const std::filesystem::path& output,
                      bool critical, const py::object& jominy) {
    screening::BatchSettings settings = TableSettings(session, domain, cooling, intervals, critical, jominy);
    const int threadCount = CheckedThreads(threads);
    const std::string headerLine = header;
    std::size_t rows = 0;
    RunReleased([&](const CancelCheck& cancelled) {
        settings.Cancelled = cancelled;
        rows = session.BatchFile(input, headerLine, start, end, firstRow, firstLine, threadCount, settings,
                                 output);
    });
    return rows;
}

// Records and line feeds of the bytes start .. end of a file, counted without the interpreter lock.
py::tuple FileRecords(const std::filesystem::path& path, std::uint64_t start, std::uint64_t end) {
    screening::CsvCount count;
    {
        const py::gil_scoped_release release;
        try {
            count = CountFileRecords(path, start, end);
        } catch (const screening::TableError& e) {
            throw std::invalid_argument(e.what());
        }
    }
    return py::make_tuple(count.Records, count.Lines);
}

// The table file cut into blocks of whole records of about blockBytes (SplitTable): (header bytes,
// where the rows start, line feeds before them, the end of each block).
py::tuple SplitTableFile(const std::filesystem::path& path, std::uint64_t blockBytes) {
    TableBlocks blocks;
    {
        const py::gil_scoped_release release;
        try {
            blocks = SplitTable(path, blockBytes);
        } catch (const screening::TableError& e) {
            throw std::invalid_argument(Say("{}: {}", path.string(), e.what()));
        }
    }
    return py::make_tuple(py::bytes(blocks.Header), blocks.HeaderEnd, blocks.HeaderLines, blocks.Ends);
}

// Lets the allocator of this process keep up to `bytes` of freed memory for reuse instead of giving
// each freed block back to the system at once; false where the allocator has no such setting.
bool KeepFreedMemory(std::size_t bytes) {
#if defined(__GLIBC__)
    const int value = static_cast<int>(std::min<std::size_t>(bytes, 32u << 20));
    return mallopt(M_MMAP_THRESHOLD, value) == 1 && mallopt(M_TRIM_THRESHOLD, value) == 1;
#else
    (void)bytes;
    return false;
#endif
}

py::array FormatReals(const py::array_t<double, py::array::c_style | py::array::forcecast>& values) {
    const auto count = static_cast<std::size_t>(values.size());
    py::array texts(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(count)});
    auto** slots = static_cast<PyObject**>(texts.mutable_data());
    const double* data = values.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string text = std::isnan(data[i]) ? std::string() : FormatReal(data[i]);
        PyObject* item = PyUnicode_FromStringAndSize(text.data(), static_cast<py::ssize_t>(text.size()));
        if (item == nullptr) {
            throw py::error_already_set();
        }
        Py_XDECREF(slots[i]);
        slots[i] = item;
    }
    return texts;
}

// A grade as a dict: name, number, standard, family, equivalents, limits {element: (min, max)} with None for
// a bound the standard does not set, middle {element: mass %} (boron included), entries (the nine middle
// values as entry texts), note, line.
py::dict GradeDict(const kelvora::SteelGrade& grade) {
    py::dict limits;
    py::dict middle;
    const auto composition = grade.MiddleComposition();
    for (int e = 0; e < kelvora::GradeElementCount; ++e) {
        const auto index = static_cast<std::size_t>(e);
        const kelvora::ElementLimit& limit = grade.Limits[index];
        limits[py::str(kelvora::GradeElementNames[index])] =
            py::make_tuple(limit.Min ? py::object(py::float_(*limit.Min)) : py::object(py::none()),
                           limit.Max ? py::object(py::float_(*limit.Max)) : py::object(py::none()));
        middle[py::str(kelvora::GradeElementNames[index])] =
            e < kelvora::UiElementCount ? composition[index] : grade.MiddleBoron();
    }
    std::vector<std::string> entries;
    for (const double value : composition) {
        entries.push_back(kelvora::FormatCompositionValue(value, '.'));
    }
    py::dict row;
    row["name"] = grade.Name;
    row["number"] = grade.Number;
    row["standard"] = grade.Standard;
    row["family"] = grade.Family;
    row["equivalents"] = grade.Equivalents;
    row["limits"] = limits;
    row["middle"] = middle;
    row["entries"] = entries;
    row["note"] = grade.Note;
    row["line"] = grade.Line;
    return row;
}

// The grade table of a file; one that gives no grade raises FileNotFoundError (unreadable) or ValueError.
kelvora::GradeTable LoadGrades(const std::filesystem::path& path) {
    kelvora::GradeTable table = kelvora::ReadGradeTable(path);
    if (table.Grades.empty()) {
        const std::string why = table.Problems.empty()
                                    ? Say("в нём нет ни одной марки")
                                    : kelvora::DescribeGradeProblem(table.Problems.front());
        const std::string text = Say("файл марок {}: {}", path.string(), why);
        if (!table.Problems.empty() &&
            table.Problems.front().Code == kelvora::GradeProblemCode::FileUnreadable) {
            PyErr_SetString(PyExc_FileNotFoundError, text.c_str());
            throw py::error_already_set();
        }
        throw py::value_error(text);
    }
    return table;
}

// The grades of a file matching `search` (the best first) and the texts of the refused lines.
py::tuple GradeRows(const std::filesystem::path& path, const std::string& search) {
    const kelvora::GradeTable table = LoadGrades(path);
    py::list rows;
    for (const kelvora::SteelGrade* grade : kelvora::SearchGrades(table, search)) {
        rows.append(GradeDict(*grade));
    }
    py::list problems;
    for (const kelvora::GradeProblem& problem : table.Problems) {
        problems.append(kelvora::DescribeGradeProblem(problem));
    }
    return py::make_tuple(rows, problems);
}

// The grade `name` stands for; ValueError naming the candidates when it is unknown or ambiguous.
py::dict FindGradeRow(const std::filesystem::path& path, const std::string& name) {
    const kelvora::GradeTable table = LoadGrades(path);
    const kelvora::GradeLookup lookup = kelvora::FindGrade(table, name);
    if (lookup.Outcome != kelvora::GradeLookupOutcome::Found) {
        throw py::value_error(kelvora::DescribeGradeLookup(lookup, name));
    }
    return GradeDict(*lookup.Grade);
}

} // namespace

} // namespace kelvora::python

PYBIND11_MODULE(_kelvora, m) {
    using namespace kelvora::python;
    m.doc() = "Kelvora's model: isothermal transformation diagrams of steel from composition";
    // Missing or malformed network files; a FileNotFoundError, so that one except clause takes both a
    // missing folder and missing files.
    // The class lives as long as the interpreter: its reference is never given back.
    static const py::handle NetworkFilesError = PyErr_NewExceptionWithDoc(
        "kelvora.NetworkFilesError",
        "Network files of the folder are missing or malformed (allow_missing_networks=True computes "
        "without them, as the window does).",
        PyExc_FileNotFoundError, nullptr);
    if (!NetworkFilesError) {
        throw py::error_already_set();
    }
    m.attr("NetworkFilesError") = py::reinterpret_borrow<py::object>(NetworkFilesError);
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) {
                std::rethrow_exception(failure);
            }
        } catch (const FolderMissing& e) {
            PyErr_SetString(PyExc_FileNotFoundError, e.what());
        } catch (const NetworksUnusable& e) {
            PyErr_SetString(NetworkFilesError.ptr(), e.what());
        } catch (const FileFailure& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        }
    });

    // one language for every message of the interpreter, from the locale unless set_language chooses
    kelvora::SetLanguage(kelvora::LanguageFromEnvironment());
    m.def(
        "set_language",
        [](const std::string& code) {
            if (code != "ru" && code != "en") {
                throw std::invalid_argument(kelvora::Say("язык «{}» не ru и не en", code));
            }
            kelvora::SetLanguage(code == "ru" ? kelvora::Language::Russian : kelvora::Language::English);
        },
        py::arg("code"));
    m.def("language", [] { return std::string(kelvora::LanguageCode(kelvora::CurrentLanguage())); });
    m.def(
        "say",
        [](const std::string& russianTemplate, const std::vector<std::string>& arguments) {
            std::vector<kelvora::MessageArgument> texts(arguments.begin(), arguments.end());
            return kelvora::FillTemplate(kelvora::TemplateIn(kelvora::CurrentLanguage(), russianTemplate),
                                         texts);
        },
        py::arg("template"), py::arg("arguments"));

    m.attr("VERSION") = KELVORA_VERSION;
    m.attr("ELEMENTS") = py::cast(kelvora::screening::BatchElementNames);
    m.attr("CONDITIONS") = py::cast(kelvora::screening::RowConditionNames);
    m.attr("BATCH_HEADER") = py::str(kelvora::screening::BatchHeader());
    {
        kelvora::screening::BatchSettings cooling;
        cooling.Cooling.emplace();
        m.attr("COOLING_HEADER") = py::str(kelvora::screening::BatchHeader(cooling));
    }
    m.attr("DEFAULT_RATES") = py::cast(
        std::vector<double>(kelvora::DefaultCoolingRates.begin(), kelvora::DefaultCoolingRates.end()));
    m.attr("DEFAULT_HOLD") = kelvora::DefaultAustenitizingHold;
    m.attr("ISO_DISTANCES") = py::cast(kelvora::IsoEndQuenchDistances);

    py::class_<ModelSession>(m, "Session")
        .def(py::init([](const std::filesystem::path& workDir, const std::filesystem::path& netsDir,
                         const std::string& graphSize, bool allowMissingNetworks) {
                 return std::make_unique<ModelSession>(workDir, netsDir, ParseGraphSize(graphSize),
                                                       allowMissingNetworks);
             }),
             py::arg("workdir"), py::arg("nets"), py::arg("graph_size"), py::arg("allow_missing_networks"))
        .def(
            "compute_json",
            [](const ModelSession& s, const std::array<std::string, kelvora::UiElementCount>& entries,
               const std::string& graphSize) { return s.ComputeJson(entries, ParseGraphSize(graphSize)); },
            py::arg("entries"), py::arg("graph_size"))
        .def("batch", &BatchArrays, py::arg("values"), py::arg("errors"), py::arg("threads"))
        .def("batch_table", &BatchTableBytes, py::arg("text"), py::arg("first_row"), py::arg("first_line"),
             py::arg("threads"), py::arg("domain"), py::arg("cooling"), py::arg("intervals"),
             py::arg("header") = false, py::arg("critical") = false, py::arg("jominy") = py::none())
        .def("batch_file", &BatchFile, py::arg("input"), py::arg("header"), py::arg("start"), py::arg("end"),
             py::arg("first_row"), py::arg("first_line"), py::arg("threads"), py::arg("domain"),
             py::arg("cooling"), py::arg("intervals"), py::arg("output"), py::arg("critical") = false,
             py::arg("jominy") = py::none())
        .def("batch_cooling", &BatchCoolingArrays, py::arg("values"), py::arg("errors"), py::arg("threads"),
             py::arg("rates"), py::arg("t85"), py::arg("austenitize"), py::arg("grain_size"), py::arg("hold"),
             py::arg("boron"), py::arg("intervals"), py::arg("conditions") = py::none(),
             py::arg("critical") = false, py::arg("temper") = py::none(),
             py::arg("curves") = std::vector<CurveArrays>{}, py::arg("row_tempering") = false)
        .def("temper_json", &TemperJsonText, py::arg("entries"), py::arg("schedules"),
             py::arg("as_quenched_hrc"))
        .def("hardenability_json", &HardenabilityJsonText, py::arg("entries"), py::arg("quench"),
             py::arg("distances"), py::arg("shape"), py::arg("size"), py::arg("medium"), py::arg("htc"),
             py::arg("nodes"), py::arg("austenitize"), py::arg("grain_size"), py::arg("hold"),
             py::arg("boron"), py::arg("latent_heat"), py::arg("graph_size"))
        .def("batch_jominy_table", &BatchJominyBytes, py::arg("text"), py::arg("threads"), py::arg("domain"),
             py::arg("distances"), py::arg("hband"), py::arg("austenitize"), py::arg("grain_size"),
             py::arg("hold"), py::arg("boron"), py::arg("latent_heat"))
        .def("nose_intervals", &NoseIntervals, py::arg("values"), py::arg("taus"))
        .def(
            "picture",
            [](const ModelSession& s, int steel, bool known, const std::vector<std::string>& compute,
               bool computeSteel, const std::string& graphSize, const std::string& format) {
                PictureRequest request{steel, known, compute, computeSteel};
                return py::bytes(s.Picture(request, ParseGraphSize(graphSize), format));
            },
            py::arg("steel"), py::arg("known"), py::arg("compute"), py::arg("compute_steel"),
            py::arg("graph_size"), py::arg("format"))
        .def_property_readonly("workdir", &ModelSession::WorkDir)
        .def_property_readonly("nets", &ModelSession::NetsDir)
        .def_property_readonly("graph_size",
                               [](const ModelSession& s) {
                                   return std::to_string(s.Size().W) + "x" + std::to_string(s.Size().H);
                               })
        .def_property_readonly("loaded_networks", &ModelSession::LoadedNetworks)
        .def_property_readonly("network_digest", &ModelSession::NetworkDigest)
        .def_property_readonly("network_problems", [](const ModelSession& s) {
            py::list problems;
            for (const kelvora::NetworkProblem& problem : s.NetworkProblems()) {
                problems.append(py::make_tuple(problem.Name, problem.Reason));
            }
            return problems;
        });

    m.def("parse_column", &ParseColumn, py::arg("element"), py::arg("cells"));
    m.def(
        "parse_condition",
        [](std::size_t condition, const std::string& text) {
            if (condition >= kelvora::screening::RowConditionCount) {
                throw std::invalid_argument(kelvora::Say("номер условия {} вне пределов", condition));
            }
            std::optional<double> value;
            const std::string error = kelvora::screening::ReadConditionCell(condition, text, value);
            return py::make_tuple(value, error);
        },
        py::arg("condition"), py::arg("text"));
    m.def("jominy_header", &JominyHeaderText, py::arg("distances"), py::arg("hband"), py::arg("echo"));
    m.def("format_reals", &FormatReals, py::arg("values"));
    m.def("count_file_records", &FileRecords, py::arg("path"), py::arg("start"), py::arg("end"));
    m.def("split_table", &SplitTableFile, py::arg("path"), py::arg("block_bytes"));
    m.def("check_cooling_options", &CheckCoolingOptions, py::arg("rates"), py::arg("t85"),
          py::arg("austenitize"), py::arg("grain_size"), py::arg("hold"), py::arg("boron"));
    m.def("keep_freed_memory", &KeepFreedMemory, py::arg("bytes"));
    m.def("read_cooling_curve", &ReadCurveFile, py::arg("path"));
    m.def(
        "check_cooling_curve",
        [](const CurveArrays& curve, const std::string& name) {
            return CheckedCurve(CurvePoints(curve), name);
        },
        py::arg("curve"), py::arg("name"));
    m.attr("GRADE_FILE_NAME") = kelvora::GradeFileName;
    m.attr("GRADE_ELEMENTS") = py::cast(kelvora::GradeElementNames);
    m.def("grade_table", &GradeRows, py::arg("path"), py::arg("search"));
    m.def("find_grade", &FindGradeRow, py::arg("path"), py::arg("name"));
}
