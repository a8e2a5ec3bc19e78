"""Enlargement, alpha classification, value search and colour fill."""

import numpy as np

from ._argb_layout import exchange_red_blue
from ._argument_checks import INT32_MAX, UINT32_MAX, color_word, whole_number
from ._library import lib, refusal
from ._pictures import read_picture, words_in
from ._sliced_run import in_place_run

# kvoSearchARGB packs its result as column + row * 65536 in a signed word.
_SEARCH_COLUMNS = 65536
_SEARCH_ROWS = 32768


def _refuse_overlap(img, out, what):
    if (out is not None and isinstance(img, np.ndarray)
            and np.may_share_memory(img, out)):
        raise ValueError(f"out overlaps img: {what} cannot work in place")


def zoom(img, factor, *, out=None):
    """Enlarge by a whole factor: pixel (x, y) of the result is pixel
    (x // factor, y // factor) of ``img``, alpha and all."""
    picture = read_picture(img)
    factor = whole_number(factor, "factor", 1, INT32_MAX)
    width, height = picture.width * factor, picture.height * factor
    if width * height > INT32_MAX:
        raise ValueError(
            f"factor: {factor} times {picture.width} x {picture.height} is "
            f"{width} x {height} pixels, more than the library's 2^31 - 1"
        )
    picture.check_out(out, height, width)
    _refuse_overlap(img, out, "zoom")
    # Whole words are copied, so an RGBA picture's bytes serve as they are.
    exchanged = picture.exchangeable
    destination = words_in(out, exchanged)
    if destination is None:
        destination = np.empty((height, width), np.uint32)
    if lib.kvoZoom(picture.words(exchanged).ctypes.data, picture.width,
                   picture.height, destination.ctypes.data, factor) != 1:
        raise refusal("kvoZoom")
    return picture.give_back(destination, out, exchanged)


def alpha_class(img):
    """0 when every pixel is opaque (alpha 255), 1 when some are transparent
    (alpha 0) and the rest opaque, 2 when some pixel has an alpha from 1 to
    254."""
    picture = read_picture(img)
    if picture.channels[3] is None:
        # RGB and grey pictures have no alpha to look at.
        return 0
    # Alpha is the top byte of an RGBA picture's words as well.
    words = picture.words(picture.exchangeable)
    return lib.kvoAlphaCheck(words.ctypes.data, picture.width, picture.height)


def search(img, low, high=None):
    """The (column, row) of the first pixel, row by row from the top, whose
    whole ARGB word lies between ``low`` and ``high`` (inclusive, in either
    order; ``high`` defaults to ``low``), or None. Alpha is the top byte:
    (0xFF000000, 0xFFFFFFFF) finds the first opaque pixel."""
    picture = read_picture(img)
    low = whole_number(low, "low", 0, UINT32_MAX)
    high = low if high is None else whole_number(high, "high", 0, UINT32_MAX)
    if picture.width > _SEARCH_COLUMNS:
        raise ValueError(
            f"img is {picture.width} pixels wide; search takes pictures of "
            f"up to {_SEARCH_COLUMNS} columns, all the library's result holds"
        )
    argb = picture.argb
    # The result holds rows up to 32767: a taller picture is searched in
    # bands of that many rows, so that every row can be told.
    for top in range(0, picture.height, _SEARCH_ROWS):
        band = argb[top:top + _SEARCH_ROWS]
        found = lib.kvoSearchARGB(band.ctypes.data, picture.width,
                                  band.shape[0], low, high)
        if found >= 0:
            return found & 0xFFFF, top + (found >> 16)
    return None


def fill_steps(img, color, *, out=None):
    """fill() as a SlicedRun."""
    picture = read_picture(img)
    color = color_word(color)
    picture.check_out(out)
    exchanged = picture.exchangeable
    if exchanged:
        color = exchange_red_blue(color)
    width, height = picture.width, picture.height
    return in_place_run(
        picture, out, "kvoDrawRGB",
        lambda pixels, start: lib.kvoDrawRGB(pixels, width, height, color,
                                             start), exchanged)


def fill(img, color, *, out=None):
    """Paint every visible pixel: it keeps its alpha and takes ``color``,
    (red, green, blue) or a whole number ORed over the alpha byte as it is
    (0xRRGGBB keeps the alpha)."""
    return fill_steps(img, color, out=out).run()
