"""Kelvora from Python: isothermal transformation diagrams of steel from its composition.

    import kelvora
    model = kelvora.Model("data")              # the working folder: Nets/, Table/, kelvora-demo.ini
    model.compute(C=0.36, Mn=0.65, Si=0.27, Cr=1.05)["CalcTemp"]
    table = model.batch(frame)                 # a DataFrame with the batch columns
    cooling = model.batch_cct(frame)           # one row per composition and cooling path
    png = model.render(steel=1, known=True, compute_steel=True)

The numbers are those of kelvora-cli on the same working folder (see docs/python.md).
"""

from __future__ import annotations

import decimal
import json
import numbers
import os
from typing import TYPE_CHECKING, Any, Iterable, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

from . import _kelvora

# pandas is imported by the functions that use it: a process that only screens files (python3 -m
# kelvora.screen and its workers) starts without it.
if TYPE_CHECKING:
    import numpy.typing as npt
    import pandas as pd

__all__ = ["ELEMENTS", "CONDITIONS", "BATCH_COLUMNS", "COOLING_COLUMNS", "DEFAULT_RATES", "Model",
           "NetworkFilesError", "batch_meta", "cooling_meta", "grades", "language", "set_language", "to_csv_text",
           "__version__"]

#: The version of the package (the version of Kelvora it is built from).
__version__ = _kelvora.VERSION



def set_language(code: str) -> None:
    """The language of every message from now on: "ru" (Russian) or "en" (English). At import it is
    Russian when the first set of LC_ALL, LC_MESSAGES and LANG begins with "ru", English otherwise.
    Dask workers and pickled models take their own process's locale."""
    if not isinstance(code, str):
        raise TypeError(_say("code: нужна строка \"ru\" или \"en\", а не {}", type(code).__name__))
    _kelvora.set_language(code)


def language() -> str:
    """The language of the messages: "ru" or "en"."""
    return _kelvora.language()


def _say(template, *arguments):
    """The message of a Russian template ({} for each argument) in the run's language; the catalogue of
    messages (src/model/message_catalogue.cpp) holds its English."""
    return _kelvora.say(template, [str(argument) for argument in arguments])


#: Raised when network files of the folder are missing or malformed (a FileNotFoundError).
NetworkFilesError = _kelvora.NetworkFilesError

#: Element columns in entry order, mass percent.
ELEMENTS = tuple(_kelvora.ELEMENTS)

#: Columns that set a row's conditions in batch_cct and batch_jominy (any case), overriding the options
#: for that row: free boron B (mass %), austenitizing temperature T_aust (°C), hold (s), grain_size (ASTM
#: number), and the tempering temperature temper_T (°C) and time temper_time (s) of kelvora-cli batch
#: --cct and python3 -m kelvora.screen --cct.
CONDITIONS = tuple(_kelvora.CONDITIONS)
# The conditions batch_jominy and the Dask screen take from a DataFrame: those before the tempering
# (batch_cct takes them all).
_COOLING_CONDITIONS = CONDITIONS[:4]
_TEMPERING_CONDITIONS = (CONDITIONS.index("temper_T"), CONDITIONS.index("temper_time"))
#: Columns batch_cct(critical=True) adds: the cooling rates (°C/s) and t8/5 times (s) that give 50 % and
#: 90 % martensite, as kelvora-cli batch --cct --critical.
CRITICAL_COLUMNS = ("rate50", "rate90", "t85_50", "t85_90")

#: Columns of a batch result, as kelvora-cli batch writes them (with domain=True, "domain" comes
#: before "error", as with --domain).
BATCH_COLUMNS = tuple(_kelvora.BATCH_HEADER.strip().split(","))

#: Columns of a cooling batch result, as kelvora-cli batch --cct writes them (with domain=True,
#: "domain" comes before "error", as with --domain).
COOLING_COLUMNS = tuple(_kelvora.COOLING_HEADER.strip().split(","))

#: Cooling rates (°C/s) of the default continuous-cooling diagram.
DEFAULT_RATES = tuple(_kelvora.DEFAULT_RATES)

_TEMP_COLUMNS = BATCH_COLUMNS[1:4]
_CURVES = ("Fs", "Ps", "Pf", "Bs", "Bf")
_PARAM_COLUMNS = tuple(f"{c}_{p}" for c in _CURVES for p in ("Tmax", "Tnose", "TauNose"))
_COOLING_NUMBERS = COOLING_COLUMNS[3:-1]  # A1 ... HV, the columns of Session.batch_cooling's array
#: Columns batch(intervals=True) adds before domain and error, as kelvora-cli batch --intervals.
INTERVAL_COLUMNS = ("distance", "far") + tuple(
    f"{c}_TauNose_{edge}{level}" for c in _CURVES for level in ("68", "95") for edge in ("lo", "hi"))
#: Columns cct and batch_cct(intervals=True) add: distance, far and the ± (HV, °C) of the hardness and of
#: the start temperatures, as kelvora-cli batch --cct --intervals.
COOLING_INTERVAL_COLUMNS = ("distance", "far", "HV_pm68", "HV_pm95", "start_pm68", "start_pm95")
#: Columns cct and batch_cct(temper=(T, t)) add after domain: each path's hardness after that tempering,
#: HV and HRC (NaN below 20 HRC), as kelvora-cli batch --cct --temper.
TEMPERED_COLUMNS = ("HV_tempered", "HRC_tempered")
# The tempering a row was computed with, before TEMPERED_COLUMNS when the table has condition columns.
_ECHOED_TEMPERING = ("temper_T", "temper_time")
#: Columns of a cooling result that the CLI's table has not: the ASTM grain size number in force and the
#: free boron (mass percent) of the row's diagram, after austenitizing.
COOLING_CONDITION_COLUMNS = ("grain_size", "boron")
# The cooling numbers of a DataFrame: the CLI's with the conditions after austenitizing.
_AUSTENITIZING_AT = _COOLING_NUMBERS.index("austenitizing") + 1
_COOLING_FRAME_NUMBERS = (_COOLING_NUMBERS[:_AUSTENITIZING_AT] + COOLING_CONDITION_COLUMNS
                          + _COOLING_NUMBERS[_AUSTENITIZING_AT:])

GraphSize = Union[str, Tuple[int, int]]
#: An element content (mass percent): a number of any kind (int, float, numpy's, Decimal, Fraction) or its
#: text.
Content = Union[float, int, str, decimal.Decimal, numbers.Real]


def _header_bytes():
    headers = {}
    for cooling in (False, True):
        for domain in (False, True):
            for intervals in (False, True):
                names = (_cooling_columns(domain, intervals) if cooling else _batch_columns(domain, intervals))
                headers[(cooling, domain, intervals)] = (",".join(names) + "\n").encode()
    return headers


def _graph_size_text(size):
    if isinstance(size, str):
        return size
    width, height = size
    return f"{int(width)}x{int(height)}"


def _is_number(value):
    """A real number of any kind (int, float, numpy's, Decimal, Fraction), not a bool."""
    return (isinstance(value, (numbers.Real, decimal.Decimal))
            and not isinstance(value, (bool, np.bool_)))


def _entry_text(name, value):
    """The entry text of one element value as compute and render take it: a number (of any kind: int,
    float, numpy's, Decimal, Fraction) or its text. None (a missing value) and NaN are refused with
    ValueError; a bool with TypeError."""
    if value is None or type(value).__name__ == "NAType":  # None or pandas.NA: a missing value
        raise ValueError(_say("{}: {} не является числом (0, если элемента нет)", name, value))
    if isinstance(value, str):
        return value
    if not _is_number(value):
        raise TypeError(_say("{}: нужно число или его текст, а не {}", name, type(value).__name__))
    return _kelvora.format_reals(np.array([float(value)]))[0] or "nan"


def _threads(threads):
    """threads as the batch runner takes it: None or 0 (as kelvora-cli batch --threads 0) for one per
    processor, otherwise a whole number from 1 to 1024."""
    if threads is None:
        return None
    if isinstance(threads, (bool, np.bool_)) or not isinstance(threads, (int, np.integer)):
        raise TypeError(_say("{}: нужно целое число, а не {} {}", "threads", type(threads).__name__, repr(threads)))
    threads = int(threads)
    if not 0 <= threads <= 1024:
        raise ValueError(_say("threads: {} не от 1 до 1024 (0 или None: по одному на процессор)", threads))
    return threads or None


def _flag(value, name):
    """A yes/no argument: a bool (numpy's too)."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(_say("{}: нужно True или False, а не {} {}", name, type(value).__name__, repr(value)))
    return bool(value)


def _whole(value, name):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(_say("{}: нужно целое число, а не {} {}", name, type(value).__name__, repr(value)))
    return int(value)


def _real(value, name, optional=False):
    """A number argument: a real number of any kind or its text; None when optional."""
    if value is None and optional:
        return None
    if isinstance(value, str):
        try:
            return float(value.strip())
        except ValueError:
            raise ValueError(_say("{}: «{}» не является числом", name, value)) from None
    if not _is_number(value):
        raise TypeError(_say("{}: нужно число, а не {} {}", name, type(value).__name__, repr(value)))
    return float(value)


def _numbers(values, name):
    """A list of numbers as the CLI's --rates and --t85 take it: numbers, or one text of numbers separated
    by commas or blanks ("1,10", "1 10"); a single number is a list of one."""
    if isinstance(values, str):
        parts = values.replace(",", " ").split()
        try:
            return [float(part) for part in parts]
        except ValueError:
            raise ValueError(_say("{}: «{}» не является списком чисел через запятую или пробел", name, values)) from None
    if _is_number(values):
        return [float(values)]
    if isinstance(values, (bytes, Mapping)) or not isinstance(values, Iterable):
        raise TypeError(_say("{}: нужен список чисел или текст вроде '1,10', а не {} {}", name, type(values).__name__,
                             repr(values)))
    return [_real(value, name) for value in values]


def _element_name(key):
    """The element a name stands for, in any case with blanks around, as batch reads its columns."""
    name = str(key).strip(" \t").lower()
    for element in ELEMENTS:
        if name == element.lower():
            return element
    raise ValueError(_say("неизвестный элемент «{}» (ожидаются {})", key, ", ".join(ELEMENTS)))


def _batch_columns(domain, intervals=False):
    middle = INTERVAL_COLUMNS if intervals else ()
    return BATCH_COLUMNS[:-1] + middle + (("domain", "error") if domain else ("error",))


def _cooling_columns(domain, intervals=False, frame=False, conditions=False, critical=False, tempered=False):
    """The columns of a cooling table as the CLI writes it, or with frame those of a DataFrame (with the
    conditions). conditions: the table had condition columns (the conditions echoed, with hold, and with
    tempered the tempering, temper_T and temper_time); critical: the critical cooling columns."""
    numbers = _COOLING_FRAME_NUMBERS if frame else _COOLING_NUMBERS
    if conditions:
        echoed = COOLING_CONDITION_COLUMNS + ("hold",)
        numbers = numbers[:_AUSTENITIZING_AT] + echoed + _COOLING_NUMBERS[_AUSTENITIZING_AT:]
    middle = (COOLING_INTERVAL_COLUMNS if intervals else ()) + (CRITICAL_COLUMNS if critical else ())
    echoed_tempering = _ECHOED_TEMPERING if conditions and tempered else ()
    end = (("domain",) if domain else ()) + echoed_tempering + (TEMPERED_COLUMNS if tempered else ()) + ("error",)
    return ("id", "path", "value") + numbers + middle + end


# Header lines of the CLI's tables by (cooling, domain, intervals), as bytes.
BATCH_HEADER_BYTES = _header_bytes()


def batch_meta(id_dtype=np.dtype("int64"), index=None, domain=False, intervals=False):
    """An empty result of Model.batch: its columns and their types (for Dask's meta)."""
    import pandas as pd
    columns = {"id": pd.Series([], dtype=id_dtype)}
    for name in _TEMP_COLUMNS:
        columns[name] = pd.Series([], dtype="Int64")
    for curve in _CURVES:
        for part in ("Tmax", "Tnose", "TauNose"):
            columns[f"{curve}_{part}"] = pd.Series([], dtype="float64")
        columns[f"{curve}_built"] = pd.Series([], dtype="Int64")
    for name in INTERVAL_COLUMNS:
        columns[name] = pd.Series([], dtype="boolean" if name == "far" else "float64")
    columns["domain"] = pd.Series([], dtype="object")
    columns["error"] = pd.Series([], dtype="object")
    frame = pd.DataFrame(columns, columns=list(_batch_columns(domain, intervals)))
    if index is not None:
        frame.index = index[:0]
    return frame


def cooling_meta(id_dtype=np.dtype("int64"), index=None, domain=False, intervals=False, conditions=False,
                 critical=False, tempered=False):
    """An empty result of Model.batch_cct: its columns and their types (for Dask's meta); conditions when
    the data has condition columns, critical as batch_cct(critical=True), tempered when the data has
    tempering columns (or with temper)."""
    import pandas as pd
    columns = {"id": pd.Series([], dtype=id_dtype), "path": pd.Series([], dtype="object"),
               "value": pd.Series([], dtype="float64")}
    for name in (_COOLING_FRAME_NUMBERS + COOLING_INTERVAL_COLUMNS + CRITICAL_COLUMNS + ("hold",) +
                 TEMPERED_COLUMNS + _ECHOED_TEMPERING):
        columns[name] = pd.Series([], dtype="float64")
    for name in _TEMP_COLUMNS:
        columns[name] = pd.Series([], dtype="Int64")
    columns["far"] = pd.Series([], dtype="boolean")
    columns["domain"] = pd.Series([], dtype="object")
    columns["error"] = pd.Series([], dtype="object")
    frame = pd.DataFrame(columns, columns=list(_cooling_columns(domain, intervals, frame=True, conditions=conditions,
                                                                critical=critical, tempered=tempered)))
    if index is not None:
        frame.index = index[:0]
    return frame


def _hband_text(hband):
    """The text of a band table as batch_jominy takes hband: a path to a band CSV, its text, or rows of
    (distance_mm, HRC_min, HRC_max) with None for a missing limit; "" for None."""
    if hband is None:
        return ""
    if isinstance(hband, (str, os.PathLike)) and os.path.exists(hband):
        with open(hband, encoding="utf-8") as f:
            return f.read()
    if isinstance(hband, str):
        return hband
    return "distance_mm,HRC_min,HRC_max\n" + "".join(
        f"{float(d)!r},{'' if lo is None else repr(float(lo))},{'' if hi is None else repr(float(hi))}\n"
        for d, lo, hi in hband)


def jominy_meta(distances_mm=None, hband=None, domain=False, conditions=False, index=None):
    """An empty result of Model.batch_jominy with these distances and band (for Dask's meta): id and
    error as texts, the numbers as float64; conditions when the data has condition columns. Raises
    ValueError for a malformed band or a distance outside the bar."""
    import pandas as pd
    names = _kelvora.jominy_header([float(d) for d in (distances_mm or [])], _hband_text(hband),
                                   bool(conditions)).split(",")
    columns = {"id": pd.Series([], dtype="object")}
    columns.update({name: pd.Series([], dtype="float64") for name in names})
    if domain:
        columns["domain"] = pd.Series([], dtype="object")
    columns["error"] = pd.Series([], dtype="object")
    frame = pd.DataFrame(columns)
    if index is not None:
        frame.index = index[:0]
    return frame


def _element_columns(frame, conditions=None, allowed=_COOLING_CONDITIONS):
    """Maps the frame's columns to element indices (names in any case, blanks around allowed) as the
    batch table reader does its header; gives ({element index: column}, id column or None). With a dict
    conditions, the condition columns among allowed go into it ({condition index: column}); otherwise
    (and for the others) a condition column is refused."""
    elements = {}
    id_column = None
    seen = set()
    lowered = [c.lower() for c in CONDITIONS]
    for column in frame.columns:
        name = str(column).strip(" \t").lower()
        if name in seen:
            raise ValueError(_say("столбец «{}» встречается дважды", column))
        seen.add(name)
        if name == "id":
            id_column = column
            continue
        if name in lowered:
            condition = lowered.index(name)
            if conditions is None or CONDITIONS[condition] not in allowed:
                if condition < len(_COOLING_CONDITIONS):
                    raise ValueError(_say("столбец «{}» задаёт условие своей строки, его читают только "
                                          "batch_cct и batch_jominy", column))
                raise ValueError(_say("столбец «{}» задаёт условие своей строки, его читают только "
                                      "batch_cct, kelvora-cli batch --cct и python3 -m kelvora.screen --cct",
                                      column))
            conditions[condition] = column
            continue
        for index, element in enumerate(ELEMENTS):
            if name == element.lower():
                elements[index] = column
                break
        else:
            raise ValueError(_say("неизвестный столбец «{}» (ожидаются id, {}); сначала выберите столбцы элементов",
                                  column, ", ".join(ELEMENTS)))
    if not elements:
        raise ValueError(_say("нет столбца элемента ({})", ", ".join(ELEMENTS)))
    return elements, id_column


def _read_conditions(frame, columns, errors):
    """The condition columns {condition index: column} of frame as an (n, len(CONDITIONS)) float64 array,
    NaN where the options hold (a column not given, a blank cell, NaN, None); a cell that is not a number
    gives its row's error in errors (after the elements' errors, as the batch table reader reads a row),
    as kelvora-cli batch words it."""
    import pandas as pd
    rows = len(frame)
    values = np.full((rows, len(CONDITIONS)), np.nan)
    for condition, column in sorted(columns.items()):
        cells = frame[column]
        if pd.api.types.is_numeric_dtype(cells.dtype) and not pd.api.types.is_bool_dtype(cells.dtype):
            values[:, condition] = cells.to_numpy(dtype=np.float64, na_value=np.nan)
            continue
        for row, cell in enumerate(cells.tolist()):
            if cell is None or type(cell).__name__ == "NAType" or (isinstance(cell, float) and np.isnan(cell)):
                continue
            if _is_number(cell):
                values[row, condition] = float(cell)
                continue
            value, error = _kelvora.parse_condition(condition, str(cell))
            if error:
                if not errors[row]:
                    errors[row] = error
            elif value is not None:
                values[row, condition] = value
    return values


def _read_frame(frame, first_id=1, conditions=None, allowed=_COOLING_CONDITIONS):
    """Values (n, 9), errors (list of n texts, "" for a row that reads), ids and index of a DataFrame;
    with a dict conditions, the condition columns among allowed go into it (see _element_columns)."""
    import pandas as pd
    elements, id_column = _element_columns(frame, conditions, allowed)
    rows = len(frame)
    values = np.zeros((rows, len(ELEMENTS)), dtype=np.float64)
    errors = [""] * rows
    for index in range(len(ELEMENTS)):
        if index not in elements:
            continue  # a missing element is 0
        column = frame[elements[index]]
        if pd.api.types.is_numeric_dtype(column.dtype) and not pd.api.types.is_bool_dtype(column.dtype):
            column_errors = None
            if isinstance(column.dtype, pd.api.extensions.ExtensionDtype):
                # a nullable column: pandas.NA is no number, NaN a blank cell
                missing = column.isna().to_numpy()
                column_values = column.to_numpy(dtype=np.float64, na_value=0.0)
                column_values[np.isnan(column_values)] = 0.0
                if missing.any():
                    _, texts = _kelvora.parse_column(index, [pd.NA] * int(missing.sum()))
                    column_errors = dict(zip(np.flatnonzero(missing).tolist(), texts))
            else:
                column_values = column.to_numpy(dtype=np.float64)
                blank = np.isnan(column_values)
                if blank.any():
                    column_values = np.where(blank, 0.0, column_values)  # a blank cell, as the CLI reads it
            bad = np.flatnonzero(~np.isfinite(column_values))
            if len(bad):
                _, texts = _kelvora.parse_column(index, column_values[bad].tolist())
                column_errors = {**(column_errors or {}), **dict(zip(bad.tolist(), texts))}
        else:
            column_values, texts = _kelvora.parse_column(index, column.tolist())
            column_errors = {i: t for i, t in enumerate(texts) if t}
        values[:, index] = column_values
        if column_errors:
            for row, text in column_errors.items():
                if text and not errors[row]:
                    errors[row] = text  # the first refused value in entry order names the row
    ids = (frame[id_column].to_numpy() if id_column is not None
           else np.arange(first_id, first_id + rows, dtype=np.int64))
    return values, errors, ids, frame.index


def _read_array(array, first_id=1):
    import pandas as pd
    if array.ndim != 2 or array.shape[1] != len(ELEMENTS):
        raise ValueError(_say("нужен массив формы (n, 9) ({}), а не {}", " ".join(ELEMENTS), array.shape))
    if array.dtype.kind in "fiu":
        values = np.ascontiguousarray(array, dtype=np.float64)
        blank = np.isnan(values)
        if blank.any():
            values = np.where(blank, 0.0, values)  # a blank cell, as the CLI reads it
        errors = []
        rows = array.shape[0]
        return values, errors, np.arange(first_id, first_id + rows, dtype=np.int64), pd.RangeIndex(rows)
    return _read_frame(pd.DataFrame(array, columns=list(ELEMENTS)), first_id)


def _curves(curves):
    """Measured cooling curves as batch_cooling takes them: a list of (times, temperatures, t8/5), read
    and checked as kelvora-cli cct --curve reads a file. `curves` is one curve or a list of them; a curve
    is a CSV file (a path) with the header t_s,T_C, or a pair (times in s, temperatures in °C), or an
    (n, 2) array of both. A file that cannot be read raises FileNotFoundError, a curve the reader
    refuses ValueError with its message."""
    if curves is None:
        return []
    if isinstance(curves, (str, os.PathLike)) or (isinstance(curves, tuple) and len(curves) == 2 and
                                                   all(np.ndim(part) == 1 for part in curves)):
        curves = [curves]
    if isinstance(curves, np.ndarray) and curves.ndim == 2:
        curves = [curves]
    if isinstance(curves, (bytes, Mapping)) or not isinstance(curves, Iterable):
        raise TypeError(_say("curves: нужен файл, пара (времена, температуры) или их список, а не {}",
                             type(curves).__name__))
    read = []
    for number, curve in enumerate(curves, 1):
        if isinstance(curve, (str, os.PathLike)):
            read.append(_kelvora.read_cooling_curve(os.fspath(curve)))
            continue
        if isinstance(curve, np.ndarray) and curve.ndim == 2 and curve.shape[1] == 2:
            curve = (curve[:, 0], curve[:, 1])
        if not (isinstance(curve, (tuple, list)) and len(curve) == 2):
            raise TypeError(_say("curves: кривая {} не файл и не пара (времена, температуры)", number))
        times, temperatures = (np.asarray(part, dtype=np.float64) for part in curve)
        if times.ndim != 1 or temperatures.ndim != 1:
            raise ValueError(_say("curves: кривой {} нужны одномерные времена и температуры", number))
        read.append(_kelvora.check_cooling_curve((times.tolist(), temperatures.tolist()), f"curve {number}"))
    return read


def _cooling_options(rates, t85, curves=0):
    """The cooling paths as batch_cooling takes them: rates default to DEFAULT_RATES unless t8/5 times
    or measured curves (their count) are given, as kelvora-cli cct does; no path at all is refused."""
    rates = _numbers(rates, "rates") if rates is not None else None
    t85 = _numbers(t85, "t85") if t85 is not None else []
    if rates is None:
        rates = [] if t85 or curves else list(DEFAULT_RATES)
    if not rates and not t85 and not curves:
        raise ValueError(_say("не задан путь охлаждения: rates и t85 оба пусты (укажите скорость охлаждения или время t8/5)"))
    return rates, t85


def _cooling_settings(rates=None, t85=None, austenitize=None, grain_size=None, hold=None, boron=None, curves=0):
    """The options of a cooling batch, checked as a whole before any row is read: a dict of rates and
    t85 (lists), austenitize and grain_size (None or float), hold and boron (float). Wrong types raise
    TypeError; values no composition can take (a hold, boron, grain size or path out of range, an
    austenitizing temperature above the highest) ValueError with the model's message."""
    rates, t85 = _cooling_options(rates, t85, curves)
    settings = {"rates": rates, "t85": t85, "austenitize": _real(austenitize, "austenitize", optional=True),
                "grain_size": _real(grain_size, "grain_size", optional=True),
                "hold": _real(_kelvora.DEFAULT_HOLD if hold is None else hold, "hold"),
                "boron": _real(0.0 if boron is None else boron, "boron")}
    # measured curves alone (read and checked already): the other options beside a plain rate
    problem = _kelvora.check_cooling_options(
        **(settings if settings["rates"] or settings["t85"] else {**settings, "rates": [1.0]}))
    if problem:
        # the option the message is about: the first that fails with the others left at their defaults
        plain = {"rates": [1.0], "t85": [], "austenitize": None, "grain_size": None,
                 "hold": _kelvora.DEFAULT_HOLD, "boron": 0.0}
        tries = [(name, {name: settings[name]}) for name in ("rates", "t85", "austenitize", "grain_size", "hold",
                                                             "boron")]
        wrong = [name for name, given in tries if _kelvora.check_cooling_options(**{**plain, **given})]
        raise ValueError(_say("{}: {}", wrong[0], problem) if wrong else _say("условия охлаждения: {}", problem))
    return settings


def _temper_schedule(pair, name="temper"):
    """A tempering (T, t) as two floats: temperature °C, time s."""
    if isinstance(pair, (str, bytes)) or not hasattr(pair, "__len__") or len(pair) != 2:
        raise ValueError(_say("{}: отпуск задаётся как (T, t), температура в °C и время в с, а не {}", name, repr(pair)))
    return _real(pair[0], name), _real(pair[1], name)


def _reopen(workdir, nets, graph_size, allow_missing_networks, digest):
    """A Model unpickled: the same folder, refused when its network set is not the one pickled."""
    model = Model(workdir, nets=nets, graph_size=graph_size, allow_missing_networks=allow_missing_networks)
    if model.network_digest != digest:
        raise NetworkFilesError(_say("сети {} (сводка {}) не те, что у сохранённой модели (сводка {})", model.nets,
                                     model.network_digest, digest))
    return model


class Model:
    """The model of one working folder (Nets/ and, when present, the style in kelvora-demo.ini), with
    its 27 networks loaded once.

    workdir     the working folder, as kelvora-cli --workdir
    nets        the network folder (default workdir/Nets), as --nets
    graph_size  the screen diagram in pixels, "WxH" or (W, H), as --graph-size
    allow_missing_networks
                compute even when network files are missing or malformed, their estimates counting as
                0 as in the window (the numbers are then plainly wrong); by default such a folder raises
                NetworkFilesError naming the files, as kelvora-cli stops without
                --allow-missing-networks

    A Model pickles: the other side opens the same folder again and refuses it when its networks
    differ (network_digest).
    """

    def __init__(self, workdir: Union[str, os.PathLike] = ".", nets: Optional[Union[str, os.PathLike]] = None,
                 graph_size: GraphSize = (600, 500), allow_missing_networks: bool = False):
        # the folders are kept as absolute paths: a pickled model opens them again from another folder
        self._nets_argument = os.path.abspath(os.fspath(nets)) if nets else None
        self._allow_missing = _flag(allow_missing_networks, "allow_missing_networks")
        self._session = _kelvora.Session(os.path.abspath(os.fspath(workdir)), self._nets_argument or "",
                                         _graph_size_text(graph_size), self._allow_missing)

    def __reduce__(self):
        return (_reopen, (os.fspath(self.workdir), self._nets_argument, self._session.graph_size,
                          self._allow_missing, self.network_digest))

    @property
    def nets(self):
        """The network folder."""
        return self._session.nets

    @property
    def network_digest(self) -> str:
        """A digest of the 27 network files (16 hexadecimal digits): equal digests, equal numbers."""
        return self._session.network_digest

    @property
    def network_problems(self):
        """The network files the model cannot use, as (file name, reason) pairs; empty for a complete
        folder (only a model opened with allow_missing_networks=True has any)."""
        return list(self._session.network_problems)

    @property
    def workdir(self):
        return self._session.workdir

    @property
    def graph_size(self):
        width, height = self._session.graph_size.split("x")
        return int(width), int(height)

    @property
    def loaded_networks(self):
        """How many of the 27 network files were loaded."""
        return self._session.loaded_networks

    def __repr__(self):
        text = f"kelvora.Model({os.fspath(self.workdir)!r}, graph_size={self._session.graph_size!r}"
        if self._allow_missing:
            text += ", allow_missing_networks=True"
        text += ")"
        problems = self.network_problems
        if problems:
            text += (f"  # {len(problems)} network file(s) missing or malformed, their estimates 0: "
                     + ", ".join(name for name, _ in problems))
        return text

    def _mark(self, result):
        """Notes on a result (DataFrame.attrs) which network files were left out, when any were."""
        problems = self.network_problems
        if problems:
            result.attrs["network_problems"] = problems
        return result

    def compute(self, C: Content = 0, Mn: Content = 0, Si: Content = 0, Cr: Content = 0, Ni: Content = 0,
                Mo: Content = 0, W: Content = 0, V: Content = 0, Al: Content = 0,
                graph_size: Optional[GraphSize] = None, grade: Optional[str] = None) -> dict:
        """One composition (mass percent; numbers or their texts) as kelvora-cli compute --json: a dict
        with graph, results, messages, CalcTemp, CurveParams, CalcCurve, CrossPt and intervals (from
        Nets/error-bands.txt: levels [68, 95], distance from the measured steels, far, CalcTemp as
        [±68, ±95] °C per temperature, CalcCurve as [lower 68, upper 68, lower 95, upper 95] s per point;
        {"problem": ...} without a readable band file). A value that is not a finite number (None, NaN,
        a text that is not a number) raises ValueError, a bool TypeError, as batch refuses such a row.
        grade="42CrMo4" computes the middle composition of a grade of the working folder's grades.csv
        instead, as kelvora-cli compute --grade (see grades()); an unknown or ambiguous name, or a grade
        given together with a composition, raises ValueError."""
        values = dict(C=C, Mn=Mn, Si=Si, Cr=Cr, Ni=Ni, Mo=Mo, W=W, V=V, Al=Al)
        if grade is not None:
            entries = self._grade(grade, values)["entries"]
        else:
            entries = [_entry_text(name, values[name]) for name in ELEMENTS]
        size = self._session.graph_size if graph_size is None else _graph_size_text(graph_size)
        result = json.loads(self._session.compute_json(entries, size))
        if self.network_problems:
            result["network_problems"] = self.network_problems
        return result

    def batch(self, data: Union[pd.DataFrame, npt.ArrayLike], threads: Optional[int] = None, domain: bool = False, raw: bool = False,
              first_id: int = 1, intervals: bool = False) -> pd.DataFrame:
        """Many compositions as kelvora-cli batch: data is an (n, 9) array in entry order or a DataFrame
        with element columns (any of C Mn Si Cr Ni Mo W V Al in any case, a missing one is 0) and
        optionally id (otherwise rows are numbered from first_id).

        Gives a DataFrame of the batch columns with data's index: id; A1, A3, Ms (°C, Int64); per curve
        Fs, Ps, Pf, Bs, Bf its top temperature Tmax (°C), nose temperature Tnose (°C) and nose time
        TauNose (s) as floats, and built (Int64): 1 when the curve gets points on the diagram, 0 when
        it does not (its networks reject it, or it lies below Ms). The three parameters of a curve that
        is not built are NaN, unless raw is True: then they are the CLI's numbers (0 for a curve the
        networks reject, and what the rejected curve was given otherwise). With domain, the column
        domain: "inside", or the warnings compute gives ("carbon": carbon outside 0.1 .. 0.7 %,
        "alloys": more than 10 % alloying, joined by "+"). Last, error.

        A row with a value that is not a finite number (NaN, None, inf, a text that is not a number, a
        bool) is not computed: its error column says why and its other columns are empty; a blank text
        is 0 as in the CLI. Runs on `threads` threads (default one per processor) with the interpreter
        lock released; Ctrl-C stops it within a second.

        With intervals, as kelvora-cli batch --intervals, before domain and error: distance (from the
        measured steels), far (bool) and per curve the nose time's 68 % and 95 % bands
        (<curve>_TauNose_lo68, _hi68, _lo95, _hi95, s; NaN for a curve not built), from
        Nets/error-bands.txt; ValueError naming the file when it cannot be read."""
        import pandas as pd
        threads = _threads(threads)
        domain, raw, intervals = _flag(domain, "domain"), _flag(raw, "raw"), _flag(intervals, "intervals")
        first_id = _whole(first_id, "first_id")
        values, errors, ids, index = self._read(data, first_id)
        temps, params, built, row_errors, domains, failed = self._session.batch(values, errors, threads)
        # the arrays come a column per row, each column taken by the DataFrame as it is (no copy)
        columns = {"id": ids}
        for j, name in enumerate(_TEMP_COLUMNS):
            columns[name] = pd.arrays.IntegerArray(temps[j], failed.copy())
        unset = np.repeat(failed[None, :] | (np.zeros_like(built, dtype=bool) if raw else built == 0), 3, axis=0)
        params[unset] = np.nan
        for k, curve in enumerate(_CURVES):
            for p, part in enumerate(("Tmax", "Tnose", "TauNose")):
                columns[f"{curve}_{part}"] = params[3 * k + p]
            columns[f"{curve}_built"] = pd.arrays.IntegerArray(built[k], failed.copy())
        if intervals:
            taus = np.where(failed[:, None] | (built.T == 0), np.nan, params[2::3].T)
            distance, far, bands = self._session.nose_intervals(values, np.ascontiguousarray(taus))
            distance = distance.copy()
            distance[failed] = np.nan
            columns["distance"] = distance
            columns["far"] = pd.arrays.BooleanArray(np.asarray(far, dtype=bool), failed.copy())
            for c, name in enumerate(INTERVAL_COLUMNS[2:]):
                columns[name] = np.ascontiguousarray(bands[:, c])
        if domain:
            columns["domain"] = domains
        columns["error"] = row_errors
        return self._mark(pd.DataFrame(columns, index=index, copy=False))

    def batch_cct(self, data: Union[pd.DataFrame, npt.ArrayLike], rates: Optional[Union[Iterable[float], float, str]] = None,
                  t85: Optional[Union[Iterable[float], float, str]] = None, austenitize: Optional[float] = None,
                  grain_size: Optional[float] = None, hold: float = _kelvora.DEFAULT_HOLD, boron: float = 0.0,
                  threads: Optional[int] = None, domain: bool = False, first_id: int = 1,
                  intervals: bool = False, critical: bool = False,
                  temper: Optional[Tuple[float, float]] = None, curves: Any = None) -> pd.DataFrame:
        """Continuous cooling of many compositions, as kelvora-cli batch --cct: data as for
        batch. The paths are the constant cooling rates `rates` (°C/s; default DEFAULT_RATES unless t85
        is given) and then the Newtonian paths of the t8/5 times `t85` (s), from the austenitizing
        temperature `austenitize` (°C; default each row's A3 + 50), held there `hold` seconds, with the
        ASTM grain size number `grain_size` (default: from the austenitizing temperature and hold) and
        `boron` mass percent of free boron (0 .. 0.005). rates and t85 are numbers or a text of numbers
        separated by commas or blanks ("1,10", "1 10"), as the CLI takes them. Options that no
        composition can take (no path, a value out of range) raise ValueError before any row is read.
        `curves` adds measured cooling paths after them (see cct).

        Gives one row per composition and path, in that order (the index repeats data's index): id;
        path ("rate" or "t85") and value (°C/s or s); A1, A3, Ms (°C, Int64), austenitizing (°C);
        grain_size (the ASTM number in force) and boron (mass percent); rate700, the cooling rate at 700
        °C (°C/s); per curve Fs, Ps, Pf, Bs, Bf the time (s) and temperature (°C) where the path meets it
        (start of ferrite, pearlite and bainite; finish of pearlite and bainite), NaN where it does not;
        Ms_time (s), NaN when the path does not reach Ms; ferrite, pearlite, bainite, martensite,
        austenite (percent of the structure, sum 100); HV, the hardness; with intervals, as kelvora-cli
        batch --cct --intervals, distance (from the measured steels), far (bool) and the ± of the hardness
        and of the start temperatures, HV_pm68, HV_pm95 (HV), start_pm68, start_pm95 (°C; NaN when the
        band file has no continuous-cooling bands); with domain, the column domain as for batch; error.
        A composition that cannot be read, or whose diagram cannot be computed (its temperatures,
        curves or the austenitizing temperature below its A3), has NaN numbers and the reason in error on
        each of its paths. The numbers are those of kelvora-cli cct --json, bit for bit.

        A DataFrame may set the conditions of each row in the columns B, T_aust, hold and grain_size
        (CONDITIONS): a number there overrides the option for its row, a blank cell (NaN, None) takes the
        option; a cell that is not a number gives its row's error. The result then has the column hold
        after boron, and grain_size, boron and hold give the conditions each row was computed with, as
        kelvora-cli batch --cct with such columns. With critical, as batch --cct --critical, the columns
        CRITICAL_COLUMNS after the intervals: the cooling rates (°C/s) and t8/5 times (s) that give 50 %
        and 90 % martensite (NaN where the searched range holds none), on every path of the row.

        With temper=(T, t) (tempering temperature °C, time s), the columns TEMPERED_COLUMNS after domain:
        each path's structure after that tempering, HV_tempered and HRC_tempered (NaN below 20 HRC), as
        kelvora-cli batch --cct --temper T:t (docs/tempering.md). A tempering below 0 °C or of no time
        raises ValueError before any row is read; one at or above a row's A1 is that row's error.

        A DataFrame may also set each row's tempering in the columns temper_T (°C) and temper_time (s):
        a number there overrides temper for its row, a blank cell takes temper's; one of the two without
        the other and without temper is that row's error. Such columns give TEMPERED_COLUMNS (NaN for a
        row without a tempering), and with condition columns the result has temper_T and temper_time
        before them: the tempering each row was computed with, as kelvora-cli batch --cct with such
        columns (docs/screening-conditions.md)."""
        import pandas as pd
        measured = _curves(curves)
        options = _cooling_settings(rates, t85, austenitize, grain_size, hold, boron, curves=len(measured))
        schedule = None if temper is None else _temper_schedule(temper)
        threads = _threads(threads)
        domain, intervals = _flag(domain, "domain"), _flag(intervals, "intervals")
        critical = _flag(critical, "critical")
        first_id = _whole(first_id, "first_id")
        condition_columns = {}
        values, errors, ids, index = self._read(data, first_id, condition_columns, CONDITIONS)
        conditions = None
        if condition_columns:
            errors = list(errors) or [""] * len(values)
            conditions = np.ascontiguousarray(_read_conditions(data, condition_columns, errors))
        row_tempering = any(k in condition_columns for k in _TEMPERING_CONDITIONS)
        (numbers, row_errors, domains, failed, grain_sizes, widths, borons, holds, critical_cells,
         tempered, schedules) = self._session.batch_cooling(
            values, errors, threads, intervals=intervals, conditions=conditions, critical=critical,
            temper=schedule, curves=[curve[:2] for curve in measured], row_tempering=row_tempering, **options)
        rate_list, t85_list = options["rates"], options["t85"]
        paths = len(rate_list) + len(t85_list) + len(measured)
        rows = len(row_errors)
        failed_paths = np.repeat(failed, paths)
        columns = {"id": np.repeat(np.asarray(ids), paths),
                   "path": np.tile(np.array(["rate"] * len(rate_list) + ["t85"] * len(t85_list) +
                                            ["curve"] * len(measured), dtype=object), rows),
                   "value": np.tile(np.array(rate_list + t85_list + [curve[2] for curve in measured],
                                             dtype=np.float64), rows)}
        for c, name in enumerate(_COOLING_NUMBERS):
            if name in _TEMP_COLUMNS:
                temperatures = np.nan_to_num(numbers[:, c]).astype(np.int64)
                columns[name] = pd.arrays.IntegerArray(temperatures, failed_paths.copy())
            else:
                columns[name] = numbers[:, c]
            if name == "austenitizing":
                columns["grain_size"] = np.repeat(grain_sizes, paths)
                columns["boron"] = np.repeat(borons, paths)
                if conditions is not None:
                    columns["hold"] = np.repeat(holds, paths)
        if intervals:
            for c, name in enumerate(COOLING_INTERVAL_COLUMNS):
                columns[name] = widths[:, c]
            columns["far"] = pd.arrays.BooleanArray(widths[:, 1] == 1, np.isnan(widths[:, 1]))
        if critical:
            for c, name in enumerate(CRITICAL_COLUMNS):
                columns[name] = np.repeat(critical_cells[:, c], paths)
        if domain:
            columns["domain"] = np.repeat(domains, paths)
        if tempered is not None:
            if conditions is not None:
                for c, name in enumerate(_ECHOED_TEMPERING):
                    columns[name] = np.repeat(schedules[:, c], paths)
            for c, name in enumerate(TEMPERED_COLUMNS):
                columns[name] = tempered[:, c]
        columns["error"] = np.repeat(row_errors, paths)
        return self._mark(pd.DataFrame(columns, index=index.repeat(paths), copy=False))

    def _grade(self, grade, values):
        """The grade of the working folder's grades.csv that `grade` names (a dict, see grades()); the
        composition values must then all be 0."""
        if any(not isinstance(v, str) and v != 0 for v in values.values()) or any(
                isinstance(v, str) and v.strip() not in ("", "0") for v in values.values()):
            raise ValueError(_say("укажите состав или grade, но не оба"))
        return _kelvora.find_grade(os.path.join(os.fspath(self.workdir), _kelvora.GRADE_FILE_NAME), str(grade))

    def cct(self, C: Content = 0, Mn: Content = 0, Si: Content = 0, Cr: Content = 0, Ni: Content = 0,
            Mo: Content = 0, W: Content = 0, V: Content = 0, Al: Content = 0,
            rates: Optional[Union[Iterable[float], float, str]] = None,
            t85: Optional[Union[Iterable[float], float, str]] = None, austenitize: Optional[float] = None,
            grain_size: Optional[float] = None, hold: float = _kelvora.DEFAULT_HOLD, boron: Optional[float] = None,
            intervals: bool = False, grade: Optional[str] = None,
            temper: Optional[Tuple[float, float]] = None, curves: Any = None) -> pd.DataFrame:
        """The continuous-cooling diagram of one composition (mass percent; numbers of any kind or their
        texts, as compute takes them), as kelvora-cli cct --json: a DataFrame with one row per cooling
        path and the columns of batch_cct with domain (without id and error). Raises ValueError with the
        model's message when the diagram cannot be computed, and as batch_cct for wrong options. With
        intervals, the columns COOLING_INTERVAL_COLUMNS before domain, as the intervals of cct --json:
        distance from the measured steels, far, and the ± of the hardness (HV) and of the start
        temperatures (°C) at 68 % and 95 % (NaN when the band file has no continuous-cooling bands).
        grade="22MnB5" cools the middle composition of a grade of grades.csv instead, with its middle
        boron unless boron is given (as kelvora-cli cct --grade); boron is 0 otherwise. temper=(T, t) adds
        the columns TEMPERED_COLUMNS of batch_cct, as kelvora-cli cct --temper T:t; a tempering the model
        refuses raises ValueError.
        curves=["weld.csv", (t, T)] adds measured cooling paths after the rates and t8/5 paths, as
        kelvora-cli cct --curve: CSV files with the header t_s,T_C, pairs of times (s) and temperatures
        (°C), or (n, 2) arrays; given alone (without rates or t85), only those. Their rows have path
        "curve" and value their t8/5 (s). A file that cannot be read raises FileNotFoundError, a curve
        that file reader refuses (time going back, a temperature outside -200 .. 1600 °C, fewer than
        two points) ValueError naming it and the line."""
        import pandas as pd
        values = dict(C=C, Mn=Mn, Si=Si, Cr=Cr, Ni=Ni, Mo=Mo, W=W, V=V, Al=Al)
        if grade is not None:
            found = self._grade(grade, values)
            values = dict(zip(ELEMENTS, found["entries"]))
            if boron is None:
                boron = found["middle"]["B"]
        boron = 0.0 if boron is None else boron
        entries = {name: _entry_text(name, values[name]) for name in ELEMENTS}  # refused as compute does
        row = pd.DataFrame({name: [entries[name]] for name in ELEMENTS}, dtype=object)
        result = self.batch_cct(row, rates=rates, t85=t85, austenitize=austenitize, grain_size=grain_size,
                                hold=hold, boron=boron, threads=1, domain=True, intervals=intervals,
                                temper=temper, curves=curves)
        error = result["error"].iloc[0]
        if error:
            raise ValueError(error)
        return self._mark(result.drop(columns=["id", "error"]).reset_index(drop=True))

    def temper(self, C: Content = 0, Mn: Content = 0, Si: Content = 0, Cr: Content = 0, Ni: Content = 0,
               Mo: Content = 0, W: Content = 0, V: Content = 0, Al: Content = 0,
               schedule: Iterable[Tuple[float, float]] = ((600, 3600),),
               as_quenched_hrc: Optional[float] = None, grade: Optional[str] = None) -> dict:
        """The hardness of one composition after quench and temper, as kelvora-cli temper --json: schedule
        is a list of (T, t) pairs (tempering temperature °C, time s; one pair alone is taken as a list
        of one), as_quenched_hrc the hardness after quenching (20 .. 68 HRC; default full martensite
        computed). Gives a dict {"results": [...], "messages": [...]} with one result per tempering in the
        order given: temperature, time, HRC (None below 20 HRC), HV, band68 and band95 ([low, high] HRC),
        band68HV and band95HV ([low, high] HV). A tempering below 0 °C, of no time or at or above the
        steel's A1, or an as-quenched hardness off the C scale raises ValueError with the CLI's message.
        grade= as for compute."""
        values = dict(C=C, Mn=Mn, Si=Si, Cr=Cr, Ni=Ni, Mo=Mo, W=W, V=V, Al=Al)
        if grade is not None:
            entries = self._grade(grade, values)["entries"]
        else:
            entries = [_entry_text(name, values[name]) for name in ELEMENTS]
        pairs = list(schedule)
        if len(pairs) == 2 and all(_is_number(v) for v in pairs):
            pairs = [tuple(pairs)]
        if not pairs:
            raise ValueError(_say("schedule: задайте хотя бы один отпуск (T, t)"))
        schedules = [_temper_schedule(pair, "schedule") for pair in pairs]
        hrc = None if as_quenched_hrc is None else _real(as_quenched_hrc, "as_quenched_hrc")
        return json.loads(self._session.temper_json(entries, schedules, hrc))

    def jominy(self, C=0, Mn=0, Si=0, Cr=0, Ni=0, Mo=0, W=0, V=0, Al=0,
               distances_mm: Optional[Iterable[float]] = None, sixteenths: Optional[Iterable[float]] = None,
               austenitize=None, grain_size=None, hold=_kelvora.DEFAULT_HOLD, boron=0.0,
               latent_heat: bool = True) -> dict:
        """The end-quench (Jominy) curve of one composition as kelvora-cli jominy --json: a dict with
        points (distance_mm, J16, HRC, HV, shares, band68, band95 ...), DI_mm, D_water_mm, D_oil_mm,
        critical and the far-from-measured warnings (docs/hardenability.md). Distances in mm (default the
        ISO 642 distances), then sixteenths of an inch. Raises ValueError with the CLI's message."""
        values = dict(C=C, Mn=Mn, Si=Si, Cr=Cr, Ni=Ni, Mo=Mo, W=W, V=V, Al=Al)
        entries = [_entry_text(name, values[name]) for name in ELEMENTS]
        distances = [float(d) for d in (distances_mm or [])]
        distances += [float(j) * 25.4 / 16 for j in (sixteenths or [])]
        if distances_mm is None and sixteenths is None:
            distances = list(_kelvora.ISO_DISTANCES)
        for d in distances:
            if not 0 <= d <= 100:
                raise ValueError(_say("distances_mm: {} мм вне образца (от 0 до 100 мм от торца)", repr(d)))
        return json.loads(self._session.hardenability_json(
            entries, False, distances, "bar", 0.0, "", None, 21, _optional(austenitize), _optional(grain_size),
            float(hold), float(boron), bool(latent_heat), self._session.graph_size))

    def quench(self, C=0, Mn=0, Si=0, Cr=0, Ni=0, Mo=0, W=0, V=0, Al=0, shape: str = "bar", size: float = 0,
               medium: Optional[str] = None, htc: Optional[float] = None, nodes: int = 21, austenitize=None,
               grain_size=None, hold=_kelvora.DEFAULT_HOLD, boron=0.0, latent_heat: bool = True) -> dict:
        """The hardness and phase profile across a round bar (size: diameter, mm) or plate (thickness)
        quenched in a named medium or by a heat-transfer coefficient htc (W/(m² K)), as kelvora-cli
        quench --json: points from the centre to the surface. Raises ValueError with the CLI's message."""
        values = dict(C=C, Mn=Mn, Si=Si, Cr=Cr, Ni=Ni, Mo=Mo, W=W, V=V, Al=Al)
        entries = [_entry_text(name, values[name]) for name in ELEMENTS]
        return json.loads(self._session.hardenability_json(
            entries, True, [], str(shape), float(size), medium or "", _optional(htc), int(nodes),
            _optional(austenitize), _optional(grain_size), float(hold), float(boron), bool(latent_heat),
            self._session.graph_size))

    def batch_jominy(self, data, distances_mm: Optional[Iterable[float]] = None, hband=None,
                     austenitize=None, grain_size=None, hold=_kelvora.DEFAULT_HOLD, boron=0.0,
                     latent_heat: bool = True, threads: Optional[int] = None, domain: bool = False,
                     first_id: int = 1) -> pd.DataFrame:
        """Many compositions as kelvora-cli batch --jominy: one row per composition with A1, A3, Ms, the
        austenitizing temperature, J<d>_HRC and J<d>_HV at each distance (mm; default the ISO distances),
        DI_mm, rate50, rate90, t85_50, t85_90 and error. hband (a path to a band CSV, its text, or rows of
        (distance_mm, HRC_min, HRC_max) with None for a missing limit) adds its distances and the column
        hband: 1 when the curve lies inside the band, 0 otherwise: the screen "which compositions meet
        this H-band" in one call. The numbers are those of the CLI, bit for bit.

        A DataFrame may set the conditions of each row in the columns B, T_aust, hold and grain_size, as
        for batch_cct; the result then has grain_size, boron and hold after austenitizing: the conditions
        each row was computed with, as kelvora-cli batch --jominy with such columns."""
        import io
        import pandas as pd
        condition_columns = {}
        values, errors, ids, _ = self._read(data, first_id, condition_columns)
        errors = list(errors) or [""] * len(ids)
        given = sorted(condition_columns)
        conditions = _read_conditions(data, condition_columns, errors) if given else None
        text = io.StringIO()
        text.write("id," + ",".join(ELEMENTS + tuple(CONDITIONS[k] for k in given)) + "\n")
        reals = [_kelvora.format_reals(np.ascontiguousarray(values[:, c], dtype=np.float64)) for c in range(9)]
        reals += [_kelvora.format_reals(np.ascontiguousarray(conditions[:, k])) for k in given]
        for i, row_id in enumerate(ids):
            # a row that does not read is computed as zeros and given its own error below
            cells = [str(row_id)] + ["0" if errors[i] else (reals[c][i] or "0") for c in range(9)]
            cells += ["" if errors[i] else reals[9 + j][i] for j in range(len(given))]
            text.write(",".join(_csv_field(cell) for cell in cells) + "\n")
        band = _hband_text(hband)
        out = self._session.batch_jominy_table(
            text.getvalue().encode(), threads, bool(domain), [float(d) for d in (distances_mm or [])], band,
            _optional(austenitize), _optional(grain_size), float(hold), float(boron), bool(latent_heat))
        frame = pd.read_csv(io.BytesIO(out), float_precision="round_trip", dtype={"id": str, "error": str},
                            keep_default_na=False, na_values={c: [""] for c in _numeric_jominy(out)})
        for i, error in enumerate(errors):
            if error:
                numeric = [c for c in _numeric_jominy(out) if c in frame.columns]
                frame.loc[i, numeric] = np.nan
                frame.loc[i, "error"] = error
        return frame

    def _read(self, data, first_id, conditions=None, allowed=_COOLING_CONDITIONS):
        import pandas as pd
        if isinstance(data, pd.DataFrame):
            return _read_frame(data, first_id, conditions, allowed)
        if isinstance(data, (str, bytes, Mapping)) or np.ndim(data) == 0:
            raise TypeError(_say("data: нужен DataFrame или массив (n, 9), а не {}", type(data).__name__))
        return _read_array(np.asarray(data), first_id)

    def render(self, steel: Optional[int] = None, known: bool = False,
               compute: Optional[Union[Sequence[Content], Mapping[str, Content]]] = None,
               compute_steel: bool = False, graph_size: Optional[GraphSize] = None, format: str = "png") -> bytes:
        """The screen diagram as kelvora-cli render draws it, as PNG (or BMP) bytes: steel selects
        catalogue row 1 .. 4, known shows its measured diagram, compute computes a composition (nine
        values in entry order, or a dict of element values) and compute_steel the selected steel's."""
        entries = []
        if compute is not None:
            if isinstance(compute, Mapping):
                given = {}
                for key, value in compute.items():
                    name = _element_name(key)  # any case, as batch reads its columns
                    if name in given:
                        raise ValueError(_say("элемент {} указан дважды", name))
                    given[name] = value
                entries = [_entry_text(name, given.get(name, 0)) for name in ELEMENTS]
            else:
                entries = [_entry_text(name, value) for name, value in zip(ELEMENTS, compute)]
                if len(entries) != len(ELEMENTS) or len(list(compute)) != len(ELEMENTS):
                    raise ValueError(_say("compute требует девять значений: {}", " ".join(ELEMENTS)))
            if compute_steel:
                raise ValueError(_say("укажите compute или compute_steel, но не оба"))
        size = self._session.graph_size if graph_size is None else _graph_size_text(graph_size)
        steel = 0 if steel is None else _whole(steel, "steel")
        if not isinstance(format, str):
            raise TypeError(_say("format: нужно 'png' или 'bmp', а не {} {}", type(format).__name__, repr(format)))
        return self._session.picture(steel, bool(known), entries, bool(compute_steel), size, format.upper())


def grades(search: Optional[str] = None, workdir: Union[str, os.PathLike] = ".") -> pd.DataFrame:
    """The steel grades of workdir/grades.csv (GOST, EN, SAE/AISI; see docs/grades.md), as kelvora-cli
    grades: with search, only those whose name, number or equivalents hold it (any case, Cyrillic or
    Latin letters; the best matches first). One row per grade: name, number, standard, family,
    equivalents (a list), per element of ELEMENTS and B its limits {el}_min and {el}_max (mass %, NaN
    where the standard sets none) and the middle composition the program computes with in the column
    {el}, then note and line (of the file). Refused lines of the file are warned about (UserWarning);
    an unreadable file raises FileNotFoundError, one without a single grade ValueError."""
    import warnings

    import pandas as pd
    rows, problems = _kelvora.grade_table(os.path.join(os.fspath(workdir), _kelvora.GRADE_FILE_NAME),
                                          "" if search is None else str(search))
    for problem in problems:
        warnings.warn(_say("{}: {} (строка пропущена)", _kelvora.GRADE_FILE_NAME, problem), UserWarning, stacklevel=2)
    elements = list(_kelvora.GRADE_ELEMENTS)
    columns = ["name", "number", "standard", "family", "equivalents"]
    columns += [f"{el}_{edge}" for el in elements for edge in ("min", "max")] + elements + ["note", "line"]
    records = []
    for row in rows:
        record = {key: row[key] for key in ("name", "number", "standard", "family", "equivalents", "note", "line")}
        for el in elements:
            low, high = row["limits"][el]
            record[f"{el}_min"] = np.nan if low is None else low
            record[f"{el}_max"] = np.nan if high is None else high
            record[el] = row["middle"][el]
        records.append(record)
    frame = pd.DataFrame.from_records(records, columns=columns)
    frame["line"] = frame["line"].astype("int64")
    for el in elements:
        for column in (f"{el}_min", f"{el}_max", el):
            frame[column] = frame[column].astype("float64")
    return frame


def _optional(value):
    return None if value is None else float(value)


def _csv_field(text):
    return '"' + text.replace('"', '""') + '"' if any(c in text for c in ',"\n\r') else text


def _numeric_jominy(table_bytes):
    header = table_bytes.split(b"\n", 1)[0].decode().split(",")
    return [c for c in header if c not in ("id", "error", "domain")]


def to_csv_text(result: pd.DataFrame, header: bool = True) -> str:
    """A batch or cooling batch result as the text kelvora-cli batch (--cct) writes: the same header
    (unless header is False), reals in the shortest form that reads back exactly, empty cells for NaN.
    A batch result made with raw=True gives the CLI's table byte for byte, a cooling result the table of
    batch --cct (each with the domain column when it has one, as with --domain, and the tempered
    hardness when it has it, as with --temper)."""
    domain = "domain" in result.columns
    intervals = "distance" in result.columns
    if "path" in result.columns:
        conditions = "hold" in result.columns
        critical = "rate50" in result.columns
        tempered = TEMPERED_COLUMNS[0] in result.columns
        frame = result[list(_cooling_columns(domain, intervals, conditions=conditions, critical=critical,
                                             tempered=tempered))].copy()
        reals = ("value",) + _COOLING_NUMBERS + (COOLING_INTERVAL_COLUMNS[:1] + COOLING_INTERVAL_COLUMNS[2:]
                                                 if intervals else ())
        reals += (COOLING_CONDITION_COLUMNS + ("hold",) if conditions else ()) + (
            CRITICAL_COLUMNS if critical else ()) + (TEMPERED_COLUMNS if tempered else ()) + (
            _ECHOED_TEMPERING if conditions and tempered else ())
    else:
        intervals = "distance" in result.columns
        frame = result[list(_batch_columns(domain, intervals))].copy()
        reals = _PARAM_COLUMNS + ((INTERVAL_COLUMNS[0],) + INTERVAL_COLUMNS[2:] if intervals else ())
    for name in reals:
        frame[name] = _kelvora.format_reals(frame[name].to_numpy(dtype=np.float64, na_value=np.nan))
    if intervals:
        frame["far"] = frame["far"].map({True: "1", False: "0"}).astype(object).where(frame["far"].notna(), "")
    return frame.to_csv(index=False, header=header, lineterminator="\n")
