#!/usr/bin/python3
"""The end-quench curves of kelvora-cli against published hardenability bands (H-bands).

Each grade is computed at the middle of its composition ranges (boron grades with 0.002 % free boron) with
`kelvora-cli batch --jominy`; its hardness is compared at every distance of its band with the band's
middle (MAE) and limits (share inside). Nothing in the end-quench computation is fitted to the bands, so
every figure is out of sample; they are given per steel series (the grouping a cross-validation would
use). Beside it, Just's regression of end-quench hardness on composition (E. Just, Metal Progress 96,
1969: J = 88 C^0.5 - 0.0135 E^2 C^0.5 + 19 Cr + 6.3 Ni + 16 Mn + 35 Mo + 5 Si - 0.82 G - 20 E^0.5 +
2.11 E - 2, E the distance in sixteenths of an inch, G the ASTM grain size, here 7; at most
60 C^0.5 + 20; boron not in it) as a reference.

Usage: hband_check.py BANDS_CSV KELVORA_CLI WORKDIR [--no-latent-heat]
Prints summary figures only.
"""
import io
import math
import subprocess
import sys

import pandas as pd

ELEMENTS = ["C", "Mn", "Si", "Cr", "Ni", "Mo", "V"]
FREE_BORON = 0.002  # mass %, boron grades


def series(grade):
    g = grade.rstrip("H")
    if "B" in g:
        return g[: g.index("B") + 1]
    return g[:2] + "xx"


def middle(rows, element):
    lo, hi = rows[element + "_min"].iloc[0], rows[element + "_max"].iloc[0]
    if pd.isna(lo) and pd.isna(hi):
        return 0.0
    if pd.isna(lo):
        return float(hi)
    if pd.isna(hi):
        return float(lo)
    return (float(lo) + float(hi)) / 2


def just(comp, e):
    c = comp["C"]
    j = (88 * math.sqrt(c) - 0.0135 * e * e * math.sqrt(c) + 19 * comp["Cr"] + 6.3 * comp["Ni"]
         + 16 * comp["Mn"] + 35 * comp["Mo"] + 5 * comp["Si"] - 0.82 * 7 - 20 * math.sqrt(e) + 2.11 * e - 2)
    return min(j, 60 * math.sqrt(c) + 20)


def main(bands_csv, cli, workdir, *extra):
    bands = pd.read_csv(bands_csv)
    grades = {}
    for grade, rows in bands.groupby("grade", sort=False):
        grades[grade] = {e: middle(rows, e) for e in ELEMENTS}
    distances = sorted(bands.distance_mm.unique())
    computed = {}
    for boron in (False, True):
        chosen = [g for g in grades if ("B" in g.rstrip("H")) == boron]
        table = "id," + ",".join(ELEMENTS[:6]) + ",V\n" + "".join(
            g + "," + ",".join(str(grades[g][e]) for e in ELEMENTS) + "\n" for g in chosen)
        out = subprocess.run([cli, "batch", "--workdir", workdir, "--jominy", "--threads", "2", "--boron",
                              str(FREE_BORON if boron else 0), "--distances-mm", ",".join(map(str, distances))] + list(extra),
                             input=table, capture_output=True, text=True, check=True).stdout
        frame = pd.read_csv(io.StringIO(out)).set_index("id")
        for g in chosen:
            computed[g] = frame.loc[g]
    rows = []
    for _, r in bands.iterrows():
        value = computed[r.grade].get("J" + format(r.distance_mm, "g") + "_HRC")
        model = 20.0 if pd.isna(value) else float(value)  # below the C scale counts as 20 HRC
        reference = just(grades[r.grade], r.J16)
        lo = None if pd.isna(r.HRC_min) else r.HRC_min
        hi = None if pd.isna(r.HRC_max) else r.HRC_max
        mid = (lo + hi) / 2 if lo is not None and hi is not None else None
        for name, v in (("model", model), ("Just", reference)):
            rows.append(dict(series=series(r.grade), grade=r.grade, J16=r.J16, method=name,
                             error=None if mid is None else v - mid,
                             inside=(lo is None or v >= lo - 1e-9) and (hi is None or v <= hi + 1e-9)))
    frame = pd.DataFrame(rows)
    frame["abs"] = frame.error.abs()
    print("overall:")
    print(frame.groupby("method").agg(MAE=("abs", "mean"), bias=("error", "mean"), inside=("inside", "mean"),
                                      points=("inside", "size")).round(2).to_string())
    print("\nby series (MAE HRC / share inside):")
    print(frame.pivot_table(index="series", columns="method", values=["abs", "inside"], aggfunc="mean")
          .round(2).to_string())
    print("\nby distance J16 (MAE HRC / share inside):")
    near = frame[frame.J16.isin([1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32])]
    print(near.pivot_table(index="J16", columns="method", values=["abs", "inside"], aggfunc="mean")
          .round(2).to_string())


if __name__ == "__main__":
    main(*sys.argv[1:])
