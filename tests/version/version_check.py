"""Holds everything that states the release's version to the project's.

The project() line of the top CMakeLists.txt is the one place the version is
written; this compares it with what the build made of it: the public
header's macros, the shared object's file name and SONAME, the pkg-config
file, the version pip gives the Python package, and the tool's --version.
kvoDitherVersion() is the interface's number, not the release's: it must
equal the header's KVODITHER_VERSION.

  version_check.py VERSION HEADER LIBRARY PC_FILE SETUP_PY [TOOL]
"""

import ctypes
import re
import subprocess
import sys
from pathlib import Path


def header_macros(header):
    text = Path(header).read_text()
    return {name: int(value) for name, value in
            re.findall(r"^#define (KVODITHER_VERSION\w*) (\d+)$", text, re.M)}


def soname(library):
    dynamic = subprocess.run(["readelf", "-d", library], check=True,
                             capture_output=True, text=True).stdout
    found = re.search(r"\(SONAME\)\s+Library soname: \[(.+)\]", dynamic)
    return found.group(1) if found else None


def pc_version(pc_file):
    found = re.search(r"^Version: (.+)$", Path(pc_file).read_text(), re.M)
    return found.group(1) if found else None


def python_version(setup_py):
    # What pip will install: setup.py reads the project() line itself.
    return subprocess.run([sys.executable, Path(setup_py).name, "--version"],
                          cwd=Path(setup_py).parent, check=True,
                          capture_output=True, text=True).stdout.strip()


def main(version, header, library, pc_file, setup_py, tool=None):
    major, minor, patch = (int(part) for part in version.split("."))
    macros = header_macros(header)
    interface = ctypes.CDLL(library).kvoDitherVersion()
    found = {
        "header KVODITHER_VERSION_MAJOR/_MINOR/_PATCH":
            (macros.get("KVODITHER_VERSION_MAJOR"),
             macros.get("KVODITHER_VERSION_MINOR"),
             macros.get("KVODITHER_VERSION_PATCH")),
        "shared object's file name": Path(library).name,
        "shared object's SONAME": soname(library),
        "kvoDitherVersion()": interface,
        "pkg-config Version": pc_version(pc_file),
        "Python package": python_version(setup_py),
    }
    expected = {
        "header KVODITHER_VERSION_MAJOR/_MINOR/_PATCH": (major, minor, patch),
        "shared object's file name": f"libkvoDither.so.{version}",
        "shared object's SONAME": f"libkvoDither.so.{major}",
        "kvoDitherVersion()": macros.get("KVODITHER_VERSION"),
        "pkg-config Version": version,
        "Python package": version,
    }
    if tool:
        found["kvodither --version"] = subprocess.run(
            [tool, "--version"], check=True, capture_output=True,
            text=True).stdout
        expected["kvodither --version"] = (
            f"kvodither {version} (kvoDither interface {interface})\n")
    wrong = [f"{what}: {found[what]!r}, expected {expected[what]!r}"
             for what in expected if found[what] != expected[what]]
    for line in wrong:
        print(line, file=sys.stderr)
    if not wrong:
        print(f"version {version} everywhere; interface {interface}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
