"""The reducers against the exports run directly on the same pixels."""

import numpy as np
import pytest

import bare_exports as bare
import kvodither
from conftest import argb_from_rgba, photo_like, rgba_from_argb

BAYER4 = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9],
                   [15, 7, 13, 5]], np.int32)
NOISE = bare.words(argb_from_rgba(photo_like(9, 11, seed=5, alpha=False)))
ODD_MATRIX = np.array([[5, -1, 40], [0, 17, 3]], np.int32)

# (package call, export, the arguments between size and start).
CASES = {
    "posterize 2 levels": (lambda a: kvodither.posterize(a),
                           bare.kvoImagePalette, (0x010101,)),
    "posterize 4,3,2 levels": (lambda a: kvodither.posterize(a, (4, 3, 2)),
                               bare.kvoImagePalette, (0x030201,)),
    "posterize raw steps": (lambda a: kvodither.posterize(a, steps=(0, 7, 255)),
                            bare.kvoImagePalette, (0x0007FF,)),
    **{
        f"diffuse {kernel}": (
            lambda a, kernel=kernel: kvodither.diffuse(a, 3, kernel=kernel),
            bare.kvoDiffuseLevels, (0x020202, number, 0, 256))
        for kernel, number in [("floyd-steinberg", 0), ("burkes", 1),
                               ("sierra2", 2), ("atkinson", 3)]
    },
    "diffuse fs, the alias": (lambda a: kvodither.diffuse(a, kernel="FS"),
                              bare.kvoDiffuseLevels, (0x010101, 0, 0, 256)),
    "diffuse default": (lambda a: kvodither.diffuse(a),
                        bare.kvoDiffuseLevels, (0x010101, 0, 0, 256)),
    **{
        f"diffuse {kernel} ({number})": (
            lambda a, kernel=kernel: kvodither.diffuse(a, kernel=kernel),
            bare.kvoDiffuseLevels, (0x010101, number, 0, 256))
        for kernel, number in [("JJN", 4), ("stucki", 5), ("sierra3", 6),
                               ("Sierra-Lite", 7), ("false-fs", 8)]
    },
    "diffuse serpentine, linear, half strength": (
        lambda a: kvodither.diffuse(a, 3, kernel="stucki", serpentine=True,
                                    linear=True, strength=0.5),
        bare.kvoDiffuseLevels, (0x020202, 5, 3, 128)),
    "diffuse strength 0.3 is 77 256ths": (
        lambda a: kvodither.diffuse(a, strength=0.3),
        bare.kvoDiffuseLevels, (0x010101, 0, 0, 77)),
    "random seed 1": (lambda a: kvodither.random_dither(a),
                      bare.kvoRandomDither, (0x010101, 1)),
    "random seed 42, 6 levels": (
        lambda a: kvodither.random_dither(a, 6, seed=42),
                                 bare.kvoRandomDither, (0x050505, 42)),
    "bluenoise built in": (
        lambda a: kvodither.bluenoise(a, 3), bare.kvoBNoiseDither,
        (kvodither.blue_noise_texture().ctypes.data, 64, 64, 0x020202)),
    "bluenoise own texture": (
        lambda a: kvodither.bluenoise(a, 2, texture=NOISE),
        bare.kvoBNoiseDither,
        (NOISE.ctypes.data, 11, 9, 0x010101)),
    "matrix bayer4": (lambda a: kvodither.matrix(a, 3, matrix="bayer4"),
                      bare.kvoMatrixDither,
                      (BAYER4.ctypes.data, 4, 4, 0x020202)),
    "matrix own": (lambda a: kvodither.matrix(a, (2, 5, 9),
                                              matrix=ODD_MATRIX.tolist()),
                   bare.kvoMatrixDither,
                   (ODD_MATRIX.ctypes.data, 3, 2, 0x010408)),
}


@pytest.mark.parametrize("case", CASES)
def test_each_reducer_gives_the_exports_pixels(rgba, case):
    call, export, arguments = CASES[case]
    argb = argb_from_rgba(rgba)
    # Keep the texture of the built-in case alive through the bare call.
    texture = kvodither.blue_noise_texture()
    if export is bare.kvoBNoiseDither and arguments[1] == 64:
        arguments = (texture.ctypes.data,) + arguments[1:]
    expected = bare.sliced(export, argb, *arguments)
    np.testing.assert_array_equal(call(argb), expected)
    assert not np.array_equal(expected, argb), "the case changes nothing"
    # RGBA bytes take another way to the library (see _argb_layout).
    np.testing.assert_array_equal(call(rgba), rgba_from_argb(expected))


def test_the_built_in_bayer_matrices():
    np.testing.assert_array_equal(kvodither.bayer_matrix(2), [[0, 2], [3, 1]])
    np.testing.assert_array_equal(kvodither.bayer_matrix(4), BAYER4)
    for side in (2, 4, 8, 16):
        matrix = kvodither.bayer_matrix(side)
        assert matrix.dtype == np.int32 and matrix.shape == (side, side)
        assert sorted(matrix.ravel()) == list(range(side * side))


def test_the_built_in_noise_texture_is_grey_and_spreads_every_value_evenly():
    texture = kvodither.blue_noise_texture()
    assert texture.shape == (64, 64) and texture.dtype == np.uint32
    grey = texture & 0xFF
    np.testing.assert_array_equal(texture, 0xFF000000 | grey * 0x010101)
    assert np.bincount(grey.ravel(), minlength=256).tolist() == [16] * 256
    texture[:] = 0
    assert kvodither.blue_noise_texture().any(), "callers get copies"


def test_grey_stays_grey_with_the_built_in_threshold_sources(opaque_rgba):
    grey = np.repeat(opaque_rgba[..., 1:2], 3, axis=2)
    for result in (kvodither.bluenoise(grey, 3), kvodither.matrix(grey, 3),
                   kvodither.random_dither(grey, 3),
                   kvodither.diffuse(grey, 3)):
        assert (result[..., 0] == result[..., 1]).all()
        assert (result[..., 1] == result[..., 2]).all()
