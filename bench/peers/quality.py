"""How close the palette dithers come to the photograph, beside the peers.

The measure is the blurred difference: the mean absolute difference over
the RGB channels of the original and the result after both are blurred with
Pillow's GaussianBlur(2), which stands for the eye at a distance; lower is
better. It averages sRGB bytes, not light, so it holds a dither that keeps
the average light (the linear-light option) to be wrong; some results are
therefore also measured in linear light: both pictures converted from sRGB,
blurred by a Gaussian of sigma 2 and compared, scaled to 0 .. 255. Every
photograph goes onto four palettes: the fixed VGA 16 colours, 16 and 256
colours built for it by kvoBuildPalette, and black and white.

Writes Markdown: the dithers and the peers on the same palette and picture,
whether our Floyd-Steinberg is at most the better of ImageMagick and
Pillow, and every kernel with and without serpentine and linear light.
Also writes a detail of some results as PNG into the work folder.

  quality.py --library libkvoDither.so --noise blue-noise-texture.png \
      --work DIR [--jobs N] --photo NAME=FILE=SOURCE ...
"""

import argparse
import multiprocessing
import os
import sys

import numpy as np
from PIL import Image

from palette_exports import (KERNELS, LINEAR_LIGHT,
                             OPTION_NAMES, SERPENTINE, PaletteExports,
                             argb_of, bayer, blurred, blurred_difference,
                             builtin_blue_noise, gaussian_blur, linear_light,
                             linear_blurred_difference, palette_rgb, read_gpl,
                             rgb_of)
from palette_peers import PalettePeers

PALETTES = ("VGA 16", "adaptive 16", "adaptive 256", "black and white")
OPTIONS = (0, SERPENTINE, LINEAR_LIGHT, SERPENTINE | LINEAR_LIGHT)
FS = "ours, Floyd-Steinberg"
PILLOW_FS = "Pillow, FLOYDSTEINBERG"
MAGICK_FS = "ImageMagick, -dither FloydSteinberg"
DETAIL = (slice(600, 856), slice(1100, 1356))  # a 256 x 256 piece


class Photograph:
    def __init__(self, name, path, source, lib, work):
        self.name, self.source = name, source
        self.image = Image.open(path).convert("RGB")
        self.rgb = np.asarray(self.image)
        self.argb = argb_of(self.image)
        self.blurred = blurred(self.rgb)
        self.blurred_linear = gaussian_blur(linear_light(self.rgb))
        self.ppm = os.path.join(work, f"{name}.ppm")
        self.image.save(self.ppm)
        self.palettes = {
            "VGA 16": read_gpl("palettes/vga16.gpl"),
            "adaptive 16": lib.build_palette(self.argb, 16),
            "adaptive 256": lib.build_palette(self.argb, 256),
            "black and white": read_gpl("palettes/bw.gpl"),
        }


def dithers(lib, noise):
    """Our dithers and the peers', each a function of (photograph, palette,
    peers) giving the RGB result, or None when the peer is missing."""
    matrix = bayer(8)
    ours = lambda run: (lambda photo, palette, peers: rgb_of(
        run(photo.argb.copy(), palette)))
    pillow = lambda dither: (lambda photo, palette, peers: np.asarray(
        peers.pillow_remap(photo.image, dither).convert("RGB")))
    magick = lambda dither: (lambda photo, palette, peers: peers.magick_remap(
        photo.ppm, photo.rgb.shape, dither) if peers.magick else None)
    ffmpeg = lambda dither: (lambda photo, palette, peers: peers.ffmpeg_remap(
        photo.ppm, photo.rgb.shape, dither) if peers.ffmpeg else None)
    # The same dither on the mirrored picture, mirrored back: as good a
    # result, so the two differ by what chance alone moves the measure.
    mirrored = lambda photo, palette, peers: rgb_of(lib.diffuse(
        photo.argb[:, ::-1].copy(), palette))[:, ::-1]
    return {
        FS: ours(lib.diffuse),
        FS + ", on the mirrored picture": mirrored,
        FS + ", serpentine": ours(
            lambda p, pal: lib.diffuse(p, pal, options=SERPENTINE)),
        FS + ", linear light": ours(
            lambda p, pal: lib.diffuse(p, pal, options=LINEAR_LIGHT)),
        FS + ", strength 248": ours(
            lambda p, pal: lib.diffuse(p, pal, strength=248)),
        FS + ", strength 240": ours(
            lambda p, pal: lib.diffuse(p, pal, strength=240)),
        "ours, ordered (8x8 Bayer)": ours(
            lambda p, pal: lib.ordered(p, pal, matrix)),
        "ours, blue noise (64x64)": ours(
            lambda p, pal: lib.blue_noise(p, pal, noise)),
        "ours, random": ours(lib.random),
        "ours, nearest (strength 0)": ours(
            lambda p, pal: lib.diffuse(p, pal, strength=0)),
        PILLOW_FS: pillow("FloydSteinberg"),
        "Pillow, NONE": pillow("None"),
        MAGICK_FS: magick("FloydSteinberg"),
        "ImageMagick, -dither Riemersma": magick("Riemersma"),
        "ImageMagick, -dither None": magick("None"),
        "ffmpeg, floyd_steinberg": ffmpeg("floyd_steinberg"),
        "ffmpeg, sierra2_4a": ffmpeg("sierra2_4a"),
        "ffmpeg, bayer": ffmpeg("bayer"),
        "ffmpeg, none": ffmpeg("none"),
    }


# The results also measured in linear light (each takes a second).
LINEAR_MEASURED = {FS, FS + ", linear light", "ours, blue noise (64x64)",
                   PILLOW_FS, MAGICK_FS, "ImageMagick, -dither Riemersma",
                   "ffmpeg, floyd_steinberg"}


def detail_name(*words):
    """A file name of lower-case words and hyphens."""
    text = "-".join(words).lower()
    return "-".join("".join(c if c.isalnum() else " " for c in text).split())


def figure(value):
    return "skipped" if value is None else f"{value:.3f}"


def print_table(header, rows):
    print("| " + " | ".join(header) + " |")
    print("|---|" + "---:|" * (len(header) - 1))
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()


_scoring = None


def score_pair(pair):
    """The scores of one photograph on one palette, and its details saved."""
    lib, photos, jobs, work = _scoring
    photo_index, palette_name = pair
    photo = photos[photo_index]
    palette = photo.palettes[palette_name]
    peers = PalettePeers(work, palette_rgb(palette),
                         f"{photo.name}-{palette_name.replace(' ', '-')}")
    score = {}
    for job, run in jobs.items():
        result = run(photo, palette, peers)
        if result is None:
            continue
        score[job, palette_name, photo.name] = blurred_difference(
            photo.blurred, result)
        if job in LINEAR_MEASURED:
            score["linear", job, palette_name, photo.name] = (
                linear_blurred_difference(photo.blurred_linear, result))
        Image.fromarray(result[DETAIL]).save(os.path.join(
            work, detail_name(photo.name, palette_name, job) + ".png"))
    for kernel in range(len(KERNELS)):
        for options in OPTIONS:
            result = rgb_of(lib.diffuse(photo.argb.copy(), palette,
                                        kernel, options))
            score["kernel", kernel, options, palette_name,
                  photo.name] = blurred_difference(photo.blurred, result)
    print(f"quality: {photo.name}, {palette_name} done",
          file=sys.stderr, flush=True)
    return score


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--library", required=True)
    parser.add_argument("--noise", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--photo", action="append", required=True,
                        help="NAME=FILE=SOURCE")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(),
                        help="worker processes (default: one a core)")
    arguments = parser.parse_args()
    lib = PaletteExports(arguments.library)
    noise = builtin_blue_noise(arguments.noise)
    os.makedirs(arguments.work, exist_ok=True)
    photos = [Photograph(*given.split("=", 2), lib, arguments.work)
              for given in arguments.photo]
    jobs = dithers(lib, noise)

    # score[(job, palette, photo)]; the kernels' under ("kernel", k, o).
    # The pairs of photograph and palette are independent, so they are
    # scored side by side in worker processes (forked, so that each has the
    # library, the photographs and the dithers already).
    global _scoring
    _scoring = (lib, photos, jobs, arguments.work)
    pairs = [(p, n) for p in range(len(photos)) for n in PALETTES]
    score = {}
    with multiprocessing.get_context("fork").Pool(arguments.jobs) as pool:
        for pair_score in pool.imap_unordered(score_pair, pairs):
            score.update(pair_score)

    print("Photographs (Debian's plasma-workspace-wallpapers): " + "; ".join(
        f"{p.name}, {p.source}, {p.image.width} x {p.image.height}"
        for p in photos) + ".")
    print()
    print("The blurred difference on each palette, lower is better; "
          "the last columns measure the same in linear light (see below), "
          "for some of the dithers:")
    print()
    for palette_name in PALETTES:
        print(f"**{palette_name}**")
        print()
        print_table(
            ["dither"] + [p.name for p in photos]
            + [f"{p.name}, linear light" for p in photos],
            [[job] + [figure(score.get((job, palette_name, p.name)))
                      for p in photos]
             + [figure(score.get(("linear", job, palette_name, p.name)))
                if job in LINEAR_MEASURED else "" for p in photos]
             for job in jobs])

    print("Our Floyd-Steinberg against the better of ImageMagick's and "
          "Pillow's, with ours on the mirrored picture for the spread that "
          "chance alone gives, and ours at strength 248:")
    print()
    rows = []
    for palette_name in PALETTES:
        for photo in photos:
            def of(job):
                return score.get((job, palette_name, photo.name))
            theirs = [t for t in (of(MAGICK_FS), of(PILLOW_FS))
                      if t is not None]
            best = min(theirs) if theirs else None

            def against(ours):
                if best is None:
                    return ""
                if ours <= best:
                    return "yes"
                return f"no, {100 * (ours / best - 1):.1f}% above"
            rows.append([palette_name, photo.name, figure(of(FS)),
                         figure(of(FS + ", on the mirrored picture")),
                         figure(best), against(of(FS)),
                         figure(of(FS + ", strength 248")),
                         against(of(FS + ", strength 248"))])
    print_table(["palette", "photograph", "ours", "ours, mirrored",
                 "better peer", "ours at most the better peer",
                 "ours, strength 248", "at strength 248"], rows)

    print("Every kernel, at full strength, with and without serpentine and "
          "linear light: the blurred difference on each palette, the mean "
          "over the photographs (the best of each column in bold):")
    print()
    means = {}
    for kernel in range(len(KERNELS)):
        for options in OPTIONS:
            for palette_name in PALETTES:
                means[kernel, options, palette_name] = np.mean(
                    [score["kernel", kernel, options, palette_name, p.name]
                     for p in photos])
    best = {palette_name: min(v for (_, _, n), v in means.items()
                              if n == palette_name)
            for palette_name in PALETTES}
    rows = []
    for kernel, kernel_name in enumerate(KERNELS):
        for options in OPTIONS:
            cells = []
            for palette_name in PALETTES:
                value = means[kernel, options, palette_name]
                text = f"{value:.3f}"
                cells.append(f"**{text}**" if value == best[palette_name]
                             else text)
            rows.append([kernel_name + (f", {OPTION_NAMES[options]}"
                                        if options else "")] + cells)
    print_table(["kernel, options"] + list(PALETTES), rows)

    print("The same per photograph:")
    print()
    for photo in photos:
        print(f"**{photo.name}**")
        print()
        print_table(["kernel, options"] + list(PALETTES), [
            [kernel_name + (f", {OPTION_NAMES[options]}" if options else "")]
            + [f"{score['kernel', kernel, options, n, photo.name]:.3f}"
               for n in PALETTES]
            for kernel, kernel_name in enumerate(KERNELS)
            for options in OPTIONS])
    return 0


if __name__ == "__main__":
    sys.exit(main())
