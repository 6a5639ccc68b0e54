"""Builds the extension kelvora._kelvora with CMake for pip (see pyproject.toml).

The build folder is build/pip under the source folder, or KELVORA_CMAKE_BUILD_DIR when set (a folder
configured before, for example build/release: only what changed is built again).
"""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as file:
        return re.search(r"project\(Kelvora VERSION ([0-9.]+)", file.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.environ.get("KELVORA_CMAKE_BUILD_DIR") or os.path.join(ROOT, "build", "pip")
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            subprocess.check_call(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                                   "-DKELVORA_BUILD_TESTS=OFF", "-DKELVORA_BUILD_BENCH=OFF",
                                   "-DKELVORA_BUILD_PYTHON=ON",
                                   f"-DKELVORA_PYTHON={os.path.realpath(sys.executable)}"])
        subprocess.check_call(["cmake", "--build", build, "--target", "_kelvora", "-j", str(os.cpu_count() or 1)])
        built = glob.glob(os.path.join(build, "python", "kelvora", "_kelvora*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the build in {build} gave {len(built)} extension files")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=version(),
    packages=["kelvora"],
    package_dir={"kelvora": "src/python/kelvora"},
    package_data={"kelvora": ["py.typed", "_kelvora.pyi"]},
    ext_modules=[Extension("kelvora._kelvora", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
