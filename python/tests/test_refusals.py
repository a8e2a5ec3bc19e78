"""Every wrong argument is refused before the library sees it, with a
message that names the argument; the caller's picture is left as it was."""

import numpy as np
import pytest
from PIL import Image

import kvodither

PICTURE = np.full((4, 5), 0xFF336699, np.uint32)
RGB = np.zeros((4, 5, 3), np.uint8)
INDICES = np.zeros((4, 5), np.uint8)
PALETTE = [(0, 0, 0), (255, 255, 255)]

CASES = [
    # The picture.
    (lambda: kvodither.posterize([[1, 2]]), TypeError,
     "img must be a numpy array or a Pillow image, not list"),
    (lambda: kvodither.posterize(PICTURE.astype(float)), TypeError,
     "img has dtype float64: pictures are uint32 H x W"),
    (lambda: kvodither.diffuse(PICTURE.astype(np.int32)), TypeError,
     "img has dtype int32"),
    (lambda: kvodither.posterize(np.zeros((4, 5, 2), np.uint8)), ValueError,
     r"img: a uint8 picture is H x W x 4 \(RGBA\), H x W x 3 \(RGB\) or "
     r"H x W \(grey\), not shape \(4, 5, 2\)"),
    (lambda: kvodither.posterize(PICTURE[None]), ValueError,
     r"img: a uint32 picture is H x W ARGB words, not shape \(1, 4, 5\)"),
    (lambda: kvodither.posterize(PICTURE[:0]), ValueError,
     r"img is empty \(5 x 0 pixels\)"),
    (lambda: kvodither.count_colors(Image.new("CMYK", (3, 3))), ValueError,
     "img is a Pillow image of mode CMYK; convert it to RGB, RGBA, L or P"),
    (lambda: kvodither.zoom(Image.new("RGB", (0, 3)), 2), ValueError,
     "img is empty"),
    # Levels and steps.
    (lambda: kvodither.posterize(PICTURE, 0), ValueError,
     "levels must be 1 to 256, not 0"),
    (lambda: kvodither.diffuse(PICTURE, 257), ValueError,
     "levels must be 1 to 256, not 257"),
    (lambda: kvodither.posterize(PICTURE, (2, 2)), ValueError,
     "levels must be one number for all channels or three for red, green "
     "and blue, not 2"),
    (lambda: kvodither.posterize(PICTURE, "4"), TypeError,
     "levels must be a whole number, not str"),
    (lambda: kvodither.posterize(PICTURE, True), TypeError,
     "levels must be a whole number, not bool"),
    (lambda: kvodither.posterize(PICTURE, 2.0), TypeError,
     "levels must be a whole number, not float"),
    (lambda: kvodither.posterize(PICTURE, 4, steps=3), ValueError,
     "give levels or steps, not both"),
    (lambda: kvodither.random_dither(PICTURE, steps=(1, 2, 256)), ValueError,
     "steps must be 0 to 255, not 256"),
    # Each reducer's own.
    (lambda: kvodither.diffuse(PICTURE, 2, kernel="floyd"), ValueError,
     "kernel: unknown kernel 'floyd': choose floyd-steinberg, burkes, "
     "sierra-two-row, atkinson, jarvis-judice-ninke, stucki, "
     r"sierra-three-row, sierra-lite, false-floyd-steinberg, or an alias: "
     r"fs \(floyd-steinberg\), sierra2 \(sierra-two-row\)"),
    (lambda: kvodither.diffuse(PICTURE, kernel=2), TypeError,
     "kernel must be a kernel name, not int"),
    (lambda: kvodither.diffuse(PICTURE, strength=1.5), ValueError,
     "strength must be 0 to 1, not 1.5"),
    (lambda: kvodither.diffuse(PICTURE, strength="1"), TypeError,
     "strength must be a number, not str"),
    (lambda: kvodither.diffuse(PICTURE, serpentine=1), TypeError,
     "serpentine must be True or False, not int"),
    (lambda: kvodither.random_dither(PICTURE, seed=-1), ValueError,
     "seed must be 0 to 4294967295, not -1"),
    (lambda: kvodither.random_dither(PICTURE, seed=2**32), ValueError,
     "seed must be 0 to 4294967295"),
    (lambda: kvodither.bluenoise(PICTURE, texture="blue"), TypeError,
     "texture must be a numpy array or a Pillow image, not str"),
    (lambda: kvodither.bluenoise(PICTURE, texture=RGB[..., :2]), ValueError,
     "texture: a uint8 picture is H x W x 4"),
    # Onto a palette.
    (lambda: kvodither.diffuse(PICTURE, palette="bw", colors=4), ValueError,
     "give palette or colors, not both"),
    (lambda: kvodither.matrix(PICTURE, 4, palette="bw"), ValueError,
     "levels and steps are for the level grid: give them or a palette"),
    (lambda: kvodither.matrix(PICTURE, spread=3), ValueError,
     "spread is for dithering onto a palette"),
    (lambda: kvodither.diffuse(PICTURE, indices=True), ValueError,
     "indices=True needs a palette or colors"),
    (lambda: kvodither.bluenoise(PICTURE, palette="bw", spread=256),
     ValueError, "spread must be 0 to 255, not 256"),
    (lambda: kvodither.dither(PICTURE, colors=0), ValueError,
     "colors must be 1 to 256, not 0"),
    (lambda: kvodither.dither(PICTURE, "bw", indices=True, out=PICTURE),
     ValueError, r"out is for a picture; with indices=True the result is "
     r"\(indices, palette\)"),
    (lambda: kvodither.dither(np.zeros((4, 5, 4), np.uint8)), ValueError,
     r"img has no visible pixel \(every alpha is 0\)"),
    (lambda: kvodither.matrix(PICTURE, matrix="bayer3"), ValueError,
     "matrix: unknown matrix 'bayer3': choose bayer2, bayer4, bayer8, "
     "bayer16 or give a 2-D array of whole numbers"),
    (lambda: kvodither.matrix(PICTURE, matrix=[[0.5, 1]]), TypeError,
     "matrix must hold whole numbers, not float64"),
    (lambda: kvodither.matrix(PICTURE, matrix=[0, 1]), ValueError,
     r"matrix must be a non-empty 2-D array, not shape \(2,\)"),
    (lambda: kvodither.matrix(PICTURE, matrix=[[0, 2**31]]), ValueError,
     "matrix holds values beyond 32-bit signed integers"),
    # Pixel utilities.
    (lambda: kvodither.zoom(PICTURE, 0), ValueError,
     "factor must be 1 to 2147483647, not 0"),
    (lambda: kvodither.zoom(PICTURE, 2.5), TypeError,
     "factor must be a whole number, not float"),
    (lambda: kvodither.zoom(PICTURE, 20000), ValueError,
     "factor: 20000 times 5 x 4 is 100000 x 80000 pixels, more than the "
     r"library's 2\^31 - 1"),
    (lambda: kvodither.zoom(PICTURE, 2, out=PICTURE), ValueError,
     r"out must be a uint32 array of shape \(8, 10\), not uint32 \(4, 5\)"),
    (lambda: kvodither.search(PICTURE, -1), ValueError,
     "low must be 0 to 4294967295, not -1"),
    (lambda: kvodither.search(PICTURE, 0, 2**32), ValueError,
     "high must be 0 to 4294967295"),
    (lambda: kvodither.search(np.zeros((1, 65537), np.uint32), 0), ValueError,
     "img is 65537 pixels wide; search takes pictures of up to 65536 columns"),
    (lambda: kvodither.fill(PICTURE, (1, 2)), ValueError,
     r"color must be a 32-bit number or \(red, green, blue\), not 2 numbers"),
    (lambda: kvodither.fill(PICTURE, (256, 0, 0)), ValueError,
     "color must be 0 to 255, not 256"),
    (lambda: kvodither.fill(PICTURE, 2**32), ValueError,
     "color must be 0 to 4294967295"),
    (lambda: kvodither.fill(PICTURE, "red"), TypeError,
     "color must be a whole number, not str"),
    # out.
    (lambda: kvodither.posterize(PICTURE, out=RGB), ValueError,
     r"out must be a uint32 array of shape \(4, 5\), not uint8 \(4, 5, 3\)"),
    (lambda: kvodither.posterize(RGB, out=PICTURE), ValueError,
     r"out must be a uint8 array of shape \(4, 5, 3\), not uint32 \(4, 5\)"),
    (lambda: kvodither.posterize(PICTURE, out=[0]), TypeError,
     "out must be a numpy array, not list"),
    (lambda: kvodither.posterize(PICTURE, out=np.broadcast_to(PICTURE, (4, 5))),
     ValueError, "out is read-only"),
    (lambda: kvodither.fill(Image.new("RGB", (5, 4)), 0, out=RGB), TypeError,
     "out is for numpy pictures; a Pillow image's result is a new image"),
    (lambda: kvodither.remap(RGB, PALETTE, out=PICTURE), ValueError,
     r"out must be a uint8 array of shape \(4, 5\), not uint32"),
    (lambda: kvodither.remap(RGB, PALETTE, out=RGB[..., 0]), ValueError,
     "out overlaps img"),
    # Palettes.
    (lambda: kvodither.remap(RGB, []), ValueError, "palette is empty"),
    (lambda: kvodither.remap(RGB, [0] * 257), ValueError,
     "palette holds 257 colours, more than 256"),
    (lambda: kvodither.remap(RGB, np.zeros((2, 3))), TypeError,
     "palette must hold whole numbers, not float64"),
    (lambda: kvodither.remap(RGB, np.zeros((2, 4), np.uint8)), ValueError,
     r"palette must be N x 3 \(red, green, blue\) or N colours 0xRRGGBB"),
    (lambda: kvodither.remap(RGB, np.array([[0, 0, 256]])), ValueError,
     "palette: channels must be 0 to 255"),
    (lambda: kvodither.remap(RGB, [0x1000000]), ValueError,
     "palette: colours must be 0xRRGGBB, not 0x1000000"),
    (lambda: kvodither.remap(RGB, [-1]), ValueError,
     "palette: colours must be 0xRRGGBB, not -0x1"),
    (lambda: kvodither.remap(RGB, [(0, 0, 0), (1, 2)]), ValueError,
     r"palette: a colour is 0xRRGGBB or \(red, green, blue\), not \(1, 2\)"),
    (lambda: kvodither.posterize(PICTURE, out=PICTURE.astype(">u4")),
     ValueError, r"out must be a uint32 array of shape \(4, 5\), not "
     "byte-swapped uint32"),
    (lambda: kvodither.remap(RGB, 3), TypeError,
     "palette must be a palette name or file, a sequence of colours, an N x "
     "3 array or a Pillow P image, not int"),
    (lambda: kvodither.remap(RGB, "nosuch"), ValueError,
     r"palette: 'nosuch' is neither a built-in palette \(bw, cga, ega, "
     r"epaper3, epaper7, fantasy16, grey16, grey4, handheld-green, vga16, "
     r"web216\) nor a palette file"),
    (lambda: kvodither.remap(RGB, Image.new("RGB", (2, 2))), ValueError,
     "palette is a Pillow image of mode RGB; a palette image is of mode P"),
    # save_bmp.
    (lambda: kvodither.save_bmp("x.bmp", INDICES, PALETTE, bits=2), ValueError,
     "bits must be 1, 4 or 8, not 2"),
    (lambda: kvodither.save_bmp("x.bmp", INDICES + 2, PALETTE, bits=1),
     ValueError, "indices: 2 is beyond the 2 colours of a 1-bit BMP"),
    (lambda: kvodither.save_bmp("x.bmp", INDICES, [0] * 17, bits=4),
     ValueError, "palette holds 17 colours, more than 16"),
    (lambda: kvodither.save_bmp("x.bmp", INDICES.astype(np.uint16), PALETTE),
     ValueError, r"indices must be a uint8 H x W array, not uint16 \(4, 5\)"),
    (lambda: kvodither.save_bmp("x.bmp", INDICES.tolist(), PALETTE), TypeError,
     "indices must be a uint8 array or a Pillow P image, not list"),
    (lambda: kvodither.save_bmp("x.bmp", Image.new("RGB", (2, 2)), PALETTE),
     ValueError, "indices is a Pillow image of mode RGB; it must be P or L"),
    (lambda: kvodither.save_bmp("", INDICES, PALETTE), ValueError,
     "path is empty"),
    (lambda: kvodither.save_bmp("a\0b.bmp", INDICES, PALETTE), ValueError,
     "holds a NUL character"),
    (lambda: kvodither.save_bmp("\udcff.bmp", INDICES, PALETTE), ValueError,
     "is not valid Unicode"),
    (lambda: kvodither.save_bmp(b"\xff.bmp", INDICES, PALETTE), ValueError,
     "is not UTF-8"),
    (lambda: kvodither.save_bmp(3, INDICES, PALETTE), TypeError, "int"),
    (lambda: kvodither.save_bmp(
        "x.bmp", np.broadcast_to(np.uint8(0), (600000000, 1)), PALETTE),
     ValueError, "indices: 1 x 600000000 pixels take 2400001078 bytes as a "
     r"BMP of 8 bits per pixel, more than the format's 2\^31 - 1"),
]


@pytest.mark.parametrize("call, error, message", CASES,
                         ids=[str(i) for i in range(len(CASES))])
def test_refusal(call, error, message):
    before = PICTURE.copy(), RGB.copy()
    with pytest.raises(error, match=message):
        call()
    np.testing.assert_array_equal(PICTURE, before[0])
    np.testing.assert_array_equal(RGB, before[1])
