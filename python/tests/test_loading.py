"""Which shared object the package loads."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import kvodither
import kvodither._library


def import_with(tmp_path, library):
    # The child imports the same kvodither as this process.
    environment = dict(os.environ, KVODITHER_LIBRARY=str(library),
                       PYTHONPATH=str(Path(kvodither.__file__).parent.parent))
    return subprocess.run(
        [sys.executable, "-c",
         "import kvodither._library as l; print(l.library_path())"],
        cwd=tmp_path, env=environment, capture_output=True, text=True)


def test_an_installed_package_carries_its_own_library():
    if os.environ.get("KVODITHER_LIBRARY"):
        pytest.skip("KVODITHER_LIBRARY names the library for this run")
    path = kvodither._library.library_path()
    assert path.parent == Path(kvodither.__file__).parent
    assert path.is_file() and not path.is_symlink()


def test_KVODITHER_LIBRARY_names_another_copy(tmp_path):
    copy = tmp_path / "copy" / kvodither._library.FILE_NAME
    copy.parent.mkdir()
    shutil.copyfile(kvodither._library.library_path(), copy)
    loaded = import_with(tmp_path, copy)
    assert loaded.returncode == 0, loaded.stderr
    assert loaded.stdout.strip() == str(copy)


def test_a_library_that_cannot_be_loaded_is_named(tmp_path):
    missing = tmp_path / "nowhere.so"
    loaded = import_with(tmp_path, missing)
    assert loaded.returncode != 0
    assert f"ImportError: kvodither cannot load {missing}" in loaded.stderr
    assert "KVODITHER_LIBRARY may name another copy" in loaded.stderr
