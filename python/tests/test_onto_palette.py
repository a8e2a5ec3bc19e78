"""The dithers onto a palette against the 1.2 exports, the worked examples
of docs/rules.md through the package, and the forms the results take."""

import numpy as np
import pytest
from PIL import Image

import bare_exports as bare
import kvodither
from conftest import argb_from_rgba, photo_like, rgba_from_argb

EGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500,
       0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF,
       0xFFFF55, 0xFFFFFF]
SIX = [0x101010, 0xF0F0F0, 0xC02020, 0x20C020, 0x2020C0, 0x808080]
BAYER8 = kvodither.bayer_matrix(8)
NOISE = kvodither.blue_noise_texture()
OWN_NOISE = np.ascontiguousarray(argb_from_rgba(photo_like(7, 5, seed=4,
                                                           alpha=False)))

# (package call, export, its arguments between the count and the plane, the
# palette the export gets).
CASES = {
    "diffuse fs onto ega by name": (
        lambda a, **k: kvodither.diffuse(a, palette="ega", **k),
        bare.kvoDiffusePalette, (0, 0, 256), EGA),
    "diffuse jjn serpentine linear 0.75": (
        lambda a, **k: kvodither.diffuse(a, kernel="jjn", serpentine=True,
                                         linear=True, strength=0.75,
                                         palette=SIX, **k),
        bare.kvoDiffusePalette, (4, 3, 192), SIX),
    "dither atkinson": (
        lambda a, **k: kvodither.dither(a, SIX, kernel="atkinson", **k),
        bare.kvoDiffusePalette, (3, 0, 256), SIX),
    "matrix bayer8, derived spread": (
        lambda a, **k: kvodither.matrix(a, palette=SIX, **k),
        bare.kvoOrderedPalette, (BAYER8.ctypes.data, 8, 8, -1), SIX),
    "matrix bayer8, spread 40": (
        lambda a, **k: kvodither.matrix(a, palette=SIX, spread=40, **k),
        bare.kvoOrderedPalette, (BAYER8.ctypes.data, 8, 8, 40), SIX),
    "bluenoise built in onto ega": (
        lambda a, **k: kvodither.bluenoise(a, palette="ega", **k),
        bare.kvoBNoisePalette, (NOISE.ctypes.data, 64, 64, -1), EGA),
    "bluenoise own texture, spread 255": (
        lambda a, **k: kvodither.bluenoise(a, texture=OWN_NOISE,
                                           palette=SIX, spread=255, **k),
        bare.kvoBNoisePalette, (OWN_NOISE.ctypes.data, 5, 7, 255), SIX),
    "random seed 9": (
        lambda a, **k: kvodither.random_dither(a, seed=9, palette=SIX, **k),
        bare.kvoRandomPalette, (9, -1), SIX),
}


@pytest.mark.parametrize("case", CASES)
def test_each_palette_dither_gives_the_exports_pixels_and_indices(rgba, case):
    call, export, arguments, keys = CASES[case]
    argb = argb_from_rgba(rgba)
    pixels, plane = bare.onto_palette(export, argb, keys, *arguments)
    visible = rgba[..., 3] > 0
    indices, palette = call(argb, indices=True)
    np.testing.assert_array_equal(indices[visible], plane[visible])
    assert (indices[~visible] == 0).all()
    np.testing.assert_array_equal(
        palette, [(k >> 16, k >> 8 & 0xFF, k & 0xFF) for k in keys])
    assert len(np.unique(plane[visible])) > 2, "the case uses few entries"
    np.testing.assert_array_equal(call(argb), pixels)
    np.testing.assert_array_equal(argb, argb_from_rgba(rgba))


@pytest.mark.parametrize("form", ["uint32", "uint8 RGBA", "Pillow RGBA"])
def test_the_picture_comes_back_in_its_form(rgba, form):
    argb = argb_from_rgba(rgba)
    expected, _ = bare.onto_palette(bare.kvoDiffusePalette, argb, SIX, 2, 0,
                                    256)
    img = {"uint32": argb, "uint8 RGBA": rgba,
           "Pillow RGBA": Image.fromarray(rgba, "RGBA")}[form]
    result = kvodither.diffuse(img, kernel="sierra2", palette=SIX)
    if form == "uint32":
        np.testing.assert_array_equal(result, expected)
    elif form == "uint8 RGBA":
        np.testing.assert_array_equal(result, rgba_from_argb(expected))
    else:
        # Partial alpha has no place in a P image: the mode stays.
        assert result.mode == "RGBA"
        np.testing.assert_array_equal(np.asarray(result),
                                      rgba_from_argb(expected))


def test_a_pillow_picture_comes_back_as_a_P_image_of_the_palette(
        opaque_rgba):
    image = Image.fromarray(opaque_rgba[..., :3].copy())
    result = kvodither.dither(image, "ega")
    assert result.mode == "P" and "transparency" not in result.info
    indices, palette = kvodither.dither(image, "ega", indices=True)
    np.testing.assert_array_equal(np.asarray(result), indices)
    np.testing.assert_array_equal(
        np.asarray(result.getpalette(), np.uint8).reshape(-1, 3)[:16],
        palette)


def test_transparent_pixels_get_a_transparent_entry_of_their_own(rgba):
    rgba = rgba.copy()
    rgba[..., 3] = np.where(rgba[..., 3] < 128, 0, 255)
    result = kvodither.matrix(Image.fromarray(rgba, "RGBA"), palette="cga")
    assert result.mode == "P" and result.info["transparency"] == 4
    back = np.asarray(result.convert("RGBA"))
    np.testing.assert_array_equal(back[..., 3] == 0, rgba[..., 3] == 0)
    # A palette of 256 colours leaves no room: the picture stays RGBA.
    full = kvodither.matrix(Image.fromarray(rgba, "RGBA"),
                            palette=list(range(256)))
    assert full.mode == "RGBA"


def test_grey_pictures_stay_grey_onto_grey_palettes(opaque_rgba):
    grey = opaque_rgba[..., 1].copy()
    for palette in ("bw", "grey4", "grey16"):
        result = kvodither.bluenoise(grey, palette=palette)
        assert result.shape == grey.shape and result.dtype == np.uint8
    # EGA's greys serve a grey picture; CGA has cyan and magenta.
    assert kvodither.dither(grey, "ega").shape == grey.shape
    coloured = kvodither.dither(grey, "cga")
    assert coloured.shape == grey.shape + (3,)
    indices, palette = kvodither.dither(grey, "cga", indices=True)
    np.testing.assert_array_equal(coloured, palette[indices])


def test_colors_builds_the_palette_first(rgba):
    argb = argb_from_rgba(rgba)
    built = bare.build_palette(argb, 12)
    indices, palette = kvodither.diffuse(rgba, colors=12, indices=True)
    np.testing.assert_array_equal(palette, built)
    keys = [int(r) << 16 | int(g) << 8 | int(b) for r, g, b in built]
    assert kvodither.build_palette(rgba, 12) == keys
    _, plane = bare.onto_palette(bare.kvoDiffusePalette, argb, keys, 0, 0, 256)
    visible = rgba[..., 3] > 0
    np.testing.assert_array_equal(indices[visible], plane[visible])
    # dither() without a palette builds one of 256 colours.
    np.testing.assert_array_equal(kvodither.dither(rgba, indices=True)[1],
                                  bare.build_palette(argb, 256))


# The worked examples of docs/rules.md, through the package.
def test_the_ordered_example():
    grey = np.full((2, 2), 128, np.uint8)
    indices, _ = kvodither.matrix(grey, matrix=[[0, 2], [3, 1]], palette="bw",
                                  indices=True)
    assert indices.tolist() == [[0, 1], [1, 0]]


def test_the_rounding_example():
    one = np.full((1, 1), 13, np.uint8)
    indices, _ = kvodither.matrix(one, matrix=[[1, 3], [0, 2]],
                                  palette=[0x000000, 0x010101], spread=100,
                                  indices=True)
    assert indices.tolist() == [[0]]


def test_the_blue_noise_example():
    result = kvodither.bluenoise(
        np.array([[0xFF808080]], np.uint32),
        texture=np.array([[0x00FF0080]], np.uint32),
        palette=[0xFF0000, 0x0000FF, 0x808080], spread=200)
    assert result.tolist() == [[0xFFFF0000]]


def test_the_random_example():
    indices, _ = kvodither.random_dither(
        np.array([[0xFF808080]], np.uint32), seed=1, spread=64,
        palette=[0x808080, 0xA07070], indices=True)
    assert indices.tolist() == [[1]]


def test_the_diffusion_example_with_a_hole_and_a_duplicate_entry():
    argb = np.array([[0xFF808080, 0x00123456, 0xFFFFFFFF]], np.uint32)
    result = kvodither.diffuse(argb, palette=[0x000000, 0xFFFFFF, 0xFFFFFF])
    assert result.tolist() == [[0xFFFFFFFF, 0x00123456, 0xFFFFFFFF]]
    indices, _ = kvodither.diffuse(argb, palette=[0, 0xFFFFFF, 0xFFFFFF],
                                   indices=True)
    assert indices.tolist() == [[2, 0, 1]]
