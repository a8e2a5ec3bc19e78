"""Where the channels of an ARGB word 0xAARRGGBB lie in memory.

The exports take native 32-bit words, so on a little-endian machine the
bytes of a pixel are blue, green, red, alpha, and on a big-endian one alpha,
red, green, blue.
"""

import sys

import numpy as np

if sys.byteorder == "little":
    BLUE, GREEN, RED, ALPHA = 0, 1, 2, 3
    PILLOW_RGBA, PILLOW_RGBX = "BGRA", "BGRX"
else:
    ALPHA, RED, GREEN, BLUE = 0, 1, 2, 3
    PILLOW_RGBA, PILLOW_RGBX = "ARGB", "XRGB"


def channel_bytes(argb):
    """The H x W x 4 bytes of an H x W array of words, as a view."""
    height, width = argb.shape
    return argb.view(np.uint8).reshape(height, width, 4)
