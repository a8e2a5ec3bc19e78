"""The library's eight reducers: posterize, diffuse, random, bluenoise, matrix.

``levels`` counts the values a channel comes out in, as the command-line
tool does: 2 (the default) gives black and white per channel, eight colours
in all; (4, 4, 2) four values of red and of green and two of blue. ``steps``
gives the library's step counts, one fewer, instead. Transparent pixels
(alpha 0) are left as they are, and every pixel keeps its alpha.

Each ``name_steps`` function checks its arguments, makes the working copy
and returns a SlicedRun; iterating it makes the library's calls, about one a
second. The plain functions run it to the end.
"""

from ._argb_layout import exchange_red_blue
from ._argument_checks import UINT32_MAX, level_steps, whole_number
from ._library import lib
from ._pictures import read_picture
from ._sliced_run import in_place_run
from ._thresholds import builtin_noise_words, threshold_matrix

KERNELS = {
    "floyd-steinberg": "kvoDiffFlDither",
    "burkes": "kvoDiffBuDither",
    "sierra2": "kvoDiffS2Dither",
    "atkinson": "kvoDiffAtDither",
}


def _reducer_run(img, levels, steps, out, export, own_arguments,
                 channels_alike=True):
    """The SlicedRun of a reducer. ``own_arguments(packed_levels,
    exchanged)`` checks the reducer's own arguments and gives those that
    stand between the picture's size and ``start``; a table among them goes
    as its ``ctypes`` object, which keeps the array alive as long as the
    run. A reducer whose channels are ``channels_alike`` works on an RGBA
    picture's bytes as they stand, its arguments ``exchanged`` to match."""
    picture = read_picture(img)
    packed = level_steps(levels, steps)
    exchanged = channels_alike and picture.exchangeable
    arguments = own_arguments(
        exchange_red_blue(packed) if exchanged else packed, exchanged)
    picture.check_out(out)
    reducer = getattr(lib, export)
    width, height = picture.width, picture.height
    return in_place_run(
        picture, out, export,
        lambda pixels, start: reducer(pixels, width, height, *arguments,
                                      start), exchanged)


def _table_arguments(table, packed):
    height, width = table.shape
    return table.ctypes, width, height, packed


def _noise_texture(noise, exchanged):
    # The built-in texture is grey: exchanging red and blue leaves it as is.
    if noise is None:
        return builtin_noise_words()
    texture = read_picture(noise, "noise").argb
    return exchange_red_blue(texture) if exchanged else texture


def posterize_steps(img, levels=None, *, steps=None, out=None):
    """posterize() as a SlicedRun."""
    return _reducer_run(img, levels, steps, out, "kvoImagePalette",
                        lambda packed, _: (packed,))


def posterize(img, levels=None, *, steps=None, out=None):
    """Every channel of every visible pixel becomes its nearest level."""
    return posterize_steps(img, levels, steps=steps, out=out).run()


def diffuse_steps(img, levels=None, kernel="floyd-steinberg", *, steps=None,
                  out=None):
    """diffuse() as a SlicedRun."""
    if kernel not in KERNELS:
        raise ValueError(
            f"kernel: unknown kernel {kernel!r}: choose floyd-steinberg, "
            "burkes, sierra2 or atkinson"
        )
    return _reducer_run(img, levels, steps, out, KERNELS[kernel],
                        lambda packed, _: (packed,))


def diffuse(img, levels=None, kernel="floyd-steinberg", *, steps=None,
            out=None):
    """Error diffusion to the levels with the Floyd-Steinberg, Burkes,
    two-row Sierra ("sierra2") or Atkinson kernel."""
    return diffuse_steps(img, levels, kernel, steps=steps, out=out).run()


def random_steps(img, levels=None, seed=1, *, steps=None, out=None):
    """random() as a SlicedRun.

    The first call seeds the C library's rand(), which the later calls of
    the run go on drawing from: anything else in the process that calls
    rand() between them changes the rest of the picture.
    """
    # Its draws go to red, green and blue in that order: the channels are not
    # alike here, and an RGBA picture is converted.
    return _reducer_run(
        img, levels, steps, out, "kvoRandomDither",
        lambda packed, _: (packed, whole_number(seed, "seed", 0, UINT32_MAX)),
        channels_alike=False)


def random(img, levels=None, seed=1, *, steps=None, out=None):
    """Random-threshold dither through the C library's rand(), seeded with
    ``seed`` (0 takes the clock), so the same seed gives the same picture."""
    return random_steps(img, levels, seed, steps=steps, out=out).run()


def bluenoise_steps(img, levels=None, noise=None, *, steps=None, out=None):
    """bluenoise() as a SlicedRun."""
    return _reducer_run(
        img, levels, steps, out, "kvoBNoiseDither",
        lambda packed, exchanged: _table_arguments(
            _noise_texture(noise, exchanged), packed))


def bluenoise(img, levels=None, noise=None, *, steps=None, out=None):
    """Threshold dither with a noise texture tiled over the picture from its
    top-left pixel, each channel taking its thresholds from the same channel
    of the texture. ``noise`` is a picture in any accepted form; without it
    the built-in 64 x 64 blue-noise texture serves, grey so grey stays grey."""
    return bluenoise_steps(img, levels, noise, steps=steps, out=out).run()


def matrix_steps(img, levels=None, matrix="bayer8", *, steps=None, out=None):
    """matrix() as a SlicedRun."""
    return _reducer_run(
        img, levels, steps, out, "kvoMatrixDither",
        lambda packed, _: _table_arguments(threshold_matrix(matrix), packed))


def matrix(img, levels=None, matrix="bayer8", *, steps=None, out=None):
    """Ordered dither with a threshold matrix tiled over the picture from its
    top-left pixel: "bayer2", "bayer4", "bayer8", "bayer16", or a 2-D array
    of whole numbers (one holding 0 to N - 1 sends a share of cells up that
    grows with the value)."""
    return matrix_steps(img, levels, matrix, steps=steps, out=out).run()
