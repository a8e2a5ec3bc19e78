"""24-bit and 8-bit DIBs, the form the VRAM exports take pictures in.

A DIB row holds blue, green, red bytes (or one index byte) per pixel and is
padded to a multiple of 4 bytes. The package lays pictures out bottom-up,
the first row in memory being the bottom line, as a Windows DIB and a BMP
file are: VRAMGetPalette then collects colours from the top line down, and
an index DIB is the BMP file's pixel rows as they stand.
"""

from __future__ import annotations

from typing import Any, Iterator, Optional, Tuple

import numpy as np
import numpy.typing as npt

from ._library import lib, refusal
from ._sliced_run import slices

MAX_PALETTE = 256
Bytes = npt.NDArray[np.uint8]


def dib_stride(width: int, bits: int) -> int:
    return (width * bits + 31) // 32 * 4


def _over_white(channel: Bytes, alpha: Bytes) -> npt.NDArray[Any]:
    # A DIB has no alpha: each channel is blended over white by its alpha,
    # rounded to the nearest value, as the command-line tool does. Alpha 255
    # gives the channel back, alpha 0 white.
    wide, weight = channel.astype(np.uint32), alpha.astype(np.uint32)
    return (wide * weight + 255 * (255 - weight) + 127) // 255


def dib24(channels: Tuple[Bytes, Bytes, Bytes, Optional[Bytes]]) -> Bytes:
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


def palette_entries(palette: Bytes, entries: int) -> Bytes:
    """PaletteEntry bytes (blue, green, red, 0) for N x 3 RGB colours,
    black past them up to ``entries``."""
    table = np.zeros((entries, 4), np.uint8)
    table[: len(palette), 0] = palette[:, 2]
    table[: len(palette), 1] = palette[:, 1]
    table[: len(palette), 2] = palette[:, 0]
    return table


def count_dib_colors(dib: Bytes, width: int, height: int) -> int:
    count = lib.VRAMCountColor(dib.ctypes.data, width, height)
    if count == 0:
        raise MemoryError(
            "VRAMCountColor returned 0: its 16 MiB working table could not "
            "be allocated"
        )
    return int(count)


def collect_dib_colors(dib: Bytes, width: int, height: int) -> Bytes:
    """The first 256 distinct colours from the top line down, N x 3 RGB."""
    keys = np.zeros(MAX_PALETTE, np.uint32)
    count = lib.VRAMGetPalette(dib.ctypes.data, width, height, keys.ctypes.data)
    if count == 0:
        raise refusal("VRAMGetPalette")
    return colors_of_keys(keys[:count])


def colors_of_keys(keys: npt.NDArray[np.uint32]) -> Bytes:
    """N x 3 red, green, blue of words 0x..RRGGBB."""
    channels = [keys >> 16 & 0xFF, keys >> 8 & 0xFF, keys & 0xFF]
    colors: Bytes = np.stack(channels, axis=1).astype(np.uint8)
    return colors


def map_rows(dib: Bytes, indices: Bytes, width: int, height: int,
             entries: Bytes, count: int) -> Iterator[int]:
    """VRAMCopyPalMode from row 0 to the end: yields each next row."""
    return slices(
        "VRAMCopyPalMode",
        lambda row: int(lib.VRAMCopyPalMode(
            dib.ctypes.data, indices.ctypes.data, width, height, count,
            entries.ctypes.data, row)),
        height,
        # The arguments were checked, which leaves the working tables.
        zero=MemoryError("VRAMCopyPalMode returned 0: its working tables "
                         "(up to 50 MiB) could not be allocated"))


def index_dib_rows(indices_dib: Bytes, width: int) -> Bytes:
    """The H x W indices of a bottom-up index DIB, top line first (a view)."""
    return indices_dib[::-1, :width]
