"""The palette exports of the shared library through ctypes, run to the end
on numpy pictures, and the pictures and palettes they take.

Pictures are H x W uint32 arrays of 0xAARRGGBB (little-endian bytes blue,
green, red, alpha); palettes are lists of 0x00RRGGBB entries.
"""

import ctypes

import numpy as np
from PIL import Image, ImageFilter

KERNELS = ("Floyd-Steinberg", "Burkes", "two-row Sierra", "Atkinson",
           "Jarvis-Judice-Ninke", "Stucki", "three-row Sierra", "Sierra Lite",
           "false Floyd-Steinberg")
FLOYD_STEINBERG = 0
SERPENTINE = 0x1
LINEAR_LIGHT = 0x2
FULL_STRENGTH = 256
SPREAD_FROM_PALETTE = -1
OPTION_NAMES = {0: "", SERPENTINE: "serpentine", LINEAR_LIGHT: "linear light",
                SERPENTINE | LINEAR_LIGHT: "serpentine, linear light"}


def bayer(size):
    """The size x size Bayer matrix, values 0 to size * size - 1."""
    matrix = np.zeros((1, 1), np.int32)
    while matrix.shape[0] < size:
        matrix = np.block([[4 * matrix, 4 * matrix + 2],
                           [4 * matrix + 3, 4 * matrix + 1]])
    return matrix.astype(np.int32)


def argb_of(image):
    """A Pillow RGB picture as opaque ARGB words."""
    return np.frombuffer(image.convert("RGBA").tobytes("raw", "BGRA"),
                         np.uint32).reshape(image.height, image.width).copy()


def rgb_of(argb):
    """ARGB words as an H x W x 3 uint8 array."""
    return argb.view(np.uint8).reshape(*argb.shape, 4)[..., 2::-1].copy()


def read_gpl(path):
    """The entries of a GIMP palette file, in its order."""
    entries = []
    with open(path) as palette_file:
        for line in palette_file:
            words = line.split()
            if len(words) >= 3 and all(w.isdigit() for w in words[:3]):
                red, green, blue = (int(w) for w in words[:3])
                entries.append(red << 16 | green << 8 | blue)
    return entries


def palette_rgb(palette):
    """The entries as an N x 3 uint8 array."""
    return np.array([((c >> 16) & 255, (c >> 8) & 255, c & 255)
                     for c in palette], np.uint8)


def blurred(picture):
    """An H x W x 3 uint8 picture after Pillow's GaussianBlur(2), as floats."""
    return np.asarray(Image.fromarray(picture).filter(
        ImageFilter.GaussianBlur(2)), np.float64)


def blurred_difference(blurred_original, result):
    """The mean absolute difference over the RGB channels of the original
    and the result after both are blurred; the original comes blurred
    already, since many results are held against it."""
    return float(np.abs(blurred_original - blurred(result)).mean())


def linear_light(picture):
    """An H x W x 3 uint8 sRGB picture as linear light, 0 to 1 (float32)."""
    c = picture.astype(np.float32) / 255
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def gaussian_blur(picture, sigma=2.0):
    """A float picture blurred by a Gaussian (cut off at 3 sigma), the edges
    extended; numpy only, as Pillow blurs 8-bit pictures alone."""
    reach = int(3 * sigma + 0.5)
    weights = np.exp(-np.arange(-reach, reach + 1) ** 2 / (2 * sigma ** 2))
    weights = (weights / weights.sum()).astype(np.float32)
    for axis in (0, 1):
        padding = [(0, 0)] * picture.ndim
        padding[axis] = (reach, reach)
        padded = np.pad(picture, padding, mode="edge")
        size = picture.shape[axis]
        picture = sum(w * padded.take(range(k, k + size), axis=axis)
                      for k, w in enumerate(weights))
    return picture


def linear_blurred_difference(blurred_linear_original, result):
    """The blurred difference taken in linear light, as a screen seen from
    afar mixes its pixels: both pictures converted from sRGB, blurred by a
    Gaussian of sigma 2, the mean absolute difference scaled to 0 .. 255."""
    return 255 * float(np.abs(blurred_linear_original
                              - gaussian_blur(linear_light(result))).mean())


def bind_exports(path, signatures):
    """The exports named in `signatures` (name: argument types) of the
    shared library at `path`, each returning an int32."""
    lib = ctypes.CDLL(path)
    functions = {}
    for name, arguments in signatures.items():
        function = getattr(lib, name)
        function.argtypes = arguments
        function.restype = ctypes.c_int32
        functions[name] = function
    return functions


class PaletteExports:
    """kvoBuildPalette and the four dithers onto a palette."""

    def __init__(self, path):
        p, i32, u32 = ctypes.c_void_p, ctypes.c_int32, ctypes.c_uint32
        signatures = {
            "kvoBuildPalette": [p, i32, i32, i32, p],
            "kvoDiffusePalette": [p, i32, i32, p, i32, i32, u32, i32, p, p,
                                  i32],
            "kvoOrderedPalette": [p, i32, i32, p, i32, p, i32, i32, i32, p,
                                  i32],
            "kvoBNoisePalette": [p, i32, i32, p, i32, p, i32, i32, i32, p,
                                 i32],
            "kvoRandomPalette": [p, i32, i32, p, i32, u32, i32, p, i32],
        }
        for name, function in bind_exports(path, signatures).items():
            setattr(self, "_" + name, function)
        self._kvoDiffusionErrorCount = ctypes.CDLL(path).kvoDiffusionErrorCount
        self._kvoDiffusionErrorCount.argtypes = [i32, i32]
        self._kvoDiffusionErrorCount.restype = ctypes.c_int64

    def build_palette(self, argb, colors):
        out = np.zeros(colors, np.uint32)
        height, width = argb.shape
        count = self._kvoBuildPalette(argb.ctypes.data, width, height, colors,
                                      out.ctypes.data)
        if count <= 0:
            raise RuntimeError("kvoBuildPalette refused its arguments")
        return [int(c) for c in out[:count]]

    @staticmethod
    def _to_the_end(argb, call):
        """Calls call(start) on the picture from 0 with each result until
        every pixel is done; the picture is changed in place."""
        total = argb.size
        start = 0
        while start < total:
            start = call(start)
            if start <= 0:
                raise RuntimeError("a sliced call refused its arguments")
        return argb

    @staticmethod
    def _entries(palette):
        return np.array(palette, np.uint32)

    def diffuse(self, argb, palette, kernel=FLOYD_STEINBERG, options=0,
                strength=FULL_STRENGTH):
        entries = self._entries(palette)
        height, width = argb.shape
        errors = np.zeros(self._kvoDiffusionErrorCount(width, kernel),
                          np.int32)
        return self._to_the_end(argb, lambda s: self._kvoDiffusePalette(
            argb.ctypes.data, width, height, entries.ctypes.data,
            len(palette), kernel, options, strength, None, errors.ctypes.data,
            s))

    def _threshold(self, export, argb, palette, tile, spread):
        """kvoOrderedPalette or kvoBNoisePalette with its tiled matrix or
        texture."""
        entries = self._entries(palette)
        height, width = argb.shape
        rows, columns = tile.shape
        return self._to_the_end(argb, lambda s: export(
            argb.ctypes.data, width, height, entries.ctypes.data,
            len(palette), tile.ctypes.data, columns, rows, spread, None, s))

    def ordered(self, argb, palette, matrix, spread=SPREAD_FROM_PALETTE):
        return self._threshold(self._kvoOrderedPalette, argb, palette,
                               matrix, spread)

    def blue_noise(self, argb, palette, noise, spread=SPREAD_FROM_PALETTE):
        return self._threshold(self._kvoBNoisePalette, argb, palette, noise,
                               spread)

    def random(self, argb, palette, seed=1, spread=SPREAD_FROM_PALETTE):
        entries = self._entries(palette)
        height, width = argb.shape
        return self._to_the_end(argb, lambda s: self._kvoRandomPalette(
            argb.ctypes.data, width, height, entries.ctypes.data,
            len(palette), seed, spread, None, s))


def builtin_blue_noise(texture_png, zoom=5):
    """The tool's 64 x 64 blue-noise texture as ARGB words, from the
    enlarged copy its demo writes (each texel a zoom x zoom square)."""
    enlarged = np.asarray(Image.open(texture_png).convert("RGB"))
    texels = enlarged[zoom // 2::zoom, zoom // 2::zoom]
    return argb_of(Image.fromarray(np.ascontiguousarray(texels)))
