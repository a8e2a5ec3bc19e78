"""The dithers onto a palette beside the peers, for make bench-peers: rows
for its table on the photograph's own palettes of 256 and 16 colours (built
by kvoBuildPalette), and a table of every kernel and option of ours.
"""

import os

import numpy as np

from palette_exports import (FULL_STRENGTH, KERNELS, LINEAR_LIGHT, OPTION_NAMES, SERPENTINE,
                             PaletteExports, argb_of, bayer, palette_rgb,
                             rgb_of)
from palette_peers import PalettePeers, nearest_misses

OPTIONS = (0, SERPENTINE, LINEAR_LIGHT, SERPENTINE | LINEAR_LIGHT)


class PaletteSpeed:
    """Times our dithers and the peers' onto the photograph's palettes,
    with peers.py's fastest_ns(run, prepare, repeats) and
    fastest_process_ns(command)."""

    def __init__(self, library, photo, work, fastest_ns, fastest_process_ns):
        self.lib = PaletteExports(library)
        self.photo = photo
        self.rgb = np.asarray(photo)
        self.argb = argb_of(photo)
        self.pixels = self.argb.size
        self.work = work
        self.fastest_ns = fastest_ns
        self.fastest_process_ns = fastest_process_ns
        self.photo_ppm = os.path.join(work, "photo.ppm")
        photo.save(self.photo_ppm)
        self.palettes = {count: self.lib.build_palette(self.argb, count)
                         for count in (256, 16)}

    def ours_ns(self, run, palette, repeats=3):
        return self.fastest_ns(lambda p: run(p, palette),
                               lambda: self.argb.copy(), repeats=repeats)

    def magick_ns(self, peers, dither):
        out = os.path.join(self.work, "out.ppm")
        return (self.fastest_process_ns(
            peers.magick_command(self.photo_ppm, out, dither))
            - self.fastest_process_ns(
                peers.magick_command(self.photo_ppm, out, None)))

    def ffmpeg_ns(self, peers, dither):
        out = os.path.join(self.work, "out.rgb")
        return (self.fastest_process_ns(
            peers.ffmpeg_command(self.photo_ppm, out, dither))
            - self.fastest_process_ns(
                peers.ffmpeg_command(self.photo_ppm, out, None)))

    def add_rows(self, table):
        """The rows of the dithers onto the palettes in peers.py's table."""
        lib = self.lib
        matrix = bayer(8)
        noise = np.random.default_rng(2).integers(0, 2**32, (64, 64),
                                                  np.uint32)
        for count, palette in self.palettes.items():
            peers = PalettePeers(self.work, palette_rgb(palette), f"own{count}")
            onto = f"onto its own {count} colours"

            ours_nearest = rgb_of(lib.diffuse(self.argb.copy(), palette,
                                              strength=0))
            pillow_nearest = np.asarray(
                peers.pillow_remap(self.photo, "None").convert("RGB"))
            misses = nearest_misses(self.rgb, pillow_nearest, ours_nearest)
            # job, our strength, the peers' names for the same dither, and
            # what the Pillow row says of its nearest colour.
            for job, strength, pillow, ffmpeg, magick, pillow_note in (
                    ("nearest colour (diffusion at strength 0)", 0, "None",
                     "none", ("None",),
                     f"{100 * misses:.1f}% of its pixels not the nearest "
                     "colour"),
                    ("Floyd-Steinberg", FULL_STRENGTH, "FloydSteinberg",
                     "floyd_steinberg", ("FloydSteinberg", "Riemersma"),
                     "its nearest colour approximate, as above")):
                job = f"{job} {onto}"
                ours = self.ours_ns(lambda p, pal: lib.diffuse(
                    p, pal, strength=strength), palette)
                table.add(job, ours, self.pixels,
                          f"Pillow quantize(palette, dither={pillow.upper()})",
                          self.fastest_ns(lambda _: peers.pillow_remap(
                              self.photo, pillow)), pillow_note)
                if peers.ffmpeg:
                    table.add(job, ours, self.pixels,
                              f"ffmpeg paletteuse=dither={ffmpeg}",
                              self.ffmpeg_ns(peers, ffmpeg))
                for dither in magick if peers.magick else ():
                    table.add(job, ours, self.pixels,
                              f"ImageMagick -dither {dither} -remap",
                              self.magick_ns(peers, dither),
                              "a Hilbert-curve diffusion, not Floyd-Steinberg"
                              if dither == "Riemersma" else "")
            if count != 256:
                continue
            if peers.ffmpeg:
                for kernel, theirs in ((2, "sierra2"), (7, "sierra2_4a")):
                    table.add(f"{KERNELS[kernel]} {onto}", self.ours_ns(
                        lambda p, pal: lib.diffuse(p, pal, kernel), palette),
                        self.pixels, f"ffmpeg paletteuse=dither={theirs}",
                        self.ffmpeg_ns(peers, theirs))
            ordered = self.ours_ns(
                lambda p, pal: lib.ordered(p, pal, matrix), palette)
            table.add(f"ordered (8x8 Bayer) {onto}", ordered, self.pixels,
                      "ffmpeg paletteuse=dither=bayer",
                      self.ffmpeg_ns(peers, "bayer") if peers.ffmpeg else None,
                      "its own 8x8 Bayer matrix at bayer_scale 2")
            table.add(f"blue noise (64x64 texture) {onto}", self.ours_ns(
                lambda p, pal: lib.blue_noise(p, pal, noise), palette),
                self.pixels, "", None)
            table.add(f"random {onto}", self.ours_ns(lib.random, palette),
                      self.pixels, "", None)

    def print_kernel_table(self):
        """Every kernel with each option, onto both palettes, in ns a
        pixel."""
        columns = [(count, options) for count in self.palettes
                   for options in OPTIONS]
        print("| kernel | " + " | ".join(
            f"{count}{', ' + OPTION_NAMES[options] if options else ''}"
            for count, options in columns) + " |")
        print("|---|" + "---:|" * len(columns))
        for kernel, name in enumerate(KERNELS):
            cells = []
            for count, options in columns:
                ns = self.ours_ns(
                    lambda p, pal: self.lib.diffuse(p, pal, kernel, options),
                    self.palettes[count])
                cells.append(f"{ns / self.pixels:.2f}")
            print(f"| {name} | " + " | ".join(cells) + " |")
