"""The build step that pyproject.toml's metadata cannot say: libbarpic built with CMake, put in the
package beside the module, and the module told to load it from there."""

import os
import re
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

ROOT = Path(__file__).resolve().parent


def version():
    # The project's version, from the one place it is set.
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(barpic VERSION (\d+\.\d+\.\d+)", text).group(1)


class BuildWithLibrary(build_py):
    """Builds libbarpic.so.0 (CMake and Ninja or make, as the README's build takes them) and puts
    it, with a _library.py that names it, into the package."""

    def run(self):
        super().run()
        build = Path(self.build_lib).parent / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBARPIC_TESTS=OFF"] + (["-G", "Ninja"] if shutil.which("ninja") else []),
                       check=True)
        jobs = str(min(os.cpu_count() or 1, 4))
        subprocess.run(["cmake", "--build", str(build), "--target", "barpic_shared", "-j", jobs],
                       check=True)
        package = Path(self.build_lib) / "barpic"
        library = build / "libbarpic.so.0"
        shutil.copy2(library.resolve(), package / "libbarpic.so.0")
        subprocess.run(["strip", "--strip-unneeded", str(package / "libbarpic.so.0")], check=True)
        (package / "_library.py").write_text(
            "# Written when the wheel was built: libbarpic.so.0 beside this module.\n"
            'LIBRARY = "libbarpic.so.0"\n')


class BinaryDistribution(Distribution):
    # The wheel carries a shared library: it is for this platform, not "any".
    def has_ext_modules(self):
        return True


try:
    from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        # The module reaches the library through ctypes, not Python's C API: one wheel serves
        # every Python 3 on the platform.
        def get_tag(self):
            return "py3", "none", super().get_tag()[2]

    wheel_command = {"bdist_wheel": PlatformWheel}
except ImportError:
    wheel_command = {}


setup(version=version(), cmdclass={"build_py": BuildWithLibrary, **wheel_command},
      distclass=BinaryDistribution,
      options={"build": {"build_base": "build-python"}})
