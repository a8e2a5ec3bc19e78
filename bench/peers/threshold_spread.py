#!/usr/bin/env python3
"""The threshold dithers onto palettes at a range of spreads, on real
photographs: the blurred difference (the mean absolute difference of the two
pictures after Pillow's GaussianBlur(2)) for each spread, beside the spread
KVO_SPREAD_FROM_PALETTE derives, and the factor on the median nearest-entry
distance that serves all palettes best.

  threshold_spread.py --library build/release/src/libkvoDither.so photo.jpg...
"""
import argparse
import ctypes
import math

import numpy
from PIL import Image

from palette_exports import bayer, blurred, blurred_difference

VGA16 = [0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]
EPAPER7 = [0x000000, 0xFFFFFF, 0x00FF00, 0x0000FF, 0xFF0000, 0xFFFF00,
           0xFF8000]


def median_nearest(palette):
    colors = sorted(set(c & 0xFFFFFF for c in palette))
    if len(colors) < 2:
        return 0.0
    rgb = [((c >> 16) & 255, (c >> 8) & 255, c & 255) for c in colors]
    nearest = sorted(min(math.dist(a, b) for b in rgb if b != a) for a in rgb)
    return nearest[len(nearest) // 2]


def adaptive(image, colors):
    quantized = image.quantize(colors, method=Image.Quantize.MEDIANCUT)
    flat = quantized.getpalette()[: 3 * colors]
    return [flat[3 * k] << 16 | flat[3 * k + 1] << 8 | flat[3 * k + 2]
            for k in range(len(flat) // 3)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("photos", nargs="+")
    args = parser.parse_args()
    lib = ctypes.CDLL(args.library)
    u32p = ctypes.POINTER(ctypes.c_uint32)
    i32p = ctypes.POINTER(ctypes.c_int32)
    matrix = numpy.ascontiguousarray(bayer(8))

    def ordered(argb, w, h, palette, spread):
        pal = (ctypes.c_uint32 * len(palette))(*palette)
        out = argb.copy()
        done = 0
        while done < w * h:
            done = lib.kvoOrderedPalette(
                out.ctypes.data_as(u32p), w, h, pal, len(palette),
                matrix.ctypes.data_as(i32p), 8, 8, spread, None, done)
            assert done > 0
        return out

    def random_dither(argb, w, h, palette, spread):
        pal = (ctypes.c_uint32 * len(palette))(*palette)
        out = argb.copy()
        done = 0
        while done < w * h:
            done = lib.kvoRandomPalette(out.ctypes.data_as(u32p), w, h, pal,
                                        len(palette), 1, spread, None, done)
            assert done > 0
        return out

    factors = [0.5, 0.75, 1.0, 1.25, 1.5, 2.0]
    fixed = [0, 16, 32, 64, 96, 128, 192, 255]
    loss = {f: 0.0 for f in factors}
    for path in args.photos:
        image = Image.open(path).convert("RGB")
        original = blurred(numpy.asarray(image))
        w, h = image.size
        rgb = numpy.asarray(image, dtype=numpy.uint32)
        argb = numpy.ascontiguousarray(
            0xFF000000 | rgb[..., 0] << 16 | rgb[..., 1] << 8 | rgb[..., 2])
        palettes = [("black and white", [0x000000, 0xFFFFFF]),
                    ("e-paper 7", EPAPER7), ("VGA 16", VGA16),
                    ("adaptive 16", adaptive(image, 16)),
                    ("adaptive 256", adaptive(image, 256))]
        for name, palette in palettes:
            distance = median_nearest(palette)
            for dither_name, dither in (("ordered", ordered),
                                        ("random", random_dither)):
                def score(spread):
                    out = dither(argb, w, h, palette, spread)
                    pic = numpy.stack([(out >> 16) & 255, (out >> 8) & 255,
                                       out & 255], axis=-1).astype(numpy.uint8)
                    return blurred_difference(original, pic)
                by_fixed = {s: score(s) for s in fixed}
                best = min(by_fixed, key=by_fixed.get)
                by_factor = {}
                for f in factors:
                    spread = min(255, int(f * distance + 0.5))
                    by_factor[f] = score(spread)
                for f in factors:
                    loss[f] += by_factor[f] / by_fixed[best]
                print(f"{path.split('/')[-1]:>18} {name:>15} {dither_name:>7}"
                      f"  median distance {distance:6.1f}"
                      f"  fixed: " + " ".join(f"{s}:{v:.2f}" for s, v in
                                              by_fixed.items()) +
                      "  factor: " + " ".join(f"{f}:{v:.2f}" for f, v in
                                              by_factor.items()), flush=True)
    runs = len(args.photos) * 5 * 2
    print("mean ratio to the best fixed spread, by factor:",
          " ".join(f"{f}:{loss[f] / runs:.3f}" for f in factors))


if __name__ == "__main__":
    main()
