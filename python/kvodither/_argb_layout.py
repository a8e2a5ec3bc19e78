"""Where the channels of an ARGB word 0xAARRGGBB lie in memory.

The exports take native 32-bit words, so on a little-endian machine the
bytes of a pixel are blue, green, red, alpha, and on a big-endian one alpha,
red, green, blue.

On a little-endian machine the bytes of an RGBA picture, read as words, are
0xAABBGGRR: the ARGB layout with red and blue exchanged, alpha where the
library looks for it. Most exports treat red, green and blue alike, each
channel with its own levels and its own byte of a noise texture, so they can
work on such words as they stand once the channel-ordered arguments are
exchanged the same way: the picture then needs no conversion at all.
"""

from __future__ import annotations

import sys
from typing import Any, overload

import numpy as np
import numpy.typing as npt


if sys.byteorder == "little":
    BLUE, GREEN, RED, ALPHA = 0, 1, 2, 3
    PILLOW_RGBA, PILLOW_RGBX = "BGRA", "BGRX"
    RGBA_BYTES_ARE_WORDS = True
else:
    ALPHA, RED, GREEN, BLUE = 0, 1, 2, 3
    PILLOW_RGBA, PILLOW_RGBX = "ARGB", "XRGB"
    RGBA_BYTES_ARE_WORDS = False


def channel_bytes(argb: npt.NDArray[np.uint32]) -> npt.NDArray[np.uint8]:
    """The H x W x 4 bytes of an H x W array of words, as a view."""
    height, width = argb.shape
    return argb.view(np.uint8).reshape(height, width, 4)


@overload
def exchange_red_blue(words: int) -> int: ...


@overload
def exchange_red_blue(
        words: npt.NDArray[np.uint32]) -> npt.NDArray[np.uint32]: ...


def exchange_red_blue(words: Any) -> Any:
    """Bits 16-23 and 0-7 exchanged: of a whole number or a uint32 array."""
    return words & 0xFF00FF00 | (words >> 16 & 0xFF) | (words & 0xFF) << 16
