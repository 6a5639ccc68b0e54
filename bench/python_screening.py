"""Rows per second of the Python module on one table in one run: Model.batch in this process,
kelvora.dask.screen on a local cluster of worker processes (one thread each), and python3 -m
kelvora.screen (file in, file out, in its own process without a scheduler and on the running cluster),
with kelvora-cli batch (file in, file out) as the reference of the same machine at the same moment.
Wall-clock rows per second and rows per CPU second (all processes: this one, the CLI, the workers), the
steadier figure on a shared machine.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_screening.py \\
        --cli build/release/bin/kelvora-cli --workdir data --rows 1000000
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

import dask.dataframe as dd
import numpy as np
import pandas as pd
from dask.distributed import Client, LocalCluster, wait

import kelvora
import kelvora.dask

# The wide screening table: ranges in mass percent.
RANGES = {"C": (0.1, 0.7), "Mn": (0.2, 2.0), "Si": (0.1, 2.0), "Cr": (0.0, 3.5), "Ni": (0.0, 4.5),
          "Mo": (0.0, 1.0), "W": (0.0, 1.0), "V": (0.0, 0.5), "Al": (0.0, 1.0)}


def cpu_seconds(client=None):
    """CPU time of this process, its finished children and, with a client, the cluster's workers."""
    own = time.process_time()
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    workers = sum(client.run(time.process_time).values()) if client else 0.0
    return own + children.ru_utime + children.ru_stime + workers


def timed(call, client=None):
    """Runs call; gives its result, wall-clock seconds and CPU seconds (see cpu_seconds)."""
    cpu = cpu_seconds(client)
    start = time.perf_counter()
    result = call()
    seconds = time.perf_counter() - start
    return result, seconds, cpu_seconds(client) - cpu


def batch_against_cli(args, model, frame, source, folder):
    """Model.batch and kelvora-cli batch in turn on the same rows, and Model.batch's time split into
    reading the DataFrame, the batch runner (with the interpreter lock released) and building the result."""
    batch, cli, phases = [], [], []
    for _ in range(args.repeat):
        _, seconds, cpu = timed(lambda: model.batch(frame, threads=args.threads))
        batch.append((args.rows / seconds, args.rows / cpu))
        read, read_seconds, _ = timed(lambda: kelvora._read_frame(frame))
        _, run_seconds, _ = timed(lambda: model._session.batch(read[0], read[1], args.threads))
        phases.append((read_seconds, run_seconds, seconds - read_seconds - run_seconds, seconds))
        if args.cli:
            _, seconds, cpu = timed(lambda: subprocess.run(
                [args.cli, "batch", "--workdir", args.workdir, "--threads", str(args.threads), "--input", source,
                 "--output", os.path.join(folder, "out.csv")], check=True, stderr=subprocess.DEVNULL))
            cli.append((args.rows / seconds, args.rows / cpu))
    print(f"{args.rows} rows, {args.threads} threads; load average {os.getloadavg()[0]:.1f}; best of "
          f"{args.repeat} (all runs)")
    for label, runs in [("Model.batch", batch), ("kelvora-cli batch, CSV file in and out", cli)]:
        if runs:
            print(f"  {label}: {max(r for r, _ in runs):,.0f} rows/s ({', '.join(f'{r:,.0f}' for r, _ in runs)}); "
                  f"{max(c for _, c in runs):,.0f} rows per CPU second")
    if batch and cli:
        print(f"  Model.batch / CLI: {max(r for r, _ in batch) / max(r for r, _ in cli):.2f} (rows/s), "
              f"{max(c for _, c in batch) / max(c for _, c in cli):.2f} (rows per CPU second)")
    read, run, build, total = min(phases, key=lambda p: p[3])
    print(f"  Model.batch's fastest run: {total:.2f} s = reading the DataFrame {read:.2f} s + batch runner "
          f"{run:.2f} s + building the result {build:.2f} s")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--workdir", default="data")
    parser.add_argument("--cli", default=None, help="kelvora-cli, for the reference run")
    parser.add_argument("--rows", type=int, default=400_000)
    parser.add_argument("--partitions", type=int, default=None,
                        help="partitions of the in-memory table (default 4 per worker, as kelvora.screen)")
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--threads", type=int, default=2, help="threads of the local Model.batch")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only-batch", action="store_true",
                        help="time only Model.batch against kelvora-cli batch (no cluster), and where "
                             "Model.batch spends its time")
    args = parser.parse_args()
    if args.partitions is None:
        args.partitions = 4 * args.workers

    rng = np.random.default_rng(15)
    frame = pd.DataFrame({name: rng.uniform(low, high, args.rows) for name, (low, high) in RANGES.items()})
    model = kelvora.Model(args.workdir)
    figures = {"batch": [], "dask": [], "dask_gather": [], "module": [], "module_running": [], "cli": []}
    per_cpu = {key: [] for key in figures}

    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.csv")
        frame.to_csv(source, index=False)
        if args.only_batch:
            return batch_against_cli(args, model, frame, source, folder)
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None, silence_logs=50) as cluster, Client(cluster) as client:
            parts = client.persist(dd.from_pandas(frame, npartitions=args.partitions))
            client.compute(kelvora.dask.screen(parts.head(10, compute=False), args.workdir)).result()
            for _ in range(args.repeat):
                local, seconds, cpu = timed(lambda: model.batch(frame, threads=args.threads))
                figures["batch"].append(args.rows / seconds)
                per_cpu["batch"].append(args.rows / cpu)
                screened = kelvora.dask.screen(parts, args.workdir)
                kept, seconds, cpu = timed(lambda: wait(client.persist(screened)), client)
                figures["dask"].append(args.rows / seconds)
                per_cpu["dask"].append(args.rows / cpu)
                del kept
                remote, seconds, cpu = timed(lambda: client.compute(screened).result(), client)
                figures["dask_gather"].append(args.rows / seconds)
                per_cpu["dask_gather"].append(args.rows / cpu)
                assert remote.equals(local)
                _, seconds, cpu = timed(lambda: subprocess.run(
                    [sys.executable, "-m", "kelvora.screen", "--workdir", args.workdir, "--workers",
                     str(args.workers), "--input", source, "--output", os.path.join(folder, "module.csv"),
                     "--progress", "none"], check=True, stderr=subprocess.DEVNULL))
                figures["module"].append(args.rows / seconds)
                per_cpu["module"].append(args.rows / cpu)
                os.remove(os.path.join(folder, "module.csv"))
                _, seconds, cpu = timed(lambda: subprocess.run(
                    [sys.executable, "-m", "kelvora.screen", "--workdir", args.workdir, "--scheduler",
                     cluster.scheduler_address, "--input", source, "--output", os.path.join(folder, "module.csv"),
                     "--progress", "none"], check=True, stderr=subprocess.DEVNULL), client)
                figures["module_running"].append(args.rows / seconds)
                per_cpu["module_running"].append(args.rows / cpu)
                os.remove(os.path.join(folder, "module.csv"))
                if args.cli:
                    _, seconds, cpu = timed(lambda: subprocess.run(
                        [args.cli, "batch", "--workdir", args.workdir, "--threads", str(args.threads),
                         "--input", source, "--output", os.path.join(folder, "out.csv")], check=True,
                        stderr=subprocess.DEVNULL))
                    figures["cli"].append(args.rows / seconds)
                    per_cpu["cli"].append(args.rows / cpu)

    print(f"{args.rows} rows; load average {os.getloadavg()[0]:.1f}; best of {args.repeat} (all runs)")
    labels = {"batch": f"Model.batch, {args.threads} threads, one process",
              "dask": f"kelvora.dask.screen, {args.workers} worker processes x 1 thread, "
                      f"{args.partitions} partitions in memory, results kept on the workers (persist)",
              "dask_gather": "the same, results gathered into one DataFrame on the client",
              "module": f"python3 -m kelvora.screen without a scheduler: {args.workers} threads in its own "
                        "process, CSV file in and out (start included)",
              "module_running": f"python3 -m kelvora.screen --scheduler (the running cluster of {args.workers} "
                                "workers), CSV file in and out",
              "cli": f"kelvora-cli batch, {args.threads} threads, CSV file in and out"}
    for key, values in figures.items():
        if values:
            runs = ", ".join(f"{v:,.0f}" for v in values)
            print(f"  {labels[key]}: {max(values):,.0f} rows/s ({runs}); "
                  f"{max(per_cpu[key]):,.0f} rows per CPU second")
    return 0


if __name__ == "__main__":
    sys.exit(main())
