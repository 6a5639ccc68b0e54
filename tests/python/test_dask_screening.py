"""kelvora.dask and python3 -m kelvora.screen on a local cluster of two worker processes: the same rows
as one local batch, also when a worker dies mid-run."""

import os
import signal
import subprocess
import sys
import time

import dask.dataframe as dd
import pandas as pd
import pytest
from dask.distributed import Client, LocalCluster, wait

import kelvora
import kelvora.dask
from conftest import wide_table

ROWS = 50_000


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=50) as cluster, Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def table():
    frame = wide_table(ROWS, seed=2026)
    frame.index = frame.index + 1000  # an index of its own, kept through the partitions
    return frame


@pytest.fixture(scope="module")
def reference(model, table):
    return model.batch(table, threads=2)


def test_cluster_screen_equals_local_batch(client, data_dir, table, reference):
    frame = dd.from_pandas(table, npartitions=8)

    screened = kelvora.dask.screen(frame, data_dir)
    assert list(screened.columns) == list(kelvora.BATCH_COLUMNS)  # known without computing
    result = client.compute(screened).result()

    pd.testing.assert_frame_equal(result, reference, check_exact=True)
    # each worker process loaded the networks once, whatever number of partitions it computed
    loaded = client.run(lambda: [m.loaded_networks for m in kelvora.dask._models.values()])
    assert sorted(loaded.values()) == [[27], [27]]


def test_rows_are_numbered_across_partitions(client, model, data_dir, table):
    # given a table without ids in eight partitions
    rows = table.drop(columns="id").iloc[:4000]
    frame = dd.from_pandas(rows, npartitions=8)

    screened = client.compute(kelvora.dask.screen(frame, data_dir)).result()

    # check: ids 1 .. n as one batch numbers them
    assert list(screened["id"]) == list(range(1, len(rows) + 1))
    pd.testing.assert_frame_equal(screened, model.batch(rows), check_exact=True)


@pytest.mark.parametrize("intervals", [False, True])
def test_cooling_is_screened_as_one_local_batch(client, model, data_dir, table, cooling, intervals):
    rows = table.drop(columns="id").iloc[:400]
    screened = kelvora.dask.screen(dd.from_pandas(rows, npartitions=4), data_dir,
                                   cct=dict(rates="1 10", t85=[30]), intervals=intervals)
    local = model.batch_cct(rows, rates=[1, 10], t85=[30], intervals=intervals)
    assert list(screened.columns) == list(local.columns)
    assert dict(screened.dtypes) == dict(local.dtypes)
    pd.testing.assert_frame_equal(client.compute(screened).result(), local, check_exact=True)


def test_isothermal_intervals_are_screened_as_one_local_batch(client, model, data_dir, table):
    rows = table.iloc[:400]
    screened = kelvora.dask.screen(dd.from_pandas(rows, npartitions=4), data_dir, intervals=True, domain=True)
    pd.testing.assert_frame_equal(client.compute(screened).result(),
                                  model.batch(rows, intervals=True, domain=True), check_exact=True)


def test_a_worker_with_another_network_set_is_refused(client, data_dir, table):
    frame = dd.from_pandas(table.iloc[:100], npartitions=2)
    screened = kelvora.dask.screen(frame, data_dir, digest="0123456789abcdef")
    with pytest.raises(kelvora.NetworkFilesError, match="another network set"):
        client.compute(screened).result()


@pytest.mark.parametrize("rows,cct", [(12_000, None), (2_400, dict(rates=[1, 10]))])
def test_worker_killed_mid_run_loses_nothing(client, model, data_dir, table, rows, cct, request):
    if cct:
        request.getfixturevalue("cooling")
    # given partitions under way on both workers
    part = table.iloc[:rows]
    screened = kelvora.dask.screen(dd.from_pandas(part, npartitions=8), data_dir, cct=cct)
    expected = model.batch_cct(part, **cct) if cct else model.batch(part)
    futures = client.compute(screened.to_delayed(), retries=2)
    pids = client.run(os.getpid)
    wait(futures, return_when="FIRST_COMPLETED")

    # do: kill a worker process while it computes a partition
    busy = [address for address, keys in client.processing().items() if keys]
    assert busy, "the run ended before a worker could be killed"
    os.kill(pids[busy[0]], signal.SIGKILL)

    # check: the lost partitions are computed again; every row once, in order, with the same numbers
    result = pd.concat(client.gather(futures))
    pd.testing.assert_frame_equal(result, expected, check_exact=True)
    client.wait_for_workers(2, timeout=60)
    assert pids[busy[0]] not in client.run(os.getpid).values()


def run_screen(*args):
    return subprocess.run([sys.executable, "-m", "kelvora.screen", *map(str, args)], capture_output=True,
                          text=True)


def file_mode(path):
    return os.stat(path).st_mode & 0o777


def test_screen_command_writes_the_cli_table(client, cli, data_dir, table, tmp_path):
    # given a table without ids, with a bad row, in several input files
    rows = table.drop(columns="id").iloc[:2400].astype(str)
    rows.iloc[1234, 2] = "x1"
    source = tmp_path / "in.csv"
    source.write_text(rows.to_csv(index=False, lineterminator="\n"))
    folder = tmp_path / "parts"
    folder.mkdir()
    for i, start in enumerate(range(0, 2400, 800)):
        rows.iloc[start:start + 800].to_csv(folder / f"in{i}.csv", index=False, lineterminator="\n")
    cli("batch", "--threads", 2, "--input", source, "--output", tmp_path / "cli.csv")
    expected = (tmp_path / "cli.csv").read_text()

    address = client.cluster.scheduler_address
    single = run_screen("--scheduler", address, "--workdir", data_dir, "--input", source,
                        "--output", tmp_path / "out.csv", "--blocksize", "40kB")
    parts = run_screen("--scheduler", address, "--workdir", data_dir, "--input", folder,
                       "--output", tmp_path / "out")
    missing = run_screen("--scheduler", address, "--workdir", data_dir, "--input", tmp_path / "none.csv",
                         "--output", tmp_path / "none-out.csv")
    gathered = run_screen("--scheduler", address, "--workdir", data_dir, "--input", source, "--gather",
                          "--output", tmp_path / "gathered.csv", "--blocksize", "40kB")
    # without a scheduler: the blocks screened in the command's own process
    local = run_screen("--workdir", data_dir, "--input", source, "--output", tmp_path / "local.csv",
                       "--blocksize", "40kB")
    # a row with a field missing deep in the table, and a blank line: the CLI names its line
    lines = source.read_text().split("\n")
    lines[1800] = ",".join(lines[1800].split(",")[:5])
    lines.insert(900, "")
    short = tmp_path / "short" / "in.csv"
    short.parent.mkdir()
    short.write_text("\n".join(lines))
    short_run = run_screen("--scheduler", address, "--workdir", data_dir, "--input", short, "--domain",
                           "--output", tmp_path / "short" / "out.csv", "--blocksize", "20kB")
    short_cli = cli("batch", "--domain", "--input", short).stdout.decode()

    # check: one table equal to the CLI's, byte for byte; partitions that join to it (ids numbered
    # across the files); a clear refusal that leaves no file
    assert single.returncode == 0, single.stderr
    assert (tmp_path / "out.csv").read_text() == expected
    assert parts.returncode == 0, parts.stderr
    written = sorted((tmp_path / "out").iterdir())
    assert len(written) == 3
    texts = [p.read_text() for p in written]
    header = texts[0].split("\n", 1)[0] + "\n"
    assert all(t.startswith(header) for t in texts)
    assert header + "".join(t[len(header):] for t in texts) == expected
    assert missing.returncode == 2 and "none.csv" in missing.stderr
    assert gathered.returncode == 0, gathered.stderr
    assert (tmp_path / "gathered.csv").read_text() == expected
    assert local.returncode == 0, local.stderr
    assert (tmp_path / "local.csv").read_text() == expected
    assert short_run.returncode == 0, short_run.stderr
    assert "line 1802: 5 fields" in short_cli
    assert (tmp_path / "short" / "out.csv").read_text() == short_cli
    # the files get the user's umask, as the CLI's do
    umask = os.umask(0)
    os.umask(umask)
    assert file_mode(tmp_path / "out.csv") == 0o666 & ~umask
    assert file_mode(tmp_path / "out.csv") == file_mode(tmp_path / "cli.csv")
    assert file_mode(tmp_path / "out") == 0o777 & ~umask
    assert file_mode(written[0]) == file_mode(tmp_path / "cli.csv")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cli.csv", "gathered.csv", "in.csv", "local.csv", "out",
                                                          "out.csv", "parts", "short"]


def test_screen_command_on_a_cluster_started_from_the_command_line(cli, data_dir, table, tmp_path):
    # given a scheduler and two worker processes started as on a real cluster
    rows = table.iloc[:300].astype(str)
    source = tmp_path / "in.csv"
    source.write_text(rows.to_csv(index=False, lineterminator="\n"))
    cli("batch", "--domain", "--threads", 2, "--input", source, "--output", tmp_path / "cli.csv")
    scheduler_file = tmp_path / "scheduler.json"
    env = dict(os.environ)
    processes = [subprocess.Popen(["dask-scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                   "--scheduler-file", str(scheduler_file)], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    try:
        for _ in range(600):
            if scheduler_file.exists() and scheduler_file.stat().st_size > 0:
                break
            time.sleep(0.1)
        for _ in range(2):
            processes.append(subprocess.Popen(
                ["dask-worker", "--scheduler-file", str(scheduler_file), "--nworkers", "1", "--nthreads", "1",
                 "--no-dashboard"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        with Client(scheduler_file=str(scheduler_file)) as client:
            client.wait_for_workers(2, timeout=120)
            address = client.scheduler.address

        # do
        run = run_screen("--scheduler", address, "--workdir", data_dir, "--input", source, "--domain",
                         "--output", tmp_path / "out.csv", "--blocksize", "10kB")
    finally:
        for process in reversed(processes):
            process.terminate()
        for process in processes:
            process.wait(timeout=60)

    # check: the table of kelvora-cli batch, byte for byte
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "out.csv").read_text() == (tmp_path / "cli.csv").read_text()


def test_screen_command_stopped_by_ctrl_c_leaves_nothing(data_dir, table, tmp_path):
    # given a cooling screen long enough to be interrupted while its parts are being written
    source = tmp_path / "in.csv"
    table.drop(columns="id").iloc[:20000].to_csv(source, index=False)
    command = subprocess.Popen([sys.executable, "-m", "kelvora.screen", "--workdir", str(data_dir), "--input",
                                str(source), "--output", str(tmp_path / "out.csv"), "--blocksize", "100kB",
                                "--cct", "--t85", "1,3,10,30,100,300,1000,3000", "--progress", "none"],
                               stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while not any(p.name.startswith(".screen-") for p in tmp_path.iterdir()) and command.poll() is None:
        assert time.monotonic() < deadline
        time.sleep(0.01)

    # do: Ctrl-C once the parts folder is there
    command.send_signal(signal.SIGINT)
    _, stderr = command.communicate(timeout=30)

    # check: a short message and the shell's code, no traceback; no output, no parts folder
    assert command.returncode == 130, stderr
    assert "interrupted" in stderr and "Traceback" not in stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.csv"]
