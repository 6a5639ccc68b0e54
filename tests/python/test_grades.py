"""Steel grades by name: kelvora.grades() and Model.compute(grade=...), Model.cct(grade=...) against
kelvora-cli grades and compute --grade on the shipped working folder."""

import json
import math

import pytest

import kelvora


def test_grades_frame_matches_the_cli(data_dir, cli):
    frame = kelvora.grades(workdir=data_dir)
    listed = json.loads(cli("grades", "--json").stdout)
    assert len(frame) == len(listed) >= 150
    assert list(frame["name"]) == [g["name"] for g in listed]
    row = frame.set_index("name").loc["40Х"]
    assert row["standard"] == "GOST 4543-2016"
    assert row["equivalents"] == ["41Cr4", "1.7035", "5140"]
    assert (row["C_min"], row["C_max"], row["C"]) == (0.36, 0.44, 0.4)
    assert math.isnan(row["Ni_min"]) and row["Ni_max"] == 0.3 and row["Ni"] == 0.15
    assert math.isnan(row["Mo_min"]) and math.isnan(row["Mo_max"]) and row["Mo"] == 0


@pytest.mark.parametrize("search,first", [("40x", "40Х"), ("ShKh15", "ШХ15"), ("1.7225", "42CrMo4"), ("4140", "4140")])
def test_search_finds_by_any_designation(data_dir, search, first):
    frame = kelvora.grades(search, workdir=data_dir)
    assert frame["name"].iloc[0] == first
    assert kelvora.grades("no such steel", workdir=data_dir).empty


def test_compute_and_cct_by_grade(model, cli, cooling):
    by_grade = model.compute(grade="42CrMo4")
    assert by_grade == json.loads(cli("compute", "--grade", "42CrMo4", "--json").stdout)
    assert by_grade == model.compute(C=0.415, Mn=0.75, Si=0.2, Cr=1.05, Mo=0.225)
    boron = model.cct(grade="22MnB5")
    assert boron.equals(model.cct(C=0.2, Mn=1.25, Si=0.2, boron=0.0029))
    assert model.cct(grade="22MnB5", boron=0).equals(model.cct(C=0.2, Mn=1.25, Si=0.2))


def test_bad_names_and_files_raise(model, tmp_path):
    with pytest.raises(ValueError, match="'nothing' is not in the grade table"):
        model.compute(grade="nothing")
    with pytest.raises(ValueError, match="grades listing it as an equivalent: 22MnB5"):
        model.cct(grade="15B22")
    with pytest.raises(ValueError, match="not both"):
        model.compute(C=0.4, grade="40Х")
    with pytest.raises(FileNotFoundError):
        kelvora.grades(workdir=tmp_path)
    (tmp_path / "grades.csv").write_text(
        "name,number,standard,family,equivalents,C,Mn,Si,Cr,Ni,Mo,W,V,Al,B,note\n"
        "A1,,GOST 1,spring,,0.6..0.5,,,,,,,,,,\n"
        "A2,,GOST 1,spring,,0.5..0.6,,,,,,,,,,\n", encoding="utf-8")
    with pytest.warns(UserWarning, match="line 2: C: '0.6..0.5' has its minimum above its maximum"):
        frame = kelvora.grades(workdir=tmp_path)
    assert list(frame["name"]) == ["A2"]
