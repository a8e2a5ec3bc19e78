"""zoom, alpha_class, search and fill against the exports."""

import numpy as np
import pytest
from PIL import Image

import bare_exports as bare
import kvodither
from conftest import argb_from_rgba, rgba_from_argb


def bare_zoom(argb, factor):
    height, width = argb.shape
    source = bare.words(argb)
    destination = np.zeros((height * factor, width * factor), np.uint32)
    assert bare.kvoZoom(source.ctypes.data, width, height,
                        destination.ctypes.data, factor) == 1
    return destination


@pytest.mark.parametrize("factor", [1, 3])
def test_zoom(rgba, factor):
    argb = argb_from_rgba(rgba)
    expected = bare_zoom(argb, factor)
    np.testing.assert_array_equal(kvodither.zoom(argb, factor), expected)
    np.testing.assert_array_equal(kvodither.zoom(rgba, factor),
                                  rgba_from_argb(expected))
    image = kvodither.zoom(Image.fromarray(rgba, "RGBA"), factor)
    assert image.size == (argb.shape[1] * factor, argb.shape[0] * factor)
    np.testing.assert_array_equal(np.asarray(image), rgba_from_argb(expected))


def test_zoom_into_out(rgba):
    argb = argb_from_rgba(rgba)
    out = np.zeros((2 * argb.shape[0], 2 * argb.shape[1]), np.uint32)
    assert kvodither.zoom(argb[:, ::-1], 2, out=out) is out
    np.testing.assert_array_equal(out, bare_zoom(argb[:, ::-1], 2))
    rgba_out = np.zeros(out.shape + (4,), np.uint8)
    assert kvodither.zoom(rgba, 2, out=rgba_out) is rgba_out
    np.testing.assert_array_equal(rgba_out, rgba_from_argb(bare_zoom(argb, 2)))


def test_zoom_refuses_an_out_that_overlaps_the_picture():
    buffer = np.zeros((8, 10), np.uint32)
    with pytest.raises(ValueError, match="out overlaps img: zoom cannot work "
                       "in place"):
        kvodither.zoom(buffer[:4, :5], 2, out=buffer)


@pytest.mark.parametrize("alphas, expected", [
    ([255, 255], 0), ([255, 0], 1), ([0, 0], 1), ([0, 255, 128], 2),
    ([1], 2), ([254, 255], 2),
])
def test_alpha_class(alphas, expected):
    argb = (np.array(alphas, np.uint32) << 24 | 0x123456).reshape(1, -1)
    assert bare.kvoAlphaCheck(argb.ctypes.data, argb.shape[1], 1) == expected
    assert kvodither.alpha_class(argb) == expected
    assert kvodither.alpha_class(rgba_from_argb(argb)) == expected


def test_alpha_class_of_pictures_without_alpha(opaque_rgba):
    assert kvodither.alpha_class(opaque_rgba[..., :3]) == 0
    assert kvodither.alpha_class(Image.fromarray(opaque_rgba[..., 1])) == 0


@pytest.mark.parametrize("low, high", [
    (0x00000000, 0x00FFFFFF),   # the first transparent pixel
    (0xFF000000, 0xFFFFFFFF),   # the first opaque one
    (0xFFFFFFFF, 0xFF000000),   # the same, the bounds the other way round
    (0x01000000, 0xFE000000),   # partly transparent, only at the bottom
    (0x12345678, None),         # nowhere
])
def test_search(rgba, low, high):
    argb = argb_from_rgba(rgba)
    height, width = argb.shape
    found = bare.kvoSearchARGB(argb.ctypes.data, width, height, low,
                               low if high is None else high)
    expected = None if found < 0 else (found >> 16, found & 0xFFFF)
    assert kvodither.search(argb, low, high) == expected
    if expected is not None:
        # (row, column) indexes the picture as numpy does.
        lowest, highest = sorted((low, low if high is None else high))
        assert lowest <= argb[expected] <= highest
    assert kvodither.search(rgba, low, high) == expected


def test_search_finds_rows_past_the_libraries_packed_limit():
    argb = np.zeros((70000, 1), np.uint32)
    argb[40000, 0] = 0xFF000000
    # The packed result cannot tell row 40000; the package searches in bands.
    assert bare.kvoSearchARGB(argb.ctypes.data, 1, 70000, 0xFF000000,
                              0xFFFFFFFF) == -1
    assert kvodither.search(argb, 0xFF000000, 0xFFFFFFFF) == (40000, 0)


@pytest.mark.parametrize("color, word", [
    (0x3366CC, 0x3366CC), ((0x33, 0x66, 0xCC), 0x3366CC),
    (0x80000000, 0x80000000),
])
def test_fill(rgba, color, word):
    argb = argb_from_rgba(rgba)
    expected = bare.sliced(bare.kvoDrawRGB, argb, word)
    np.testing.assert_array_equal(kvodither.fill(argb, color), expected)
    np.testing.assert_array_equal(kvodither.fill(rgba, color),
                                  rgba_from_argb(expected))
