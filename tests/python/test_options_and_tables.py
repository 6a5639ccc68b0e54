"""Arguments, tables and processes of kelvora.Model, kelvora.dask and python3 -m kelvora.screen: what is
refused before any row is read, the forms the CLI takes, the stub of the extension, pickling, threads
that draw, and tables read by the CLI's rules."""

import ast
import inspect
import os
import pickle
import re
import subprocess
import sys
import textwrap

import numpy as np
import pandas as pd
import pytest

import kelvora
import kelvora.dask
import kelvora.screen
from kelvora import _kelvora


class Unreadable:
    """Data that fails when it is read: an argument refused before it shows that it came first."""

    def __array__(self, dtype=None):
        raise AssertionError("the data was read")


def run_python(code, cwd=None, env=None):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          cwd=cwd, env={**os.environ, **(env or {})})


def run_screen(*args):
    return subprocess.run([sys.executable, "-m", "kelvora.screen", *map(str, args)], capture_output=True,
                          text=True)


# (call on a model, exception, words of its message)
REFUSED = [
    (lambda m: m.cct(C=0.4, rates=[]), ValueError, "no cooling path"),
    (lambda m: m.batch_cct(pd.DataFrame({"C": [0.4]}), rates=[]), ValueError, "no cooling path"),
    (lambda m: m.batch_cct(Unreadable(), rates=[]), ValueError, "no cooling path"),
    (lambda m: m.batch_cct(Unreadable(), boron=0.01), ValueError, "0.005"),
    (lambda m: m.batch_cct(Unreadable(), rates=[0]), ValueError, "rates: "),
    (lambda m: m.batch_cct(Unreadable(), hold=-5), ValueError, "86400"),
    (lambda m: m.batch_cct(Unreadable(), grain_size=99), ValueError, "14"),
    (lambda m: m.batch_cct(Unreadable(), austenitize=2000), ValueError, "1400"),
    (lambda m: m.batch_cct(Unreadable(), rates="1,x"), ValueError, "rates: '1,x'"),
    (lambda m: m.batch_cct(Unreadable(), rates=object()), TypeError, "rates:"),
    (lambda m: m.batch_cct(Unreadable(), hold=True), TypeError, "hold:"),
    (lambda m: m.batch_cct(Unreadable(), threads=2.5), TypeError, "threads: a whole number"),
    (lambda m: m.batch(Unreadable(), threads=2.5), TypeError, "threads: a whole number"),
    (lambda m: m.batch(Unreadable(), threads="2"), TypeError, "threads: a whole number"),
    (lambda m: m.batch(Unreadable(), threads=1025), ValueError, "threads: 1025"),
    (lambda m: m.batch(Unreadable(), domain="yes"), TypeError, "domain: True or False"),
    (lambda m: m.batch(Unreadable(), first_id=1.5), TypeError, "first_id"),
    (lambda m: m.batch("table.csv"), TypeError, "data:"),
    (lambda m: m.render(steel=1.5), TypeError, "steel: a whole number"),
]


@pytest.mark.parametrize("call,error,words", REFUSED)
def test_wrong_options_are_refused_before_any_row(model, cooling, call, error, words):
    with pytest.raises(error, match=re.escape(words)):
        call(model)


def test_options_take_the_cli_forms(model, cooling):
    frame = pd.DataFrame({"C": [0.4, 0.3], "Mn": [0.7, 1.0], "Cr": [1.0, 0.0]})
    expected = model.batch_cct(frame, rates=[1, 10], t85=[30], threads=1)
    for rates, t85 in [("1,10", "30"), ("1 10", 30), (" 1, 10 ", [np.int64(30)]), (np.array([1.0, 10.0]), "30")]:
        pd.testing.assert_frame_equal(model.batch_cct(frame, rates=rates, t85=t85, threads=1), expected,
                                      check_exact=True)
    # threads 0 is one per processor, as kelvora-cli batch --threads 0
    pd.testing.assert_frame_equal(model.batch(frame, threads=0), model.batch(frame, threads=np.int32(1)),
                                  check_exact=True)


@pytest.mark.parametrize("option,value", [("--boron", "0.01"), ("--rates", "0"), ("--hold", "-5"),
                                          ("--grain-size", "99"), ("--rates", "1,x"), ("--rates", ",")])
def test_screen_refuses_wrong_cooling_options_first(data_dir, tmp_path, option, value):
    # given a damaged table: reading it would fail with another message
    source = tmp_path / "in.csv"
    source.write_text('C,Mn\n"0.4,0.7\n')
    run = run_screen("--workdir", data_dir, "--input", source, "--output", tmp_path / "out.csv", "--cct",
                     option, value)
    assert run.returncode == 2
    assert option in run.stderr and "quote" not in run.stderr, run.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.csv"]


def test_screen_takes_the_cli_forms_and_intervals(cli, data_dir, cooling, tmp_path):
    # given a table with a quoted id holding a line break, cut into blocks smaller than a few rows
    rows = ["id,C,Mn,Cr"] + [f'"steel\n{i}",0.{30 + i},0.7,1.0' for i in range(40)] + ["plain,0.4,0.6,0.5"]
    source = tmp_path / "in.csv"
    source.write_text("\n".join(rows) + "\n")
    runs = [
        (["--cct", "--rates", "1 10", "--intervals", "--domain"],
         ["--cct", "--rates", "1,10", "--intervals", "--domain"]),
        (["--intervals"], ["--intervals"]),
        ([], []),
    ]
    for n, (screen_args, cli_args) in enumerate(runs):
        out = tmp_path / f"out{n}.csv"
        run = run_screen("--workdir", data_dir, "--input", source, "--output", out, "--blocksize", "60",
                         *screen_args)
        # check: the CLI's table, byte for byte
        assert run.returncode == 0, run.stderr
        assert out.read_bytes() == cli("batch", *cli_args, "--input", source).stdout
    version = run_screen("--version")
    assert version.returncode == 0 and kelvora.__version__ in version.stdout


def test_screen_reads_the_header_as_the_cli_does(cli, data_dir, tmp_path):
    # a first line of spaces is the header, which the CLI refuses; blank lines before it are passed over
    for n, text in enumerate(["   \nC,Mn\n0.4,0.7\n", "\n\nC,Mn\n0.4,0.7\n\n0.3,1\n", "C,Mn\n"]):
        source = tmp_path / f"in{n}.csv"
        source.write_text(text)
        expected = cli("batch", "--input", source, check=False)
        run = run_screen("--workdir", data_dir, "--input", source, "--output", tmp_path / f"out{n}.csv")
        if expected.returncode == 0:
            assert run.returncode == 0, run.stderr
            assert (tmp_path / f"out{n}.csv").read_bytes() == expected.stdout
        else:
            assert run.returncode == 2 and "unknown column" in run.stderr, run.stderr


def test_screen_names_its_own_flag_for_missing_networks(data_dir, tmp_path):
    nets = tmp_path / "Nets"
    nets.mkdir()
    source = tmp_path / "in.csv"
    source.write_text("C\n0.4\n")
    run = run_screen("--workdir", tmp_path, "--input", source, "--output", tmp_path / "out.csv")
    assert run.returncode == 2
    assert "--allow-missing-networks" in run.stderr and "allow_missing_networks=True" not in run.stderr


def test_progress_counts_rows_whole(capsys):
    pytest.importorskip("tqdm")
    progress = kelvora.screen._Progress(1, True)
    progress.add(1_000_000)
    progress.close()
    assert "rows=1000000" in capsys.readouterr().err


def test_pickled_model_opens_its_folder_from_anywhere(data_dir, tmp_path):
    # given a model of a relative working folder, pickled
    parent, name = os.path.split(os.path.abspath(data_dir))
    here = os.getcwd()
    os.chdir(parent)
    try:
        relative = kelvora.Model(name)
    finally:
        os.chdir(here)
    (tmp_path / "model.pickle").write_bytes(pickle.dumps(relative))

    # do: unpickle it in a process working in another folder
    run = run_python("""
        import pickle
        model = pickle.load(open("model.pickle", "rb"))
        print(model.compute(C=0.4, Cr=1)["CalcTemp"])
    """, cwd=tmp_path)

    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == str(relative.compute(C=0.4, Cr=1)["CalcTemp"])
    assert os.path.isabs(relative.workdir)


def test_missing_networks_are_shown(data_dir, tmp_path):
    nets = tmp_path / "Nets"
    nets.mkdir()
    for entry in os.listdir(os.path.join(data_dir, "Nets")):
        if entry != "0-A1.nts":
            os.symlink(os.path.join(data_dir, "Nets", entry), nets / entry)
    model = kelvora.Model(tmp_path, allow_missing_networks=True)
    assert "allow_missing_networks=True" in repr(model) and "0-A1.nts" in repr(model)
    assert model.batch(pd.DataFrame({"C": [0.4]})).attrs["network_problems"] == model.network_problems
    assert model.compute(C=0.4)["network_problems"] == [list(p) for p in model.network_problems] or \
        model.compute(C=0.4)["network_problems"] == model.network_problems
    assert "network_problems" not in kelvora.Model(data_dir).batch(pd.DataFrame({"C": [0.4]})).attrs


def stub_signatures():
    """{name: parameter names} of the stub's functions and Session's methods, and its other names."""
    tree = ast.parse(open(os.path.join(os.path.dirname(kelvora.__file__), "_kelvora.pyi")).read())
    functions, names = {}, set()
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            functions[node.name] = [a.arg for a in node.args.args]
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.ClassDef):
            names.add(node.name)
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    is_property = any(getattr(d, "id", None) == "property" for d in item.decorator_list)
                    key = f"{node.name}.{item.name}"
                    functions[key] = "property" if is_property else [a.arg for a in item.args.args]
    return functions, names


def extension_parameters(function):
    """Parameter names of a pybind11 function, from the signature its docstring starts with."""
    signature = function.__doc__.split("\n", 1)[0]
    inside = signature[signature.index("(") + 1:signature.rindex(") ->")]
    return re.findall(r"(?:^|, )(\w+):", inside)


def test_stub_matches_the_extension():
    functions, names = stub_signatures()
    public = {n for n in dir(_kelvora) if not n.startswith("_")}
    assert names | {n for n in functions if "." not in n} == public
    members = {n for n in dir(_kelvora.Session) if not n.startswith("_")} | {"__init__"}
    assert {n.split(".", 1)[1] for n in functions if n.startswith("Session.")} == members
    for name, parameters in functions.items():
        owner, _, member = name.rpartition(".")
        target = getattr(_kelvora.Session, member) if owner else getattr(_kelvora, member)
        if parameters == "property":
            assert isinstance(target, property), name
            continue
        assert parameters == extension_parameters(target), name


def test_public_functions_have_hints():
    for function, names in [(kelvora.Model.compute, kelvora.ELEMENTS), (kelvora.Model.cct, kelvora.ELEMENTS),
                            (kelvora.dask.screen, ("frame", "workdir", "threads", "cct", "intervals"))]:
        assert set(names) <= set(function.__annotations__), function.__name__
    assert set(inspect.signature(kelvora.dask.screen).parameters) >= {"intervals"}


def test_render_on_a_thread_then_exit(data_dir):
    # a thread draws first and ends; the process exits cleanly, its locale as it was
    run = run_python(f"""
        import locale, threading
        import kelvora
        model = kelvora.Model({str(data_dir)!r})
        before = locale.setlocale(locale.LC_ALL)
        pictures = []
        thread = threading.Thread(target=lambda: pictures.append(model.render(compute=[0.4, 0.7, 0, 1, 0, 0, 0, 0, 0])))
        thread.start()
        thread.join()
        assert pictures and pictures[0][:4] == b"\\x89PNG", pictures
        after = locale.setlocale(locale.LC_ALL)
        print(before == after, before, after)
        assert model.render(steel=1) == model.render(steel=1)
    """, env={"LANG": "C.UTF-8", "LC_ALL": ""})
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("True"), run.stdout


def test_parse_column_holds_each_cell():
    # given a sequence that makes a new object each time it is asked for an item
    code = """
        from fractions import Fraction
        from kelvora import _kelvora

        class Cells:
            def __len__(self):
                return 2000
            def __getitem__(self, i):
                if i >= 2000:
                    raise IndexError(i)
                return "".join(["0.", str(i % 97)]) if i % 2 else Fraction(i % 89, 100)

        values, errors = _kelvora.parse_column(0, Cells())
        expected = [float("0." + str(i % 97)) if i % 2 else (i % 89) / 100 for i in range(2000)]
        assert list(values) == expected, [(i, v, e) for i, (v, e) in enumerate(zip(values, expected)) if v != e][:5]
        assert not any(errors)
    """
    run = run_python(code, env={"PYTHONMALLOC": "debug"})
    assert run.returncode == 0, run.stderr


def write_settings(folder, extra=""):
    """A settings file of the 37 lines with the error-band line after them."""
    lines = ["FormH = 600", "FormW = 800", "FormL = 0", "FormT = 0", "LineW = 1", "NewLineW = 2", "AddNet = 0",
             "DeltaL = 40", "DeltaR = 20", "DeltaT = 20", "DeltaB = 40", "DeltaNum = 10"]
    for font in ("Old", "New", "Net"):
        lines += [f"{font}FontName = DejaVu Sans", f"{font}FontSize = 9", f"{font}FontStyle = "]
    lines += [f"Color{r}{s} = {r * 1000 + s}" for r in range(1, 9) for s in range(2)]
    (folder / "kelvora-demo.ini").write_bytes(("\r\n".join(lines) + "\r\n" + extra).encode())


def test_render_reads_the_settings_as_the_cli(data_dir, tmp_path):
    os.symlink(os.path.join(data_dir, "Nets"), tmp_path / "Nets")
    os.symlink(os.path.join(data_dir, "Table"), tmp_path / "Table")
    cli = os.environ["KELVORA_CLI"]
    composition = ["0.4", "0.7", "0.3", "1", "0", "0", "0", "0", "0"]
    for extra, good in [("ShowErrorBands = 1\r\n", True), ("ShowErrorBands = yes\r\n", False)]:
        write_settings(tmp_path, extra)
        out = tmp_path / "cli.png"
        expected = subprocess.run([cli, "render", "--workdir", tmp_path, "--compute", *composition, "--out", out],
                                  capture_output=True)
        if good:
            assert expected.returncode == 0, expected.stderr
            picture = kelvora.Model(tmp_path).render(compute=composition)
            assert picture == out.read_bytes()
            write_settings(tmp_path)
            assert kelvora.Model(tmp_path).render(compute=composition) != picture  # the bands are drawn
        else:
            assert expected.returncode == 2
            with pytest.raises(ValueError, match="ShowErrorBands"):
                kelvora.Model(tmp_path)
