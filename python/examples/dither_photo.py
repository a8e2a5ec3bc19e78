"""Dither a photograph four ways: python3 dither_photo.py PHOTO [FOLDER]"""

import sys
from pathlib import Path

from PIL import Image

import kvodither

photo = Image.open(sys.argv[1]).convert("RGB")
folder = Path(sys.argv[2] if len(sys.argv) > 2 else ".")

# Floyd-Steinberg with 2 levels per channel: eight colours.
kvodither.diffuse(photo, levels=2).save(folder / "diffuse.png")
# Black and white with the built-in blue-noise texture; L in, L out.
kvodither.bluenoise(photo.convert("L"), levels=2).save(folder / "bluenoise.png")
# Ordered dither, Bayer 8 x 8, four levels of red and green, two of blue.
kvodither.matrix(photo, levels=(4, 4, 2)).save(folder / "bayer.png")

# A long call in slices, with progress between them.
run = kvodither.diffuse_steps(photo, levels=3, kernel="atkinson")
for done, total in run:
    print(f"\ratkinson {100 * done // total:3d}%", end="", flush=True)
print()
run.result.save(folder / "atkinson.png")

# A 4-bit BMP: the 16 colours of the posterised photo as its palette.
palette = kvodither.colors(kvodither.posterize(photo, levels=(4, 2, 2)))
indices = kvodither.remap(kvodither.diffuse(photo, levels=(4, 2, 2)), palette)
kvodither.save_bmp(folder / "photo.bmp", indices, palette, bits=4)
