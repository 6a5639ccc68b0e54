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

import json
import os
from typing import TYPE_CHECKING, Any, Iterable, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

from . import _kelvora

# pandas is imported by the functions that use it: a process that only screens files (python3 -m
# kelvora.screen and its workers) starts without it.
if TYPE_CHECKING:
    import pandas as pd

__all__ = ["ELEMENTS", "BATCH_COLUMNS", "COOLING_COLUMNS", "DEFAULT_RATES", "Model", "NetworkFilesError",
           "batch_meta", "cooling_meta", "to_csv_text", "__version__"]

#: The version of the package (the version of Kelvora it is built from).
__version__ = _kelvora.VERSION

#: Raised when network files of the folder are missing or malformed (a FileNotFoundError).
NetworkFilesError = _kelvora.NetworkFilesError

#: Element columns in entry order, mass percent.
ELEMENTS = tuple(_kelvora.ELEMENTS)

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
#: Columns cct(intervals=True) adds: the ± (HV, °C) of the hardness and of the start temperatures.
COOLING_INTERVAL_COLUMNS = ("distance", "far", "HV_pm68", "HV_pm95", "start_pm68", "start_pm95")

GraphSize = Union[str, Tuple[int, int]]


def _header_bytes():
    headers = {}
    for cooling in (False, True):
        columns = COOLING_COLUMNS if cooling else BATCH_COLUMNS
        for domain in (False, True):
            names = columns[:-1] + ("domain", "error") if domain else columns
            headers[(cooling, domain)] = (",".join(names) + "\n").encode()
    return headers


# Header lines of the CLI's tables by (cooling, domain), as bytes.
BATCH_HEADER_BYTES = _header_bytes()


def _graph_size_text(size):
    if isinstance(size, str):
        return size
    width, height = size
    return f"{int(width)}x{int(height)}"


def _entry_text(name, value):
    """The entry text of one element value as compute and render take it: a number or its text. None
    (a missing value) and NaN are refused with ValueError, as batch refuses such a row; a bool with
    TypeError."""
    if value is None:
        raise ValueError(f"{name}: None is not a number (give 0 for none of the element)")
    if isinstance(value, str):
        return value
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{name}: a number or its text is needed, not {type(value).__name__}")
    return _kelvora.format_reals(np.array([float(value)]))[0] or "nan"


def _element_name(key):
    """The element a name stands for, in any case with blanks around, as batch reads its columns."""
    name = str(key).strip(" \t").lower()
    for element in ELEMENTS:
        if name == element.lower():
            return element
    raise ValueError(f"unknown element '{key}' (expected {', '.join(ELEMENTS)})")


def _batch_columns(domain, intervals=False):
    middle = INTERVAL_COLUMNS if intervals else ()
    return BATCH_COLUMNS[:-1] + middle + (("domain", "error") if domain else ("error",))


def _cooling_columns(domain):
    return COOLING_COLUMNS[:-1] + ("domain", "error") if domain else COOLING_COLUMNS


def batch_meta(id_dtype=np.dtype("int64"), index=None, domain=False):
    """An empty result of Model.batch: its columns and their types (for Dask's meta)."""
    import pandas as pd
    columns = {"id": pd.Series([], dtype=id_dtype)}
    for name in _TEMP_COLUMNS:
        columns[name] = pd.Series([], dtype="Int64")
    for curve in _CURVES:
        for part in ("Tmax", "Tnose", "TauNose"):
            columns[f"{curve}_{part}"] = pd.Series([], dtype="float64")
        columns[f"{curve}_built"] = pd.Series([], dtype="Int64")
    columns["domain"] = pd.Series([], dtype="object")
    columns["error"] = pd.Series([], dtype="object")
    frame = pd.DataFrame(columns, columns=list(_batch_columns(domain)))
    if index is not None:
        frame.index = index[:0]
    return frame


def cooling_meta(id_dtype=np.dtype("int64"), index=None, domain=False):
    """An empty result of Model.batch_cct: its columns and their types (for Dask's meta)."""
    import pandas as pd
    columns = {"id": pd.Series([], dtype=id_dtype), "path": pd.Series([], dtype="object"),
               "value": pd.Series([], dtype="float64")}
    for name in _COOLING_NUMBERS:
        columns[name] = pd.Series([], dtype="float64")
    columns["domain"] = pd.Series([], dtype="object")
    columns["error"] = pd.Series([], dtype="object")
    frame = pd.DataFrame(columns, columns=list(_cooling_columns(domain)))
    if index is not None:
        frame.index = index[:0]
    return frame


def _element_columns(frame):
    """Maps the frame's columns to element indices (names in any case, blanks around allowed) as the
    batch table reader does its header; gives ({element index: column}, id column or None)."""
    elements = {}
    id_column = None
    seen = set()
    for column in frame.columns:
        name = str(column).strip(" \t").lower()
        if name in seen:
            raise ValueError(f"column '{column}' appears twice")
        seen.add(name)
        if name == "id":
            id_column = column
            continue
        for index, element in enumerate(ELEMENTS):
            if name == element.lower():
                elements[index] = column
                break
        else:
            raise ValueError(f"unknown column '{column}' (expected id, {', '.join(ELEMENTS)}); "
                             "select the element columns first")
    if not elements:
        raise ValueError(f"no element column ({', '.join(ELEMENTS)})")
    return elements, id_column


def _read_frame(frame, first_id=1):
    """Values (n, 9), errors (list of n texts, "" for a row that reads), ids and index of a DataFrame."""
    import pandas as pd
    elements, id_column = _element_columns(frame)
    rows = len(frame)
    values = np.zeros((rows, len(ELEMENTS)), dtype=np.float64)
    errors = [""] * rows
    for index in range(len(ELEMENTS)):
        if index not in elements:
            continue  # a missing element is 0
        column = frame[elements[index]]
        if pd.api.types.is_numeric_dtype(column.dtype) and not pd.api.types.is_bool_dtype(column.dtype):
            column_values = column.to_numpy(dtype=np.float64, na_value=np.nan)
            column_errors = None
            bad = np.flatnonzero(~np.isfinite(column_values))
            if len(bad):
                _, texts = _kelvora.parse_column(index, column_values[bad].tolist())
                column_errors = dict(zip(bad.tolist(), texts))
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
        raise ValueError(f"an array of shape (n, 9) is needed ({' '.join(ELEMENTS)}), not {array.shape}")
    if array.dtype.kind in "fiu":
        values = np.ascontiguousarray(array, dtype=np.float64)
        errors = []
        rows = array.shape[0]
        return values, errors, np.arange(first_id, first_id + rows, dtype=np.int64), pd.RangeIndex(rows)
    return _read_frame(pd.DataFrame(array, columns=list(ELEMENTS)), first_id)


def _cooling_options(rates, t85):
    """The cooling paths as batch_cooling takes them: rates default to DEFAULT_RATES unless t8/5 times
    are given, as kelvora-cli cct does."""
    rates = [float(r) for r in _as_list(rates)] if rates is not None else None
    t85 = [float(t) for t in _as_list(t85)] if t85 is not None else []
    if rates is None:
        rates = [] if t85 else list(DEFAULT_RATES)
    return rates, t85


def _temper_schedule(pair):
    try:
        T, t = pair
        return float(T), float(t)
    except (TypeError, ValueError):
        raise ValueError(f"a tempering is (T, t) in °C and s, not {pair!r}") from None


def _rockwell(hv):
    """HRC of HV values by the conversion table (NaN below 20 HRC)."""
    return np.array([_kelvora.rockwell_c(float(v)) for v in np.asarray(hv)], dtype=np.float64)


def _as_list(values):
    if isinstance(values, (int, float, np.integer, np.floating)) and not isinstance(values, bool):
        return [values]
    return list(values)


def _reopen(workdir, nets, graph_size, allow_missing_networks, digest):
    """A Model unpickled: the same folder, refused when its network set is not the one pickled."""
    model = Model(workdir, nets=nets, graph_size=graph_size, allow_missing_networks=allow_missing_networks)
    if model.network_digest != digest:
        raise NetworkFilesError(f"the networks of {model.nets} (digest {model.network_digest}) are not those "
                                f"of the pickled model (digest {digest})")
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
        self._nets_argument = os.fspath(nets) if nets else None
        self._allow_missing = bool(allow_missing_networks)
        self._session = _kelvora.Session(os.fspath(workdir), self._nets_argument or "",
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
        return f"kelvora.Model({os.fspath(self.workdir)!r}, graph_size={self._session.graph_size!r})"

    def compute(self, C=0, Mn=0, Si=0, Cr=0, Ni=0, Mo=0, W=0, V=0, Al=0, graph_size=None):
        """One composition (mass percent; numbers or their texts) as kelvora-cli compute --json: a dict
        with graph, results, messages, CalcTemp, CurveParams, CalcCurve, CrossPt and intervals (from
        Nets/error-bands.txt: levels [68, 95], distance from the measured steels, far, CalcTemp as
        [±68, ±95] °C per temperature, CalcCurve as [lower 68, upper 68, lower 95, upper 95] s per point;
        {"problem": ...} without a readable band file). A value that is not a finite number (None, NaN,
        a text that is not a number) raises ValueError, a bool TypeError, as batch refuses such a row."""
        values = dict(C=C, Mn=Mn, Si=Si, Cr=Cr, Ni=Ni, Mo=Mo, W=W, V=V, Al=Al)
        entries = [_entry_text(name, values[name]) for name in ELEMENTS]
        size = self._session.graph_size if graph_size is None else _graph_size_text(graph_size)
        return json.loads(self._session.compute_json(entries, size))

    def batch(self, data, threads: Optional[int] = None, domain: bool = False, raw: bool = False,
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
        values, errors, ids, index = self._read(data, first_id)
        temps, params, built, row_errors, domains = self._session.batch(values, errors, threads)
        failed = np.fromiter((bool(e) for e in row_errors), dtype=bool, count=len(row_errors))
        columns = {"id": ids}
        for j, name in enumerate(_TEMP_COLUMNS):
            columns[name] = pd.arrays.IntegerArray(temps[:, j].astype(np.int64), failed.copy())
        for k, curve in enumerate(_CURVES):
            unset = failed if raw else failed | (built[:, k] == 0)
            for p, part in enumerate(("Tmax", "Tnose", "TauNose")):
                column = params[:, 3 * k + p].copy()
                column[unset] = np.nan
                columns[f"{curve}_{part}"] = column
            columns[f"{curve}_built"] = pd.arrays.IntegerArray(built[:, k].astype(np.int64), failed.copy())
        if intervals:
            taus = np.where(failed[:, None] | (built == 0), np.nan, params[:, 2::3])
            distance, far, bands = self._session.nose_intervals(values, np.ascontiguousarray(taus))
            distance = distance.copy()
            distance[failed] = np.nan
            columns["distance"] = distance
            columns["far"] = pd.arrays.BooleanArray(np.asarray(far, dtype=bool), failed.copy())
            for c, name in enumerate(INTERVAL_COLUMNS[2:]):
                columns[name] = bands[:, c]
        columns["domain"] = np.array(domains, dtype=object)
        columns["error"] = np.array(row_errors, dtype=object)
        return pd.DataFrame(columns, index=index, columns=list(_batch_columns(domain, intervals)))

    def batch_cct(self, data, rates: Optional[Iterable[float]] = None, t85: Optional[Iterable[float]] = None,
                  austenitize: Optional[float] = None, grain_size: Optional[float] = None,
                  hold: float = _kelvora.DEFAULT_HOLD, boron: float = 0.0, threads: Optional[int] = None,
                  domain: bool = False, first_id: int = 1, temper=None) -> pd.DataFrame:
        """Continuous cooling of many compositions, as kelvora-cli batch --cct: data as for
        batch. The paths are the constant cooling rates `rates` (°C/s; default DEFAULT_RATES unless t85
        is given) and then the Newtonian paths of the t8/5 times `t85` (s), from the austenitizing
        temperature `austenitize` (°C; default each row's A3 + 50), held there `hold` seconds, with the
        ASTM grain size number `grain_size` (default: from the austenitizing temperature and hold) and
        `boron` mass percent of free boron (0 .. 0.005).

        Gives one row per composition and path, in that order (the index repeats data's index): id;
        path ("rate" or "t85") and value (°C/s or s); A1, A3, Ms, austenitizing (°C); rate700, the
        cooling rate at 700 °C (°C/s); per curve Fs, Ps, Pf, Bs, Bf the time (s) and temperature (°C)
        where the path meets it (start of ferrite, pearlite and bainite; finish of pearlite and
        bainite), NaN where it does not; Ms_time (s), NaN when the path does not reach Ms; ferrite,
        pearlite, bainite, martensite, austenite (percent of the structure, sum 100); HV, the hardness;
        with domain, the column domain as for batch; error. A composition that cannot be read, or whose diagram cannot be
        computed (its temperatures, curves or the options out of range), has NaN numbers and the
        reason in error on each of its paths. The numbers are those of kelvora-cli cct --json, bit for
        bit. With temper=(T, t) (°C, s), the columns HV_tempered and HRC_tempered (NaN below 20 HRC) before
        domain and error: each path's hardness after that tempering, as batch --cct --temper."""
        import pandas as pd
        rate_list, t85_list = _cooling_options(rates, t85)
        values, errors, ids, index = self._read(data, first_id)
        schedule = None if temper is None else _temper_schedule(temper)
        answer = self._session.batch_cooling(
            values, errors, threads, rate_list, t85_list,
            None if austenitize is None else float(austenitize), None if grain_size is None else float(grain_size),
            float(hold), float(boron), schedule)
        numbers, row_errors, domains = answer[:3]
        paths = len(rate_list) + len(t85_list)
        rows = len(row_errors)
        columns = {"id": np.repeat(np.asarray(ids), paths),
                   "path": np.tile(np.array(["rate"] * len(rate_list) + ["t85"] * len(t85_list), dtype=object),
                                   rows),
                   "value": np.tile(np.array(rate_list + t85_list, dtype=np.float64), rows)}
        for c, name in enumerate(_COOLING_NUMBERS):
            columns[name] = numbers[:, c]
        columns["domain"] = np.repeat(np.array(domains, dtype=object), paths)
        columns["error"] = np.repeat(np.array(row_errors, dtype=object), paths)
        names = list(_cooling_columns(domain))
        if schedule is not None:
            columns["HV_tempered"] = answer[3]
            columns["HRC_tempered"] = _rockwell(answer[3])
            names[-1:-1] = ["HV_tempered", "HRC_tempered"]
        return pd.DataFrame(columns, index=index.repeat(paths), columns=names)

    def cct(self, C=0, Mn=0, Si=0, Cr=0, Ni=0, Mo=0, W=0, V=0, Al=0, rates=None, t85=None, austenitize=None,
            grain_size=None, hold=_kelvora.DEFAULT_HOLD, boron=0.0, intervals: bool = False,
            temper=None) -> pd.DataFrame:
        """The continuous-cooling diagram of one composition (mass percent), as kelvora-cli cct --json:
        a DataFrame with one row per cooling path and the columns of batch_cct with domain (without id
        and error). Raises ValueError with the model's message when the diagram cannot be computed.
        With intervals, the columns COOLING_INTERVAL_COLUMNS after them, as the intervals of cct --json:
        distance from the measured steels, far, and the ± of the hardness (HV) and of the start
        temperatures (°C) at 68 % and 95 % (NaN when the band file has no continuous-cooling bands).
        With temper=(T, t) (°C, s), the columns HV_tempered and HRC_tempered of batch_cct."""
        import pandas as pd
        values = dict(C=C, Mn=Mn, Si=Si, Cr=Cr, Ni=Ni, Mo=Mo, W=W, V=V, Al=Al)
        for name in ELEMENTS:
            _entry_text(name, values[name])  # None, NaN and bools are refused as compute refuses them
        row = pd.DataFrame({name: [values[name]] for name in ELEMENTS})
        result = self.batch_cct(row, rates=rates, t85=t85, austenitize=austenitize, grain_size=grain_size,
                                hold=hold, boron=boron, threads=1, domain=True, temper=temper)
        error = result["error"].iloc[0]
        if error:
            raise ValueError(error)
        frame = result.drop(columns=["id", "error"]).reset_index(drop=True)
        if intervals:
            rate_list, t85_list = _cooling_options(rates, t85)
            comp = self._read(row, 1)[0]
            distance, far, _ = self._session.nose_intervals(comp, np.zeros((1, len(_CURVES))))
            widths = self._session.cooling_band_widths(rate_list, t85_list, float(distance[0]))
            frame["distance"] = float(distance[0])
            frame["far"] = bool(far[0])
            for c, name in enumerate(COOLING_INTERVAL_COLUMNS[2:]):
                frame[name] = widths[:, c]
        return frame

    def temper(self, C=0, Mn=0, Si=0, Cr=0, Ni=0, Mo=0, W=0, V=0, Al=0, schedule=((600, 3600),),
               as_quenched_hrc: Optional[float] = None) -> pd.DataFrame:
        """Hardness after quench and temper of one composition (mass percent), as kelvora-cli temper
        --json: schedule is a list of (T, t) pairs (tempering temperature °C, time s); as_quenched_hrc the
        hardness after quenching (20 .. 68 HRC), default full martensite computed. One row per schedule,
        in its order: temperature, time, HRC (NaN below 20 HRC), HV, band68_lo, band68_hi, band95_lo,
        band95_hi (HRC, NaN below 20). Raises ValueError when a schedule is refused (below 0 °C, no time,
        at or above the steel's A1) or the hardness is off the scale."""
        import pandas as pd
        values = dict(C=C, Mn=Mn, Si=Si, Cr=Cr, Ni=Ni, Mo=Mo, W=W, V=V, Al=Al)
        for name in ELEMENTS:
            _entry_text(name, values[name])
        row = pd.DataFrame({name: [values[name]] for name in ELEMENTS})
        computed = self.batch(row, threads=1)
        if computed["error"].iloc[0]:
            raise ValueError(computed["error"].iloc[0])
        schedules = [_temper_schedule(s) for s in schedule]
        comp = [float(values[name]) for name in ELEMENTS]
        numbers = self._session.temper(comp, float(computed["A1"].iloc[0]), schedules,
                                       None if as_quenched_hrc is None else float(as_quenched_hrc))
        frame = pd.DataFrame(numbers, columns=["HV", "HRC", "band68_lo", "band68_hi", "band95_lo", "band95_hi"])
        frame.insert(0, "time", [t for _, t in schedules])
        frame.insert(0, "temperature", [T for T, _ in schedules])
        return frame[["temperature", "time", "HRC", "HV", "band68_lo", "band68_hi", "band95_lo", "band95_hi"]]

    def _read(self, data, first_id):
        import pandas as pd
        if isinstance(data, pd.DataFrame):
            return _read_frame(data, first_id)
        return _read_array(np.asarray(data), first_id)

    def render(self, steel=None, known=False, compute=None, compute_steel=False, graph_size=None,
               format="png"):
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
                        raise ValueError(f"element {name} given twice")
                    given[name] = value
                entries = [_entry_text(name, given.get(name, 0)) for name in ELEMENTS]
            else:
                entries = [_entry_text(name, value) for name, value in zip(ELEMENTS, compute)]
                if len(entries) != len(ELEMENTS) or len(list(compute)) != len(ELEMENTS):
                    raise ValueError("compute needs nine values: " + " ".join(ELEMENTS))
            if compute_steel:
                raise ValueError("give compute or compute_steel, not both")
        size = self._session.graph_size if graph_size is None else _graph_size_text(graph_size)
        return self._session.picture(int(steel or 0), bool(known), entries, bool(compute_steel), size,
                                     str(format).upper())


def to_csv_text(result: pd.DataFrame, header: bool = True) -> str:
    """A batch or cooling batch result as the text kelvora-cli batch (--cct) writes: the same header
    (unless header is False), reals in the shortest form that reads back exactly, empty cells for NaN.
    A batch result made with raw=True gives the CLI's table byte for byte, a cooling result the table of
    batch --cct (each with the domain column when it has one, as with --domain)."""
    domain = "domain" in result.columns
    intervals = False
    if "path" in result.columns:
        frame = result[list(_cooling_columns(domain))].copy()
        reals = ("value",) + _COOLING_NUMBERS
    else:
        intervals = "distance" in result.columns
        frame = result[list(_batch_columns(domain, intervals))].copy()
        reals = _PARAM_COLUMNS + ((INTERVAL_COLUMNS[0],) + INTERVAL_COLUMNS[2:] if intervals else ())
    for name in reals:
        frame[name] = _kelvora.format_reals(frame[name].to_numpy(dtype=np.float64))
    if intervals:
        frame["far"] = frame["far"].map({True: "1", False: "0"}).astype(object).where(frame["far"].notna(), "")
    return frame.to_csv(index=False, header=header, lineterminator="\n")
