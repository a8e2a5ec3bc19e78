"""The reducers: posterize, diffuse, dither, random_dither, bluenoise, matrix.

``levels`` counts the values a channel comes out in, as the command-line
tool does: 2 (the default) gives black and white per channel, eight colours
in all; (4, 4, 2) four values of red and of green and two of blue. ``steps``
gives the library's step counts, one fewer, instead. With ``palette`` or
``colors`` the dithers work onto a palette instead of the level grid (see
``_onto_palette``). Transparent pixels (alpha 0) are left as they are, and
every pixel keeps its alpha.

Each ``name_sliced`` function checks its arguments, makes the working copy
and returns a SlicedRun; iterating it makes the library's calls, about one a
second. The plain functions run it to the end.
"""

from __future__ import annotations

import numbers
from typing import Any, Callable, Optional, Tuple

import numpy as np
import numpy.typing as npt

from ._argb_layout import exchange_red_blue
from ._argument_checks import UINT32_MAX, Levels, level_steps, whole_number
from ._kernels import kernel_number
from ._library import lib, refusal
from ._onto_palette import (check_level_options, onto_palette, palette_run,
                            spread_value, target_palette)
from ._palettes import PaletteLike
from ._pictures import ImageLike, Picture, read_picture
from ._sliced_run import SlicedRun, in_place_run
from ._thresholds import MatrixLike, builtin_noise_words, threshold_matrix

_SERPENTINE = 0x1
_LINEAR_LIGHT = 0x2
_FULL_STRENGTH = 256
_ADAPTIVE_COLORS = 256

Arguments = Callable[[int, bool], Tuple[Any, ...]]


def _levels_run(picture: Picture, levels: Optional[Levels],
                steps: Optional[Levels], out: Any, export: str,
                own_arguments: Arguments,
                channels_alike: bool = True) -> SlicedRun:
    """The SlicedRun of a reducer onto the level grid. ``own_arguments(
    packed_levels, exchanged)`` gives the arguments that stand between the
    picture's size and ``start``; a table among them goes as its ``ctypes``
    object, which keeps the array alive as long as the run. A reducer whose
    channels are ``channels_alike`` works on an RGBA picture's bytes as they
    stand, its arguments ``exchanged`` to match."""
    packed = level_steps(levels, steps)
    exchanged = channels_alike and picture.exchangeable
    arguments = own_arguments(
        exchange_red_blue(packed) if exchanged else packed, exchanged)
    picture.check_out(out)
    reducer = getattr(lib, export)
    width, height = picture.width, picture.height
    return in_place_run(
        picture, out, export,
        lambda pixels, start: int(reducer(pixels, width, height,
                                          *arguments, start)), exchanged)


def _table(table: npt.NDArray[Any]) -> Tuple[Any, int, int]:
    height, width = table.shape
    return table.ctypes, width, height


def _noise_texture(texture: Optional[ImageLike],
                   exchanged: bool) -> npt.NDArray[np.uint32]:
    # The built-in texture is grey: exchanging red and blue leaves it as is.
    if texture is None:
        return builtin_noise_words()
    words = read_picture(texture, "texture").argb
    return exchange_red_blue(words) if exchanged else words


def _strength(strength: float) -> int:
    if isinstance(strength, bool) or not isinstance(strength, numbers.Real):
        raise TypeError(
            f"strength must be a number, not {type(strength).__name__}")
    if not 0.0 <= float(strength) <= 1.0:
        raise ValueError(f"strength must be 0 to 1, not {strength}")
    return int(float(strength) * _FULL_STRENGTH + 0.5)


def _diffusion_errors(width: int, kernel: int) -> Any:
    """The error buffer of one run of kvoDiffuseLevels or kvoDiffusePalette,
    as its ``ctypes`` object, which keeps the array alive as long as the run.
    """
    count = int(lib.kvoDiffusionErrorCount(width, kernel))
    if count <= 0:
        raise refusal("kvoDiffusionErrorCount", count)
    return np.zeros(count, np.int32).ctypes


def _options(serpentine: bool, linear: bool) -> int:
    for value, name in ((serpentine, "serpentine"), (linear, "linear")):
        if not isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{name} must be True or False, not "
                            f"{type(value).__name__}")
    return (_SERPENTINE if serpentine else 0) | (
        _LINEAR_LIGHT if linear else 0)


def posterize_sliced(img: ImageLike, levels: Optional[Levels] = None, *,
                     steps: Optional[Levels] = None,
                     out: Any = None) -> SlicedRun:
    """posterize() as a SlicedRun.

    Parameters
    ----------
    img, levels, steps, out
        As for `posterize`.

    Returns
    -------
    SlicedRun
        Iterate it for ``(done, total)`` after each slice; ``.result`` is
        what `posterize` returns.

    Raises
    ------
    TypeError, ValueError
        As `posterize`, when the run is made.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> run = kvodither.posterize_sliced(np.zeros((2, 3), np.uint8))
    >>> list(run)
    [(6, 6)]
    >>> run.result.shape
    (2, 3)
    """
    return _levels_run(read_picture(img), levels, steps, out,
                       "kvoImagePalette", lambda packed, _: (packed,))


def posterize(img: ImageLike, levels: Optional[Levels] = None, *,
              steps: Optional[Levels] = None, out: Any = None) -> Any:
    """Every channel of every visible pixel becomes its nearest level.

    Parameters
    ----------
    img : numpy array or Pillow image
        uint32 H x W ARGB words, uint8 H x W x 4 (RGBA), H x W x 3 (RGB) or
        H x W (grey), or a Pillow image of mode RGB, RGBA, L or P.
    levels : int or (int, int, int), optional
        The values each channel comes out in, 1 to 256, one for all or
        (red, green, blue); None gives 2.
    steps : int or (int, int, int), optional
        The library's steps per channel (levels - 1, 0 to 255) instead.
    out : numpy array, optional
        An array of the result's form and size to write into (``img``
        itself works in place).

    Returns
    -------
    numpy array or Pillow image
        The picture in the form of ``img`` (``out`` when given).

    Raises
    ------
    TypeError, ValueError
        For a picture or an argument the library does not take, naming it.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> kvodither.posterize(np.array([[0, 60, 70, 200]], np.uint8), 3)
    array([[  0,   0, 128, 255]], dtype=uint8)
    """
    return posterize_sliced(img, levels, steps=steps, out=out).run()


def diffuse_sliced(img: ImageLike, levels: Optional[Levels] = None, *,
                   kernel: str = "floyd-steinberg", serpentine: bool = False,
                   linear: bool = False, strength: float = 1.0,
                   palette: Optional[PaletteLike] = None,
                   colors: Optional[int] = None, indices: bool = False,
                   steps: Optional[Levels] = None,
                   out: Any = None) -> SlicedRun:
    """diffuse() as a SlicedRun.

    Parameters
    ----------
    img, levels, kernel, serpentine, linear, strength, palette, colors, \
indices, steps, out
        As for `diffuse`.

    Returns
    -------
    SlicedRun
        Iterate it for ``(done, total)`` after each slice; ``.result`` is
        what `diffuse` returns.

    Raises
    ------
    TypeError, ValueError
        As `diffuse`, when the run is made.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> run = kvodither.diffuse_sliced(np.full((4, 4), 128, np.uint8))
    >>> for done, total in run:
    ...     print(f"{done} of {total}")
    16 of 16
    """
    number = kernel_number(kernel)
    options = _options(serpentine, linear)
    amount = _strength(strength)
    picture = read_picture(img)
    if onto_palette(palette, colors, levels, steps):
        return palette_run(picture, target_palette(picture, palette, colors),
                           out, indices, "kvoDiffusePalette",
                           (number, options, amount),
                           (_diffusion_errors(picture.width, number),))
    check_level_options(indices)
    return _levels_run(
        picture, levels, steps, out, "kvoDiffuseLevels",
        lambda packed, _: (packed, number, options, amount,
                           _diffusion_errors(picture.width, number)))


def diffuse(img: ImageLike, levels: Optional[Levels] = None, *,
            kernel: str = "floyd-steinberg", serpentine: bool = False,
            linear: bool = False, strength: float = 1.0,
            palette: Optional[PaletteLike] = None,
            colors: Optional[int] = None, indices: bool = False,
            steps: Optional[Levels] = None, out: Any = None) -> Any:
    """Error diffusion onto the levels or, with ``palette`` or ``colors``,
    onto a palette.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`.
    levels : int or (int, int, int), optional
        The values per channel, 1 to 256 (None: 2); not with a palette.
    kernel : str
        floyd-steinberg (fs), burkes, sierra-two-row (sierra2), atkinson,
        jarvis-judice-ninke (jjn), stucki, sierra-three-row (sierra3,
        sierra), sierra-lite (sierra-2-4a) or false-floyd-steinberg
        (false-fs), in any case.
    serpentine : bool
        Odd rows right to left, the kernel mirrored.
    linear : bool
        Measure and spread the error in linear light.
    strength : float
        The share of the error passed on, 0 to 1 (in 256ths, rounded).
    palette : palette, optional
        A built-in palette's name ("bw", "grey4", "grey16", "cga", "ega",
        "vga16", "web216", "handheld-green", "fantasy16", "epaper3",
        "epaper7"), a palette file (.gpl or hex colours), a sequence of
        0xRRGGBB numbers or (red, green, blue), an N x 3 uint8 array or a
        Pillow P image; 1 to 256 colours.
    colors : int, optional
        Instead of ``palette``: the size, 1 to 256, of a palette the
        library builds for the picture (median cut refined by k-means).
    indices : bool
        Onto a palette, return ``(indices, palette)`` instead of the picture.
    steps : int or (int, int, int), optional
        The library's steps per channel instead of ``levels``.
    out : numpy array, optional
        An array of the result's form and size to write into.

    Returns
    -------
    numpy array, Pillow image or (numpy array, numpy array)
        The picture in the form of ``img``; onto a palette a Pillow image
        comes back as a P image, and with ``indices=True`` the result is
        H x W uint8 indices and the N x 3 uint8 palette.

    Raises
    ------
    TypeError, ValueError
        For a picture or an argument the library does not take, naming it.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> grey = np.full((2, 4), 100, np.uint8)
    >>> kvodither.diffuse(grey)
    array([[  0, 255,   0,   0],
           [  0, 255,   0, 255]], dtype=uint8)
    >>> indices, palette = kvodither.diffuse(grey, palette="grey4",
    ...                                      indices=True)
    >>> indices
    array([[1, 1, 1, 1],
           [1, 1, 2, 1]], dtype=uint8)
    >>> palette[:, 0]
    array([  0,  85, 170, 255], dtype=uint8)
    """
    return diffuse_sliced(
        img, levels, kernel=kernel, serpentine=serpentine, linear=linear,
        strength=strength, palette=palette, colors=colors, indices=indices,
        steps=steps, out=out).run()


def dither_sliced(img: ImageLike, palette: Optional[PaletteLike] = None,
                  colors: Optional[int] = None,
                  kernel: str = "floyd-steinberg", serpentine: bool = False,
                  linear: bool = False, strength: float = 1.0,
                  indices: bool = False, *, out: Any = None) -> SlicedRun:
    """dither() as a SlicedRun.

    Parameters
    ----------
    img, palette, colors, kernel, serpentine, linear, strength, indices, out
        As for `dither`.

    Returns
    -------
    SlicedRun
        Iterate it for ``(done, total)`` after each slice; ``.result`` is
        what `dither` returns.

    Raises
    ------
    TypeError, ValueError
        As `dither`, when the run is made.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> run = kvodither.dither_sliced(np.zeros((3, 3), np.uint8), "bw")
    >>> run.run()
    array([[0, 0, 0],
           [0, 0, 0],
           [0, 0, 0]], dtype=uint8)
    """
    if palette is None and colors is None:
        colors = _ADAPTIVE_COLORS
    return diffuse_sliced(img, kernel=kernel, serpentine=serpentine,
                          linear=linear, strength=strength, palette=palette,
                          colors=colors, indices=indices, out=out)


def dither(img: ImageLike, palette: Optional[PaletteLike] = None,
           colors: Optional[int] = None, kernel: str = "floyd-steinberg",
           serpentine: bool = False, linear: bool = False,
           strength: float = 1.0, indices: bool = False, *,
           out: Any = None) -> Any:
    """Error diffusion onto a palette: `diffuse` with a palette, 256
    adaptive colours when neither ``palette`` nor ``colors`` is given.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`.
    palette : palette, optional
        As for `diffuse`: a built-in name, a file, colours, a P image.
    colors : int, optional
        The size of a palette built for the picture instead, 1 to 256.
    kernel, serpentine, linear, strength
        As for `diffuse`.
    indices : bool
        Return ``(indices, palette)`` instead of the picture.
    out : numpy array, optional
        An array of the result's form and size to write into.

    Returns
    -------
    numpy array, Pillow image or (numpy array, numpy array)
        As `diffuse` onto a palette: a P image for a Pillow image.

    Raises
    ------
    TypeError, ValueError
        For a picture or an argument the library does not take, naming it.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> rgb = np.zeros((1, 4, 3), np.uint8)
    >>> rgb[..., 0] = 200
    >>> kvodither.dither(rgb, "ega")[0, :, 0]
    array([170, 170, 170, 170], dtype=uint8)
    >>> kvodither.dither(rgb, colors=2, indices=True)[1]
    array([[200,   0,   0]], dtype=uint8)
    """
    return dither_sliced(img, palette, colors, kernel, serpentine, linear,
                         strength, indices, out=out).run()


def random_dither_sliced(img: ImageLike, levels: Optional[Levels] = None, *,
                         seed: int = 1, palette: Optional[PaletteLike] = None,
                         colors: Optional[int] = None,
                         spread: Optional[int] = None, indices: bool = False,
                         steps: Optional[Levels] = None,
                         out: Any = None) -> SlicedRun:
    """random_dither() as a SlicedRun.

    Onto the levels, the first call seeds the C library's rand(), which the
    later calls of the run go on drawing from: anything else in the process
    that calls rand() between them changes the rest of the picture. Onto a
    palette the noise is a hash of the seed and the pixel's position.

    Parameters
    ----------
    img, levels, seed, palette, colors, spread, indices, steps, out
        As for `random_dither`.

    Returns
    -------
    SlicedRun
        Iterate it for ``(done, total)`` after each slice; ``.result`` is
        what `random_dither` returns.

    Raises
    ------
    TypeError, ValueError
        As `random_dither`, when the run is made.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> run = kvodither.random_dither_sliced(np.zeros((2, 2), np.uint8))
    >>> run.run().tolist()
    [[0, 0], [0, 0]]
    """
    seed = whole_number(seed, "seed", 0, UINT32_MAX)
    picture = read_picture(img)
    if onto_palette(palette, colors, levels, steps):
        return palette_run(picture, target_palette(picture, palette, colors),
                           out, indices, "kvoRandomPalette",
                           (seed, spread_value(spread)))
    check_level_options(indices, spread)
    # Its draws go to red, green and blue in that order: the channels are not
    # alike here, and an RGBA picture is converted.
    return _levels_run(picture, levels, steps, out, "kvoRandomDither",
                       lambda packed, _: (packed, seed), channels_alike=False)


def random_dither(img: ImageLike, levels: Optional[Levels] = None, *,
                  seed: int = 1, palette: Optional[PaletteLike] = None,
                  colors: Optional[int] = None, spread: Optional[int] = None,
                  indices: bool = False, steps: Optional[Levels] = None,
                  out: Any = None) -> Any:
    """Random-threshold dither, the same picture for the same seed.

    Onto the levels the thresholds come from the C library's rand(),
    seeded with ``seed`` (0 takes the clock), as the tool's ``random``;
    onto a palette from a hash of the seed and each pixel's position, so
    that runs on several threads at once do not disturb each other.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`.
    levels : int or (int, int, int), optional
        The values per channel, 1 to 256 (None: 2); not with a palette.
    seed : int
        0 to 2^32 - 1.
    palette, colors : optional
        As for `diffuse`.
    spread : int, optional
        Onto a palette: how far, 0 to 255, the noise moves each channel
        before the nearest colour is taken; None derives it from the
        palette (the median distance between its colours).
    indices : bool
        Onto a palette, return ``(indices, palette)`` instead.
    steps : int or (int, int, int), optional
        The library's steps per channel instead of ``levels``.
    out : numpy array, optional
        An array of the result's form and size to write into.

    Returns
    -------
    numpy array, Pillow image or (numpy array, numpy array)
        As for `diffuse`.

    Raises
    ------
    TypeError, ValueError
        For a picture or an argument the library does not take, naming it.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> grey = np.full((1, 8), 128, np.uint8)
    >>> once = kvodither.random_dither(grey, seed=42)
    >>> bool((once == kvodither.random_dither(grey, seed=42)).all())
    True
    >>> kvodither.random_dither(grey, palette="bw", seed=42)
    array([[  0,   0, 255, 255, 255, 255, 255,   0]], dtype=uint8)
    """
    return random_dither_sliced(
        img, levels, seed=seed, palette=palette, colors=colors,
        spread=spread, indices=indices, steps=steps, out=out).run()


def bluenoise_sliced(img: ImageLike, levels: Optional[Levels] = None, *,
                     texture: Optional[ImageLike] = None,
                     palette: Optional[PaletteLike] = None,
                     colors: Optional[int] = None,
                     spread: Optional[int] = None, indices: bool = False,
                     steps: Optional[Levels] = None,
                     out: Any = None) -> SlicedRun:
    """bluenoise() as a SlicedRun.

    Parameters
    ----------
    img, levels, texture, palette, colors, spread, indices, steps, out
        As for `bluenoise`.

    Returns
    -------
    SlicedRun
        Iterate it for ``(done, total)`` after each slice; ``.result`` is
        what `bluenoise` returns.

    Raises
    ------
    TypeError, ValueError
        As `bluenoise`, when the run is made.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> run = kvodither.bluenoise_sliced(np.zeros((5, 5), np.uint8))
    >>> run.total
    25
    """
    picture = read_picture(img)
    if onto_palette(palette, colors, levels, steps):
        words = _noise_texture(texture, False)
        return palette_run(picture, target_palette(picture, palette, colors),
                           out, indices, "kvoBNoisePalette",
                           (*_table(words), spread_value(spread)))
    check_level_options(indices, spread)
    return _levels_run(
        picture, levels, steps, out, "kvoBNoiseDither",
        lambda packed, exchanged: (
            *_table(_noise_texture(texture, exchanged)), packed))


def bluenoise(img: ImageLike, levels: Optional[Levels] = None, *,
              texture: Optional[ImageLike] = None,
              palette: Optional[PaletteLike] = None,
              colors: Optional[int] = None, spread: Optional[int] = None,
              indices: bool = False, steps: Optional[Levels] = None,
              out: Any = None) -> Any:
    """Threshold dither with a noise texture tiled over the picture from its
    top-left pixel, each channel taking its thresholds from the same channel
    of the texture.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`.
    levels : int or (int, int, int), optional
        The values per channel, 1 to 256 (None: 2); not with a palette.
    texture : numpy array or Pillow image, optional
        A picture in any accepted form to take the thresholds from; None
        takes the built-in 64 x 64 blue-noise texture, grey, so grey stays
        grey (`blue_noise_texture`).
    palette, colors, spread, indices : optional
        As for `random_dither`.
    steps : int or (int, int, int), optional
        The library's steps per channel instead of ``levels``.
    out : numpy array, optional
        An array of the result's form and size to write into.

    Returns
    -------
    numpy array, Pillow image or (numpy array, numpy array)
        As for `diffuse`.

    Raises
    ------
    TypeError, ValueError
        For a picture or an argument the library does not take, naming it.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> half = kvodither.bluenoise(np.full((64, 64), 128, np.uint8))
    >>> int((half == 255).sum()), int((half == 0).sum())
    (2048, 2048)
    """
    return bluenoise_sliced(
        img, levels, texture=texture, palette=palette, colors=colors,
        spread=spread, indices=indices, steps=steps, out=out).run()


def matrix_sliced(img: ImageLike, levels: Optional[Levels] = None, *,
                  matrix: Optional[MatrixLike] = None,
                  palette: Optional[PaletteLike] = None,
                  colors: Optional[int] = None, spread: Optional[int] = None,
                  indices: bool = False, steps: Optional[Levels] = None,
                  out: Any = None) -> SlicedRun:
    """matrix() as a SlicedRun.

    Parameters
    ----------
    img, levels, matrix, palette, colors, spread, indices, steps, out
        As for `matrix`.

    Returns
    -------
    SlicedRun
        Iterate it for ``(done, total)`` after each slice; ``.result`` is
        what `matrix` returns.

    Raises
    ------
    TypeError, ValueError
        As `matrix`, when the run is made.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> run = kvodither.matrix_sliced(np.zeros((2, 2), np.uint8))
    >>> run.run().shape
    (2, 2)
    """
    table = threshold_matrix("bayer8" if matrix is None else matrix)
    picture = read_picture(img)
    if onto_palette(palette, colors, levels, steps):
        return palette_run(picture, target_palette(picture, palette, colors),
                           out, indices, "kvoOrderedPalette",
                           (*_table(table), spread_value(spread)))
    check_level_options(indices, spread)
    return _levels_run(picture, levels, steps, out, "kvoMatrixDither",
                       lambda packed, _: (*_table(table), packed))


def matrix(img: ImageLike, levels: Optional[Levels] = None, *,
           matrix: Optional[MatrixLike] = None,
           palette: Optional[PaletteLike] = None,
           colors: Optional[int] = None, spread: Optional[int] = None,
           indices: bool = False, steps: Optional[Levels] = None,
           out: Any = None) -> Any:
    """Ordered dither with a threshold matrix tiled over the picture from its
    top-left pixel.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`.
    levels : int or (int, int, int), optional
        The values per channel, 1 to 256 (None: 2); not with a palette.
    matrix : str or 2-D array of whole numbers, optional
        "bayer2", "bayer4", "bayer8" (None) or "bayer16", or a matrix of
        your own (one holding 0 to N - 1 sends a share of cells up that
        grows with the value).
    palette, colors, spread, indices : optional
        As for `random_dither`.
    steps : int or (int, int, int), optional
        The library's steps per channel instead of ``levels``.
    out : numpy array, optional
        An array of the result's form and size to write into.

    Returns
    -------
    numpy array, Pillow image or (numpy array, numpy array)
        As for `diffuse`.

    Raises
    ------
    TypeError, ValueError
        For a picture or an argument the library does not take, naming it.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> kvodither.matrix(np.full((2, 2), 128, np.uint8), matrix="bayer2")
    array([[255,   0],
           [  0, 255]], dtype=uint8)
    """
    return matrix_sliced(
        img, levels, matrix=matrix, palette=palette, colors=colors,
        spread=spread, indices=indices, steps=steps, out=out).run()
