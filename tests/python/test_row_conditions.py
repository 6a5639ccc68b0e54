"""Conditions set per row by DataFrame columns (B, T_aust, hold, grain_size; temper_T, temper_time with
cooling) in Model.batch_cct, Model.batch_jominy and the screens, and the critical cooling columns: the
CLI's table bit for bit, each row as the same row run alone with the options."""

import io
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import kelvora

# given: rows with their own conditions (NaN: the options hold) and one with a cell that is no number
FRAME = pd.DataFrame({
    "id": ["a", "b", "c", "bad"],
    "C": [0.4, 0.25, 0.45, 0.4], "Mn": [0.7, 1.2, 0.75, 0.7], "Si": [0.25, 0.2, 0.25, 0.25],
    "Cr": [1.0, 0.3, 0.0, 1.0], "Mo": [0.2, 0.0, 0.0, 0.2],
    "B": [None, "0.003", "", "x"], "T_aust": [np.nan, 900, np.nan, np.nan],
    "hold": [np.nan, np.nan, 7200, np.nan], "grain_size": [np.nan, 8, np.nan, np.nan]})
OPTIONS = dict(boron=0.001, hold=1200)
ALONE = [dict(), dict(boron=0.003, austenitize=900, grain_size=8), dict(hold=7200)]


def read_table(out):
    header = out.split(b"\n", 1)[0].decode().split(",")
    return pd.read_csv(io.BytesIO(out), float_precision="round_trip", dtype={"id": str, "error": str},
                       keep_default_na=False, na_values={c: [""] for c in header if c not in ("id", "path", "error")})


def test_batch_cct_rows_are_the_row_alone_and_the_cli_table(model, cli, tmp_path, cooling):
    ours = model.batch_cct(FRAME, rates=[1, 30], t85=[20], threads=2, domain=True, critical=True, **OPTIONS)
    # each row as that row alone with its conditions as options
    for i, alone in enumerate(ALONE):
        single = model.batch_cct(FRAME.iloc[[i], :6], rates=[1, 30], t85=[20], domain=True, critical=True,
                                 **{**OPTIONS, **alone})
        pd.testing.assert_frame_equal(ours[ours["id"] == FRAME["id"][i]][single.columns], single, check_exact=True)
    assert ours["hold"][:9].tolist() == [1200] * 6 + [7200] * 3 and ours["hold"][9:].isna().all()
    assert (ours["error"][-3:].str.startswith("B: ")).all()
    # the CLI's table of the same input, byte for byte
    table = tmp_path / "in.csv"
    FRAME.to_csv(table, index=False)
    out = cli("batch", "--cct", "--rates", "1,30", "--t85", "20", "--boron", 0.001, "--hold", 1200, "--domain",
              "--critical", "--input", table).stdout
    assert kelvora.to_csv_text(ours) == out.decode()


# run tempering, the rows' tempering cells and what each row is then tempered with (None: not tempered,
# a text: the start of the row's error)
TEMPERINGS = [((500, 7200), [(600, 3600), (500, 7200), (550, 7200)]),
              (None, [(600, 3600), None, "temper_T"])]


@pytest.mark.parametrize("temper, alone", TEMPERINGS)
def test_batch_cct_tempering_columns_are_the_cli_table_and_the_row_alone(model, cli, tmp_path, cooling, temper,
                                                                         alone):
    frame = FRAME.iloc[:3, :6].assign(temper_T=[600, None, 550], temper_time=[3600, np.nan, None])
    ours = model.batch_cct(frame, rates=[1, 30], t85=[20], threads=2, domain=True, temper=temper)
    for i, schedule in enumerate(alone):
        mine = ours[ours["id"] == frame["id"][i]]
        if isinstance(schedule, str):
            assert mine["error"].str.startswith(schedule).all() and mine["HV_tempered"].isna().all()
            continue
        single = model.batch_cct(frame.iloc[[i], :6], rates=[1, 30], t85=[20], domain=True, temper=schedule)
        pd.testing.assert_frame_equal(mine[single.columns], single, check_exact=True)
        assert mine["HV_tempered"].isna().all() == (schedule is None)
        echoed = mine[["temper_T", "temper_time"]].fillna(-1).drop_duplicates().values.tolist()
        assert echoed == [list(schedule or (-1, -1))]
    table = tmp_path / "in.csv"
    frame.to_csv(table, index=False)
    run = ["--temper", f"{temper[0]}:{temper[1]}"] if temper else []
    out = cli("batch", "--cct", "--rates", "1,30", "--t85", "20", "--domain", *run, "--input", table).stdout
    assert kelvora.to_csv_text(ours) == out.decode()


def test_batch_jominy_rows_are_the_row_alone_and_the_cli_table(model, cli, tmp_path, cooling):
    ours = model.batch_jominy(FRAME, distances_mm=[5, 20], threads=2, **OPTIONS)
    for i, alone in enumerate(ALONE):
        single = model.batch_jominy(FRAME.iloc[[i], :6], distances_mm=[5, 20], **{**OPTIONS, **alone})
        # the whole numbers of A1, A3, Ms read as floats where the table has a row without them
        pd.testing.assert_frame_equal(ours.iloc[[i]][single.columns].reset_index(drop=True), single,
                                      check_exact=True, check_dtype=False)
    assert list(ours["boron"][:3]) == [0.001, 0.003, 0.001]
    table = tmp_path / "in.csv"
    FRAME.to_csv(table, index=False)
    out = cli("batch", "--jominy", "--distances-mm", "5,20", "--boron", 0.001, "--hold", 1200, "--input",
              table).stdout
    pd.testing.assert_frame_equal(ours, read_table(out), check_exact=True)


@pytest.mark.parametrize("call", [lambda m, f: m.batch(f), lambda m, f: m.batch_jominy(f.assign(temper_T=600))])
def test_condition_columns_a_call_cannot_use_are_refused(model, call):
    with pytest.raises(ValueError, match="sets a condition"):
        call(model, FRAME)


def test_screens_give_the_cli_table(model, cli, data_dir, tmp_path, cooling):
    import dask.dataframe as dd

    import kelvora.dask

    # the Dask screen of a DataFrame: batch_cct of the whole frame
    screened = kelvora.dask.screen(dd.from_pandas(FRAME, npartitions=2), data_dir, cct=dict(rates=[1, 30], **OPTIONS),
                                   critical=True, digest=None).compute(scheduler="synchronous")
    pd.testing.assert_frame_equal(screened, model.batch_cct(FRAME, rates=[1, 30], critical=True, **OPTIONS),
                                  check_exact=True)
    # the file screen and the Dask screen, tempering columns too: the CLI's table byte for byte
    frame = FRAME.assign(temper_T=[600, None, 550, 600], temper_time=[3600, None, None, 3600])
    screened = kelvora.dask.screen(dd.from_pandas(frame, npartitions=2), data_dir, cct=dict(rates=[1, 30], **OPTIONS),
                                   digest=None)
    assert list(screened.columns) == list(screened.compute(scheduler="synchronous").columns)
    pd.testing.assert_frame_equal(screened.compute(scheduler="synchronous"),
                                  model.batch_cct(frame, rates=[1, 30], **OPTIONS), check_exact=True)
    table = tmp_path / "in.csv"
    frame.to_csv(table, index=False)
    options = ["--cct", "--rates", "1,30", "--boron", 0.001, "--hold", 1200]
    expected = cli("batch", *options, "--input", table).stdout.decode()
    assert "temper_T,temper_time,HV_tempered" in expected.split("\n", 1)[0]
    for gather in ([], ["--gather"]):
        output = tmp_path / f"out{len(gather)}.csv"
        run = subprocess.run([sys.executable, "-m", "kelvora.screen", "--workdir", data_dir, "--input", table,
                              "--output", output, "--blocksize", "100", *gather, *map(str, options)],
                             capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        assert output.read_text() == expected


def test_dask_screen_of_end_quench_curves_is_batch_jominy(model, data_dir, cooling):
    import dask.dataframe as dd

    import kelvora.dask

    options = dict(distances_mm=[5, 20], hband=[(5, 40, None)], boron=0.001, latent_heat=False)
    screened = kelvora.dask.screen(dd.from_pandas(FRAME, npartitions=2), data_dir, jominy=options, domain=True,
                                   digest=None)
    assert list(screened.columns) == list(model.batch_jominy(FRAME.iloc[:0], domain=True, **options).columns)
    pd.testing.assert_frame_equal(screened.compute(scheduler="synchronous"),
                                  model.batch_jominy(FRAME, domain=True, **options), check_exact=True)
    with pytest.raises(ValueError):
        kelvora.dask.screen(dd.from_pandas(FRAME, npartitions=2), data_dir, jominy=dict(distances_mm=[120]))


def test_file_screen_of_end_quench_curves_is_the_cli_table(cli, data_dir, tmp_path, cooling):
    table = tmp_path / "in.csv"
    FRAME.to_csv(table, index=False)
    band = tmp_path / "band.csv"
    band.write_text("distance_mm,HRC_min,HRC_max\n5,40,\n")
    options = ["--jominy", "--distances-mm", "5,20", "--hband", band, "--boron", 0.001, "--domain"]
    expected = cli("batch", *options, "--input", table).stdout.decode()
    output = tmp_path / "out.csv"
    run = subprocess.run([sys.executable, "-m", "kelvora.screen", "--workdir", data_dir, "--input", table,
                          "--output", output, "--blocksize", "100", *map(str, options)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert output.read_text() == expected
    assert "austenitizing,grain_size,boron,hold,J5_HRC" in expected
