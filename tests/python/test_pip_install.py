"""pip install --no-build-isolation . into a virtual environment on Debian's packages, offline: the
package is built through setup.py's CMake step (on this build folder, so only a check that it is up to
date) and imported from the environment."""

import os
import subprocess
import sys

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")


def test_pip_installs_the_module_into_a_virtual_environment(tmp_path, data_dir):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    env["KELVORA_CMAKE_BUILD_DIR"] = os.environ["KELVORA_BUILD_DIR"]
    env["PIP_NO_CACHE_DIR"] = "1"
    install = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
                              "--quiet", os.path.abspath(SOURCE)], env=env, capture_output=True, text=True)
    assert install.returncode == 0, install.stdout + install.stderr

    script = ("import kelvora, sys; m = kelvora.Model(sys.argv[1]); "
              "print(kelvora.__file__); print(kelvora.__version__); print(m.compute(C=0.4)['CalcTemp'][0])")
    run = subprocess.run([str(venv / "bin" / "python"), "-c", script, data_dir], env=env, cwd=tmp_path,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    location, version, a1 = run.stdout.split()
    assert location.startswith(str(venv))
    assert version.count(".") == 2
    assert int(a1) > 600
