"""Palettes: building one, mapping to one, counting and collecting colours,
BMP files.

The mapping, the counting and the BMP files work on 24-bit DIBs, which have
no alpha, so a picture with alpha is laid over white for them first, as the
command-line tool does: transparent pixels count as white. ``build_palette``
works on the ARGB picture and passes over its transparent pixels. Palettes are N x 3 uint8 arrays of red,
green and blue; ``remap`` and ``save_bmp`` also take a sequence of
(red, green, blue) triples or of 0xRRGGBB numbers.
"""

import errno
import numbers
import os

import numpy as np

from ._argument_checks import INT32_MAX, color_word, whole_number
from ._dibs import (MAX_PALETTE, collect_dib_colors, count_dib_colors, dib24,
                    dib_stride, index_dib_rows, map_rows, palette_entries)
from ._library import REFUSALS, lib
from ._pictures import (check_array_out, check_size, is_pillow_image,
                        pillow_palette_image, read_picture)
from ._sliced_run import SlicedRun

_BMP_HEADERS = 54


def read_palette(palette, most=MAX_PALETTE, name="palette"):
    """An N x 3 uint8 array of 1 to ``most`` colours."""
    if isinstance(palette, np.ndarray):
        colors = _array_palette(palette, name)
    elif isinstance(palette, (list, tuple)):
        colors = np.array([_entry(entry, name) for entry in palette],
                          np.uint8).reshape(-1, 3)
    else:
        raise TypeError(
            f"{name} must be an N x 3 array or a sequence of colours, not "
            f"{type(palette).__name__}"
        )
    if len(colors) == 0:
        raise ValueError(f"{name} is empty")
    if len(colors) > most:
        raise ValueError(
            f"{name} holds {len(colors)} colours, more than {most}"
        )
    return colors


def _array_palette(palette, name):
    if palette.dtype.kind not in "iu":
        raise TypeError(
            f"{name} must hold whole numbers, not {palette.dtype.name}"
        )
    if palette.ndim == 2 and palette.shape[1] == 3:
        if palette.size and (palette.min() < 0 or palette.max() > 255):
            raise ValueError(f"{name}: channels must be 0 to 255")
        return palette.astype(np.uint8)
    if palette.ndim == 1:
        if palette.size and (palette.min() < 0 or palette.max() > 0xFFFFFF):
            raise ValueError(f"{name}: colours must be 0xRRGGBB, 0 to 0xFFFFFF")
        keys = palette.astype(np.uint32)
        return np.stack([keys >> 16, keys >> 8 & 0xFF, keys & 0xFF],
                        axis=1).astype(np.uint8)
    raise ValueError(
        f"{name} must be N x 3 (red, green, blue) or N colours 0xRRGGBB, not "
        f"shape {palette.shape}"
    )


def _entry(entry, name):
    if isinstance(entry, np.ndarray):
        entry = entry.tolist()
    if isinstance(entry, numbers.Integral) and not 0 <= entry <= 0xFFFFFF:
        raise ValueError(f"{name}: colours must be 0xRRGGBB, not {entry:#x}")
    if isinstance(entry, (tuple, list)) and len(entry) != 3:
        raise ValueError(
            f"{name}: a colour is 0xRRGGBB or (red, green, blue), not "
            f"{entry!r}"
        )
    key = color_word(entry, name)
    return key >> 16, key >> 8 & 0xFF, key & 0xFF


def remap_steps(img, palette, *, out=None):
    """remap() as a SlicedRun, in rows."""
    picture = read_picture(img)
    colors = read_palette(palette)
    width, height = picture.width, picture.height
    if out is not None:
        if is_pillow_image(img):
            raise TypeError(
                "out is for numpy pictures; a Pillow image's result is a new "
                "image"
            )
        check_array_out(out, (height, width), np.uint8)
        if isinstance(img, np.ndarray) and np.may_share_memory(img, out):
            raise ValueError("out overlaps img")
    dib = dib24(picture.channels)
    indices = np.zeros((height, dib_stride(width, 8)), np.uint8)
    entries = palette_entries(colors, len(colors))

    def finish():
        rows = index_dib_rows(indices, width)
        if out is not None:
            out[...] = rows
            return out
        if is_pillow_image(img):
            return pillow_palette_image(rows, colors)
        return np.ascontiguousarray(rows)

    return SlicedRun(map_rows(dib, indices, width, height, entries,
                              len(colors)), height, finish)


def remap(img, palette, *, out=None):
    """The index of the nearest palette colour for every pixel, H x W uint8
    (a P image for a Pillow image). Nearest by squared distance over red,
    green and blue, with the library's fixed tie-break."""
    return remap_steps(img, palette, out=out).run()


def build_palette(img, colors=256):
    """A palette of up to ``colors`` (1 to 256) colours for the picture's
    visible pixels, N x 3 uint8, dark to light: its own colours when it has
    no more, else the library's median cut refined by k-means (the palette
    the command-line tool builds). ValueError when no pixel is visible."""
    colors = whole_number(colors, "colors", 1, MAX_PALETTE)
    picture = read_picture(img)
    argb = picture.argb
    if not (argb >> 24).any():
        raise ValueError("img has no visible pixel (every alpha is 0)")
    keys = np.zeros(MAX_PALETTE, np.uint32)
    count = lib.kvoBuildPalette(argb.ctypes.data, picture.width,
                                picture.height, colors, keys.ctypes.data)
    if count == 0:
        raise MemoryError(
            "kvoBuildPalette returned 0: its working memory could not be "
            "allocated"
        )
    keys = keys[:count]
    return np.stack([keys >> 16, keys >> 8 & 0xFF, keys & 0xFF],
                    axis=1).astype(np.uint8)


def count_colors(img):
    """The number of distinct colours of the picture."""
    picture = read_picture(img)
    return count_dib_colors(dib24(picture.channels), picture.width,
                            picture.height)


def colors(img):
    """Its first 256 distinct colours, N x 3 uint8, in the library's scan
    order: from the top line down, each line left to right."""
    picture = read_picture(img)
    return collect_dib_colors(dib24(picture.channels), picture.width,
                              picture.height)


def _library_path(path):
    path = os.fspath(path)
    if isinstance(path, bytes):
        try:
            path = path.decode("utf-8")
        except UnicodeDecodeError:
            raise ValueError(f"path {path!r} is not UTF-8") from None
    if not path:
        raise ValueError("path is empty")
    if "\0" in path:
        raise ValueError(f"path {path!r} holds a NUL character")
    try:
        path.encode("utf-8")
    except UnicodeEncodeError:
        # Surrogates (a file name that was not UTF-8) have no UTF-8 spelling.
        raise ValueError(f"path {path!r} is not valid Unicode") from None
    return path


def _index_array(indices):
    if is_pillow_image(indices):
        if indices.mode not in ("P", "L"):
            raise ValueError(
                f"indices is a Pillow image of mode {indices.mode}; it must "
                "be P or L"
            )
        return np.asarray(indices)
    if not isinstance(indices, np.ndarray):
        raise TypeError(
            f"indices must be a uint8 array or a Pillow P image, not "
            f"{type(indices).__name__}"
        )
    if indices.dtype != np.uint8 or indices.ndim != 2:
        raise ValueError(
            f"indices must be a uint8 H x W array, not {indices.dtype.name} "
            f"{indices.shape}"
        )
    return indices


def save_bmp(path, indices, palette, bits=8):
    """Write H x W palette indices (top line first) and their palette as an
    uncompressed BMP file of 1, 4 or 8 bits per pixel. The palette, of at
    most 2^bits colours, is padded with black to 2^bits; every index must be
    below 2^bits. The file appears only complete."""
    if isinstance(bits, bool) or bits not in (1, 4, 8):
        raise ValueError(f"bits must be 1, 4 or 8, not {bits!r}")
    path = _library_path(path)
    index_rows = _index_array(indices)
    height, width = index_rows.shape
    check_size(height, width, "indices")
    entry_count = 1 << bits
    file_size = (_BMP_HEADERS + 4 * entry_count +
                 dib_stride(width, bits) * height)
    if file_size > INT32_MAX:
        raise ValueError(
            f"indices: {width} x {height} pixels take {file_size} bytes as a "
            f"BMP of {bits} bits per pixel, more than the format's 2^31 - 1"
        )
    largest = int(index_rows.max())
    if largest >= entry_count:
        raise ValueError(
            f"indices: {largest} is beyond the {entry_count} colours of a "
            f"{bits}-bit BMP"
        )
    colors = read_palette(palette, entry_count)
    dib = np.zeros((height, dib_stride(width, 8)), np.uint8)
    index_dib_rows(dib, width)[...] = index_rows
    entries = palette_entries(colors, entry_count)
    if lib.VRAMSaveFileBMPW(path, dib.ctypes.data, width, height, bits,
                            entries.ctypes.data) == 1:
        return
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise FileNotFoundError(errno.ENOENT, "the folder does not exist",
                                path)
    if not os.access(folder, os.W_OK):
        raise PermissionError(errno.EACCES, "the folder is not writable", path)
    raise OSError(
        f"{path}: VRAMSaveFileBMPW could not write the file "
        f"({REFUSALS['VRAMSaveFileBMPW']})"
    )
