"""Palettes: building one, mapping to one, counting and collecting colours,
BMP files.

The mapping, the counting and the BMP files work on 24-bit DIBs, which have
no alpha, so a picture with alpha is laid over white for them first, as the
command-line tool does: transparent pixels count as white. ``build_palette``
works on the ARGB picture and passes over its transparent pixels. Palettes
given take every form of ``_palettes``; those returned are N x 3 uint8
arrays of red, green and blue, but for ``build_palette``'s list of
0xRRGGBB numbers.
"""

from __future__ import annotations

import errno
import os
import stat
import tempfile
from typing import Any, List, Union

import numpy as np
import numpy.typing as npt

from ._argument_checks import INT32_MAX, whole_number
from ._dibs import (MAX_PALETTE, collect_dib_colors, count_dib_colors, dib24,
                    dib_stride, index_dib_rows, map_rows, palette_entries)
from ._library import lib
from ._onto_palette import built_palette
from ._palettes import ColorArray, PaletteLike, palette_keys, read_palette
from ._pictures import (ImageLike, check_array_out, check_size,
                        is_pillow_image, pillow_palette_image, read_picture)
from ._sliced_run import SlicedRun

_BMP_HEADERS = 54
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def remap_sliced(img: ImageLike, palette: PaletteLike, *,
                 out: Any = None) -> SlicedRun:
    """remap() as a SlicedRun, in rows.

    Parameters
    ----------
    img, palette, out
        As for `remap`.

    Returns
    -------
    SlicedRun
        Iterate it for ``(done, total)`` rows after each slice; ``.result``
        is what `remap` returns.

    Raises
    ------
    TypeError, ValueError
        As `remap`, when the run is made.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> run = kvodither.remap_sliced(np.zeros((3, 2), np.uint8), "bw")
    >>> list(run)
    [(3, 3)]
    """
    picture = read_picture(img)
    colors = read_palette(palette)
    width, height = picture.width, picture.height
    if out is not None:
        if is_pillow_image(img):
            raise TypeError(
                "out is for numpy pictures; a Pillow image's result is a new "
                "image"
            )
        check_array_out(out, (height, width), np.uint8)
        if isinstance(img, np.ndarray) and np.may_share_memory(img, out):
            raise ValueError("out overlaps img")
    dib = dib24(picture.channels)
    indices = np.zeros((height, dib_stride(width, 8)), np.uint8)
    entries = palette_entries(colors, len(colors))

    def finish() -> Any:
        rows = index_dib_rows(indices, width)
        if out is not None:
            out[...] = rows
            return out
        if is_pillow_image(img):
            return pillow_palette_image(rows, colors)
        return np.ascontiguousarray(rows)

    return SlicedRun(map_rows(dib, indices, width, height, entries,
                              len(colors)), height, finish)


def remap(img: ImageLike, palette: PaletteLike, *, out: Any = None) -> Any:
    """The index of the nearest palette colour for every pixel, without
    dithering.

    Nearest by squared distance over red, green and blue, with the
    library's fixed tie-break; alpha is laid over white first.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`.
    palette : palette
        As for `diffuse`: a built-in name, a file, colours, a P image.
    out : numpy array, optional
        An H x W uint8 array to write the indices into.

    Returns
    -------
    numpy array or Pillow image
        H x W uint8 indices; a P image for a Pillow image.

    Raises
    ------
    TypeError, ValueError
        For a picture, a palette or an ``out`` the library does not take.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> kvodither.remap(np.array([[0, 90, 200]], np.uint8), "grey4")
    array([[0, 1, 2]], dtype=uint8)
    """
    return remap_sliced(img, palette, out=out).run()


def build_palette(img: ImageLike, colors: int = MAX_PALETTE) -> List[int]:
    """A palette of up to ``colors`` colours for the picture's visible
    pixels, dark to light: its own colours when it has no more, else the
    library's median cut refined by k-means (the palette the command-line
    tool builds).

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`; transparent pixels play no part.
    colors : int
        1 to 256.

    Returns
    -------
    list of int
        The colours 0xRRGGBB, each once, so perhaps fewer than ``colors``.

    Raises
    ------
    TypeError, ValueError
        For a bad picture or ``colors``, or when no pixel is visible.
    MemoryError
        When the library's working memory could not be allocated.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> rgb = np.array([[(250, 250, 250), (10, 20, 30)]], np.uint8)
    >>> [f"{c:06x}" for c in kvodither.build_palette(rgb)]
    ['0a141e', 'fafafa']
    """
    count = whole_number(colors, "colors", 1, MAX_PALETTE)
    keys = palette_keys(built_palette(read_picture(img), count))
    return [int(key) for key in keys]


def count_colors(img: ImageLike) -> int:
    """The number of distinct colours of the picture.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`; alpha is laid over white first.

    Returns
    -------
    int

    Raises
    ------
    TypeError, ValueError
        For a picture the library does not take.
    MemoryError
        When the library's 16 MiB table could not be allocated.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> kvodither.count_colors(np.array([[0, 5, 0]], np.uint8))
    2
    """
    picture = read_picture(img)
    return count_dib_colors(dib24(picture.channels), picture.width,
                            picture.height)


def colors(img: ImageLike) -> ColorArray:
    """The picture's first 256 distinct colours in the library's scan order:
    from the top line down, each line left to right.

    Parameters
    ----------
    img : numpy array or Pillow image
        As for `posterize`; alpha is laid over white first.

    Returns
    -------
    numpy array
        N x 3 uint8 red, green, blue.

    Raises
    ------
    TypeError, ValueError
        For a picture the library does not take.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> kvodither.colors(np.array([[9, 0, 9]], np.uint8))
    array([[9, 9, 9],
           [0, 0, 0]], dtype=uint8)
    """
    picture = read_picture(img)
    return collect_dib_colors(dib24(picture.channels), picture.width,
                              picture.height)


def _library_path(path: PathLike) -> str:
    path = os.fspath(path)
    if isinstance(path, bytes):
        try:
            path = path.decode("utf-8")
        except UnicodeDecodeError:
            raise ValueError(f"path {path!r} is not UTF-8") from None
    if not path:
        raise ValueError("path is empty")
    if "\0" in path:
        raise ValueError(f"path {path!r} holds a NUL character")
    try:
        path.encode("utf-8")
    except UnicodeEncodeError:
        # Surrogates (a file name that was not UTF-8) have no UTF-8 spelling.
        raise ValueError(f"path {path!r} is not valid Unicode") from None
    return path


def _index_array(indices: Any) -> npt.NDArray[np.uint8]:
    if is_pillow_image(indices):
        if indices.mode not in ("P", "L"):
            raise ValueError(
                f"indices is a Pillow image of mode {indices.mode}; it must "
                "be P or L"
            )
        return np.asarray(indices)
    if not isinstance(indices, np.ndarray):
        raise TypeError(
            f"indices must be a uint8 array or a Pillow P image, not "
            f"{type(indices).__name__}"
        )
    if indices.dtype != np.uint8 or indices.ndim != 2:
        raise ValueError(
            f"indices must be a uint8 H x W array, not {indices.dtype.name} "
            f"{indices.shape}"
        )
    return indices


def _write_failure(path: str, size: int) -> OSError:
    """Why the library could not write ``size`` bytes at ``path``: the
    header leaves the cause to the caller, so the path is looked at and a
    file of that size tried in its folder."""
    target = os.path.realpath(path)
    folder = os.path.dirname(target)
    if os.path.isdir(target):
        return IsADirectoryError(errno.EISDIR, "it is a folder", path)
    if os.path.exists(folder) and not os.path.isdir(folder):
        return NotADirectoryError(
            errno.ENOTDIR, f"{folder} is not a folder", path)
    if not os.path.isdir(folder):
        return FileNotFoundError(errno.ENOENT, "the folder does not exist",
                                 path)
    if os.path.exists(target) and not stat.S_ISREG(os.stat(target).st_mode):
        return OSError(errno.EIO, "it is a device or a pipe, and it did not "
                       "take the whole file", path)
    if os.path.exists(target) and not os.access(target, os.W_OK):
        return PermissionError(errno.EACCES, "the file is not writable", path)
    if not os.access(folder, os.W_OK):
        return PermissionError(errno.EACCES, "the folder is not writable",
                               path)
    try:
        handle, probe = tempfile.mkstemp(dir=folder, prefix=".kvodither-")
        try:
            os.write(handle, bytes(size))
            os.fsync(handle)
        finally:
            os.close(handle)
            os.unlink(probe)
    except OSError as error:
        return OSError(error.errno, "no file can be written in its folder: "
                       f"{error.strerror}", path)
    return OSError(errno.EIO, "the file could not be written, though a file "
                   "of its size can be written in its folder", path)


def save_bmp(path: PathLike, indices: Any, palette: PaletteLike,
             bits: int = 8) -> None:
    """Write palette indices and their palette as an uncompressed BMP file.

    The palette, of at most 2^bits colours, is padded with black to
    2^bits; every index must be below 2^bits. The file appears only
    complete: it is written under another name and moved into place.

    Parameters
    ----------
    path : str, bytes or path-like
        Where to write it.
    indices : numpy array or Pillow image
        H x W uint8 indices, top line first, or a P (or L) image.
    palette : palette
        As for `remap`.
    bits : int
        1, 4 or 8 bits per pixel.

    Returns
    -------
    None

    Raises
    ------
    TypeError, ValueError
        For bad indices, palette, bits or path.
    OSError
        When the file could not be written, with the cause:
        ``IsADirectoryError``, ``FileNotFoundError`` (no such folder),
        ``PermissionError``, or the error a file of that size meets there
        (a full disk, a read-only file system).

    Examples
    --------
    >>> import os, tempfile, numpy as np, kvodither
    >>> path = os.path.join(tempfile.mkdtemp(), "two.bmp")
    >>> kvodither.save_bmp(path, np.array([[0, 1]], np.uint8), "bw", bits=1)
    >>> os.path.getsize(path)
    66
    """
    if isinstance(bits, bool) or bits not in (1, 4, 8):
        raise ValueError(f"bits must be 1, 4 or 8, not {bits!r}")
    path = _library_path(path)
    index_rows = _index_array(indices)
    height, width = index_rows.shape
    check_size(height, width, "indices")
    entry_count = 1 << bits
    file_size = (_BMP_HEADERS + 4 * entry_count +
                 dib_stride(width, bits) * height)
    if file_size > INT32_MAX:
        raise ValueError(
            f"indices: {width} x {height} pixels take {file_size} bytes as a "
            f"BMP of {bits} bits per pixel, more than the format's 2^31 - 1"
        )
    largest = int(index_rows.max())
    if largest >= entry_count:
        raise ValueError(
            f"indices: {largest} is beyond the {entry_count} colours of a "
            f"{bits}-bit BMP"
        )
    colors = read_palette(palette, entry_count)
    dib = np.zeros((height, dib_stride(width, 8)), np.uint8)
    index_dib_rows(dib, width)[...] = index_rows
    entries = palette_entries(colors, entry_count)
    if lib.VRAMSaveFileBMPW(path, dib.ctypes.data, width, height, bits,
                            entries.ctypes.data) != 1:
        raise _write_failure(path, file_size)
