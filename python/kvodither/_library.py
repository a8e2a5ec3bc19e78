"""The shared object and the signatures of its exports.

Pointers go over as plain addresses (``c_void_p``): the callers have checked
every buffer's dtype, shape and contiguity already, and an address costs
nothing to convert. Every other argument is a fixed-width integer, checked
for its range by the caller, since ctypes would wrap an integer that does not
fit without a word.
"""

from __future__ import annotations

import ctypes
import os
import sys
from pathlib import Path
from typing import Any

VERSION = 113

_FILE_NAMES = {
    "win32": "kvoDither.dll",
    "cygwin": "kvoDither.dll",
    "darwin": "libkvoDither.1.dylib",
}
FILE_NAME = _FILE_NAMES.get(sys.platform, "libkvoDither.so.1")

_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_ptr = ctypes.c_void_p

_SIGNATURES = {
    "kvoDitherVersion": (),
    "kvoImagePalette": (_ptr, _i32, _i32, _u32, _i32),
    "kvoDiffFlDither": (_ptr, _i32, _i32, _u32, _i32),
    "kvoDiffBuDither": (_ptr, _i32, _i32, _u32, _i32),
    "kvoDiffS2Dither": (_ptr, _i32, _i32, _u32, _i32),
    "kvoDiffAtDither": (_ptr, _i32, _i32, _u32, _i32),
    "kvoRandomDither": (_ptr, _i32, _i32, _u32, _u32, _i32),
    "kvoBNoiseDither": (_ptr, _i32, _i32, _ptr, _i32, _i32, _u32, _i32),
    "kvoMatrixDither": (_ptr, _i32, _i32, _ptr, _i32, _i32, _u32, _i32),
    "kvoZoom": (_ptr, _i32, _i32, _ptr, _i32),
    "kvoAlphaCheck": (_ptr, _i32, _i32),
    "kvoSearchARGB": (_ptr, _i32, _i32, _u32, _u32),
    "kvoDrawRGB": (_ptr, _i32, _i32, _u32, _i32),
    "VRAMCopyPalMode": (_ptr, _ptr, _i32, _i32, _i32, _ptr, _i32),
    "VRAMCountColor": (_ptr, _i32, _i32),
    "VRAMGetPalette": (_ptr, _i32, _i32, _ptr),
    "VRAMSaveFileBMPW": (ctypes.c_wchar_p, _ptr, _i32, _i32, _i32, _ptr),
    "kvoBuildPalette": (_ptr, _i32, _i32, _i32, _ptr),
    "kvoDiffusionErrorCount": (_i32, _i32),
    "kvoDiffuseLevels": (_ptr, _i32, _i32, _u32, _i32, _u32, _i32, _ptr, _i32),
    "kvoDiffusePalette": (_ptr, _i32, _i32, _ptr, _i32, _i32, _u32, _i32, _ptr,
                          _ptr, _i32),
    "kvoOrderedPalette": (_ptr, _i32, _i32, _ptr, _i32, _ptr, _i32, _i32, _i32,
                          _ptr, _i32),
    "kvoBNoisePalette": (_ptr, _i32, _i32, _ptr, _i32, _ptr, _i32, _i32, _i32,
                         _ptr, _i32),
    "kvoRandomPalette": (_ptr, _i32, _i32, _ptr, _i32, _u32, _i32, _ptr, _i32),
}

# The exports whose result is not int32_t.
_RESULTS = {"kvoDiffusionErrorCount": ctypes.c_int64}

# What a 0 result (-1 for kvoSearchARGB) means, in the header's words.
_SLICED_REFUSAL = "a size below 1, start outside 0 .. width * height - 1, null pixels"
REFUSALS = {
    "kvoImagePalette": _SLICED_REFUSAL,
    "kvoDiffFlDither": _SLICED_REFUSAL,
    "kvoDiffBuDither": _SLICED_REFUSAL,
    "kvoDiffS2Dither": _SLICED_REFUSAL,
    "kvoDiffAtDither": _SLICED_REFUSAL,
    "kvoRandomDither": _SLICED_REFUSAL,
    "kvoDrawRGB": _SLICED_REFUSAL,
    "kvoBNoiseDither": _SLICED_REFUSAL + ", a texture size below 1, a texture of "
    "more than 2^31 - 1 texels or a null texture",
    "kvoMatrixDither": _SLICED_REFUSAL + ", a matrix size below 1, more than "
    "2^31 - 1 cells or a null matrix",
    "kvoZoom": "a size or factor below 1, a destination of more than 2^31 - 1 "
    "pixels, a null buffer",
    "VRAMCopyPalMode": "sizes, paletteCount outside 1 .. 256, startRow outside "
    "0 .. height - 1, a null buffer, or its working tables (up to 50 MiB) could "
    "not be allocated",
    "VRAMCountColor": "a size below 1, more than 2^31 - 1 pixels, a null source, "
    "or its 16 MiB working table could not be allocated",
    "VRAMGetPalette": "a size below 1, more than 2^31 - 1 pixels, a null buffer",
    "VRAMSaveFileBMPW": "bad arguments, a file too large for the format, no "
    "memory, a path that cannot be created or written",
    "kvoDiffusionErrorCount": "a width below 1 or a kernel outside 0 .. 8",
    "kvoDiffuseLevels": _SLICED_REFUSAL + " or errors, a kernel outside "
    "0 .. 8, an unknown option bit, a strength outside 0 .. 256",
    "kvoDiffusePalette": _SLICED_REFUSAL + " or errors, a kernel outside "
    "0 .. 8, an unknown option bit, a strength outside 0 .. 256, a null "
    "palette, paletteCount outside 1 .. 256, or no memory",
    **{export: _SLICED_REFUSAL + ", a null palette, paletteCount outside "
       "1 .. 256, a spread outside 0 .. 255 other than -1, a bad tile, or "
       "its working tables (up to 34 MiB) could not be allocated"
       for export in ("kvoOrderedPalette", "kvoBNoisePalette",
                      "kvoRandomPalette")},
    "kvoBuildPalette": "a size below 1, more than 2^31 - 1 pixels, colors "
    "outside 1 .. 256, a null buffer, no visible pixel, or its working memory "
    "(at most 11 MiB) could not be allocated",
}


class LibraryError(RuntimeError):
    """The library refused a call or failed in it.

    The message names the export and the reasons its header gives for the
    result. The package checks every argument before the call, so for most
    exports this means a fault in the package itself.
    """


def refusal(export: str, result: int = 0) -> LibraryError:
    """The LibraryError for an export that returned its failure value."""
    return LibraryError(f"{export} returned {result}: {REFUSALS[export]}")


def library_path() -> Path:
    """The shared object to load: KVODITHER_LIBRARY, else the packaged copy."""
    override = os.environ.get("KVODITHER_LIBRARY")
    if override:
        return Path(override)
    return Path(__file__).with_name(FILE_NAME)


def _load() -> Any:
    path = library_path()
    try:
        library = ctypes.CDLL(str(path))
    except OSError as error:
        raise ImportError(
            f"kvodither cannot load {path}: {error}. The package carries its "
            f"own {FILE_NAME} when installed with pip; KVODITHER_LIBRARY may "
            "name another copy"
        ) from error
    for name, arguments in _SIGNATURES.items():
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = _RESULTS.get(name, _i32)
    version = library.kvoDitherVersion()
    if version != VERSION:
        raise ImportError(
            f"{path} is kvoDither version {version}; this package needs {VERSION}"
        )
    return library


lib = _load()
