"""The photograph example runs on a small picture and writes every file."""

import subprocess
import sys

from PIL import Image

from conftest import SOURCE_ROOT, photo_like


def test_the_photo_example_writes_its_pictures(tmp_path):
    Image.fromarray(photo_like(30, 41, alpha=False)[..., :3]).save(
        tmp_path / "photo.png")
    completed = subprocess.run(
        [sys.executable, str(SOURCE_ROOT / "python/examples/dither_photo.py"),
         str(tmp_path / "photo.png"), str(tmp_path)],
        capture_output=True, text=True, timeout=120)
    assert completed.returncode == 0, completed.stderr
    for name, mode in [("diffuse.png", "RGB"), ("mono.png", "P"),
                       ("grey4.png", "P"), ("ega.png", "P"),
                       ("bayer16.png", "P"), ("atkinson.png", "P"),
                       ("photo.bmp", "P")]:
        with Image.open(tmp_path / name) as image:
            assert (image.size, image.mode) == ((41, 30), mode), name
