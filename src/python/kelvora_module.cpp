// The extension _kelvora: ModelSession for Python. The package kelvora (kelvora/__init__.py) wraps it
// into the public API with numpy and pandas.
#include "python/model_session.h"

#include "model/errors.h"
#include "model/hardness_conversion.h"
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
        throw std::invalid_argument("threads: " + std::to_string(*threads) + " is not from 1 to " +
                                    std::to_string(MaxThreads));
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

py::list TextList(const std::vector<std::string>& texts) {
    py::list list(texts.size());
    for (std::size_t r = 0; r < texts.size(); ++r) {
        list[r] = py::str(texts[r]);
    }
    return list;
}

// Batch on a C-contiguous (n, 9) array of doubles; gives (temps, params, built, errors, domains) as
// arrays of (n, 3) int32, (n, 15) float64, (n, 5) uint8 and two lists of n texts. The interpreter lock
// is released while the rows are computed.
py::tuple BatchArrays(const ModelSession& session,
                      const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
                      const std::vector<std::string>& rowErrors, const std::optional<int>& threads) {
    if (values.ndim() != 2 || values.shape(1) != UiElementCount) {
        throw std::invalid_argument("values must be an array of shape (n, 9): C Mn Si Cr Ni Mo W V Al");
    }
    const auto rows = static_cast<std::size_t>(values.shape(0));
    const int threadCount = CheckedThreads(threads);
    py::array_t<int> temps({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(BatchTempColumns)});
    py::array_t<double> params({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(BatchParamColumns)});
    py::array_t<std::uint8_t> built(
        {static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(BatchBuiltColumns)});
    BatchOutput out;
    out.Temps = temps.mutable_data();
    out.Params = params.mutable_data();
    out.Built = built.mutable_data();
    const double* data = values.data();
    RunReleased([&](const CancelCheck& cancelled) {
        session.Batch(data, rows, rowErrors, threadCount, out, cancelled);
    });
    return py::make_tuple(temps, params, built, TextList(out.Errors), TextList(out.Domains));
}

// Cooling batch on a C-contiguous (n, 9) array of doubles: gives (values, errors, domains), values an
// (n x paths, CoolingColumns) float64 array (paths: rates, then t8/5 times). The interpreter lock is
// released while the rows are computed.
py::tuple BatchCoolingArrays(const ModelSession& session,
                             const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
                             const std::vector<std::string>& rowErrors, const std::optional<int>& threads,
                             const std::vector<double>& rates, const std::vector<double>& t85,
                             const std::optional<double>& austenitize, const std::optional<double>& grainSize,
                             double hold, double boron,
                             const std::optional<std::pair<double, double>>& temper) {
    if (values.ndim() != 2 || values.shape(1) != UiElementCount) {
        throw std::invalid_argument("values must be an array of shape (n, 9): C Mn Si Cr Ni Mo W V Al");
    }
    const auto rows = static_cast<std::size_t>(values.shape(0));
    const int threadCount = CheckedThreads(threads);
    kelvora::CctOptions options;
    options.Rates = rates;
    options.T85 = t85;
    options.Austenitizing = austenitize;
    options.GrainSize = grainSize;
    options.Hold = hold;
    options.Boron = boron;
    const std::size_t paths = rates.size() + t85.size();
    py::array_t<double> numbers(
        {static_cast<py::ssize_t>(rows * paths), static_cast<py::ssize_t>(CoolingColumns)});
    CoolingOutput out;
    out.Values = numbers.mutable_data();
    py::array_t<double> tempered(static_cast<py::ssize_t>(rows * paths));
    if (temper) {
        out.Tempering = kelvora::TemperingSchedule{temper->first, temper->second};
        out.Tempered = tempered.mutable_data();
    }
    const double* data = values.data();
    RunReleased([&](const CancelCheck& cancelled) {
        session.BatchCooling(data, rows, rowErrors, threadCount, options, out, cancelled);
    });
    if (temper) {
        return py::make_tuple(numbers, TextList(out.Errors), TextList(out.Domains), tempered);
    }
    return py::make_tuple(numbers, TextList(out.Errors), TextList(out.Domains));
}

// kelvora-cli temper on one composition (nine values) of A1 a1 (°C): per schedule (T °C, t s) the row
// HV, HRC, band68 low, high, band95 low, high (HRC; NaN below the C scale). ValueError with the model's
// message when a schedule or the as-quenched hardness is refused or the coefficient file cannot be read.
py::array_t<double> TemperArray(const ModelSession& session, const std::vector<double>& values, double a1,
                                const std::vector<std::pair<double, double>>& schedules,
                                const std::optional<double>& asQuenchedHrc) {
    if (values.size() != UiElementCount) {
        throw std::invalid_argument("nine values are needed: C Mn Si Cr Ni Mo W V Al");
    }
    kelvora::Composition composition{};
    std::copy(values.begin(), values.end(), composition.begin());
    kelvora::TemperingCoefficients coefficients;
    try {
        coefficients = kelvora::ReadTemperingCoefficients(session.NetsDir());
    } catch (const kelvora::FileError& e) {
        throw std::invalid_argument(e.what());
    }
    if (asQuenchedHrc) {
        if (const auto problem = kelvora::CheckAsQuenchedHardness(*asQuenchedHrc)) {
            throw std::invalid_argument(kelvora::TemperingProblemText(*problem));
        }
    }
    const kelvora::TemperingStart start = asQuenchedHrc
                                              ? kelvora::QuenchedMartensiteOfHardness(*asQuenchedHrc)
                                              : kelvora::QuenchedMartensite(composition);
    py::array_t<double> out({static_cast<py::ssize_t>(schedules.size()), py::ssize_t{6}});
    double* row = out.mutable_data();
    const auto rockwell = [](double hv) { return kelvora::VickersToRockwellC(hv).value_or(std::nan("")); };
    for (const auto& [temperature, time] : schedules) {
        const kelvora::TemperingOutcome o =
            kelvora::Temper(coefficients, composition, a1, start, temperature, time);
        if (o.Problem) {
            throw std::invalid_argument(kelvora::TemperingProblemText(*o.Problem));
        }
        const kelvora::TemperedHardness& r = *o.Result;
        for (const double v : {r.HV, rockwell(r.HV), rockwell(r.Band68[0]), rockwell(r.Band68[1]),
                               rockwell(r.Band95[0]), rockwell(r.Band95[1])}) {
            *row++ = v;
        }
    }
    return out;
}

// The band file of the session's network folder; ValueError naming the file and the line when it cannot
// be read.
kelvora::ErrorBands SessionBands(const ModelSession& session) {
    kelvora::ErrorBandsOutcome read =
        kelvora::ReadErrorBands(session.NetsDir() / kelvora::ErrorBandsFileName);
    if (!read.Bands) {
        throw std::invalid_argument(read.Problem);
    }
    return std::move(*read.Bands);
}

// The intervals of batch --intervals on an (n, 9) array of compositions and an (n, 5) array of nose times
// (s; NaN or 0 for a curve not built): (distance (n), far (n), bands (n, 20): per curve lower 68, upper
// 68, lower 95, upper 95 of the nose time, NaN for a curve not built).
py::tuple NoseIntervals(const ModelSession& session,
                        const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
                        const py::array_t<double, py::array::c_style | py::array::forcecast>& taus) {
    if (values.ndim() != 2 || values.shape(1) != UiElementCount || taus.ndim() != 2 ||
        taus.shape(1) != kelvora::CurveCount || taus.shape(0) != values.shape(0)) {
        throw std::invalid_argument("values must be (n, 9) and nose times (n, 5)");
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

// The ± of the hardness and of the start temperatures at each path (rates, then t8/5 times) of a
// composition at distance from the measured steels: an (paths, 4) array of HV 68, HV 95, start 68,
// start 95; NaN when the band file has no continuous-cooling bands.
py::array_t<double> CoolingBandWidths(const ModelSession& session, const std::vector<double>& rates,
                                      const std::vector<double>& t85, double distance) {
    const kelvora::ErrorBands bands = SessionBands(session);
    std::vector<kelvora::CoolingPath> paths;
    for (const double rate : rates) {
        paths.push_back({kelvora::CoolingKind::ConstantRate, rate});
    }
    for (const double t : t85) {
        paths.push_back({kelvora::CoolingKind::Newtonian, t});
    }
    py::array_t<double> out({static_cast<py::ssize_t>(paths.size()), py::ssize_t{4}});
    auto o = out.mutable_unchecked<2>();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // the same widths kelvora-cli cct --json gives
        const kelvora::CctPathIntervals p = kelvora::CctIntervalsOfPath(bands, paths[i], distance);
        const auto row = static_cast<py::ssize_t>(i);
        for (int l = 0; l < kelvora::BandLevelCount; ++l) {
            const auto level = static_cast<std::size_t>(l);
            o(row, l) = bands.CctHardness.empty() ? std::nan("") : p.Hardness[level];
            o(row, 2 + l) = bands.CctStartTemperature.empty() ? std::nan("") : p.Start[level];
        }
    }
    return out;
}

bool IsNumpyBool(const py::handle& cell) {
    const py::handle type = reinterpret_cast<PyObject*>(Py_TYPE(cell.ptr()));
    return py::str(type.attr("__name__")).cast<std::string>() == "bool_" &&
           py::str(type.attr("__module__")).cast<std::string>() == "numpy";
}

// Reads the cells of one element column as the batch table reader reads its texts: a text is parsed
// (blank is 0), a number is taken as it is, a bool is refused, anything else (None, NaN, an object)
// is read by its text. Gives
// the values as a float64 array and the error of each cell ("" when it reads).
py::tuple ParseColumn(int element, const py::sequence& cells) {
    if (element < 0 || element >= UiElementCount) {
        throw std::invalid_argument("element index " + std::to_string(element) + " is not from 0 to 8");
    }
    const auto count = static_cast<std::size_t>(py::len(cells));
    py::array_t<double> values(static_cast<py::ssize_t>(count));
    double* data = values.mutable_data();
    py::list errors(count);
    for (std::size_t i = 0; i < count; ++i) {
        const py::handle cell = cells[i];
        std::string error;
        if (py::isinstance<py::str>(cell)) {
            error = ParseCell(element, cell.cast<std::string>(), data[i]);
        } else if (PyBool_Check(cell.ptr()) || IsNumpyBool(cell)) {
            error = ParseCell(element, py::str(cell).cast<std::string>(), data[i]); // not taken as 0 or 1
        } else if (PyFloat_Check(cell.ptr()) || PyLong_Check(cell.ptr()) || py::hasattr(cell, "__float__")) {
            double value = PyFloat_AsDouble(cell.ptr());
            if (value == -1.0 && PyErr_Occurred() != nullptr) {
                PyErr_Clear(); // pandas.NA and the like: no number
                value = std::nan("");
            }
            data[i] = value;
            if (!std::isfinite(value)) {
                error = ParseCell(element, FormatReal(value), data[i]);
            }
        } else {
            error = ParseCell(
                element, cell.is_none() ? std::string("nan") : py::str(cell).cast<std::string>(), data[i]);
        }
        errors[i] = py::str(error);
    }
    return py::make_tuple(values, errors);
}

screening::BatchSettings TableSettings(bool domain, const py::object& cooling) {
    screening::BatchSettings settings;
    settings.Domain = domain;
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
    return settings;
}

// kelvora-cli batch on a part of a table given as bytes (header line, then rows): the output lines
// as bytes, without the header. cooling is None or a tuple (rates, t85, austenitize, grain_size,
// hold, boron).
py::bytes BatchTableBytes(const ModelSession& session, const py::bytes& text, std::size_t firstRow,
                          long long firstLine, const std::optional<int>& threads, bool domain,
                          const py::object& cooling) {
    screening::BatchSettings settings = TableSettings(domain, cooling);
    const int threadCount = CheckedThreads(threads);
    const std::string_view input = text;
    std::string lines;
    RunReleased([&](const CancelCheck& cancelled) {
        settings.Cancelled = cancelled;
        lines = session.BatchTable(input, firstRow, firstLine, threadCount, settings);
    });
    return py::bytes(lines);
}

// kelvora-cli batch on the bytes start .. end of the file input (whole lines after its header line,
// given as header), read and written by the batch runner itself: the output table, with its header,
// goes into the file output. Gives the number of input rows.
std::size_t BatchFile(const ModelSession& session, const std::filesystem::path& input,
                      const py::bytes& header, std::uint64_t start, std::uint64_t end, std::size_t firstRow,
                      long long firstLine, const std::optional<int>& threads, bool domain,
                      const py::object& cooling, const std::filesystem::path& output) {
    screening::BatchSettings settings = TableSettings(domain, cooling);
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

    m.attr("VERSION") = KELVORA_VERSION;
    m.attr("ELEMENTS") = py::cast(kelvora::screening::BatchElementNames);
    m.attr("BATCH_HEADER") = py::str(kelvora::screening::BatchHeader());
    {
        kelvora::screening::BatchSettings cooling;
        cooling.Cooling.emplace();
        m.attr("COOLING_HEADER") = py::str(kelvora::screening::BatchHeader(cooling));
    }
    m.attr("DEFAULT_RATES") = py::cast(
        std::vector<double>(kelvora::DefaultCoolingRates.begin(), kelvora::DefaultCoolingRates.end()));
    m.attr("DEFAULT_HOLD") = kelvora::DefaultAustenitizingHold;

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
             py::arg("threads"), py::arg("domain"), py::arg("cooling"))
        .def("batch_file", &BatchFile, py::arg("input"), py::arg("header"), py::arg("start"), py::arg("end"),
             py::arg("first_row"), py::arg("first_line"), py::arg("threads"), py::arg("domain"),
             py::arg("cooling"), py::arg("output"))
        .def("batch_cooling", &BatchCoolingArrays, py::arg("values"), py::arg("errors"), py::arg("threads"),
             py::arg("rates"), py::arg("t85"), py::arg("austenitize"), py::arg("grain_size"), py::arg("hold"),
             py::arg("boron"), py::arg("temper") = py::none())
        .def("temper", &TemperArray, py::arg("values"), py::arg("a1"), py::arg("schedules"),
             py::arg("as_quenched_hrc"))
        .def("nose_intervals", &NoseIntervals, py::arg("values"), py::arg("taus"))
        .def("cooling_band_widths", &CoolingBandWidths, py::arg("rates"), py::arg("t85"), py::arg("distance"))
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
    m.def("format_reals", &FormatReals, py::arg("values"));
    m.def(
        "rockwell_c", [](double hv) { return kelvora::VickersToRockwellC(hv).value_or(std::nan("")); },
        py::arg("hv"));
    m.def("count_file_records", &FileRecords, py::arg("path"), py::arg("start"), py::arg("end"));
    m.def("keep_freed_memory", &KeepFreedMemory, py::arg("bytes"));
}
