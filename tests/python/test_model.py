"""kelvora.Model against kelvora-cli on the same working folder: the same numbers, texts and pictures."""

import json
import threading
import time

import numpy as np
import pandas as pd
import pytest

import kelvora
from conftest import wide_table

# Rows the batch table reader takes or refuses, beside the random ones: blank cells (0), negative and
# exponent notation, texts that are not numbers, a value that overflows.
SPECIAL_ROWS = [
    ["edge-blank", "0.4", "", "", "1", "", "", "", "", ""],
    ["bad-spaces", "0.4", "", " ", "1", "", "", "", "", ""],
    ["bad-negative", "0.3", "-0.5", "0.2", "1e-1", "0", "0", "0", "0", "0"],
    ["edge-carbon-low", "0.02", "0.5", "0.3", "0", "0", "0", "0", "0", "0"],
    ["bad-text", "0.3", "abc", "0.2", "0", "0", "0", "0", "0", "0"],
    ["bad-comma", "0,3", "0.5", "0.2", "0", "0", "0", "0", "0", "0"],
    ["bad-nan", "0.3", "0.5", "0.2", "0", "0", "0", "0", "nan", "0"],
    ["bad-overflow", "0.3", "0.5", "0.2", "0", "0", "0", "0", "0", "1e999"],
]


def text_table(rows, seed):
    """Wide random rows as the texts a CSV file holds (reals written shortest), plus SPECIAL_ROWS."""
    frame = wide_table(rows, seed)
    texts = frame.astype(str)  # repr of a double reads back exactly
    special = pd.DataFrame(SPECIAL_ROWS, columns=texts.columns)
    return pd.concat([texts.iloc[: rows // 2], special, texts.iloc[rows // 2:]], ignore_index=True)


def test_batch_equals_cli_table(model, cli, tmp_path):
    # given the same table as a file for the CLI and as a DataFrame of texts for the module
    table = text_table(3000, seed=15)
    source = tmp_path / "in.csv"
    source.write_text(table.to_csv(index=False, lineterminator="\n"), encoding="utf-8")
    cli("batch", "--threads", 2, "--input", source, "--output", tmp_path / "out.csv")
    expected = (tmp_path / "out.csv").read_text(encoding="utf-8")

    # do: the module on the texts (raw: the CLI's numbers for curves that are not built), on the numbers
    # and on a bare array
    from_texts = model.batch(table, threads=2, raw=True)
    good = ~table["id"].str.startswith("bad")
    numbers = table[good].copy()
    for name in kelvora.ELEMENTS:
        numbers[name] = numbers[name].str.strip().replace("", "0").map(float)
    from_numbers = model.batch(numbers, threads=2, raw=True)
    from_array = model.batch(numbers[list(kelvora.ELEMENTS)].to_numpy(), threads=1, raw=True)

    # check: the same table, byte for byte, so the same doubles; the bad rows are refused as the CLI does
    assert kelvora.to_csv_text(from_texts) == expected
    assert from_texts["error"][~good].str.len().gt(0).all()
    assert (from_texts["error"][good] == "").all()
    pd.testing.assert_frame_equal(from_numbers, from_texts[good], check_exact=True)
    columns = list(kelvora.BATCH_COLUMNS[1:])
    pd.testing.assert_frame_equal(from_array[columns].reset_index(drop=True),
                                  from_texts[good][columns].reset_index(drop=True), check_exact=True)


def test_batch_intervals_equal_cli_table(model, cli, tmp_path):
    # given a table with bad rows, as a file for the CLI and as texts for the module
    table = text_table(200, seed=16)
    source = tmp_path / "in.csv"
    source.write_text(table.to_csv(index=False, lineterminator="\n"), encoding="utf-8")
    cli("batch", "--threads", 2, "--intervals", "--domain", "--input", source, "--output", tmp_path / "out.csv")
    expected = (tmp_path / "out.csv").read_text(encoding="utf-8")

    # do
    result = model.batch(table, threads=2, raw=True, domain=True, intervals=True)
    plain = model.batch(table, threads=2, raw=True, domain=True)

    # check: the CLI's table byte for byte; without the interval columns the result is the plain one
    assert kelvora.to_csv_text(result) == expected
    assert list(result.columns) == list(plain.columns[:-2]) + list(kelvora.INTERVAL_COLUMNS) + ["domain", "error"]
    pd.testing.assert_frame_equal(result[list(plain.columns)], plain, check_exact=True)
    built = result["Ps_built"] == 1
    assert (result["Ps_TauNose_lo95"][built] < result["Ps_TauNose_lo68"][built]).all()
    assert (result["Ps_TauNose_lo68"][built] < result["Ps_TauNose"][built]).all()
    assert (result["Ps_TauNose"][built] < result["Ps_TauNose_hi68"][built]).all()
    assert result["Ps_TauNose_hi68"][~built].isna().all()


def test_cct_intervals_equal_cli_json(model, cli, cooling):
    steel = dict(C=0.4, Mn=0.65, Si=0.27, Cr=1.05)
    expected = json.loads(cli("cct", "--json", "--t85", "5,30", *[steel.get(e, 0) for e in kelvora.ELEMENTS]).stdout)
    frame = model.cct(**steel, t85=[5, 30], intervals=True)
    plain = model.cct(**steel, t85=[5, 30])
    pd.testing.assert_frame_equal(frame[list(plain.columns)], plain, check_exact=True)
    intervals = expected["intervals"]
    if "problem" in intervals and not intervals.get("paths"):
        assert frame["HV_pm68"].isna().all()
        return
    assert list(frame["distance"]) == [intervals["distance"]] * 2
    assert list(frame["HV_pm68"]) == [p["hardness"][0] for p in intervals["paths"]]
    assert list(frame["start_pm95"]) == [p["start"][1] for p in intervals["paths"]]


def test_frame_with_missing_columns_and_bad_rows(model, russian):
    # given a frame with three element columns, its own index, blank cells (NaN, as pandas reads them), a
    # None, a pandas.NA and a negative content
    index = [10, 20, 30, 40]
    frame = pd.DataFrame({"c": [0.36, 0.5, 0.25, np.nan], " Mn ": [0.65, 0.7, 0.5, -0.1],
                          "CR": pd.Series([1.05, None, pd.NA, np.nan], dtype=object, index=index)}, index=index)
    full = pd.DataFrame({name: 0.0 for name in kelvora.ELEMENTS}, index=frame.index)
    full["C"], full["Mn"], full["Cr"] = frame["c"].fillna(0), frame[" Mn "], frame["CR"].fillna(0)

    result = model.batch(frame)

    # check: missing elements and blank cells are 0, a negative content is no steel, bad rows carry the reader's message naming the value
    # and nothing else, the rest is kept
    assert list(result.columns) == list(kelvora.BATCH_COLUMNS)
    assert list(result.index) == [10, 20, 30, 40]
    assert list(result["id"]) == [1, 2, 3, 4]
    assert list(result["error"]) == ["", 'Cr: "None" не является числом.', 'Cr: "<NA>" не является числом.',
                                     "Mn = -0.1 % вне пределов от 0 до 100 %; это не сталь"]
    bad = result.loc[[20, 30, 40]]
    assert bad.drop(columns=["id", "error"]).isna().all().all()
    kept = [10]
    reference = model.batch(full.loc[kept])
    pd.testing.assert_frame_equal(result.loc[kept].drop(columns="id"), reference.drop(columns="id"),
                                  check_exact=True)
    assert (result.loc[kept, "A1"] > 0).all()


COMPUTE_CASES = [
    ({"C": 0.36, "Mn": 0.65, "Si": 0.27, "Cr": 1.05}, None),
    ({"C": 0.05, "Mn": 1.5, "Ni": 9.5}, None),  # out of the model's range: both messages
    ({"C": "0.42", "Mn": "0.7", "Si": " 0.3", "Mo": "2e-1"}, "1200x800"),
]


@pytest.mark.parametrize("composition,graph_size", COMPUTE_CASES)
def test_compute_equals_cli_json(model, cli, composition, graph_size):
    entries = [str(composition.get(name, 0)) for name in kelvora.ELEMENTS]
    size_args = ["--graph-size", graph_size] if graph_size else []
    expected = json.loads(cli("compute", "--json", *size_args, *entries).stdout)
    assert model.compute(**composition, graph_size=graph_size) == expected


def test_compute_gives_the_intervals_of_every_curve_point(model):
    result = model.compute(C=0.36, Mn=0.65, Si=0.27, Cr=1.05)
    intervals = result["intervals"]
    assert intervals["levels"] == [68, 95]
    assert 0 <= intervals["distance"] < 10 and intervals["far"] in (True, False)
    for plus_minus in intervals["CalcTemp"]:
        assert 0 < plus_minus[0] < plus_minus[1]
    for curve, band in zip(result["CalcCurve"], intervals["CalcCurve"]):
        assert len(band) == len(curve)
        for (_, tau, _), (low68, high68, low95, high95) in zip(curve, band):
            assert low95 < low68 < tau < high68 < high95


RENDER_CASES = [
    (dict(steel=1, known=True, compute_steel=True, graph_size=(1200, 800)),
     ["--graph-size", "1200x800", "--steel", 1, "--known", "--compute-steel"]),
    (dict(compute=[0.36, 0.65, 0.27, 1.05, 0, 0, 0, 0, 0]),
     ["--compute", 0.36, 0.65, 0.27, 1.05, 0, 0, 0, 0, 0]),
    (dict(steel=3, known=True, format="bmp"), ["--steel", 3, "--known"]),
]


@pytest.mark.parametrize("options,arguments", RENDER_CASES)
def test_render_equals_cli_picture(model, cli, tmp_path, options, arguments):
    out = tmp_path / ("picture." + options.get("format", "png"))
    cli("render", *arguments, "--out", out)
    assert model.render(**options) == out.read_bytes()


def test_wrong_input_is_refused_clearly(model, data_dir, tmp_path):
    cases = [
        (FileNotFoundError, lambda: kelvora.Model(tmp_path / "none")),
        (FileNotFoundError, lambda: kelvora.Model(tmp_path)),  # no Nets folder
        (ValueError, lambda: kelvora.Model(data_dir, graph_size="600by500")),
        (ValueError, lambda: model.compute(C="0,36")),
        (ValueError, lambda: model.compute(C=float("nan"))),
        (TypeError, lambda: model.compute(Cu=0.1)),
        (ValueError, lambda: model.batch(pd.DataFrame({"C": [0.3], "Cu": [0.1]}))),
        (ValueError, lambda: model.batch(pd.DataFrame({"id": [1]}))),
        (ValueError, lambda: model.batch(pd.DataFrame({"C": [0.3], "c": [0.3]}))),
        (ValueError, lambda: model.batch(np.zeros((3, 8)))),
        (ValueError, lambda: model.batch(np.zeros((3, 9)), threads=-1)),
        (ValueError, lambda: model.render(steel=5)),
        (ValueError, lambda: model.render(known=True)),
        (ValueError, lambda: model.render(compute=[0.3, 0.5])),
        (ValueError, lambda: model.render(steel=1, format="gif")),
        (ValueError, lambda: model.compute(C=None)),
        (TypeError, lambda: model.compute(C=True)),
        (ValueError, lambda: model.render(compute={"C": None})),
        (TypeError, lambda: model.render(compute={"c": False})),
        (ValueError, lambda: model.render(compute={"C": 0.3, "c": 0.3})),
        (ValueError, lambda: model.render(compute={"Cu": 0.3})),
    ]
    for error, call in cases:
        with pytest.raises(error):
            call()


def test_batch_releases_the_interpreter(model):
    # given a batch of a few seconds on another thread
    values = wide_table(6000, seed=7)[list(kelvora.ELEMENTS)].to_numpy()
    expected = model.batch(values, threads=1)
    results = [None] * 3

    def run(i):
        results[i] = model.batch(values, threads=1)

    # do: run three at once on one model while this thread keeps ticking
    threads = [threading.Thread(target=run, args=(i,)) for i in range(3)]
    start = time.perf_counter()
    ticks = [start]
    for thread in threads:
        thread.start()
    while any(thread.is_alive() for thread in threads):
        time.sleep(0.01)
        ticks.append(time.perf_counter())
    for thread in threads:
        thread.join()

    # check: this thread was never held up for most of the run (it would be, were the lock kept), and
    # the threads sharing the model got the same rows
    duration = ticks[-1] - start
    longest = max(b - a for a, b in zip(ticks, ticks[1:]))
    assert longest < duration / 2, (longest, duration)
    for result in results:
        pd.testing.assert_frame_equal(result, expected, check_exact=True)
