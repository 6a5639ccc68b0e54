"""Model.jominy, Model.quench and Model.batch_jominy against kelvora-cli on the shipped working folder."""

import io
import json

import pandas as pd
import pytest

STEEL = dict(C=0.4, Mn=0.88, Si=0.25, Cr=0.95, Mo=0.2)
ARGS = ["0.4", "0.88", "0.25", "0.95", "0", "0.2", "0", "0", "0"]


def test_jominy_is_the_cli_json(model, cli, cooling):
    ours = model.jominy(**STEEL, distances_mm=[1.5, 9, 25], sixteenths=[4])
    theirs = json.loads(cli("jominy", *ARGS, "--distances-mm", "1.5,9,25", "--sixteenths", "4", "--json").stdout)
    assert ours == theirs
    assert [p["distance_mm"] for p in ours["points"]] == [1.5, 9, 25, 6.35]


def test_quench_is_the_cli_json(model, cli, cooling):
    ours = model.quench(**STEEL, shape="plate", size=40, medium="oil", nodes=5)
    theirs = json.loads(cli("quench", *ARGS, "--shape", "plate", "--size", "40", "--medium", "oil", "--nodes", "5",
                            "--json").stdout)
    assert ours == theirs


@pytest.mark.parametrize("kwargs", [dict(size=0, medium="oil"), dict(size=20, medium="lava"), dict(size=20, htc=-1),
                                    dict(size=20)])
def test_quench_refuses_what_the_cli_refuses(model, cooling, kwargs):
    with pytest.raises(ValueError):
        model.quench(**STEEL, **kwargs)


def test_batch_jominy_is_the_cli_batch_bit_for_bit_with_the_hband_verdict(model, cli, tmp_path, cooling):
    frame = pd.DataFrame({"id": ["a", "b", "c"], "C": [0.4, 0.45, 0.2], "Mn": [0.88, 0.75, 0.8],
                          "Si": [0.25, 0.25, 0.25], "Cr": [0.95, 0.0, 0.5], "Mo": [0.2, 0.0, 0.2]})
    band = tmp_path / "band.csv"
    band.write_text("distance_mm,HRC_min,HRC_max\n1.5,53,60\n9,45,58\n")
    ours = model.batch_jominy(frame, distances_mm=[1.5, 20], hband=str(band), threads=2)
    table = tmp_path / "in.csv"
    frame.to_csv(table, index=False)
    out = cli("batch", "--jominy", "--distances-mm", "1.5,20", "--hband", str(band), "--input", str(table)).stdout
    theirs = pd.read_csv(io.BytesIO(out), float_precision="round_trip", dtype={"id": str, "error": str},
                         keep_default_na=False, na_values={c: [""] for c in ours.columns if c not in ("id", "error")})
    pd.testing.assert_frame_equal(ours, theirs, check_exact=True)
    assert list(ours["hband"]) == [1, 0, 0]
    rows = model.batch_jominy(frame, hband=[(1.5, 53, None), (9, 45, 58)])
    assert list(rows["hband"]) == [1, 0, 0]


def test_batch_jominy_refuses_a_malformed_band(model, cooling):
    frame = pd.DataFrame({"C": [0.4]})
    with pytest.raises(ValueError, match="HRC_min"):
        model.batch_jominy(frame, hband="distance_mm,HRC_max\n1.5,50\n")
