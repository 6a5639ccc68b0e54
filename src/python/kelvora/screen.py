"""Screening a composition table on a Dask cluster from the command line:

    python3 -m kelvora.screen --workdir /opt/kelvora/data --scheduler tcp://host:8786 \\
        --input compositions.csv --output results.csv

The input is a comma-separated table as kelvora-cli batch reads it (a file, a folder of .csv files or a
glob); the output a table as kelvora-cli batch writes it (with --cct as batch --cct writes it): one
file when its name ends in .csv, else a new folder of one part-NNNNN.csv per partition. Each worker
computes its partitions and writes them as parts into a folder beside the output (which the workers
must see at the same path); at the end the parts are joined into the one table, or the folder is
renamed into place. With --gather the client writes every part itself instead (for workers that do
not share a folder with it). Without --scheduler a local cluster of --workers processes computes.
"""

import argparse
import glob
import math
import os
import shutil
import sys
import tempfile

ExitUsage = 2

# Partitions per worker thread: enough that a lost worker costs a small share and that the threads
# finish together, few enough that the per-partition cost stays small.
PartitionsPerThread = 4
MinPartitionBytes = 256 * 1024


def _arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m kelvora.screen",
        description="Screens a composition table as kelvora-cli batch does, on a Dask cluster.")
    parser.add_argument("--input", required=True, help="input table: a .csv file, a folder of them or a glob")
    parser.add_argument("--output", required=True, help="output: a .csv file, or a folder of partitions")
    parser.add_argument("--workdir", default=".", help="working folder with Nets, as the workers see it")
    parser.add_argument("--nets", default=None, help="network folder (default WORKDIR/Nets)")
    parser.add_argument("--graph-size", default="600x500", help="screen diagram in pixels, WxH")
    parser.add_argument("--scheduler", default=None, help="address of a Dask scheduler, e.g. tcp://host:8786")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--threads", type=int, default=1, help="batch threads per task")
    parser.add_argument("--blocksize", default=None,
                        help="input bytes per partition (default: the input split into 4 partitions per "
                             "worker thread of the cluster)")
    parser.add_argument("--retries", type=int, default=3, help="times a partition that fails is tried again")
    parser.add_argument("--gather", action="store_true",
                        help="the client writes the output (the workers need not see its folder)")
    parser.add_argument("--allow-missing-networks", action="store_true",
                        help="compute without missing or malformed network files, as the window does")
    parser.add_argument("--domain", action="store_true", help="add the domain column, as kelvora-cli --domain")
    parser.add_argument("--cct", action="store_true",
                        help="continuous cooling: one row per composition and path, as kelvora-cli batch --cct")
    parser.add_argument("--rates", default=None, help="with --cct: cooling rates in °C/s, comma-separated")
    parser.add_argument("--t85", default=None, help="with --cct: t8/5 times in s, comma-separated")
    parser.add_argument("--austenitize", type=float, default=None, help="with --cct: austenitizing °C")
    parser.add_argument("--grain-size", type=float, default=None, help="with --cct: ASTM grain size number")
    parser.add_argument("--progress", choices=["auto", "bar", "none"], default="auto",
                        help="progress bar on stderr (auto: when stderr is a terminal)")
    return parser.parse_args(argv)


def _numbers(text, option):
    try:
        return [float(part) for part in text.split(",") if part.strip()]
    except ValueError:
        raise ValueError(f"{option}: '{text}' is not a comma-separated list of numbers") from None


def _cooling(args):
    given = [name for name in ("rates", "t85", "austenitize", "grain_size") if getattr(args, name) is not None]
    if not args.cct:
        if given:
            raise ValueError(f"--{given[0].replace('_', '-')} needs --cct")
        return None
    options = {}
    if args.rates is not None:
        options["rates"] = _numbers(args.rates, "--rates")
    if args.t85 is not None:
        options["t85"] = _numbers(args.t85, "--t85")
    if args.austenitize is not None:
        options["austenitize"] = args.austenitize
    if args.grain_size is not None:
        options["grain_size"] = args.grain_size
    return options


def _input_paths(text):
    if os.path.isdir(text):
        paths = sorted(glob.glob(os.path.join(text, "*.csv")))
    elif any(c in text for c in "*?["):
        paths = sorted(glob.glob(text))
    else:
        paths = [text] if os.path.isfile(text) else []
    if not paths:
        raise FileNotFoundError(f"cannot read {text}: no such file")
    return paths


def _blocksize(paths, threads, given):
    """Input bytes per partition: as given, or the input split into PartitionsPerThread partitions per
    worker thread of the cluster."""
    if given:
        return given
    total = sum(os.path.getsize(p) for p in paths)
    return max(MinPartitionBytes, math.ceil(total / max(1, PartitionsPerThread * threads)))


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def _write_part(frame, path, header):
    """Writes a part under a temporary name and renames it into place: a part written twice (a worker
    lost after writing it) is replaced, never doubled. Files get the user's umask. Gives the rows."""
    import kelvora

    text = kelvora.to_csv_text(frame, header=header)
    temporary = f"{path}.{os.getpid()}.tmp"
    with open(temporary, "w", encoding="utf-8", newline="") as file:
        file.write(text)
    os.replace(temporary, path)
    return len(frame)


def _screen_and_write(partition, number, folder, workdir, nets, graph_size, threads, options, header):
    """On a worker: one partition screened and written as folder/part-NNNNN.csv; gives its rows."""
    import kelvora.dask

    result = kelvora.dask._screen_partition(partition, workdir, nets, graph_size, threads, options)
    return _write_part(result, os.path.join(folder, f"part-{number:05d}.csv"), header or number == 0)


class _Progress:
    """Rows done of the partitions, as a tqdm bar on a terminal, otherwise silent."""

    def __init__(self, total, enabled):
        self.bar = None
        if enabled:
            from tqdm import tqdm

            self.bar = tqdm(total=total, unit="part", file=sys.stderr, dynamic_ncols=True)

    def add(self, rows):
        if self.bar is not None:
            self.bar.update(1)
            self.bar.set_postfix(rows=rows, refresh=False)

    def close(self):
        if self.bar is not None:
            self.bar.close()


def screen_table(client, args):
    """Reads, screens and writes as the arguments say; gives the number of rows."""
    import dask
    import dask.dataframe as dd
    from distributed import as_completed

    import kelvora
    import kelvora.dask

    cooling = _cooling(args)
    paths = _input_paths(args.input)
    cluster_threads = sum(client.nthreads().values()) or 1
    frame = dd.read_csv(paths, dtype=str, keep_default_na=False,
                        blocksize=_blocksize(paths, cluster_threads, args.blocksize))
    _, id_column = kelvora._element_columns(frame._meta)
    if id_column is None:
        frame = kelvora.dask.with_row_ids(frame)
    digest = kelvora.dask.network_digest(args.workdir, args.nets, args.allow_missing_networks)
    options = {"cct": kelvora.dask._cooling_arguments(cooling if cooling is not None else None),
               "domain": args.domain, "raw": True, "allow_missing_networks": args.allow_missing_networks,
               "digest": digest}

    single = args.output.lower().endswith(".csv")
    target = os.path.abspath(args.output)
    parent = os.path.dirname(target)
    if not single and os.path.exists(target) and (not os.path.isdir(target) or os.listdir(target)):
        raise FileExistsError(f"{args.output} exists and is not an empty folder")
    # the parts are written into a new folder beside the output and joined or renamed at the end: a
    # failed run leaves nothing
    parts = tempfile.mkdtemp(prefix=".screen-", dir=parent)
    os.chmod(parts, 0o777 & ~_umask())
    parts_list = frame.to_delayed()
    show = args.progress == "bar" or (args.progress == "auto" and sys.stderr.isatty())
    progress = _Progress(len(parts_list), show)
    rows = 0
    try:
        if args.gather:
            result = kelvora.dask.screen(frame, args.workdir, nets=args.nets, graph_size=args.graph_size,
                                         threads=args.threads, cct=options["cct"], domain=args.domain,
                                         raw=True, allow_missing_networks=args.allow_missing_networks,
                                         digest=digest)
            futures = client.compute(result.to_delayed(), retries=args.retries)
            for number, future in enumerate(futures):
                part = future.result()
                future.release()
                rows += _write_part(part, os.path.join(parts, f"part-{number:05d}.csv"),
                                    number == 0 or not single)
                progress.add(rows)
        else:
            tasks = [dask.delayed(_screen_and_write, pure=False)(
                part, number, parts, args.workdir, args.nets, args.graph_size, args.threads, options,
                not single) for number, part in enumerate(parts_list)]
            futures = client.compute(tasks, retries=args.retries)
            for future in as_completed(futures):
                rows += future.result()
                future.release()
                progress.add(rows)
        progress.close()
        names = sorted(os.listdir(parts))
        if len(names) != len(parts_list):
            raise OSError(f"the workers wrote {len(names)} of {len(parts_list)} parts into {parts}: "
                          "do they see the output's folder at the same path? (--gather writes it here)")
        if single:
            joined = os.path.join(parts, "joined.csv.tmp")
            with open(joined, "wb") as out:
                for name in names:
                    with open(os.path.join(parts, name), "rb") as part:
                        shutil.copyfileobj(part, out, 1 << 20)
            os.replace(joined, target)
            shutil.rmtree(parts, ignore_errors=True)
        else:
            if os.path.isdir(target):
                os.rmdir(target)
            os.rename(parts, target)
    except BaseException:
        progress.close()
        shutil.rmtree(parts, ignore_errors=True)
        raise
    return rows


def main(argv=None):
    args = _arguments(argv)
    try:
        from dask.distributed import Client, LocalCluster

        import kelvora

        if args.threads < 1 or args.workers < 1 or args.retries < 0:
            raise ValueError("--threads and --workers must be at least 1, --retries at least 0")
        _cooling(args)  # wrong cooling options are refused before a cluster starts
        if args.scheduler:
            with Client(args.scheduler) as client:
                screen_table(client, args)
        else:
            args.workdir = os.path.abspath(args.workdir)
            args.nets = os.path.abspath(args.nets) if args.nets else None
            nets = args.nets or os.path.join(args.workdir, "Nets")
            if not os.path.isdir(nets):
                raise FileNotFoundError(f"network folder {nets} does not exist (give --workdir or --nets)")
            kelvora.Model(args.workdir, nets=args.nets,
                          allow_missing_networks=args.allow_missing_networks)  # refused before the cluster
            with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                screen_table(client, args)
    except (OSError, ValueError, TypeError) as error:
        print(f"kelvora.screen: {error}", file=sys.stderr)
        return ExitUsage
    return 0


if __name__ == "__main__":
    sys.exit(main())
