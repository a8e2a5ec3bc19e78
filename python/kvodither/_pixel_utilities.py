"""Enlargement, alpha classification, value search and colour fill."""

from __future__ import annotations

from typing import Any, Optional, Tuple

import numpy as np

from ._argb_layout import exchange_red_blue
from ._argument_checks import INT32_MAX, UINT32_MAX, color_word, whole_number
from ._library import lib, refusal
from ._pictures import ImageLike, read_picture, words_in
from ._sliced_run import SlicedRun, in_place_run

# kvoSearchARGB packs its result as column + row * 65536 in a signed word.
_SEARCH_COLUMNS = 65536
_SEARCH_ROWS = 32768


def _refuse_overlap(img: Any, out: Any, what: str) -> None:
    if (out is not None and isinstance(img, np.ndarray)
            and np.may_share_memory(img, out)):
        raise ValueError(f"out overlaps img: {what} cannot work in place")


def zoom(img: ImageLike, factor: int, *, out: Any = None) -> Any:
    """Enlarge by a whole factor: pixel (x, y) of the result is pixel
    (x // factor, y // factor) of ``img``, alpha and all.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`.
    factor : int
        1 or more; the result may have at most 2^31 - 1 pixels.
    out : numpy array, optional
        An array of the result's form and size to write into (not ``img``).

    Returns
    -------
    numpy array or Pillow image
        The enlarged picture in the form of ``img``.

    Raises
    ------
    TypeError, ValueError
        For a bad picture, factor or ``out``.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> kvodither.zoom(np.array([[1, 2]], np.uint8), 2)
    array([[1, 1, 2, 2],
           [1, 1, 2, 2]], dtype=uint8)
    """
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


def alpha_class(img: ImageLike) -> int:
    """How the picture uses alpha.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`.

    Returns
    -------
    int
        0 when every pixel is opaque (alpha 255), 1 when some are
        transparent (alpha 0) and the rest opaque, 2 when some pixel has an
        alpha from 1 to 254.

    Raises
    ------
    TypeError, ValueError
        For a picture the library does not take.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> rgba = np.zeros((1, 2, 4), np.uint8)
    >>> rgba[0, 0, 3] = 255
    >>> kvodither.alpha_class(rgba)
    1
    """
    picture = read_picture(img)
    if picture.channels[3] is None:
        # RGB and grey pictures have no alpha to look at.
        return 0
    # Alpha is the top byte of an RGBA picture's words as well.
    words = picture.words(picture.exchangeable)
    return int(lib.kvoAlphaCheck(words.ctypes.data, picture.width,
                                 picture.height))


def search(img: ImageLike, low: int,
           high: Optional[int] = None) -> Optional[Tuple[int, int]]:
    """The first pixel, row by row from the top, whose whole ARGB word lies
    between ``low`` and ``high``.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`; at most 65536 columns.
    low, high : int
        Bounds 0 to 2^32 - 1, inclusive, in either order; ``high`` defaults
        to ``low``. Alpha is the top byte: (0xFF000000, 0xFFFFFFFF) finds
        the first opaque pixel.

    Returns
    -------
    (int, int) or None
        (row, column) of the pixel, so that ``img[search(img, ...)]`` is
        it; None when no pixel lies in the range.

    Raises
    ------
    TypeError, ValueError
        For a bad picture or bound.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> argb = np.full((3, 4), 0xFF000000, np.uint32)
    >>> argb[2, 1] = 0xFFFFFFFF
    >>> kvodither.search(argb, 0xFFFFFFFF)
    (2, 1)
    """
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
            return top + (found >> 16), found & 0xFFFF
    return None


def fill_sliced(img: ImageLike, color: Any, *, out: Any = None) -> SlicedRun:
    """fill() as a SlicedRun.

    Parameters
    ----------
    img, color, out
        As for `fill`.

    Returns
    -------
    SlicedRun
        Iterate it for ``(done, total)`` after each slice; ``.result`` is
        what `fill` returns.

    Raises
    ------
    TypeError, ValueError
        As `fill`, when the run is made.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> kvodither.fill_sliced(np.zeros((1, 2), np.uint8), 0x808080).run()
    array([[128, 128]], dtype=uint8)
    """
    picture = read_picture(img)
    word = color_word(color)
    picture.check_out(out)
    exchanged = picture.exchangeable
    if exchanged:
        word = exchange_red_blue(word)
    width, height = picture.width, picture.height
    return in_place_run(
        picture, out, "kvoDrawRGB",
        lambda pixels, start: int(lib.kvoDrawRGB(pixels, width, height,
                                                 word, start)), exchanged)


def fill(img: ImageLike, color: Any, *, out: Any = None) -> Any:
    """Paint every visible pixel: it keeps its alpha and takes ``color``.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`.
    color : int or (int, int, int)
        (red, green, blue), or a whole number ORed over the alpha byte as it
        is (0xRRGGBB keeps the alpha).
    out : numpy array, optional
        An array of the result's form and size to write into.

    Returns
    -------
    numpy array or Pillow image
        The picture in the form of ``img``.

    Raises
    ------
    TypeError, ValueError
        For a bad picture, colour or ``out``.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> kvodither.fill(np.zeros((1, 1, 3), np.uint8), (1, 2, 3))
    array([[[1, 2, 3]]], dtype=uint8)
    """
    return fill_sliced(img, color, out=out).run()
