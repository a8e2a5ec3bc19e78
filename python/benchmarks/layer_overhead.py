#!/usr/bin/env python3
"""The cost of the Python layer on a photograph-sized picture.

Times each large call of the package against the bare export called through
ctypes on the same buffer, in one run, and prints their ratio (1.00 would be
no overhead at all). The bare call works in place on words prepared
beforehand; the package's calls are timed whole, conversions and copies
included. Each figure is the best of several rounds, the rounds of the two
sides interleaved, since the machine is shared.

    python3 layer_overhead.py [PHOTO]    (a 3088 x 2056 picture without one)
"""

import ctypes
import sys
import time

import numpy as np
from PIL import Image

import kvodither
import kvodither._library

WIDTH, HEIGHT = 3088, 2056
ROUNDS = 7
lib = ctypes.CDLL(str(kvodither._library.library_path()))


def photograph():
    if len(sys.argv) > 1:
        with Image.open(sys.argv[1]) as image:
            return np.asarray(image.convert("RGB").resize((WIDTH, HEIGHT),
                                                          Image.BICUBIC))
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    grain = np.random.default_rng(1).integers(-20, 21, (HEIGHT, WIDTH, 3))
    rgb = np.stack([255 * x / WIDTH, 255 * y / HEIGHT,
                    128 + 100 * np.sin(x / 40 + y / 70)], axis=-1)
    return np.clip(rgb + grain, 0, 255).astype(np.uint8)


def best_times(runs):
    """The best time of each (prepare, call) pair over the rounds, the pairs
    taking turns within each round."""
    best = [float("inf")] * len(runs)
    for _ in range(ROUNDS):
        for i, (prepare, call) in enumerate(runs):
            argument = prepare()
            start = time.perf_counter()
            call(argument)
            best[i] = min(best[i], time.perf_counter() - start)
    return best


def report(name, times):
    bare_time, *package_times = times
    print(f"{name:<10} {1000 * bare_time:8.1f}  " +
          " ".join(f"{t / bare_time:8.2f}" for t in package_times))


def main():
    rgb = photograph()
    rgba = np.dstack([rgb, np.full((HEIGHT, WIDTH), 255, np.uint8)])
    argb = (0xFF000000 | rgb[..., 0].astype(np.uint32) << 16
            | rgb[..., 1].astype(np.uint32) << 8 | rgb[..., 2])
    image = Image.fromarray(rgb)
    palette = kvodither.colors(kvodither.posterize(rgb[:64, :64], 3))[:16]
    dib = np.zeros((HEIGHT, (WIDTH * 3 + 3) // 4 * 4), np.uint8)
    dib[::-1, :3 * WIDTH] = rgb[..., ::-1].reshape(HEIGHT, -1)
    indices = np.zeros((HEIGHT, (WIDTH + 3) // 4 * 4), np.uint8)
    entries = np.zeros((len(palette), 4), np.uint8)
    entries[:, :3] = palette[:, ::-1]
    work = argb.copy()

    def fresh_words():
        np.copyto(work, argb)
        return work

    def sliced(export, *arguments):
        def call(pixels):
            following = 0
            while following < WIDTH * HEIGHT:
                following = export(ctypes.c_void_p(pixels.ctypes.data), WIDTH,
                                   HEIGHT, *arguments, following)
        return call

    def fresh_dib():
        # New buffers each round, as the package makes them: how warm the
        # memory is that malloc hands the library's working tables then
        # depends on that, and it is a good part of the call.
        return dib.copy(), np.zeros_like(indices)

    def bare_remap(buffers):
        source, destination = buffers
        row = 0
        while row < HEIGHT:
            row = lib.VRAMCopyPalMode(
                ctypes.c_void_p(source.ctypes.data),
                ctypes.c_void_p(destination.ctypes.data), WIDTH, HEIGHT,
                len(palette), ctypes.c_void_p(entries.ctypes.data), row)

    noise = kvodither.blue_noise_texture()
    ega = np.array([0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000,
                    0xAA00AA, 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF,
                    0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55,
                    0xFFFFFF], np.uint32)
    plane = np.zeros((HEIGHT, WIDTH), np.uint8)
    lib.kvoDiffusionErrorCount.restype = ctypes.c_int64
    errors = np.zeros(lib.kvoDiffusionErrorCount(WIDTH, 0), np.int32)
    bayer = kvodither.bayer_matrix(8)
    onto_ega = (ctypes.c_void_p(ega.ctypes.data), len(ega))
    families = [
        ("posterize", sliced(lib.kvoImagePalette, 0x010101),
         lambda img, **out: kvodither.posterize(img, 2, **out)),
        ("diffuse", sliced(lib.kvoDiffFlDither, 0x010101),
         lambda img, **out: kvodither.diffuse(img, 2, **out)),
        ("bluenoise", sliced(lib.kvoBNoiseDither,
                             ctypes.c_void_p(noise.ctypes.data), 64, 64,
                             0x020202),
         lambda img, **out: kvodither.bluenoise(img, 3, **out)),
        ("dither", sliced(lib.kvoDiffusePalette, *onto_ega, 0, 0, 256,
                          ctypes.c_void_p(plane.ctypes.data),
                          ctypes.c_void_p(errors.ctypes.data)),
         lambda img, **out: kvodither.dither(img, "ega", **out)),
        ("matrix P", sliced(lib.kvoOrderedPalette, *onto_ega,
                            ctypes.c_void_p(bayer.ctypes.data), 8, 8, -1,
                            ctypes.c_void_p(plane.ctypes.data)),
         lambda img, **out: kvodither.matrix(img, palette="ega", **out)),
    ]
    print(f"{WIDTH} x {HEIGHT} pixels; package time / bare export time")
    print(f"{'call':<10} {'bare ms':>8}  {'in place':>8} {'uint32':>8} "
          f"{'RGBA':>8} {'RGB':>8} {'Pillow':>8}")
    for name, bare, package in families:
        report(name, best_times([
            (fresh_words, bare),
            (fresh_words, lambda w: package(w, out=w)),
            (lambda: argb, package),
            (lambda: rgba, package),
            (lambda: rgb, package),
            (lambda: image, package),
        ]))
    out = np.zeros((HEIGHT, WIDTH), np.uint8)
    remap = lambda img, **given: kvodither.remap(img, palette, **given)
    report("remap", best_times([
        (fresh_dib, bare_remap),
        (lambda: rgb, lambda img: remap(img, out=out)),
        (lambda: argb, remap),
        (lambda: rgba, remap),
        (lambda: rgb, remap),
        (lambda: image, remap),
    ]))
    print("(remap's first column: an RGB array into out=)")

if __name__ == "__main__":
    main()
