"""kvoDither's exports beside the tools people would use for the same jobs.

Runs each job on the same picture through the shared library (ctypes) and
through its peers: Pillow and numpy in this process, ffmpeg and ImageMagick
as whole processes whose decode and encode are measured alone and taken
off. Everything runs on one core. Each figure is the fastest of a few runs,
in nanoseconds per pixel, so that the ratios hold on a busy machine. Prints
one table, and says plainly which peers it skipped and why.
"""

import argparse
import ctypes
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

from palette_exports import bayer, bind_exports
from palette_peers import find_imagemagick
from palette_speed import PaletteSpeed

STEPS = 3  # four levels a channel: 0, 85, 170, 255
LEVELS = STEPS * 0x010101
REPEATS = 5


def fastest_ns(run, prepare=lambda: None, repeats=REPEATS):
    """The shortest of `repeats` timed runs; prepare() is not timed."""
    best = None
    for _ in range(repeats):
        state = prepare()
        start = time.perf_counter_ns()
        run(state)
        elapsed = time.perf_counter_ns() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def fastest_process_ns(command, repeats=3):
    """The shortest wall time of a whole process."""
    def run(_):
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return fastest_ns(run, repeats=repeats)


class Library:
    """The 17 exports through ctypes, with the sliced ones run to the end."""

    def __init__(self, path):
        p, i32, u32 = ctypes.c_void_p, ctypes.c_int32, ctypes.c_uint32
        signatures = {
            "kvoImagePalette": [p, i32, i32, u32, i32],
            "kvoDiffFlDither": [p, i32, i32, u32, i32],
            "kvoDiffBuDither": [p, i32, i32, u32, i32],
            "kvoDiffS2Dither": [p, i32, i32, u32, i32],
            "kvoDiffAtDither": [p, i32, i32, u32, i32],
            "kvoRandomDither": [p, i32, i32, u32, u32, i32],
            "kvoBNoiseDither": [p, i32, i32, p, i32, i32, u32, i32],
            "kvoMatrixDither": [p, i32, i32, p, i32, i32, u32, i32],
            "kvoZoom": [p, i32, i32, p, i32],
            "kvoAlphaCheck": [p, i32, i32],
            "kvoSearchARGB": [p, i32, i32, u32, u32],
            "kvoDrawRGB": [p, i32, i32, u32, i32],
            "VRAMCopyPalMode": [p, p, i32, i32, i32, p, i32],
            "VRAMCountColor": [p, i32, i32],
            "VRAMSaveFileBMPW": [ctypes.c_wchar_p, p, i32, i32, i32, p],
        }
        for name, function in bind_exports(path, signatures).items():
            setattr(self, name, function)

    @staticmethod
    def sliced(call, total):
        """Calls call(start) from 0 with each result until `total`."""
        start = 0
        while start < total:
            start = call(start)
            if start <= 0:
                raise RuntimeError("a sliced call refused its arguments")


def address(array):
    return array.ctypes.data


def level_tables(steps):
    """The level grid and the LevelTable look-ups in double precision,
    as the library builds them, for numpy's table-driven versions."""
    step = 255.0 / steps
    entries = [int(i * step + 0.5) for i in range(steps)] + [255]
    values = np.arange(256)
    nearest = np.array([entries[int(v / step + 0.5)] for v in values],
                       np.uint8)
    lower_index = []
    for v in values:
        low = int(v / step)
        if entries[low] == v:
            lower_index.append(low)
        else:
            lower_index.append(low + 1 if entries[low + 1] == v else low)
    lower_index = np.array(lower_index)
    upper_index = np.array(
        [i if entries[i] == v else i + 1 for i, v in zip(lower_index, values)])
    entries = np.array(entries, np.uint8)
    return step, nearest, lower_index, entries[lower_index], entries[upper_index]


class Table:
    def __init__(self):
        self.rows = []

    def add(self, job, ours_ns, pixels, peer, peer_ns, note=""):
        self.rows.append((job, ours_ns / pixels if ours_ns else None, peer,
                          peer_ns / pixels if peer_ns is not None else None,
                          note))

    def print(self):
        print("| job | kvoDither ns/px | peer | peer ns/px | peer / kvoDither |")
        print("|---|---:|---|---:|---:|")
        for job, ours, peer, theirs, note in self.rows:
            ours_text = f"{ours:.2f}" if ours is not None else ""
            if not peer:
                theirs_text = ""
            elif theirs is None:
                theirs_text = "skipped"
            elif theirs <= 0:
                theirs_text = "below the noise of a process"
            else:
                theirs_text = f"{theirs:.2f}"
            ratio = (f"{theirs / ours:.3g}x" if ours and theirs and theirs > 0
                     else "")
            peer_text = peer + (f" ({note})" if note else "")
            print(f"| {job} | {ours_text} | {peer_text} | {theirs_text} | {ratio} |")


def machine_description():
    model = platform.processor()
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} logical cores, {platform.system()} {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--library", required=True)
    parser.add_argument("--photo", required=True)
    parser.add_argument("--photo-source", default="")
    parser.add_argument("--work", required=True)
    arguments = parser.parse_args()

    lib = Library(arguments.library)
    skipped = []
    work = tempfile.mkdtemp(prefix="peers-", dir=arguments.work)
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        skipped.append("ffmpeg (not installed)")
    magick, magick_version = find_imagemagick()
    if magick is None:
        skipped.append("ImageMagick (not installed)")

    photo = Image.open(arguments.photo).convert("RGB")
    width, height = photo.size
    pixels = width * height
    # 0xAARRGGBB little-endian: bytes blue, green, red, alpha.
    argb = np.frombuffer(photo.convert("RGBA").tobytes("raw", "BGRA"),
                         np.uint32).reshape(height, width).copy()
    rgb = np.asarray(photo).copy()

    print(f"Machine: {machine_description()}")
    print(f"Photograph: {os.path.basename(arguments.photo)}, {width} x {height}"
          f" ({arguments.photo_source})")
    print(f"Python {platform.python_version()}, numpy {np.__version__}, "
          f"Pillow {Image.__version__}"
          + (f", {magick_version}" if magick else "")
          + (", " + subprocess.run([ffmpeg, "-version"], capture_output=True,
                                   text=True).stdout.split(" Copyright")[0]
             if ffmpeg else ""))
    print()

    table = Table()
    fresh = lambda: argb.copy()

    copy_target = np.empty_like(argb)
    memcpy_ns = fastest_ns(lambda _: np.copyto(copy_target, argb))
    table.add("memcpy of the picture's bytes", None, pixels,
              "numpy copyto", memcpy_ns)

    # Whole-process peers read and write PPM, the cheapest codec each has;
    # the same command without the job is measured and taken off.
    photo_ppm = os.path.join(work, "photo.ppm")
    photo.save(photo_ppm)
    out_ppm = os.path.join(work, "out.ppm")

    def magick_ns(*operation):
        if magick is None:
            return None
        base = [magick, "-limit", "thread", "1", photo_ppm]
        return (fastest_process_ns(base + list(operation) + [out_ppm])
                - fastest_process_ns(base + [out_ppm]))

    # Posterise, 4 levels a channel.
    step, nearest, lower_index, lower, upper = level_tables(STEPS)
    ours = fastest_ns(lambda p: lib.sliced(
        lambda s: lib.kvoImagePalette(address(p), width, height, LEVELS, s),
        pixels), fresh)
    lut = list(nearest) * 3
    table.add("posterise, 4 levels", ours, pixels, "Pillow point with a table",
              fastest_ns(lambda _: photo.point(lut)))
    table.add("posterise, 4 levels", ours, pixels, "ImageMagick -posterize 4",
              magick_ns("-posterize", "4"))

    # Error diffusion onto the 4 x 4 x 4 grid.
    grid = Image.new("P", (1, 1))
    grid_colours = [c for r in range(4) for g in range(4) for b in range(4)
                    for c in (85 * r, 85 * g, 85 * b)]
    grid.putpalette(grid_colours + [0] * (768 - len(grid_colours)))
    grid_file = os.path.join(work, "grid.ppm")
    Image.frombytes("RGB", (64, 1), bytes(grid_colours)).save(grid_file)
    pillow_fs = fastest_ns(lambda _: photo.quantize(
        palette=grid, dither=Image.Dither.FLOYDSTEINBERG))
    for name, export in (("Floyd-Steinberg", lib.kvoDiffFlDither),
                         ("Burkes", lib.kvoDiffBuDither),
                         ("Sierra two-row", lib.kvoDiffS2Dither),
                         ("Atkinson", lib.kvoDiffAtDither)):
        ours = fastest_ns(lambda p: lib.sliced(
            lambda s: export(address(p), width, height, LEVELS, s), pixels),
            fresh, repeats=3)
        table.add(f"{name} onto a 4x4x4 grid", ours, pixels,
                  "Pillow quantize(64 colours, FLOYDSTEINBERG)", pillow_fs)
        if name == "Floyd-Steinberg":
            table.add(f"{name} onto a 4x4x4 grid", ours, pixels,
                      "ImageMagick -dither FloydSteinberg -remap",
                      magick_ns("-dither", "FloydSteinberg", "-remap",
                                grid_file))

    # Random dither: numpy draws its noise with its own generator and
    # applies the same threshold rule through tables.
    ours = fastest_ns(lambda p: lib.sliced(
        lambda s: lib.kvoRandomDither(address(p), width, height, LEVELS, 1, s),
        pixels), fresh, repeats=3)
    scale = step / 256.0
    noise_threshold = np.array([int(n * scale + 0.5) for n in range(256)],
                               np.int16)

    def numpy_random(_):
        noise = np.random.default_rng(1).integers(0, 256, rgb.shape, np.uint8)
        low = lower[rgb]
        up = rgb > low.astype(np.int16) + noise_threshold[noise]
        return np.where(up, upper[rgb], low)
    table.add("random dither, colour picture", ours, pixels,
              "numpy default_rng + tables", fastest_ns(numpy_random))

    # Ordered 8 x 8 matrix.
    matrix = bayer(8)
    cells = matrix.size
    thresholds = ((np.arange(256) * (STEPS * cells + 1)) // 256
                  - lower_index * cells)
    ours = fastest_ns(lambda p: lib.sliced(
        lambda s: lib.kvoMatrixDither(address(p), width, height,
                                      address(matrix), 8, 8, LEVELS, s),
        pixels), fresh)

    def numpy_ordered(_):
        tiled = np.tile(matrix, (height // 8 + 1, width // 8 + 1))[:height, :width]
        up = tiled[:, :, None] < thresholds[rgb]
        return np.where(up, upper[rgb], lower[rgb])
    table.add("ordered, 8x8 matrix", ours, pixels, "numpy vectorised",
              fastest_ns(numpy_ordered))
    table.add("ordered, 8x8 matrix", ours, pixels,
              "ImageMagick -ordered-dither o8x8,4",
              magick_ns("-ordered-dither", "o8x8,4"))

    # Blue noise, a 64 x 64 texture.
    texture = np.random.default_rng(2).integers(
        0, 2**32, (64, 64), np.uint32)
    texture_rgb = np.stack([(texture >> 16) & 255, (texture >> 8) & 255,
                            texture & 255], axis=-1).astype(np.uint8)
    offsets = rgb.astype(np.int16)
    ours = fastest_ns(lambda p: lib.sliced(
        lambda s: lib.kvoBNoiseDither(address(p), width, height,
                                      address(texture), 64, 64, LEVELS, s),
        pixels), fresh)

    def numpy_blue_noise(_):
        tiled = np.tile(texture_rgb, (height // 64 + 1, width // 64 + 1, 1))
        noise = tiled[:height, :width]
        low = lower[rgb]
        up = offsets > low.astype(np.int16) + noise_threshold[noise]
        return np.where(up, upper[rgb], low)
    table.add("blue noise, 64x64 texture", ours, pixels, "numpy vectorised",
              fastest_ns(numpy_blue_noise))

    # The pixel utilities.
    colour = 0x00336699
    ours = fastest_ns(lambda p: lib.sliced(
        lambda s: lib.kvoDrawRGB(address(p), width, height, colour, s),
        pixels), fresh)

    def numpy_fill(p):
        alpha = p & 0xFF000000
        np.copyto(p, alpha | colour, where=alpha != 0)
    table.add("fill", ours, pixels, "numpy where", fastest_ns(numpy_fill, fresh))

    ours = fastest_ns(lambda _: lib.kvoAlphaCheck(address(argb), width, height))

    def numpy_alpha(_):
        alpha = argb >> 24
        if ((alpha != 0) & (alpha != 255)).any():
            return 2
        return 1 if (alpha == 0).any() else 0
    table.add("alpha check", ours, pixels, "numpy", fastest_ns(numpy_alpha))

    ours = fastest_ns(lambda _: lib.kvoSearchARGB(address(argb), width, height,
                                                  1, 2))

    def numpy_search(_):
        match = (argb >= 1) & (argb <= 2)
        first = int(match.argmax())
        return first if match.flat[first] else -1
    table.add("search, no match", ours, pixels, "numpy", fastest_ns(numpy_search))

    zoomed = np.empty((height * 2, width * 2), np.uint32)
    ours = fastest_ns(lambda _: lib.kvoZoom(address(argb), width, height,
                                            address(zoomed), 2))

    def numpy_zoom(_):
        zoomed.reshape(height, 2, width, 2)[...] = argb[:, None, :, None]
    table.add("zoom x2 (per output pixel)", ours, pixels * 4, "numpy broadcast",
              fastest_ns(numpy_zoom))
    table.add("zoom x2 (per output pixel)", ours, pixels * 4,
              "ImageMagick -sample 200%", magick_ns("-sample", "200%"))

    # Palette pictures: the photograph's own 256 colours.
    palette_image = photo.quantize(256)
    palette_rgb = np.array(palette_image.getpalette()[:768],
                           np.uint8).reshape(256, 3)
    palette_bgr0 = np.zeros((256, 4), np.uint8)
    palette_bgr0[:, 0] = palette_rgb[:, 2]
    palette_bgr0[:, 1] = palette_rgb[:, 1]
    palette_bgr0[:, 2] = palette_rgb[:, 0]
    palette_png = os.path.join(work, "palette.png")
    Image.frombytes("RGB", (16, 16), palette_rgb.tobytes()).save(palette_png)
    palette_ppm = os.path.join(work, "palette.ppm")
    Image.frombytes("RGB", (16, 16), palette_rgb.tobytes()).save(palette_ppm)

    def dib_of(picture_rgb):
        rows, columns = picture_rgb.shape[:2]
        stride = (columns * 24 + 31) // 32 * 4
        dib = np.zeros((rows, stride), np.uint8)
        dib[:, :columns * 3] = picture_rgb[:, :, ::-1].reshape(rows, -1)
        return dib

    def copy_pal_mode(picture_rgb, label):
        rows, columns = picture_rgb.shape[:2]
        count = rows * columns
        dib = dib_of(picture_rgb)
        indices = np.zeros((rows, (columns + 3) // 4 * 4), np.uint8)
        repeats = 3 if count < 10_000_000 else 1
        ours_ns = fastest_ns(lambda _: lib.sliced(
            lambda r: lib.VRAMCopyPalMode(address(dib), address(indices),
                                          columns, rows, 256,
                                          address(palette_bgr0), r), rows),
            repeats=repeats)
        image = Image.fromarray(picture_rgb)
        pillow_ns = fastest_ns(lambda _: image.quantize(
            palette=palette_image, dither=Image.Dither.NONE), repeats=repeats)
        remapped = np.asarray(image.quantize(palette=palette_image,
                                             dither=Image.Dither.NONE))
        palette_wide = palette_rgb.astype(np.int32)
        wide = picture_rgb.astype(np.int32)
        theirs = ((wide - palette_wide[remapped]) ** 2).sum(axis=-1)
        nearest = ((wide - palette_wide[indices[:, :columns]]) ** 2).sum(axis=-1)
        off = float((theirs > nearest).mean())
        table.add(f"VRAMCopyPalMode, 256 colours, {label}", ours_ns, count,
                  "Pillow quantize(palette, no dither)", pillow_ns,
                  f"{100 * off:.1f}% of its pixels not the nearest colour")
        if ffmpeg:
            raw = os.path.join(work, "picture.bgr")
            picture_rgb[:, :, ::-1].tofile(raw)
            source = [ffmpeg, "-v", "error", "-threads", "1", "-f", "rawvideo",
                      "-pix_fmt", "bgr24", "-s", f"{columns}x{rows}", "-i", raw,
                      "-i", palette_png, "-filter_threads", "1",
                      "-filter_complex_threads", "1"]
            with_job = source + ["-filter_complex",
                                 "[0:v][1:v]paletteuse=dither=none",
                                 "-f", "null", "-"]
            without = source + ["-filter_complex", "[0:v]null", "-f", "null", "-"]
            job_ns = (fastest_process_ns(with_job, repeats)
                      - fastest_process_ns(without, repeats))
            table.add(f"VRAMCopyPalMode, 256 colours, {label}", ours_ns, count,
                      "ffmpeg paletteuse=dither=none", job_ns)
        return indices, ours_ns

    indices, ours = copy_pal_mode(rgb, "photograph")
    table.add("VRAMCopyPalMode, 256 colours, photograph", ours, pixels,
              "ImageMagick -dither None -remap",
              magick_ns("-dither", "None", "-remap", palette_ppm))
    random_picture = np.random.default_rng(3).integers(
        0, 256, (4000, 6000, 3), np.uint8)
    copy_pal_mode(random_picture, "6000x4000 random colours")
    del random_picture

    dib = dib_of(rgb)
    ours = fastest_ns(lambda _: lib.VRAMCountColor(address(dib), width, height))

    def numpy_seen_map(_):
        keys = ((rgb[:, :, 0].astype(np.uint32) << 16)
                | (rgb[:, :, 1].astype(np.uint32) << 8) | rgb[:, :, 2])
        seen = np.zeros(1 << 24, np.bool_)
        seen[keys] = True
        return int(np.count_nonzero(seen))

    def numpy_unique(_):
        keys = ((rgb[:, :, 0].astype(np.uint32) << 16)
                | (rgb[:, :, 1].astype(np.uint32) << 8) | rgb[:, :, 2])
        return np.unique(keys).size
    table.add("VRAMCountColor", ours, pixels, "numpy boolean map",
              fastest_ns(numpy_seen_map))
    table.add("VRAMCountColor", ours, pixels, "numpy unique",
              fastest_ns(numpy_unique, repeats=2))

    bmp = os.path.join(work, "indices.bmp")
    ours = fastest_ns(lambda _: lib.VRAMSaveFileBMPW(
        bmp, address(indices), width, height, 8, address(palette_bgr0)))
    with open(bmp, "rb") as written:
        file_bytes = written.read()
    copy = os.path.join(work, "copy.bmp")

    def python_write(_):
        temporary = copy + ".tmp"
        with open(temporary, "wb") as out:
            out.write(file_bytes)
            out.flush()
            os.fsync(out.fileno())
        os.rename(temporary, copy)
    table.add("VRAMSaveFileBMPW, 8 bits", ours, pixels,
              "Python write + fsync + rename of the same bytes",
              fastest_ns(python_write))

    # Dithers onto a palette: the photograph's own 256 and 16 colours.
    palette_speed = PaletteSpeed(arguments.library, photo, work, fastest_ns,
                                 fastest_process_ns)
    palette_speed.add_rows(table)

    table.print()
    print()
    print("Every diffusion kernel onto the photograph's own 256 and 16 colours,"
          " ns a pixel, with the options:")
    print()
    palette_speed.print_kernel_table()
    if skipped:
        print()
        print("Skipped: " + "; ".join(skipped) + ".")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
