#!/usr/bin/python3
"""kelvora-cli batch --cct with and without --temper on the same random table, run in turns: the CPU time
(user + system) of each run, and the medians side by side.

    python3 bench/temper_cli_timing.py build/release/bin/kelvora-cli [rows] [turns]
"""

import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RANGES = [(0.1, 0.7), (0.2, 2), (0.1, 1), (0, 2), (0, 3), (0, 0.5)]  # C Mn Si Cr Ni Mo, mass %


def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime


def main():
    cli = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    turns = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    generator = random.Random(21)
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "steels.csv")
        with open(table, "w") as f:
            f.write("id,C,Mn,Si,Cr,Ni,Mo\n")
            for r in range(1, rows + 1):
                f.write(f"{r}," + ",".join(repr(generator.uniform(lo, hi)) for lo, hi in RANGES) + "\n")
        plain = [cli, "batch", "--workdir", os.path.join(ROOT, "data"), "--cct", "--threads", "1", "--input", table]
        times = {"batch --cct": [], "batch --cct --temper 600:3600": []}
        for _ in range(turns):
            times["batch --cct"].append(cpu_seconds(plain))
            times["batch --cct --temper 600:3600"].append(cpu_seconds(plain + ["--temper", "600:3600"]))
    for name, values in times.items():
        print(f"{name:32} median {statistics.median(values):.3f} s CPU  ({', '.join(f'{v:.3f}' for v in values)})")
    base, tempered = (statistics.median(v) for v in times.values())
    print(f"tempering adds {100 * (tempered / base - 1):+.1f} % ({rows} rows, one thread)")


if __name__ == "__main__":
    main()
