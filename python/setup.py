"""Builds the wheel with the library inside it.

build_py runs the project's own CMake build (release, the shared library
only) into build/python under the project's root and copies the shared
object into the package, so that an installed kvodither never reaches back
into the source or build folders. It also copies the built-in palettes, the
GIMP palette files of palettes/ at the project's root, into the package's
data folder. The package is pure Python over ctypes:
the wheel is tagged for any Python 3 on the platform the library was built
for. Its version is the project's, read from the project() line of the top
CMakeLists.txt, and build_py writes it into kvodither/_version.py.
"""

import re
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent.parent
LIBRARY = "libkvoDither.so.1"


def project_version():
    top = ROOT / "CMakeLists.txt"
    if not top.is_file():
        raise SystemExit(
            f"kvodither is built from the kvoDither source tree; no "
            f"CMakeLists.txt in {ROOT}"
        )
    found = re.search(r"^project\(kvoDither VERSION ([0-9]+\.[0-9]+\.[0-9]+)\b",
                      top.read_text(), re.MULTILINE)
    if found is None:
        raise SystemExit(f"no project(kvoDither VERSION x.y.z) line in {top}")
    return found.group(1)


def build_shared_library():
    build_dir = ROOT / "build" / "python"
    configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir),
                 "-DCMAKE_BUILD_TYPE=Release", "-DKVO_BUILD_TESTS=OFF",
                 "-DKVO_BUILD_TOOLS=OFF"]
    if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
        configure += ["-G", "Ninja"]
    subprocess.run(configure, check=True)
    subprocess.run(["cmake", "--build", str(build_dir), "--target",
                    "kvoDither"], check=True)
    # The soname is a link to the versioned file: copy the file itself.
    return (build_dir / "src" / LIBRARY).resolve(strict=True)


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        package = Path(self.build_lib, "kvodither")
        (package / "_version.py").write_text(
            f'"""Written by setup.py from the project() line."""\n\n'
            f'__version__ = "{project_version()}"\n')
        shutil.copyfile(build_shared_library(), package / LIBRARY)
        palettes = package / "data" / "palettes"
        palettes.mkdir(parents=True, exist_ok=True)
        for palette in sorted((ROOT / "palettes").glob("*.gpl")):
            shutil.copyfile(palette, palettes / palette.name)


commands = {"build_py": BuildWithLibrary}

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:
    try:
        from wheel.bdist_wheel import bdist_wheel
    except ImportError:
        bdist_wheel = None

if bdist_wheel is not None:

    class PlatformWheel(bdist_wheel):
        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            return ("py3", "none", super().get_tag()[2])

    commands["bdist_wheel"] = PlatformWheel

setup(version=project_version(), cmdclass=commands)
