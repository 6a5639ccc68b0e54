"""Screening on a Dask cluster: each partition of a Dask DataFrame goes to Model.batch (or
Model.batch_cct, Model.batch_jominy) on a worker.

    import dask.dataframe as dd
    from dask.distributed import Client
    import kelvora.dask

    client = Client("tcp://scheduler:8786")
    frame = dd.read_csv("/shared/compositions-*.csv")   # columns C, Mn, ... and optionally id
    result = kelvora.dask.screen(frame, "/opt/kelvora/data")
    result.to_csv("/shared/results-*.csv", index=False)

Every worker needs the working folder at the same path and the package kelvora on its PYTHONPATH; its
networks are loaded once per worker process, on the first partition, and must be the same network set
as the client's (the digest of the 27 files), or the partition fails with NetworkFilesError.
"""

from __future__ import annotations

import os
import threading
from typing import TYPE_CHECKING, Any, Dict, Optional, Union

import numpy as np

import kelvora

if TYPE_CHECKING:
    import dask.dataframe as dd

# dask.dataframe (and with it pandas) is imported by the functions that use it: python3 -m kelvora.screen
# and its workers need only worker_model.

__all__ = ["screen", "worker_model", "partition_frame", "with_row_ids", "network_digest"]

_models = {}
_models_lock = threading.Lock()

# Freed memory a worker process keeps for its next partitions. Dask's nanny starts worker processes with
# MALLOC_TRIM_THRESHOLD_=65536, which also fixes glibc's threshold for taking large blocks straight from
# the system: every array of a partition then comes back as fresh pages, and faulting them in made a
# partition take about 1.8 times as long.
KeptFreedMemory = 32 * 1024 * 1024


def _worker_name():
    try:
        from distributed import get_worker

        return get_worker().address
    except (ImportError, ValueError):
        return f"process {os.getpid()}"


def worker_model(workdir, nets=None, graph_size=(600, 500), allow_missing_networks=False, digest=None):
    """The Model of this process for the folder, loaded once and kept for later partitions. With a
    digest, a folder whose network set has another digest raises NetworkFilesError naming this worker."""
    key = (os.path.abspath(os.fspath(workdir)), os.path.abspath(os.fspath(nets)) if nets else None,
           kelvora._graph_size_text(graph_size), bool(allow_missing_networks))
    with _models_lock:
        model = _models.get(key)
        if model is None:
            if not _models:
                kelvora._kelvora.keep_freed_memory(KeptFreedMemory)
            model = kelvora.Model(workdir, nets=nets, graph_size=graph_size,
                                  allow_missing_networks=allow_missing_networks)
            _models[key] = model
    if digest is not None and model.network_digest != digest:
        raise kelvora.NetworkFilesError(kelvora._say(
            "{}: у сетей {} сводка {}, а расчёт ждёт {}: у этого исполнителя другой набор сетей", _worker_name(),
            model.nets, model.network_digest, digest))
    return model


def network_digest(workdir, nets=None, allow_missing_networks=False):
    """The digest of the folder's network set as this process sees it, or None when the folder is not
    here (the workers then check only that their sets are complete)."""
    folder = os.fspath(nets) if nets else os.path.join(os.fspath(workdir), "Nets")
    if not os.path.isdir(folder):
        return None
    return kelvora.Model(workdir, nets=nets, allow_missing_networks=allow_missing_networks).network_digest


def _screen_partition(partition, workdir, nets, graph_size, threads, options):
    model = worker_model(workdir, nets, graph_size, options["allow_missing_networks"], options["digest"])
    cooling, jominy = options["cct"], options.get("jominy")
    if jominy is not None:
        result = model.batch_jominy(partition, threads=threads, domain=options["domain"], **jominy)
        result.index = partition.index
        return result
    if cooling is not None:
        return model.batch_cct(partition, threads=threads, domain=options["domain"],
                               intervals=options["intervals"], critical=options["critical"], **cooling)
    return model.batch(partition, threads=threads, domain=options["domain"], raw=options["raw"],
                       intervals=options["intervals"])


def with_row_ids(frame):
    """frame with an id column numbering its rows from 1 across all partitions (as kelvora-cli numbers
    rows without an id)."""
    import pandas as pd

    ones = frame.map_partitions(lambda p: pd.Series(np.ones(len(p), dtype=np.int64), index=p.index),
                                meta=("id", "int64"))
    return frame.assign(id=ones.cumsum())


def _cooling_arguments(cct):
    """The cooling options of cct (None, False, True or a dict of Model.batch_cct's options), checked as
    batch_cct checks them before any row is read; None for no cooling."""
    if cct is None or cct is False:
        return None
    if cct is not True and not isinstance(cct, dict):
        raise TypeError(kelvora._say("cct: нужно True или словарь условий охлаждения, а не {}", type(cct).__name__))
    options = {} if cct is True else dict(cct)
    unknown = set(options) - {"rates", "t85", "austenitize", "grain_size", "hold", "boron"}
    if unknown:
        raise TypeError(kelvora._say("cct: неизвестные условия {} (rates, t85, austenitize, grain_size, hold, boron)",
                                     sorted(unknown)))
    return kelvora._cooling_settings(**options)


# The options of Model.batch_jominy that screen(jominy=...) takes.
_JOMINY_OPTIONS = ("distances_mm", "hband", "austenitize", "grain_size", "hold", "boron", "latent_heat")


def _jominy_arguments(jominy, cooling, intervals):
    """The end-quench options of jominy (None, False, True or a dict of Model.batch_jominy's options),
    checked as batch_jominy checks them before any row is read; None for no end quench."""
    if jominy is None or jominy is False:
        return None
    if cooling is not None:
        raise ValueError(kelvora._say("cct и jominy: укажите одно из двух"))
    if intervals:
        raise ValueError(kelvora._say("intervals не считаются с jominy"))
    if jominy is not True and not isinstance(jominy, dict):
        raise TypeError(kelvora._say("jominy: нужно True или словарь условий торцевой закалки, а не {}",
                                     type(jominy).__name__))
    options = {} if jominy is True else dict(jominy)
    unknown = set(options) - set(_JOMINY_OPTIONS)
    if unknown:
        raise TypeError(kelvora._say("jominy: неизвестные условия {} ({})", sorted(unknown),
                                     ", ".join(_JOMINY_OPTIONS)))
    checked = kelvora._cooling_settings(rates=[1.0], **{k: v for k, v in options.items()
                                                       if k in ("austenitize", "grain_size", "hold", "boron")})
    options.update({k: checked[k] for k in ("austenitize", "grain_size", "hold", "boron")})
    options["hband"] = kelvora._hband_text(options.get("hband"))
    options["distances_mm"] = [float(d) for d in (options.get("distances_mm") or [])]
    options["latent_heat"] = kelvora._flag(options.get("latent_heat", True), "latent_heat")
    return options


def screen(frame: "dd.DataFrame", workdir: Union[str, os.PathLike], nets: Optional[Union[str, os.PathLike]] = None,
           graph_size: kelvora.GraphSize = (600, 500), threads: Optional[int] = 1,
           cct: Union[None, bool, Dict[str, Any]] = None, domain: bool = False, raw: bool = False,
           allow_missing_networks: bool = False, digest: Optional[str] = "local",
           intervals: bool = False, critical: bool = False,
           jominy: Union[None, bool, Dict[str, Any]] = None) -> "dd.DataFrame":
    """Model.batch over every partition of frame (a Dask DataFrame with element columns and optionally
    id), on the workers: gives a lazy Dask DataFrame of the batch columns with frame's index and
    partitions. Without an id column the rows are numbered from 1 across the partitions.

    workdir (and nets) name the folder as the workers see it; threads are the batch threads of each
    task (Dask already runs one task per worker thread). cct (True, or a dict of Model.batch_cct's
    rates, t85, austenitize, grain_size, hold, boron) screens continuous cooling instead: one row per
    composition and path, the columns of batch_cct; its options are checked here, before anything runs.
    domain, raw and intervals as for Model.batch (intervals with cct as for Model.batch_cct); with cct,
    frame may have the condition columns of Model.batch_cct (B, T_aust, hold, grain_size, temper_T,
    temper_time), and critical adds the critical cooling columns as there. jominy (True, or a dict of
    Model.batch_jominy's distances_mm, hband, austenitize, grain_size, hold, boron, latent_heat) screens
    end-quench curves instead: one row per composition, the columns of batch_jominy (the numbers as
    float64 in the meta); frame may then have the condition columns B, T_aust, hold, grain_size; its
    options are checked here.

    digest is the network set every worker must load: "local" (default) takes it from the folder on
    this machine when it is here, a text is taken as it is, None checks nothing beyond each worker's
    set being complete. Nothing is read or computed until the result is."""
    import dask.dataframe as dd

    if not isinstance(frame, dd.DataFrame):
        raise TypeError(kelvora._say("screen требует dask.dataframe.DataFrame; для таблицы pandas есть Model.batch"))
    cooling = _cooling_arguments(cct)
    threads = kelvora._threads(threads)
    domain, raw = kelvora._flag(domain, "domain"), kelvora._flag(raw, "raw")
    intervals = kelvora._flag(intervals, "intervals")
    critical = kelvora._flag(critical, "critical")
    if critical and cooling is None:
        raise ValueError(kelvora._say("critical требует cct"))
    allow_missing_networks = kelvora._flag(allow_missing_networks, "allow_missing_networks")
    jominy = _jominy_arguments(jominy, cooling, intervals)
    meta_frame = frame._meta
    conditions = {} if cooling is not None or jominy is not None else None
    # the columns are checked before anything runs
    _, id_column = kelvora._element_columns(meta_frame, conditions,
                                            kelvora.CONDITIONS if cooling is not None else kelvora._COOLING_CONDITIONS)
    if id_column is None:
        frame = with_row_ids(frame)
        id_dtype = np.dtype("int64")
    else:
        id_dtype = meta_frame[id_column].dtype
    if digest == "local":
        digest = network_digest(workdir, nets, allow_missing_networks)
    if jominy is not None:
        meta = kelvora.jominy_meta(jominy["distances_mm"], jominy["hband"], domain=domain,
                                   conditions=bool(conditions), index=meta_frame.index)
    elif cooling is not None:
        meta = kelvora.cooling_meta(id_dtype, index=meta_frame.index, domain=domain, intervals=intervals,
                                    conditions=bool(conditions), critical=critical,
                                    tempered=any(k in conditions for k in kelvora._TEMPERING_CONDITIONS))
    else:
        meta = kelvora.batch_meta(id_dtype, index=meta_frame.index, domain=domain, intervals=intervals)
    options = {"cct": cooling, "jominy": jominy, "domain": domain, "raw": raw, "intervals": intervals,
               "critical": critical, "allow_missing_networks": allow_missing_networks, "digest": digest}
    return frame.map_partitions(_screen_partition, os.fspath(workdir), os.fspath(nets) if nets else None,
                                graph_size, threads, options, meta=meta, enforce_metadata=False)


def partition_frame(frame, rows_per_partition):
    """A pandas DataFrame as a Dask DataFrame of partitions of about rows_per_partition rows."""
    import dask.dataframe as dd

    count = max(1, -(-len(frame) // max(1, int(rows_per_partition))))
    return dd.from_pandas(frame, npartitions=count, sort=False)
