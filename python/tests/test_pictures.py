"""Every accepted form of picture reaches the library as the same words and
comes back in its own form; every other form is refused by name."""

import numpy as np
import pytest
from PIL import Image

import bare_exports as bare
import kvodither
import kvodither._library
from conftest import argb_from_rgba, photo_like, rgba_from_argb

LEVELS = (4, 3, 2)
STEPS = 0x030201


def bare_posterize(rgba):
    return rgba_from_argb(bare.sliced(bare.kvoImagePalette,
                                      argb_from_rgba(rgba), STEPS))


def as_rgba(result):
    """A result of any form as H x W x 4 RGBA bytes."""
    if isinstance(result, Image.Image):
        return np.asarray(result.convert("RGBA"))
    if result.ndim == 2:
        return rgba_from_argb(result.astype(np.uint32))
    if result.shape[2] == 3:
        return np.dstack([result, np.full(result.shape[:2], 255, np.uint8)])
    return result


def strided(array):
    """The same pixels as a view that is not C-contiguous."""
    wide = np.zeros((array.shape[0], 2 * array.shape[1]) + array.shape[2:],
                    array.dtype)
    wide[:, ::2] = array
    return wide[:, ::2]


# Each form: how to make it from RGBA bytes, the RGBA the library sees, and
# the type the result comes back as.
FORMS = {
    "uint32": (argb_from_rgba, lambda a: a, (np.ndarray, np.uint32, 2)),
    "uint32 strided": (lambda a: strided(argb_from_rgba(a)), lambda a: a,
                       (np.ndarray, np.uint32, 2)),
    "uint32 Fortran order": (lambda a: np.asfortranarray(argb_from_rgba(a)),
                             lambda a: a, (np.ndarray, np.uint32, 2)),
    "uint32 big-endian": (lambda a: argb_from_rgba(a).astype(">u4"),
                          lambda a: a, (np.ndarray, np.uint32, 2)),
    "uint8 RGBA": (lambda a: a.copy(), lambda a: a, (np.ndarray, np.uint8, 3)),
    "uint8 RGBA flipped view": (lambda a: a[::-1].copy()[::-1], lambda a: a,
                                (np.ndarray, np.uint8, 3)),
    "uint8 RGB": (lambda a: a[..., :3].copy(), lambda a: opaque(a),
                  (np.ndarray, np.uint8, 3)),
    "uint8 RGB strided": (lambda a: a[..., :3], lambda a: opaque(a),
                          (np.ndarray, np.uint8, 3)),
    "Pillow RGBA": (lambda a: Image.fromarray(a, "RGBA"), lambda a: a,
                    (Image.Image, "RGBA")),
    "Pillow RGB": (lambda a: Image.fromarray(a[..., :3].copy(), "RGB"),
                   lambda a: opaque(a), (Image.Image, "RGB")),
}


def opaque(rgba):
    result = rgba.copy()
    result[..., 3] = 255
    return result


@pytest.mark.parametrize("form", FORMS)
def test_each_form_gives_the_exports_pixels_back_in_its_form(rgba, form):
    make, seen, kind = FORMS[form]
    img = make(rgba)
    before = as_rgba(img).copy()
    result = kvodither.posterize(img, LEVELS)
    assert isinstance(result, kind[0])
    if kind[0] is np.ndarray:
        assert result.dtype == kind[1] and result.ndim == kind[2]
        assert result.flags.c_contiguous
    else:
        assert result.mode == kind[1]
    np.testing.assert_array_equal(as_rgba(result), bare_posterize(seen(rgba)))
    np.testing.assert_array_equal(as_rgba(img), before)


def test_a_grey_picture_stays_grey_and_comes_back_as_L(opaque_rgba):
    grey = Image.fromarray(opaque_rgba[..., 1].copy(), "L")
    replicated = np.dstack([np.asarray(grey)] * 3 + [np.full(grey.size[::-1],
                                                             255, np.uint8)])
    expected = rgba_from_argb(bare.sliced(bare.kvoImagePalette,
                                          argb_from_rgba(replicated), 0x020202))
    result = kvodither.posterize(grey, 3)
    assert result.mode == "L"
    np.testing.assert_array_equal(np.asarray(result), expected[..., 0])


def test_an_L_picture_that_gains_colour_comes_back_as_RGB(opaque_rgba):
    grey = Image.fromarray(opaque_rgba[..., 1].copy(), "L")
    assert kvodither.posterize(grey, (4, 4, 2)).mode == "RGB"


def test_a_P_picture_comes_back_as_P_of_its_own_colours(opaque_rgba):
    picture = Image.fromarray(opaque_rgba[..., :3].copy(), "RGB").quantize(64)
    rgb = np.asarray(picture.convert("RGB"))
    result = kvodither.posterize(picture, LEVELS)
    assert result.mode == "P"
    np.testing.assert_array_equal(np.asarray(result.convert("RGBA")),
                                  bare_posterize(opaque(np.dstack(
                                      [rgb, rgb[..., :1]]))))
    # The palette is the result's own colours in the library's scan order.
    used = np.asarray(result.getpalette(), np.uint8).reshape(-1, 3)
    np.testing.assert_array_equal(used, kvodither.colors(result.convert("RGB")))


def test_a_P_picture_with_transparency_comes_back_as_RGBA(rgba):
    picture = Image.fromarray(rgba, "RGBA").quantize(32, method=2)
    assert kvodither.posterize(picture, LEVELS).mode == "RGBA"
    assert kvodither.zoom(Image.fromarray(rgba[..., :3].copy()).convert("P"),
                          2).mode == "P"


def test_out_given_is_filled_and_returned(rgba):
    expected = bare_posterize(rgba)
    argb = argb_from_rgba(rgba)
    out = np.zeros_like(argb)
    assert kvodither.posterize(argb, LEVELS, out=out) is out
    np.testing.assert_array_equal(rgba_from_argb(out), expected)
    np.testing.assert_array_equal(argb, argb_from_rgba(rgba))
    fortran = np.asfortranarray(np.zeros_like(argb))
    assert kvodither.posterize(argb, LEVELS, out=fortran) is fortran
    np.testing.assert_array_equal(rgba_from_argb(fortran), expected)
    for out in (np.zeros_like(rgba), np.zeros_like(rgba)[::-1]):
        assert kvodither.posterize(rgba, LEVELS, out=out) is out
        np.testing.assert_array_equal(out, expected)


@pytest.mark.parametrize("form", ["uint32", "uint8 RGBA", "uint8 RGB"])
def test_out_may_be_the_picture_itself(rgba, form):
    make, seen, _ = FORMS[form]
    img = make(rgba)
    assert kvodither.posterize(img, LEVELS, out=img) is img
    np.testing.assert_array_equal(as_rgba(img), bare_posterize(seen(rgba)))


@pytest.mark.parametrize("form", ["uint32", "uint8 RGBA"])
def test_in_place_the_library_works_on_the_callers_buffer(monkeypatch, rgba,
                                                          form):
    real = kvodither._library.lib.kvoImagePalette
    addresses = []

    def export(pixels, *arguments):
        addresses.append(pixels)
        return real(pixels, *arguments)

    monkeypatch.setattr(kvodither._library.lib, "kvoImagePalette", export)
    img = FORMS[form][0](rgba)
    kvodither.posterize(img, LEVELS, out=img)
    assert addresses == [img.ctypes.data]
    np.testing.assert_array_equal(as_rgba(img), bare_posterize(rgba))


def test_more_pixels_than_the_library_counts_are_refused_before_any_copy():
    huge = np.broadcast_to(np.uint32(0), (50000, 50000))
    with pytest.raises(ValueError, match="img has 50000 x 50000 pixels, more "
                       r"than the library's 2\^31 - 1"):
        kvodither.posterize(huge)


def test_the_noise_texture_may_take_any_form(rgba):
    noise = photo_like(5, 7, seed=3, alpha=False)
    texture = bare.words(argb_from_rgba(noise))
    expected = bare.sliced(bare.kvoBNoiseDither, argb_from_rgba(rgba),
                           texture.ctypes.data, 7, 5, 0x010101)
    for form in ("uint32 strided", "uint8 RGB", "Pillow RGB"):
        result = kvodither.bluenoise(argb_from_rgba(rgba), 2,
                                     texture=FORMS[form][0](noise))
        np.testing.assert_array_equal(result, expected, err_msg=form)


def test_a_2d_uint8_array_is_a_grey_picture(opaque_rgba):
    grey = opaque_rgba[..., 1].copy()
    replicated = np.dstack([grey] * 3 + [np.full(grey.shape, 255, np.uint8)])
    result = kvodither.posterize(grey, 3)
    assert result.shape == grey.shape and result.dtype == np.uint8
    np.testing.assert_array_equal(
        result, bare_posterize_steps(replicated, 0x020202)[..., 0])
    # Grey in, colour out: the result is H x W x 3, as an L image gives RGB.
    coloured = kvodither.posterize(grey, LEVELS)
    np.testing.assert_array_equal(coloured,
                                  bare_posterize(replicated)[..., :3])
    # In place, and into an out that cannot hold colour.
    assert kvodither.diffuse(grey, 3, out=grey) is grey
    np.testing.assert_array_equal(grey, kvodither.diffuse(
        opaque_rgba[..., 1].copy(), 3))
    with pytest.raises(ValueError, match="out is a grey picture, and the "
                       "result has colour"):
        kvodither.posterize(grey, LEVELS, out=grey)


def bare_posterize_steps(rgba, steps):
    return rgba_from_argb(bare.sliced(bare.kvoImagePalette,
                                      argb_from_rgba(rgba), steps))
