#!/usr/bin/env python3
"""The native library's result of each case of cases.json on a picture, as
SHA-256 hashes: of the RGBA bytes of the picture it made, of the index
bytes for a case with indices, of the entries (32-bit little-endian) for
kvoBuildPalette. The calls are made through ctypes on the shared object
itself, with the tables built here from the repository's files, so that
nothing of the JavaScript package takes part.

  native_hashes.py LIBRARY PICTURE.rgba CASES.json   (prints JSON)

PICTURE.rgba: the width and height as two 32-bit little-endian numbers,
then the RGBA bytes.
"""
import ctypes
import hashlib
import json
import struct
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
words = ctypes.c_uint32


def gimp_palette(name):
    entries = []
    for line in (REPO / "palettes" / f"{name}.gpl").read_text().splitlines()[1:]:
        fields = line.split()
        if len(fields) >= 3 and all(f.isdigit() for f in fields[:3]):
            red, green, blue = map(int, fields[:3])
            entries.append(red << 16 | green << 8 | blue)
    return entries


def bayer(side):
    cells = [[0]]
    while len(cells) < side:
        half = len(cells)
        quarter = [[0, 2], [3, 1]]
        cells = [[4 * cells[y % half][x % half] + quarter[y // half][x // half]
                  for x in range(2 * half)] for y in range(2 * half)]
    return [value for row in cells for value in row], side


def blue_noise():
    data = (REPO / "python" / "kvodither" / "data" / "blue_noise_64.pgm").read_bytes()
    texels = data[-64 * 64:]
    return [0xFF000000 | value * 0x010101 for value in texels], 64, 64


def main(library, picture_file, cases_file):
    lib = ctypes.CDLL(library)
    raw = Path(picture_file).read_bytes()
    width, height = struct.unpack_from("<II", raw)
    rgba = raw[8:]
    count = width * height
    argb = [rgba[4 * i + 3] << 24 | rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 |
            rgba[4 * i + 2] for i in range(count)]

    def built(colors):
        pixels = (words * count)(*argb)
        entries = (words * 256)()
        made = lib.kvoBuildPalette(pixels, width, height, colors, entries)
        return list(entries[:made])

    def palette_of(name):
        return built(int(name[6:])) if name.startswith("built:") else gimp_palette(name)

    hashes = {}
    for case in json.loads(Path(cases_file).read_text())["cases"]:
        call = case["call"]
        export = call["export"]
        if export == "kvoBuildPalette":
            hashes[case["name"]] = hashlib.sha256(
                struct.pack(f"<{call['colors']}I", *built(call["colors"]))).hexdigest()
            continue
        pixels = (words * count)(*argb)
        indices = (ctypes.c_uint8 * count)() if call.get("indices") else None
        levels = int(call.get("levels", "0"), 16)
        if "palette" in call:
            entries = palette_of(call["palette"])
            palette = ((words * len(entries))(*entries), len(entries))
        if "matrix" in call:
            cells, side = bayer(int(call["matrix"][5:]))
            matrix = ((ctypes.c_int32 * len(cells))(*cells), side, side)
        if export in ("kvoDiffuseLevels", "kvoDiffusePalette"):
            lib.kvoDiffusionErrorCount.restype = ctypes.c_int64
            errors = (ctypes.c_int32 * lib.kvoDiffusionErrorCount(width, call["kernel"]))()
        if export in ("kvoBNoiseDither", "kvoBNoisePalette"):
            texels, noise_width, noise_height = blue_noise()
            noise = ((words * len(texels))(*texels), noise_width, noise_height)
        arguments = {
            "kvoImagePalette": lambda: (levels,),
            "kvoDiffuseLevels": lambda: (levels, call["kernel"], call["flags"], call["strength"], errors),
            "kvoDiffusePalette": lambda: (*palette, call["kernel"], call["flags"], call["strength"], indices,
                                          errors),
            "kvoMatrixDither": lambda: (*matrix, levels),
            "kvoOrderedPalette": lambda: (*palette, *matrix, call["spread"], indices),
            "kvoBNoiseDither": lambda: (*noise, levels),
            "kvoBNoisePalette": lambda: (*palette, *noise, call["spread"], indices),
            "kvoRandomDither": lambda: (levels, call["seed"]),
            "kvoRandomPalette": lambda: (*palette, call["seed"], call["spread"], indices),
        }[export]()
        function = getattr(lib, export)
        start = 0
        while 0 <= start < count:
            start = function(pixels, width, height, *arguments, start)
            if start == 0:
                raise SystemExit(f"{case['name']}: {export} refused its arguments")
            if start == count:
                break
        if indices is not None:
            result = bytes(indices)
        else:
            result = b"".join(struct.pack("<I", (w >> 16 & 0xFF | w & 0xFF00 | (w & 0xFF) << 16 | w & 0xFF000000))
                              for w in pixels)
        hashes[case["name"]] = hashlib.sha256(result).hexdigest()
    json.dump(hashes, sys.stdout, indent=1)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
