"""The peers' remaps of a picture onto a given palette: Pillow in this
process, ImageMagick and ffmpeg as whole processes reading and writing raw
or PPM pictures, each on one thread. Each gives the result as an H x W x 3
uint8 array, or the command line that makes it, for timing.
"""

import os
import shutil
import subprocess

import numpy as np
from PIL import Image

# Pillow's dithers by name; its quantize() knows no other diffusion kernel.
PILLOW_DITHERS = {"FloydSteinberg": Image.Dither.FLOYDSTEINBERG,
                  "None": Image.Dither.NONE}


def find_imagemagick():
    """ImageMagick's convert and its version, or (None, None)."""
    for candidate in ("/usr/bin/convert-im6.q16", "/usr/bin/convert"):
        if os.path.exists(candidate):
            version = subprocess.run([candidate, "-version"],
                                     capture_output=True, text=True).stdout
            if version.startswith("Version: ImageMagick"):
                words = version.split()
                return candidate, f"{words[1]} {words[2]}"
    return None, None


def find_ffmpeg():
    """ffmpeg and its version, or (None, None)."""
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        return None, None
    version = subprocess.run([ffmpeg, "-version"], capture_output=True,
                             text=True).stdout.split(" Copyright")[0]
    return ffmpeg, version


class PalettePeers:
    """Remaps onto one palette; the palette files and the results live in
    `work`, named after `name`, so that several can work side by side."""

    def __init__(self, work, palette_rgb, name):
        self.magick, self.magick_version = find_imagemagick()
        self.ffmpeg, self.ffmpeg_version = find_ffmpeg()
        self.work, self.name = work, name
        count = len(palette_rgb)
        # Pillow and ffmpeg take 256 entries: the palette repeated fills
        # the rest, which changes no nearest colour.
        filled = palette_rgb[np.arange(256) % count]
        self.pillow_palette = Image.new("P", (1, 1))
        self.pillow_palette.putpalette(filled.tobytes())
        self.magick_palette = os.path.join(work, f"{name}.png")
        Image.fromarray(palette_rgb.reshape(1, count, 3)).save(
            self.magick_palette)
        self.ffmpeg_palette = os.path.join(work, f"{name}-16x16.png")
        Image.fromarray(filled.reshape(16, 16, 3)).save(self.ffmpeg_palette)

    def pillow_remap(self, image, dither):
        """Pillow's quantize onto the palette, dither "FloydSteinberg" or
        "None"."""
        return image.quantize(palette=self.pillow_palette,
                              dither=PILLOW_DITHERS[dither])

    def magick_command(self, picture_ppm, out_ppm, dither):
        """ImageMagick's -remap with -dither FloydSteinberg, Riemersma or
        None; without a dither, the same read and write alone."""
        command = [self.magick, "-limit", "thread", "1", picture_ppm]
        if dither is not None:
            command += ["-dither", dither, "-remap", self.magick_palette]
        return command + [out_ppm]

    def ffmpeg_command(self, picture_ppm, out_raw, dither):
        """ffmpeg's paletteuse with the dither named as it names them
        (none, bayer, floyd_steinberg, sierra2, sierra2_4a, heckbert);
        without a dither, the same read and write through a null filter."""
        job = (f"[0:v][1:v]paletteuse=dither={dither}" if dither is not None
               else "[0:v]null")
        return [self.ffmpeg, "-v", "error", "-y", "-threads", "1",
                "-i", picture_ppm, "-i", self.ffmpeg_palette,
                "-filter_threads", "1", "-filter_complex_threads", "1",
                "-filter_complex", job, "-f", "rawvideo", "-pix_fmt", "rgb24",
                out_raw]

    def magick_remap(self, picture_ppm, shape, dither):
        out_ppm = os.path.join(self.work, f"{self.name}-magick-out.ppm")
        subprocess.run(self.magick_command(picture_ppm, out_ppm, dither),
                       check=True)
        return np.asarray(Image.open(out_ppm).convert("RGB"))

    def ffmpeg_remap(self, picture_ppm, shape, dither):
        out_raw = os.path.join(self.work, f"{self.name}-ffmpeg-out.rgb")
        subprocess.run(self.ffmpeg_command(picture_ppm, out_raw, dither),
                       check=True)
        return np.fromfile(out_raw, np.uint8).reshape(*shape[:2], 3)


def nearest_misses(picture_rgb, chosen_rgb, nearest_rgb):
    """The share of pixels whose chosen colour lies farther (in squared RGB
    distance) than their nearest entry, given as the library finds it."""
    def distance(colours):
        return ((picture_rgb.astype(np.int32) - colours) ** 2).sum(axis=-1)
    return float((distance(chosen_rgb) > distance(nearest_rgb)).mean())
