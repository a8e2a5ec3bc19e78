"""The library's exports called directly, without the package's layer.

The tests hold every function of the package to these on the same pixels.
The bindings are written here again, apart from the package's own, and each
sliced call is run to the end the way the header's host loop does.
"""

import ctypes

import numpy as np

import kvodither._library

_i32, _u32, _ptr = ctypes.c_int32, ctypes.c_uint32, ctypes.c_void_p
LIBRARY_PATH = kvodither._library.library_path()
_lib = ctypes.CDLL(str(LIBRARY_PATH))


def _export(name, *arguments):
    function = getattr(_lib, name)
    function.argtypes = arguments
    function.restype = _i32
    return function


kvoImagePalette = _export("kvoImagePalette", _ptr, _i32, _i32, _u32, _i32)
kvoRandomDither = _export("kvoRandomDither", _ptr, _i32, _i32, _u32, _u32, _i32)
kvoBNoiseDither = _export("kvoBNoiseDither", _ptr, _i32, _i32, _ptr, _i32, _i32,
                          _u32, _i32)
kvoMatrixDither = _export("kvoMatrixDither", _ptr, _i32, _i32, _ptr, _i32, _i32,
                          _u32, _i32)
kvoZoom = _export("kvoZoom", _ptr, _i32, _i32, _ptr, _i32)
kvoAlphaCheck = _export("kvoAlphaCheck", _ptr, _i32, _i32)
kvoSearchARGB = _export("kvoSearchARGB", _ptr, _i32, _i32, _u32, _u32)
kvoDrawRGB = _export("kvoDrawRGB", _ptr, _i32, _i32, _u32, _i32)
VRAMCopyPalMode = _export("VRAMCopyPalMode", _ptr, _ptr, _i32, _i32, _i32, _ptr,
                          _i32)
VRAMCountColor = _export("VRAMCountColor", _ptr, _i32, _i32)
VRAMGetPalette = _export("VRAMGetPalette", _ptr, _i32, _i32, _ptr)
VRAMSaveFileBMPW = _export("VRAMSaveFileBMPW", ctypes.c_wchar_p, _ptr, _i32,
                           _i32, _i32, _ptr)


def run_to_end(call, total):
    """The header's host loop: call from 0 with each result until done."""
    following = 0
    while following < total:
        following = call(following)
        assert following > 0, "the export refused the call"
    assert following == total


def sliced(export, argb, *arguments):
    """A copy of the words, run through a pixel-sliced export to the end.
    ``arguments`` stand between the size and ``start``."""
    pixels = np.array(argb, np.uint32, order="C", copy=True)
    height, width = pixels.shape
    run_to_end(lambda start: export(pixels.ctypes.data, width, height,
                                    *arguments, start), width * height)
    return pixels


def words(argb):
    return np.ascontiguousarray(argb, np.uint32)


def dib24(rgb):
    """A bottom-up 24-bit DIB of H x W x 3 RGB bytes."""
    height, width, _ = rgb.shape
    stride = (width * 24 + 31) // 32 * 4
    dib = np.zeros((height, stride), np.uint8)
    for y in range(height):
        dib[height - 1 - y, :3 * width] = rgb[y, :, ::-1].reshape(-1)
    return dib


def palette_entries(palette, count):
    entries = np.zeros((count, 4), np.uint8)
    entries[:len(palette), :3] = np.asarray(palette)[:, ::-1]
    return entries


def copy_pal_mode(rgb, palette):
    """H x W indices, top line first, through VRAMCopyPalMode."""
    height, width, _ = rgb.shape
    dib = dib24(rgb)
    stride = (width * 8 + 31) // 32 * 4
    indices = np.zeros((height, stride), np.uint8)
    entries = palette_entries(palette, len(palette))
    run_to_end(lambda row: VRAMCopyPalMode(dib.ctypes.data, indices.ctypes.data,
                                           width, height, len(palette),
                                           entries.ctypes.data, row), height)
    return indices[::-1, :width]


def count_color(rgb):
    height, width, _ = rgb.shape
    dib = dib24(rgb)
    return VRAMCountColor(dib.ctypes.data, width, height)


kvoBuildPalette = _export("kvoBuildPalette", _ptr, _i32, _i32, _i32, _ptr)
kvoDiffusionErrorCount = _export("kvoDiffusionErrorCount", _i32, _i32)
kvoDiffusionErrorCount.restype = ctypes.c_int64


def _with_errors(export, kernel_at):
    """``export`` taking the arguments before its error buffer and start: the
    buffer of the run is kept here, a fresh one made at start 0."""
    run = {}

    def call(*arguments):
        *head, start = arguments
        if start == 0:
            count = kvoDiffusionErrorCount(head[1], head[kernel_at])
            run["errors"] = np.zeros(count, np.int32)
        return export(*head, run["errors"].ctypes.data, start)

    return call


kvoDiffuseLevels = _with_errors(
    _export("kvoDiffuseLevels", _ptr, _i32, _i32, _u32, _i32, _u32, _i32,
            _ptr, _i32), 4)
kvoDiffusePalette = _with_errors(
    _export("kvoDiffusePalette", _ptr, _i32, _i32, _ptr, _i32, _i32, _u32,
            _i32, _ptr, _ptr, _i32), 5)
kvoOrderedPalette = _export("kvoOrderedPalette", _ptr, _i32, _i32, _ptr, _i32,
                            _ptr, _i32, _i32, _i32, _ptr, _i32)
kvoBNoisePalette = _export("kvoBNoisePalette", _ptr, _i32, _i32, _ptr, _i32,
                           _ptr, _i32, _i32, _i32, _ptr, _i32)
kvoRandomPalette = _export("kvoRandomPalette", _ptr, _i32, _i32, _ptr, _i32,
                           _u32, _i32, _ptr, _i32)


def onto_palette(export, argb, keys, *arguments):
    """(pixels, indices) of a palette export run to the end on a copy;
    ``arguments`` stand between the palette's count and the index plane,
    whose bytes start at 0."""
    pixels = np.array(argb, np.uint32, order="C", copy=True)
    keys = np.ascontiguousarray(keys, np.uint32)
    height, width = pixels.shape
    plane = np.zeros((height, width), np.uint8)
    run_to_end(lambda start: export(pixels.ctypes.data, width, height,
                                    keys.ctypes.data, len(keys), *arguments,
                                    plane.ctypes.data, start), width * height)
    return pixels, plane


def build_palette(argb, colors):
    """kvoBuildPalette on H x W ARGB words, as N x 3 RGB."""
    height, width = argb.shape
    argb = np.ascontiguousarray(argb, np.uint32)
    keys = np.zeros(256, np.uint32)
    count = kvoBuildPalette(argb.ctypes.data, width, height, colors,
                            keys.ctypes.data)
    keys = keys[:count]
    return np.stack([keys >> 16, keys >> 8 & 0xFF, keys & 0xFF], 1)


def get_palette(rgb):
    height, width, _ = rgb.shape
    dib = dib24(rgb)
    keys = np.zeros(256, np.uint32)
    count = VRAMGetPalette(dib.ctypes.data, width, height, keys.ctypes.data)
    keys = keys[:count]
    return np.stack([keys >> 16, keys >> 8 & 0xFF, keys & 0xFF], 1)
