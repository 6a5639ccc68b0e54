"""Shared fixtures: the shipped working folder, kelvora-cli and wide random composition tables."""

import os
import subprocess

import numpy as np
import pandas as pd
import pytest

import kelvora

# The ranges of a wide screening table, mass percent; some rows leave the model's range and warn.
WIDE_RANGES = {"C": (0.1, 0.7), "Mn": (0.2, 2.0), "Si": (0.1, 2.0), "Cr": (0.0, 3.5), "Ni": (0.0, 4.5),
               "Mo": (0.0, 1.0), "W": (0.0, 1.0), "V": (0.0, 0.5), "Al": (0.0, 1.0)}


def wide_table(rows, seed):
    """A DataFrame of random compositions in WIDE_RANGES with ids s1, s2, ..."""
    rng = np.random.default_rng(seed)
    frame = pd.DataFrame({name: rng.uniform(low, high, rows) for name, (low, high) in WIDE_RANGES.items()})
    frame.insert(0, "id", [f"s{i}" for i in range(1, rows + 1)])
    return frame


@pytest.fixture(scope="session")
def data_dir():
    return os.environ.get("KELVORA_DATA") or os.path.join(os.path.dirname(__file__), "..", "..", "data")


@pytest.fixture(scope="session")
def cooling(data_dir):
    """Skips a test of continuous cooling when the working folder has no cooling coefficients."""
    if not os.path.exists(os.path.join(data_dir, "Nets", "cooling-model.txt")):
        pytest.skip("data/Nets has no cooling-model.txt")


@pytest.fixture
def russian():
    """The messages in Russian for one test (the tests run under an English locale)."""
    kelvora.set_language("ru")
    yield
    kelvora.set_language("en")


@pytest.fixture(scope="session")
def model(data_dir):
    return kelvora.Model(data_dir)


@pytest.fixture(scope="session")
def cli(data_dir):
    """Runs kelvora-cli SUBCOMMAND --workdir data_dir ARGS...; gives the completed process."""
    program = os.environ["KELVORA_CLI"]

    def run(subcommand, *args, check=True):
        return subprocess.run([program, subcommand, "--workdir", data_dir, *map(str, args)],
                              capture_output=True, check=check)

    return run
