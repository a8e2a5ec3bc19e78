"""Dither a photograph several ways: python3 dither_photo.py PHOTO [FOLDER]"""

import sys
from pathlib import Path

from PIL import Image

import kvodither

photo = Image.open(sys.argv[1]).convert("RGB")
folder = Path(sys.argv[2] if len(sys.argv) > 2 else ".")

# Floyd-Steinberg with 2 levels per channel: eight colours.
kvodither.diffuse(photo, levels=2).save(folder / "diffuse.png")
# Black and white with the built-in blue-noise texture, from the grey
# picture: onto greys, a colour picture's channel errors could cancel.
grey = photo.convert("L")
kvodither.bluenoise(grey, palette="bw").save(folder / "mono.png")
# Four greys, Floyd-Steinberg in linear light.
kvodither.dither(grey, "grey4", linear=True).save(folder / "grey4.png")
# The 16 EGA colours, Jarvis-Judice-Ninke, serpentine.
kvodither.dither(photo, "ega", kernel="jjn", serpentine=True).save(
    folder / "ega.png")
# 16 colours built for the photograph, ordered dither (Bayer 8 x 8).
kvodither.matrix(photo, colors=16).save(folder / "bayer16.png")

# A long call in slices, with progress between them.
run = kvodither.dither_sliced(photo, colors=256, kernel="atkinson")
for done, total in run:
    print(f"\ratkinson {100 * done // total:3d}%", end="", flush=True)
print()
run.result.save(folder / "atkinson.png")

# A 4-bit BMP of the photograph dithered onto the 16 VGA colours.
indices, palette = kvodither.dither(photo, "vga16", indices=True)
kvodither.save_bmp(folder / "photo.bmp", indices, palette, bits=4)
