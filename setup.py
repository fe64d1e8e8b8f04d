"""`pip install --no-build-isolation .`: the module is built by the project's own CMake, the same
target as in any build tree, so that nothing but Debian's build tools is needed."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(organisms VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DORGANISMS_TESTS=OFF", "-DORGANISMS_HEADLESS=ON",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = str(min(8, os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "organisms_python", "-j", jobs],
                       check=True)
        name = Path(self.get_ext_filename(ext.name)).name
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build / "python" / "organisms" / name, target)


setup(
    version=version(),
    packages=["organisms"],
    package_dir={"": "python"},
    ext_modules=[Extension("organisms._organisms", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside, not inside, the CMake build folder build/.
    options={"build": {"build_base": "build-pip"}},
)
