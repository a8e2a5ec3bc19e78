"""24-bit and 8-bit DIBs, the form the VRAM exports take pictures in.

A DIB row holds blue, green, red bytes (or one index byte) per pixel and is
padded to a multiple of 4 bytes. The package lays pictures out bottom-up,
the first row in memory being the bottom line, as a Windows DIB and a BMP
file are: VRAMGetPalette then collects colours from the top line down, and
an index DIB is the BMP file's pixel rows as they stand.
"""

import numpy as np

from ._library import lib, refusal
from ._sliced_run import slices

MAX_PALETTE = 256


def dib_stride(width, bits):
    return (width * bits + 31) // 32 * 4


def _over_white(channel, alpha):
    # A DIB has no alpha: each channel is blended over white by its alpha,
    # rounded to the nearest value, as the command-line tool does. Alpha 255
    # gives the channel back, alpha 0 white.
    channel = channel.astype(np.uint32)
    alpha = alpha.astype(np.uint32)
    return (channel * alpha + 255 * (255 - alpha) + 127) // 255


def dib24(channels):
    """A bottom-up 24-bit DIB of the picture with these channels."""
    red, green, blue, alpha = channels
    height, width = red.shape
    dib = np.empty((height, dib_stride(width, 24)), np.uint8)
    # The library never reads the row padding; it is zeroed all the same,
    # so that no stray bytes of memory sit in the buffer.
    dib[:, 3 * width:] = 0
    # The rows' pixel bytes as H x W x 3, bottom row first. The view is made
    # by hand: a reshape gives a copy wherever it cannot give a view, and
    # what is written into a copy never reaches the DIB.
    pixels = np.lib.stride_tricks.as_strided(
        dib, (height, width, 3), (dib.strides[0], 3, 1))[::-1]
    if alpha is not None and int(alpha.min()) == 255:
        alpha = None
    for byte, channel in enumerate((blue, green, red)):
        pixels[..., byte] = channel if alpha is None else _over_white(channel,
                                                                      alpha)
    return dib


def palette_entries(palette, entries):
    """PaletteEntry bytes (blue, green, red, 0) for N x 3 RGB colours,
    black past them up to ``entries``."""
    table = np.zeros((entries, 4), np.uint8)
    table[: len(palette), 0] = palette[:, 2]
    table[: len(palette), 1] = palette[:, 1]
    table[: len(palette), 2] = palette[:, 0]
    return table


def count_dib_colors(dib, width, height):
    count = lib.VRAMCountColor(dib.ctypes.data, width, height)
    if count == 0:
        raise MemoryError(
            "VRAMCountColor returned 0: its 16 MiB working table could not "
            "be allocated"
        )
    return count


def collect_dib_colors(dib, width, height):
    """The first 256 distinct colours from the top line down, N x 3 RGB."""
    keys = np.zeros(MAX_PALETTE, np.uint32)
    count = lib.VRAMGetPalette(dib.ctypes.data, width, height, keys.ctypes.data)
    if count == 0:
        raise refusal("VRAMGetPalette")
    keys = keys[:count]
    return np.stack([keys >> 16 & 0xFF, keys >> 8 & 0xFF, keys & 0xFF],
                    axis=1).astype(np.uint8)


def map_rows(dib, indices, width, height, entries, count):
    """VRAMCopyPalMode from row 0 to the end: yields each next row."""
    return slices(
        "VRAMCopyPalMode",
        lambda row: lib.VRAMCopyPalMode(dib.ctypes.data, indices.ctypes.data,
                                        width, height, count,
                                        entries.ctypes.data, row),
        height,
        # The arguments were checked, which leaves the working table.
        zero=MemoryError("VRAMCopyPalMode returned 0: its 32 MiB working "
                         "table could not be allocated"))


def index_dib_rows(indices_dib, width):
    """The H x W indices of a bottom-up index DIB, top line first (a view)."""
    return indices_dib[::-1, :width]
