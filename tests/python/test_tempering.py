"""Model.temper and the temper keyword of cct and batch_cct against kelvora-cli temper, cct and batch."""

import io
import json

import pandas as pd
import pytest

import kelvora

STEEL = dict(C=0.42, Mn=0.78, Si=0.24, Cr=0.8, Ni=1.79, Mo=0.33, W=0, V=0, Al=0)
ARGS = [STEEL[name] for name in kelvora.ELEMENTS]


@pytest.mark.parametrize("hrc", [None, 55.0])
def test_temper_is_the_cli_json(model, cli, hrc):
    schedule = [(200, 3600), (600, 3600), (690, 360000)]
    extra = [] if hrc is None else ["--as-quenched-hrc", hrc]
    answer = json.loads(cli("temper", *ARGS, "--schedule", *[f"{T}:{t}" for T, t in schedule], *extra,
                            "--json").stdout)
    assert model.temper(**STEEL, schedule=schedule, as_quenched_hrc=hrc) == answer
    assert [r["temperature"] for r in answer["results"]] == [T for T, _ in schedule]


@pytest.mark.parametrize("schedule, hrc", [((800, 3600), None), ((-5, 3600), None), ((500, 0), None),
                                           ((500, 3600), 75)])
def test_temper_refuses_what_the_cli_refuses(model, cli, schedule, hrc):
    extra = [] if hrc is None else ["--as-quenched-hrc", hrc]
    done = cli("temper", *ARGS, "--schedule", f"{schedule[0]}:{schedule[1]}", *extra, "--json", check=False)
    assert done.returncode == 2 and done.stdout == b""
    with pytest.raises(ValueError):
        model.temper(**STEEL, schedule=[schedule], as_quenched_hrc=hrc)


def test_cct_and_batch_cct_temper_are_the_cli_bit_for_bit(model, cli, cooling, tmp_path):
    frame = model.cct(**STEEL, rates=[1, 10, 100], temper=(600, 3600))
    answer = json.loads(cli("cct", *ARGS, "--rates", "1,10,100", "--temper", "600:3600", "--json").stdout)
    assert list(frame["HV_tempered"]) == [p["tempered"]["HV"] for p in answer["paths"]]
    assert [None if pd.isna(h) else h for h in frame["HRC_tempered"]] == [p["tempered"]["HRC"]
                                                                          for p in answer["paths"]]
    table = pd.DataFrame([STEEL, dict(STEEL, C=0.2)])
    table.insert(0, "id", [1, 2])
    table.to_csv(tmp_path / "steels.csv", index=False)
    options = ["--rates", "1,10,100", "--temper", "600:3600", "--threads", 1, "--domain"]
    text = cli("batch", "--cct", *options, "--input", tmp_path / "steels.csv").stdout.decode()
    batch = model.batch_cct(table, rates=[1, 10, 100], temper=(600, 3600), threads=1, domain=True)
    assert list(batch.columns[-4:]) == ["domain", "HV_tempered", "HRC_tempered", "error"]
    assert kelvora.to_csv_text(batch) == text
    assert "HV_tempered" not in model.batch_cct(table, rates=[1], threads=1).columns


def test_temper_keyword_refuses_a_schedule_before_any_row(model, cooling):
    for temper in [(-1, 3600), (500, 0), (500,), "600:3600"]:
        with pytest.raises(ValueError):
            model.batch_cct(pd.DataFrame([STEEL]), rates=[10], temper=temper)
    above = model.batch_cct(pd.DataFrame([STEEL]), rates=[10], temper=(800, 3600))
    assert above["error"].iloc[0] and pd.isna(above["HV_tempered"].iloc[0])
