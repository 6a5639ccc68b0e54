"""Kelvora from Python: isothermal transformation diagrams of steel from its composition.

    import kelvora
    model = kelvora.Model("data")              # the working folder: Nets/, Table/, kelvora-demo.ini
    model.compute(C=0.36, Mn=0.65, Si=0.27, Cr=1.05)["CalcTemp"]
    table = model.batch(frame)                 # a DataFrame with the batch columns
    png = model.render(steel=1, known=True, compute_steel=True)

The numbers are those of kelvora-cli on the same working folder (see docs/python.md).
"""

import json
import os

import numpy as np
import pandas as pd

from . import _kelvora

__all__ = ["ELEMENTS", "BATCH_COLUMNS", "Model", "batch_meta", "to_csv_text"]

#: Element columns in entry order, mass percent.
ELEMENTS = tuple(_kelvora.ELEMENTS)

#: Columns of a batch result, as kelvora-cli batch writes them.
BATCH_COLUMNS = tuple(_kelvora.BATCH_HEADER.strip().split(","))

_TEMP_COLUMNS = BATCH_COLUMNS[1:4]
_CURVES = ("Fs", "Ps", "Pf", "Bs", "Bf")
_PARAM_COLUMNS = tuple(f"{c}_{p}" for c in _CURVES for p in ("Tmax", "Tnose", "TauNose"))


def _graph_size_text(size):
    if isinstance(size, str):
        return size
    width, height = size
    return f"{int(width)}x{int(height)}"


def _entry_text(name, value):
    if value is None:
        return ""
    if isinstance(value, str):
        return value
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{name}: a number or its text is needed, not {type(value).__name__}")
    return _kelvora.format_reals(np.array([float(value)]))[0] or "nan"


def batch_meta(id_dtype=np.dtype("int64"), index=None):
    """An empty result of Model.batch: its columns and their types (for Dask's meta)."""
    columns = {"id": pd.Series([], dtype=id_dtype)}
    for name in _TEMP_COLUMNS:
        columns[name] = pd.Series([], dtype="Int64")
    for curve in _CURVES:
        for part in ("Tmax", "Tnose", "TauNose"):
            columns[f"{curve}_{part}"] = pd.Series([], dtype="float64")
        columns[f"{curve}_built"] = pd.Series([], dtype="Int64")
    columns["error"] = pd.Series([], dtype="object")
    frame = pd.DataFrame(columns, columns=list(BATCH_COLUMNS))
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


def _read_frame(frame):
    """Values (n, 9), errors (list of n texts, "" for a row that reads), ids and index of a DataFrame."""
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
    ids = frame[id_column].to_numpy() if id_column is not None else np.arange(1, rows + 1, dtype=np.int64)
    return values, errors, ids, frame.index


def _read_array(array):
    if array.ndim != 2 or array.shape[1] != len(ELEMENTS):
        raise ValueError(f"an array of shape (n, 9) is needed ({' '.join(ELEMENTS)}), not {array.shape}")
    if array.dtype.kind in "fiu":
        values = np.ascontiguousarray(array, dtype=np.float64)
        errors = []
        rows = array.shape[0]
        return values, errors, np.arange(1, rows + 1, dtype=np.int64), pd.RangeIndex(rows)
    return _read_frame(pd.DataFrame(array, columns=list(ELEMENTS)))


class Model:
    """The model of one working folder (Nets/ and, when present, the style in kelvora-demo.ini), with
    its 27 networks loaded once.

    workdir     the working folder, as kelvora-cli --workdir
    nets        the network folder (default workdir/Nets), as --nets
    graph_size  the screen diagram in pixels, "WxH" or (W, H), as --graph-size
    """

    def __init__(self, workdir=".", nets=None, graph_size=(600, 500)):
        self._session = _kelvora.Session(os.fspath(workdir), os.fspath(nets) if nets else "",
                                         _graph_size_text(graph_size))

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
        {"problem": ...} without a readable band file)."""
        values = dict(C=C, Mn=Mn, Si=Si, Cr=Cr, Ni=Ni, Mo=Mo, W=W, V=V, Al=Al)
        entries = [_entry_text(name, values[name]) for name in ELEMENTS]
        size = self._session.graph_size if graph_size is None else _graph_size_text(graph_size)
        return json.loads(self._session.compute_json(entries, size))

    def batch(self, data, threads=None):
        """Many compositions as kelvora-cli batch: data is an (n, 9) array in entry order or a DataFrame
        with element columns (any of C Mn Si Cr Ni Mo W V Al, a missing one is 0) and optionally id.
        Gives a DataFrame of the batch columns with data's index. A row with a value that is not a
        finite number (NaN, None, inf, a text that is not a number) is not computed: its error column
        says why and its other columns are empty; a blank text is 0 as in the CLI. Runs on `threads`
        threads (default one per processor) with the interpreter lock released."""
        if isinstance(data, pd.DataFrame):
            values, errors, ids, index = _read_frame(data)
        else:
            values, errors, ids, index = _read_array(np.asarray(data))
        temps, params, built, row_errors = self._session.batch(values, errors, threads)
        failed = np.fromiter((bool(e) for e in row_errors), dtype=bool, count=len(row_errors))
        columns = {"id": ids}
        for j, name in enumerate(_TEMP_COLUMNS):
            columns[name] = pd.arrays.IntegerArray(temps[:, j].astype(np.int64), failed.copy())
        for k, curve in enumerate(_CURVES):
            for p, part in enumerate(("Tmax", "Tnose", "TauNose")):
                column = params[:, 3 * k + p].copy()
                column[failed] = np.nan
                columns[f"{curve}_{part}"] = column
            columns[f"{curve}_built"] = pd.arrays.IntegerArray(built[:, k].astype(np.int64), failed.copy())
        columns["error"] = np.array(row_errors, dtype=object)
        return pd.DataFrame(columns, index=index, columns=list(BATCH_COLUMNS))

    def render(self, steel=None, known=False, compute=None, compute_steel=False, graph_size=None,
               format="png"):
        """The screen diagram as kelvora-cli render draws it, as PNG (or BMP) bytes: steel selects
        catalogue row 1 .. 4, known shows its measured diagram, compute computes a composition (nine
        values in entry order, or a dict of element values) and compute_steel the selected steel's."""
        entries = []
        if compute is not None:
            if isinstance(compute, dict):
                unknown = set(compute) - set(ELEMENTS)
                if unknown:
                    raise ValueError(f"unknown element(s) {sorted(unknown)}")
                entries = [_entry_text(name, compute.get(name, 0)) for name in ELEMENTS]
            else:
                entries = [_entry_text(name, value) for name, value in zip(ELEMENTS, compute)]
                if len(entries) != len(ELEMENTS) or len(list(compute)) != len(ELEMENTS):
                    raise ValueError("compute needs nine values: " + " ".join(ELEMENTS))
            if compute_steel:
                raise ValueError("give compute or compute_steel, not both")
        size = self._session.graph_size if graph_size is None else _graph_size_text(graph_size)
        return self._session.picture(int(steel or 0), bool(known), entries, bool(compute_steel), size,
                                     str(format).upper())


def to_csv_text(result, header=True):
    """A batch result as the text kelvora-cli batch writes: the same header (unless header is False),
    reals in the shortest form that reads back exactly, empty cells for the numbers of a row that was not
    computed."""
    frame = result[list(BATCH_COLUMNS)].copy()
    for name in _PARAM_COLUMNS:
        frame[name] = _kelvora.format_reals(frame[name].to_numpy(dtype=np.float64))
    return frame.to_csv(index=False, header=header, lineterminator="\n")
