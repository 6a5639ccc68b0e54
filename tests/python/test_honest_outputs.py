"""Continuous cooling, honest columns, network files and Python habits of kelvora.Model, against
kelvora-cli on the same working folder."""

import json
import os
import pickle
import shutil
import signal
import threading
import time
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

import kelvora
from conftest import wide_table

COOLING = dict(rates=[0.3, 3, 30], t85=[10], boron=0.002, hold=1200)
COOLING_ARGS = ["--rates", "0.3,3,30", "--t85", "10", "--boron", "0.002", "--hold", "1200"]


def bits(value):
    return None if value is None or (isinstance(value, float) and np.isnan(value)) else float(value).hex()


def test_batch_cct_equals_cli_table_and_cct_json(model, cli, tmp_path, cooling):
    # given wide rows, a steel outside the model's carbon range and a row that cannot be read
    table = wide_table(40, seed=5).astype(str)
    table.loc[len(table)] = ["low", "0.05", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"]
    table.loc[len(table)] = ["bad", "0.4", "x", "0", "0", "0", "0", "0", "0", "0"]
    source = tmp_path / "in.csv"
    source.write_text(table.to_csv(index=False, lineterminator="\n"))
    expected = cli("batch", "--cct", "--domain", *COOLING_ARGS, "--threads", 2, "--input", source).stdout.decode()

    result = model.batch_cct(table, threads=2, domain=True, **COOLING)

    # check: the CLI's table byte for byte, one row per composition and path
    assert kelvora.to_csv_text(result) == expected
    numbers = list(kelvora.COOLING_COLUMNS[:-1])
    assert list(result.columns) == numbers[:7] + ["grain_size", "boron"] + numbers[7:] + ["domain", "error"]
    assert result.dtypes["A1"] == "Int64" and result.dtypes["Ms"] == "Int64"  # as in batch
    assert len(result) == 4 * len(table)
    assert list(result["path"][:4]) == ["rate", "rate", "rate", "t85"]
    assert (result.loc[result["id"] == "low", "domain"] == "carbon").all()
    assert result.loc[result["id"] == "bad", numbers[3:] + ["grain_size", "boron"]].isna().all().all()

    # and Model.cct is cct --json, path for path
    steel = dict(C=0.4, Mn=0.7, Si=0.3, Cr=1.0, Ni=0.5)
    entries = [str(steel.get(name, 0)) for name in kelvora.ELEMENTS]
    reference = json.loads(cli("cct", "--json", *COOLING_ARGS, *entries).stdout)
    diagram = model.cct(**steel, **COOLING)
    assert len(diagram) == len(reference["paths"])
    for (_, row), path in zip(diagram.iterrows(), reference["paths"]):
        assert bits(row["rate700"]) == bits(path["rate700"])
        assert bits(row["austenitizing"]) == bits(reference["austenitizing"])
        assert bits(row["grain_size"]) == bits(reference["grainSize"])
        assert bits(row["boron"]) == bits(reference["boron"])
        for curve in ("Fs", "Ps", "Pf", "Bs", "Bf"):
            event = path["events"][curve]
            assert bits(row[f"{curve}_time"]) == bits(event and event[0])
            assert bits(row[f"{curve}_T"]) == bits(event and event[1])
        for phase in ("ferrite", "pearlite", "bainite", "martensite", "austenite"):
            assert bits(row[phase]) == bits(path["fractions"][phase])
        assert bits(row["HV"]) == bits(path["hardness"]["HV"])


def test_curves_not_built_have_no_numbers(model, cli, tmp_path):
    # given rows where the shipped networks reject some curves
    table = wide_table(400, seed=9)
    honest = model.batch(table, domain=True)
    raw = model.batch(table, raw=True)

    for curve in ("Fs", "Ps", "Pf", "Bs", "Bf"):
        params = [f"{curve}_{p}" for p in ("Tmax", "Tnose", "TauNose")]
        built = honest[f"{curve}_built"] == 1
        # check: a curve that is not built has NaN parameters; a built one keeps the CLI's numbers
        assert honest.loc[~built, params].isna().all().all(), curve
        pd.testing.assert_frame_equal(honest.loc[built, params], raw.loc[built, params], check_exact=True)
    assert (honest["Fs_built"] == 0).any() or (honest["Pf_built"] == 0).any() or (honest["Bf_built"] == 0).any()
    assert set(honest["domain"]) <= {"inside", "carbon", "alloys", "carbon+alloys"}
    assert (honest["domain"] == "alloys").any()  # the wide table goes past 10 % of alloying
    assert honest.nsmallest(5, "Ps_TauNose")["Ps_built"].eq(1).all()


def test_cct_computes_an_intercritical_start_from_a3(model, cooling):
    # given a plain 0.45 % C steel
    plain = model.cct(0.45, 0.75, 0.25, rates=[1, 30])
    a1, a3 = plain["A1"].iloc[0], plain["A3"].iloc[0]

    # check: a start between A1 and A3 is computed from A3, one below A1 is refused
    raised = model.cct(0.45, 0.75, 0.25, rates=[1, 30], austenitize=a3 - 5)
    assert (raised["austenitizing"] == a3).all()
    assert raised["HV"].notna().all()
    with pytest.raises(ValueError):
        model.cct(0.45, 0.75, 0.25, austenitize=a1 - 5)


@pytest.fixture()
def damaged(data_dir, tmp_path):
    """A copy of the working folder's networks with one file missing and one malformed."""
    nets = tmp_path / "Nets"
    shutil.copytree(os.path.join(data_dir, "Nets"), nets)
    (nets / "0-A1.nts").unlink()
    (nets / "3-Pf_TN3.nts").write_text("2\n9\nnot a number\n")
    return tmp_path


def test_missing_networks_are_refused_unless_allowed(model, data_dir, damaged, tmp_path):
    with pytest.raises(kelvora.NetworkFilesError) as refused:
        kelvora.Model(damaged)
    assert isinstance(refused.value, FileNotFoundError)
    assert "0-A1.nts (missing)" in str(refused.value)
    assert "3-Pf_TN3.nts (malformed" in str(refused.value)

    window = kelvora.Model(damaged, allow_missing_networks=True)
    assert [name for name, _ in window.network_problems] == ["0-A1.nts", "3-Pf_TN3.nts"]
    assert window.network_digest != model.network_digest
    assert model.network_problems == []
    # the window's numbers: the missing A1 estimate counts as 0 in the mean of five
    steel = dict(C=0.4, Cr=1.0)
    assert window.compute(**steel)["CalcTemp"][0] < model.compute(**steel)["CalcTemp"][0]


def test_model_pickles_and_checks_its_networks(model, data_dir, tmp_path):
    copy = pickle.loads(pickle.dumps(model))
    assert copy.network_digest == model.network_digest
    assert copy.compute(C=0.4, Mn=0.7) == model.compute(C=0.4, Mn=0.7)

    # a folder whose networks change between pickling and unpickling is refused
    shutil.copytree(os.path.join(data_dir, "Nets"), tmp_path / "Nets")
    moved = kelvora.Model(tmp_path)
    text = pickle.dumps(moved)
    with open(tmp_path / "Nets" / "1-Fs_T03.nts", "a") as file:
        file.write("\n")
    with pytest.raises(kelvora.NetworkFilesError):
        pickle.loads(text)


# The same value is taken alike by compute, cct, render and batch: refused (an exception, or a bad row
# whose error names the value), or read the same way. NaN in a batch column is a blank cell (0), as the
# CLI reads a blank cell; compute refuses it.
VALUE_CASES = [
    (None, ValueError, '"None"'),
    (pd.NA, ValueError, '"<NA>"'),
    (float("nan"), ValueError, None),
    (True, TypeError, '"True"'),
    (np.bool_(False), TypeError, '"False"'),
    ("abc", ValueError, '"abc"'),
    (" 0.4 ", None, None),
    (np.float32(0.25), None, None),
    (Decimal("0.35"), None, None),
    (Fraction(2, 5), None, None),
]


@pytest.mark.parametrize("value,error,named", VALUE_CASES)
def test_values_are_taken_alike(model, cooling, value, error, named, russian):
    batch = model.batch(pd.DataFrame({"c": pd.Series([value, 0.4], dtype=object), "MN": [0.7, 0.7]}))
    if error is None:
        expected = model.compute(C=value, Mn=0.7)
        assert batch["A1"].iloc[0] == expected["CalcTemp"][0]
        assert model.render(compute={"c": value, "mn": 0.7}) == model.render(compute=dict(C=value, Mn=0.7))
        pd.testing.assert_frame_equal(
            model.cct(C=value, Mn=0.7, rates=[10]),
            model.batch_cct(pd.DataFrame({"c": [float(value)], "MN": [0.7]}), rates="10", domain=True)
            .drop(columns=["id", "error"]), check_exact=True)
        return
    if named is None:  # a blank cell
        assert batch["A1"].iloc[0] == model.compute(C=0, Mn=0.7)["CalcTemp"][0]
    else:
        assert batch["error"].iloc[0] == f"C: {named} не является числом."
    assert batch["error"].iloc[1] == ""
    with pytest.raises(error):
        model.compute(C=value, Mn=0.7)
    with pytest.raises(error):
        model.cct(C=value, Mn=0.7)
    with pytest.raises(error):
        model.render(compute={"c": value})


def test_package_metadata_and_hints():
    assert kelvora.__version__.count(".") == 2
    folder = os.path.dirname(kelvora.__file__)
    assert os.path.exists(os.path.join(folder, "py.typed"))
    assert os.path.exists(os.path.join(folder, "_kelvora.pyi"))


def test_interrupt_stops_a_long_batch(model):
    # given a batch of many seconds on one thread
    values = wide_table(400_000, seed=3)[list(kelvora.ELEMENTS)].to_numpy()
    timer = threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT))

    # do: Ctrl-C half a second in
    start = time.perf_counter()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        model.batch(values, threads=1)
    stopped = time.perf_counter() - start
    timer.join()

    # check: it stopped at the next block, long before the end (the whole run takes over ten seconds)
    assert stopped < 5, stopped
