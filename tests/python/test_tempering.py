"""Model.temper and the temper keyword of cct and batch_cct against kelvora-cli temper, cct and batch."""

import io
import json
import math

import pandas as pd
import pytest

STEEL = dict(C=0.42, Mn=0.78, Si=0.24, Cr=0.8, Ni=1.79, Mo=0.33, W=0, V=0, Al=0)
ARGS = [STEEL[name] for name in ("C", "Mn", "Si", "Cr", "Ni", "Mo", "W", "V", "Al")]


def same(a, b):
    return (a is None and math.isnan(b)) or a == b


@pytest.mark.parametrize("hrc", [None, 55.0])
def test_temper_equals_cli(model, cli, hrc):
    schedule = [(200, 3600), (600, 3600), (690, 360000)]
    extra = [] if hrc is None else ["--as-quenched-hrc", hrc]
    answer = json.loads(cli("temper", *ARGS, "--schedule", *[f"{T}:{t}" for T, t in schedule], *extra,
                            "--json").stdout)
    frame = model.temper(**STEEL, schedule=schedule, as_quenched_hrc=hrc)
    assert list(frame["temperature"]) == [T for T, _ in schedule]
    for row, result in zip(frame.itertuples(), answer["results"]):
        assert row.HV == result["HV"]
        assert same(result["HRC"], row.HRC)
        assert same(result["band68"][0], row.band68_lo) and same(result["band95"][1], row.band95_hi)


@pytest.mark.parametrize("schedule, hrc", [((800, 3600), None), ((-5, 3600), None), ((500, 0), None),
                                           ((500, 3600), 75)])
def test_refused_tempering(model, cli, schedule, hrc):
    extra = [] if hrc is None else ["--as-quenched-hrc", hrc]
    done = cli("temper", *ARGS, "--schedule", f"{schedule[0]}:{schedule[1]}", *extra, "--json", check=False)
    assert done.returncode == 2 and done.stdout == b""
    with pytest.raises(ValueError):
        model.temper(**STEEL, schedule=[schedule], as_quenched_hrc=hrc)


def test_cct_and_batch_temper_equal_cli(model, cli, cooling, tmp_path):
    frame = model.cct(**STEEL, rates=[1, 10, 100], temper=(600, 3600))
    answer = json.loads(cli("cct", *ARGS, "--rates", "1,10,100", "--temper", "600:3600", "--json").stdout)
    assert list(frame["HV_tempered"]) == [p["tempered"]["HV"] for p in answer["paths"]]
    table = pd.DataFrame([STEEL])
    table.insert(0, "id", [1])
    batch = model.batch_cct(table, rates=[1, 10, 100], temper=(600, 3600), threads=1)
    table.to_csv(tmp_path / "steel.csv", index=False)
    lines = pd.read_csv(io.BytesIO(cli("batch", "--cct", "--rates", "1,10,100", "--temper", "600:3600",
                                       "--threads", 1, "--input", tmp_path / "steel.csv").stdout))
    assert list(batch["HV_tempered"]) == list(frame["HV_tempered"]) == list(lines["HV_tempered"])
    assert list(batch.columns[-3:]) == ["HV_tempered", "HRC_tempered", "error"]
    plain = model.batch_cct(table, rates=[1, 10, 100], threads=1)
    assert "HV_tempered" not in plain.columns
