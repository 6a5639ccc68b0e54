"""Model.cct with measured cooling curves against kelvora-cli cct --curve on the shipped working folder."""

import json
import math
import struct

import numpy as np
import pytest

import kelvora

STEEL = dict(C=0.2, Mn=1.4, Si=0.3, Cr=0.2)
ENTRIES = [str(STEEL.get(name, 0)) for name in kelvora.ELEMENTS]


def bits(value):
    """The double's bytes; None for no number (NaN in a frame, null in JSON)."""
    return None if value is None or math.isnan(value) else struct.pack("<d", value)


def logged_curve(t85, step):
    """A Newtonian path from 900 °C as a logger writes it: (times, temperatures) every `step` seconds."""
    tau = t85 / math.log(780 / 480)
    times = np.arange(0, 7.5 * tau, step)
    return times, 20 + 880 * np.exp(-times / tau)


def test_curves_are_the_cli_curve_json_bit_for_bit(model, cli, cooling, tmp_path):
    # given a curve in a file and another as arrays
    times, temperatures = logged_curve(12, 0.25)
    file = tmp_path / "weld pass 1.csv"
    file.write_text("t_s,T_C\n" + "".join(f"{t!r},{T!r}\n" for t, T in zip(times, temperatures)))
    other = logged_curve(60, 1.0)

    # do
    frame = model.cct(**STEEL, rates=[10], curves=[str(file), other])
    reference = json.loads(cli("cct", "--json", "--rates", "10", "--curve", str(file), *ENTRIES).stdout)

    # check: the file's path is the CLI's, number for number; the arrays give a path of its own
    assert list(frame["path"]) == ["rate", "curve", "curve"]
    assert [r["kind"] for r in reference["paths"]] == ["rate", "curve"]
    for row, path in zip((frame.iloc[0], frame.iloc[1]), reference["paths"]):
        assert bits(row["value"]) == bits(path["value"])
        assert bits(row["rate700"]) == bits(path["rate700"])
        for curve in ("Fs", "Ps", "Pf", "Bs", "Bf"):
            event = path["events"][curve]
            assert bits(row[f"{curve}_time"]) == bits(event and event[0])
        for phase in ("ferrite", "pearlite", "bainite", "martensite", "austenite"):
            assert bits(row[phase]) == bits(path["fractions"][phase])
        assert bits(row["HV"]) == bits(path["hardness"]["HV"])
    assert frame["value"].iloc[2] == pytest.approx(60, rel=0.01)  # its t8/5
    # alone, the curves are the only paths, as cct --curve
    assert list(model.cct(**STEEL, curves=str(file))["path"]) == ["curve"]


@pytest.mark.parametrize("curves, error, text", [
    ("no-such-curve.csv", FileNotFoundError, "no-such-curve.csv"),
    (([0, 10, 5], [900, 500, 20]), ValueError, "curve 1"),
    (([0, 10], [900, 2000]), ValueError, "1600"),
    (([0, 10], [900, 500, 20]), ValueError, "as many times"),
])
def test_bad_curves_are_refused_with_the_readers_message(model, cooling, curves, error, text):
    with pytest.raises(error, match=text):
        model.cct(**STEEL, curves=curves)
