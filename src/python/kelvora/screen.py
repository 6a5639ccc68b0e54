"""Screening a composition table on a Dask cluster from the command line:

    python3 -m kelvora.screen --workdir /opt/kelvora/data --scheduler tcp://host:8786 \\
        --input compositions.csv --output results.csv

The input is a comma-separated table as kelvora-cli batch reads it (a file, a folder of .csv files or a
glob; with --cct its condition columns B, T_aust, hold, grain_size, temper_T, temper_time too); the
output a table as kelvora-cli batch writes it (with --cct as batch --cct writes it): one file when its
name ends in .csv, else a new folder of one part-NNNNN.csv per partition. The input is
cut at line ends into blocks; each worker reads its blocks, screens them with the batch runner of
kelvora-cli and writes them as parts into a folder beside the output (which the workers must see at the
same path); at the end the parts are joined into the one table, or the folder is renamed into place.
With --gather the client writes every part itself instead (for workers that do not share a folder with
it). Without --scheduler this process screens the blocks itself, one after another on --workers threads,
without a cluster.
"""

import argparse
import glob
import math
import os
import queue
import re
import shutil
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np

ExitUsage = 2
ExitInterrupted = 130  # as a shell reports a command ended by Ctrl-C

# Partitions per screening thread: enough that a lost worker costs a small share and that the threads
# finish together, few enough that the per-partition cost stays small.
PartitionsPerThread = 4
MinPartitionBytes = 256 * 1024


def _arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m kelvora.screen",
        description="Screens a composition table as kelvora-cli batch does, on a Dask cluster.")
    parser.add_argument("--version", action="version", version=f"%(prog)s {_version()}")
    parser.add_argument("--input", required=True, help="input table: a .csv file, a folder of them or a glob")
    parser.add_argument("--output", required=True, help="output: a .csv file, or a folder of partitions")
    parser.add_argument("--workdir", default=".", help="working folder with Nets, as the workers see it")
    parser.add_argument("--nets", default=None, help="network folder (default WORKDIR/Nets)")
    parser.add_argument("--graph-size", default="600x500", help="screen diagram in pixels, WxH")
    parser.add_argument("--scheduler", default=None, help="address of a Dask scheduler, e.g. tcp://host:8786")
    parser.add_argument("--workers", type=int, default=2,
                        help="without --scheduler: threads screening in this process")
    parser.add_argument("--threads", type=int, default=1, help="batch threads per task")
    parser.add_argument("--blocksize", default=None,
                        help="input bytes per partition (default: the input split into 4 partitions per "
                             "screening thread)")
    parser.add_argument("--retries", type=int, default=3, help="times a partition that fails is tried again")
    parser.add_argument("--gather", action="store_true",
                        help="the client writes the output (the workers need not see its folder)")
    parser.add_argument("--allow-missing-networks", action="store_true",
                        help="compute without missing or malformed network files, as the window does")
    parser.add_argument("--domain", action="store_true", help="add the domain column, as kelvora-cli --domain")
    parser.add_argument("--intervals", action="store_true",
                        help="add the error-band columns, as kelvora-cli batch --intervals (with --cct: the "
                             "± of HV and of the start temperatures)")
    parser.add_argument("--cct", action="store_true",
                        help="continuous cooling: one row per composition and path, as kelvora-cli batch --cct")
    parser.add_argument("--rates", default=None,
                        help="with --cct: cooling rates in °C/s, separated by commas or blanks")
    parser.add_argument("--t85", default=None, help="with --cct: t8/5 times in s, separated by commas or blanks")
    parser.add_argument("--austenitize", type=float, default=None,
                        help="with --cct or --jominy: austenitizing °C")
    parser.add_argument("--grain-size", type=float, default=None,
                        help="with --cct or --jominy: ASTM grain size number")
    parser.add_argument("--hold", type=float, default=None, help="with --cct or --jominy: hold at the "
                        "austenitizing temperature, s")
    parser.add_argument("--boron", type=float, default=None,
                        help="with --cct or --jominy: free boron, mass percent")
    parser.add_argument("--critical", action="store_true",
                        help="with --cct: add each composition's critical cooling for 50 %% and 90 %% martensite "
                             "(rate50, rate90, t85_50, t85_90), as kelvora-cli batch --cct --critical")
    parser.add_argument("--jominy", action="store_true",
                        help="end-quench curves: one row per composition, as kelvora-cli batch --jominy (with "
                             "--austenitize, --grain-size, --hold, --boron)")
    parser.add_argument("--distances-mm", default=None,
                        help="with --jominy: distances from the quenched end, mm, separated by commas or blanks")
    parser.add_argument("--hband", default=None, help="with --jominy: a hardenability band (CSV), as the CLI's")
    parser.add_argument("--no-latent-heat", action="store_true",
                        help="with --jominy: leave the heat of the transformations out of the bar's heat flow")
    parser.add_argument("--progress", choices=["auto", "bar", "none"], default="auto",
                        help="progress bar on stderr (auto: when stderr is a terminal)")
    return parser.parse_args(argv)


def _version():
    import kelvora

    return kelvora.__version__


_CONDITION_OPTIONS = ("austenitize", "grain_size", "hold", "boron")


def _cooling(args):
    names = ("rates", "t85") + _CONDITION_OPTIONS
    given = [name for name in names if getattr(args, name) is not None]
    if not args.cct:
        paths = [name for name in given if name in ("rates", "t85")] + (["critical"] if args.critical else [])
        if paths:
            raise ValueError(f"--{paths[0]} needs --cct")
        if given and not args.jominy:
            raise ValueError(f"--{given[0].replace('_', '-')} needs --cct or --jominy")
        return None
    import kelvora.dask

    options = {name: getattr(args, name) for name in given}
    try:
        return kelvora.dask._cooling_arguments(options)  # checked as the CLI checks them, before any row
    except (TypeError, ValueError) as error:
        # the options under their names on this command line
        text = re.sub(r"\b(rates|t85|austenitize|grain_size|hold|boron)\b",
                      lambda match: "--" + match.group(1).replace("_", "-"), str(error))
        raise ValueError(text) from None


def _jominy(args):
    """The end-quench options as the batch runner takes them (distances, band text, austenitize,
    grain_size, hold, boron, latent heat), checked as kelvora-cli batch --jominy checks them; None
    without --jominy."""
    if not args.jominy:
        given = [name for name in ("distances_mm", "hband") if getattr(args, name) is not None]
        given += ["no_latent_heat"] if args.no_latent_heat else []
        if given:
            raise ValueError(f"--{given[0].replace('_', '-')} needs --jominy")
        return None
    if args.cct:
        raise ValueError("--jominy and --cct: give one of them")
    import kelvora

    distances = kelvora._numbers(args.distances_mm, "--distances-mm") if args.distances_mm else []
    for d in distances:
        if not 0 <= d <= 100:
            raise ValueError(f"--distances-mm: {d!r} mm is outside the bar (0 .. 100 mm from the quenched end)")
    band = ""
    if args.hband is not None:
        with open(args.hband, encoding="utf-8") as file:
            band = file.read()
    options = {name: getattr(args, name) for name in _CONDITION_OPTIONS if getattr(args, name) is not None}
    try:
        checked = kelvora._cooling_settings(rates=[1.0], **options)
    except (TypeError, ValueError) as error:
        text = re.sub(r"\b(austenitize|grain_size|hold|boron)\b",
                      lambda match: "--" + match.group(1).replace("_", "-"), str(error))
        raise ValueError(text) from None
    return (distances, band, checked["austenitize"], checked["grain_size"], checked["hold"], checked["boron"],
            not args.no_latent_heat)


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


def _bytes(text):
    """A size such as 16MB, 40kB or 1000000 in bytes."""
    units = {"": 1, "b": 1, "kb": 10**3, "mb": 10**6, "gb": 10**9, "kib": 2**10, "mib": 2**20, "gib": 2**30}
    text = str(text).strip().lower()
    number = text.rstrip("kmgib")
    try:
        return max(1, int(float(number) * units[text[len(number):]]))
    except (KeyError, ValueError):
        raise ValueError(f"--blocksize: '{text}' is not a size such as 16MB") from None


def _blocksize(paths, threads, given):
    """Input bytes per partition: as given, or the input split into PartitionsPerThread partitions per
    screening thread (the cluster's worker threads times the batch threads of each task)."""
    if given:
        return _bytes(given)
    total = sum(os.path.getsize(p) for p in paths)
    return max(MinPartitionBytes, math.ceil(total / max(1, PartitionsPerThread * threads)))


class _Block:
    """A part of an input file: its header line and the bytes start .. end of whole lines after it."""

    def __init__(self, path, header, start, end):
        self.path, self.header, self.start, self.end = path, header, start, end
        self.first_row = 1   # of the whole input, numbered across files
        self.first_line = 2  # of its file


def _blocks(paths, blocksize):
    """The input files cut into blocks of whole records of about blocksize bytes, by the rules of the
    batch table reader (a line break inside quotes stays in its record; the header is the first record,
    blank lines before it passed over), each with its file's header and the line its rows start on."""
    import kelvora

    blocks = []
    for path in paths:
        header, start, header_lines, ends = kelvora._kelvora.split_table(path, blocksize)
        first = len(blocks)
        for end in ends:
            blocks.append(_Block(path, header, start, end))
            start = end
        blocks[first].first_line = header_lines + 1
    return blocks


def _count_block(block):
    """On a worker: (rows, line feeds) of a block, counted by the module straight from the file."""
    import kelvora

    return kelvora._kelvora.count_file_records(block.path, block.start, block.end)


def _screen_block(block, number, folder, workdir, nets, graph_size, threads, options, write):
    """On a worker: one block screened as kelvora-cli batch screens it, with the header of its table;
    written as folder/part-NNNNN.csv by the batch runner, which reads the block from the input itself
    (gives its rows), or, when not write, given back as text."""
    import kelvora
    import kelvora.dask

    model = kelvora.dask.worker_model(workdir, nets, graph_size, options["allow_missing_networks"],
                                      options["digest"])
    cooling = options["cct"]
    if cooling is not None:
        cooling = (cooling["rates"], cooling["t85"], cooling.get("austenitize"), cooling.get("grain_size"),
                   float(cooling.get("hold", kelvora._kelvora.DEFAULT_HOLD)), float(cooling.get("boron", 0.0)))
    critical = bool(options.get("critical"))
    jominy = options.get("jominy")
    try:
        if not write:
            with open(block.path, "rb") as file:
                file.seek(block.start)
                text = block.header + file.read(block.end - block.start)
            # the header follows the table's condition columns
            return model._session.batch_table(text, block.first_row, block.first_line, threads,
                                              options["domain"], cooling, options["intervals"], header=True,
                                              critical=critical, jominy=jominy)
        path = os.path.join(folder, f"part-{number:05d}.csv")
        temporary = f"{path}.{os.getpid()}.{threading.get_ident()}.tmp"
        rows = model._session.batch_file(block.path, block.header, block.start, block.end, block.first_row,
                                         block.first_line, threads, options["domain"], cooling,
                                         options["intervals"], temporary, critical=critical, jominy=jominy)
    except ValueError as error:
        raise ValueError(f"{block.path}: {error}") from None
    os.replace(temporary, path)  # a block written twice (a worker lost after writing) is replaced
    return rows


class _Progress:
    """Partitions done, as a tqdm bar on a terminal, otherwise silent."""

    def __init__(self, total, enabled):
        self.bar = None
        if enabled:
            from tqdm import tqdm

            self.bar = tqdm(total=total, unit="part", file=sys.stderr, dynamic_ncols=True)

    def add(self, rows):
        if self.bar is not None:
            self.bar.update(1)
            self.bar.set_postfix_str(f"rows={rows}", refresh=False)  # whole, not 1e+6

    def close(self):
        if self.bar is not None:
            self.bar.close()


class _ClusterTasks:
    """The blocks' tasks on a Dask cluster, through its client."""

    def __init__(self, client):
        from distributed import as_completed

        self.client = client
        self.done = as_completed()
        self.threads = sum(client.nthreads().values()) or 1  # tasks side by side

    def submit(self, function, *args, retries, priority=0):
        """Starts function(*args); gives the key completed() names it by."""
        future = self.client.submit(function, *args, retries=retries, pure=False, priority=priority)
        self.done.add(future)
        return future.key

    def completed(self):
        """(key, result) of each task as it ends, also of those submitted meanwhile; a task that failed
        raises its exception."""
        for future in self.done:
            result = future.result()
            future.release()
            yield future.key, result

    def close(self):
        """Nothing to wait for here: the cluster's tasks end with its client."""


class _LocalTasks:
    """The blocks' tasks in this process, one after another in the order submitted, without Dask: the
    batch runner of each block runs on the threads the arguments give, as kelvora-cli batch does."""

    def __init__(self):
        self.pool = ThreadPoolExecutor(1)
        self.done = queue.SimpleQueue()
        self.submitted = 0
        self.threads = 1

    def submit(self, function, *args, retries, priority=0):
        """As _ClusterTasks.submit; the tasks run in the order submitted, whatever their priority."""
        key = self.submitted
        self.submitted += 1
        self.pool.submit(_retried, function, args, retries).add_done_callback(
            lambda future: self.done.put((key, future)))
        return key

    def completed(self):
        finished = 0
        while finished < self.submitted:
            key, future = self.done.get()
            finished += 1
            yield key, future.result()

    def close(self):
        """Drops the tasks not started and waits for the one running (a block being written)."""
        self.pool.shutdown(cancel_futures=True)


def _retried(function, args, retries):
    """function(*args), tried again up to retries times while it raises."""
    for _ in range(retries):
        try:
            return function(*args)
        except Exception:  # tried again; the last try raises
            continue
    return function(*args)


def screen_table(tasks, args):
    """Reads, screens and writes as the arguments say, with the tasks of a cluster (_ClusterTasks) or of
    this process (_LocalTasks); gives the number of rows. The tasks read the blocks of the input, count
    their rows (for the row numbers and line numbers of the whole table), then screen and write them."""
    import kelvora
    import kelvora.dask

    cooling = _cooling(args)
    paths = _input_paths(args.input)
    blocks = _blocks(paths, _blocksize(paths, tasks.threads * args.threads, args.blocksize))
    digest = kelvora.dask.network_digest(args.workdir, args.nets, args.allow_missing_networks)
    options = {"cct": cooling, "domain": args.domain, "intervals": args.intervals, "critical": args.critical,
               "jominy": _jominy(args),
               "allow_missing_networks": args.allow_missing_networks, "digest": digest}

    single = args.output.lower().endswith(".csv")
    target = os.path.abspath(args.output)
    parent = os.path.dirname(target)
    if not single and os.path.exists(target) and (not os.path.isdir(target) or os.listdir(target)):
        raise FileExistsError(f"{args.output} exists and is not an empty folder")

    # the parts are written into a new folder beside the output and joined or renamed at the end: a
    # failed run leaves nothing
    parts = tempfile.mkdtemp(prefix=".screen-", dir=parent)
    os.chmod(parts, 0o777 & ~_umask())
    show = args.progress == "bar" or (args.progress == "auto" and sys.stderr.isatty())
    progress = _Progress(len(blocks), show)
    rows = 0
    try:
        # A block is screened as soon as the blocks before it are counted (its first row and line follow
        # from theirs): counting and screening share one stream of results, without a pause between.
        counted = {tasks.submit(_count_block, block, retries=args.retries, priority=1): number
                   for number, block in enumerate(blocks)}
        counts = [None] * len(blocks)
        screening = {}

        def submit_counted():
            number = len(screening)
            while number < len(blocks) and (number == 0 or counts[number - 1] is not None):
                block = blocks[number]
                if number > 0:
                    before, (records, lines) = blocks[number - 1], counts[number - 1]
                    block.first_row = before.first_row + records
                    if before.path == block.path:
                        block.first_line = before.first_line + lines
                key = tasks.submit(_screen_block, block, number, parts, args.workdir, args.nets, args.graph_size,
                                   args.threads, options, not args.gather, retries=args.retries)
                screening[key] = number
                number += 1

        submit_counted()
        for key, result in tasks.completed():
            if key in counted:
                counts[counted[key]] = result
                submit_counted()
                continue
            if args.gather:
                _write_part(result, os.path.join(parts, f"part-{screening[key]:05d}.csv"))
                result = result.count(b"\n") - 1
            rows += result
            progress.add(rows)
        progress.close()
        names = sorted(n for n in os.listdir(parts) if n.endswith(".csv"))
        if len(names) != len(blocks):
            raise OSError(f"the workers wrote {len(names)} of {len(blocks)} parts into {parts}: "
                          "do they see the output's folder at the same path? (--gather writes it here)")
        if single:
            # each part starts with the header (one line, which follows the table's condition columns):
            # the table keeps the first one
            joined = os.path.join(parts, "joined.tmp")
            with open(joined, "wb") as out:
                for number, name in enumerate(names):
                    with open(os.path.join(parts, name), "rb") as part:
                        header = len(part.readline())
                        _append(part, out, 0 if number == 0 else header)
            os.replace(joined, target)
            shutil.rmtree(parts, ignore_errors=True)
        else:
            if os.path.isdir(target):
                os.rmdir(target)
            os.rename(parts, target)
    except BaseException:
        progress.close()
        tasks.close()  # no block still writing into the folder removed here
        shutil.rmtree(parts, ignore_errors=True)
        raise
    return rows


def _append(source, target, offset):
    """Appends the file source from byte offset on to the file target (open files; target written only
    through this function): in the kernel where it can, without the bytes passing through this process."""
    size = os.fstat(source.fileno()).st_size
    try:
        while offset < size:
            copied = os.copy_file_range(source.fileno(), target.fileno(), size - offset, offset)
            if copied == 0:
                break
            offset += copied
    except (AttributeError, OSError):
        pass  # no such call here, or not between these files: copied below
    if offset < size:
        source.seek(offset)
        shutil.copyfileobj(source, target, 1 << 20)


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def _write_part(text, path):
    """Writes a part under a temporary name and renames it into place; the file gets the user's umask."""
    temporary = f"{path}.{os.getpid()}.tmp"
    with open(temporary, "wb") as file:
        file.write(text)
    os.replace(temporary, path)


def main(argv=None):
    args = _arguments(argv)
    try:
        import kelvora

        if args.threads < 1 or args.workers < 1 or args.retries < 0:
            raise ValueError("--threads and --workers must be at least 1, --retries at least 0")
        _cooling(args)  # wrong cooling options are refused before a cluster starts
        _jominy(args)
        if args.scheduler:
            from dask.distributed import Client

            with Client(args.scheduler) as client:
                screen_table(_ClusterTasks(client), args)
        else:
            args.workdir = os.path.abspath(args.workdir)
            args.nets = os.path.abspath(args.nets) if args.nets else None
            nets = args.nets or os.path.join(args.workdir, "Nets")
            if not os.path.isdir(nets):
                raise FileNotFoundError(f"network folder {nets} does not exist (give --workdir or --nets)")
            model = kelvora.Model(args.workdir, nets=args.nets,
                                  allow_missing_networks=args.allow_missing_networks)  # refused before anything runs
            if args.intervals:
                model._session.nose_intervals(np.zeros((0, 9)), np.zeros((0, 5)))  # the band file is read
            # On one machine the blocks are screened in this process, one after another on all the
            # threads: no cluster to start and import into, the networks loaded once, no block left to
            # finish alone at the end.
            args.threads *= args.workers
            tasks = _LocalTasks()
            try:
                screen_table(tasks, args)
            finally:
                tasks.close()
    except (OSError, ValueError, TypeError) as error:
        # the model's advice under this command's name for it
        text = str(error).replace("allow_missing_networks=True", "--allow-missing-networks")
        print(f"kelvora.screen: {text}", file=sys.stderr)
        return ExitUsage
    except KeyboardInterrupt:
        print("kelvora.screen: interrupted; nothing was written", file=sys.stderr)
        return ExitInterrupted
    return 0


if __name__ == "__main__":
    sys.exit(main())
