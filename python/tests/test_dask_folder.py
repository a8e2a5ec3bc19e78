"""The Dask example dithers a folder on a LocalCluster of two worker
processes, and every picture comes out as it does serially."""

import importlib.util
import io
import subprocess
import sys

import numpy as np
from PIL import Image

from conftest import SOURCE_ROOT, photo_like, required_module

EXAMPLE = SOURCE_ROOT / "python/examples/dither_folder_dask.py"


def load_example():
    required_module("distributed")
    found = importlib.util.spec_from_file_location("dither_folder_dask",
                                                   EXAMPLE)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def test_a_folder_on_two_worker_processes_as_serially(tmp_path):
    example = load_example()
    source, target = tmp_path / "in", tmp_path / "out"
    source.mkdir()
    for i, (height, width) in enumerate([(31, 47), (20, 1), (64, 65),
                                         (9, 13), (40, 33), (17, 80)]):
        picture = photo_like(height, width, seed=i, alpha=False)[..., :3]
        Image.fromarray(picture).save(source / f"picture{i}.png")
    (source / "notes.txt").write_text("not a picture")
    completed = subprocess.run(
        [sys.executable, str(EXAMPLE), str(source), str(target)],
        capture_output=True, text=True, timeout=240)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout.endswith(
        f"6 pictures dithered into {target} by 2 workers\n")
    for path in example.pictures(source):
        serial = example.dither_bytes(path.read_bytes())
        with Image.open(target / (path.stem + ".png")) as written, \
                Image.open(io.BytesIO(serial)) as expected:
            assert written.mode == "P"
            np.testing.assert_array_equal(np.asarray(written.convert("RGB")),
                                          np.asarray(expected.convert("RGB")))
    assert sorted(p.name for p in target.iterdir()) == [
        f"picture{i}.png" for i in range(6)]
