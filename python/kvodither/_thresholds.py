"""The built-in threshold sources, the same as the command-line tool's."""

from __future__ import annotations

import functools
from pathlib import Path
from typing import Any, Sequence, Union

import numpy as np
import numpy.typing as npt

from ._argument_checks import INT32_MAX

BAYER_NAMES = {"bayer2": 2, "bayer4": 4, "bayer8": 8, "bayer16": 16}
MatrixLike = Union[str, Sequence[Sequence[int]], npt.NDArray[Any]]
_NOISE_FILE = Path(__file__).with_name("data") / "blue_noise_64.pgm"


def bayer_matrix(side: int) -> npt.NDArray[np.int32]:
    """The side x side Bayer matrix, as `matrix` takes it by name.

    It holds 0 to side * side - 1 once each: bayer2 is 0 2 / 3 1, and each
    larger one repeats the one half its side with the values times 4 plus
    0, 2, 3 and 1 in its four quarters.

    Parameters
    ----------
    side : int
        2, 4, 8 or 16.

    Returns
    -------
    numpy array
        side x side int32.

    Raises
    ------
    ValueError
        For another side.

    Examples
    --------
    >>> import kvodither
    >>> kvodither.bayer_matrix(4)
    array([[ 0,  8,  2, 10],
           [12,  4, 14,  6],
           [ 3, 11,  1,  9],
           [15,  7, 13,  5]], dtype=int32)
    """
    if side not in BAYER_NAMES.values():
        raise ValueError(f"side must be 2, 4, 8 or 16, not {side!r}")
    matrix = np.zeros((1, 1), np.int32)
    quarter = np.array([[0, 2], [3, 1]], np.int32)
    while matrix.shape[0] < side:
        half = matrix.shape[0]
        matrix = 4 * np.tile(matrix, (2, 2)) + quarter.repeat(half, 0).repeat(
            half, 1)
    return matrix


@functools.lru_cache(maxsize=1)
def builtin_noise_words() -> npt.NDArray[np.uint32]:
    """The built-in texture's words, shared and read-only."""
    data = _NOISE_FILE.read_bytes()
    magic, size, maximum, texels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    if magic != b"P5" or maximum != b"255" or len(texels) != width * height:
        raise RuntimeError(f"{_NOISE_FILE} is not the 8-bit PGM it should be")
    grey = np.frombuffer(texels, np.uint8).reshape(height, width)
    words = (0xFF000000 | grey.astype(np.uint32) * 0x010101).astype(
        np.uint32, copy=False)
    words.flags.writeable = False
    return words


def blue_noise_texture() -> npt.NDArray[np.uint32]:
    """The built-in blue-noise texture that `bluenoise` takes by default.

    A void-and-cluster pattern scaled to 0 to 255, each value 16 times,
    grey and opaque: the tool's own texture.

    Parameters
    ----------
    None

    Returns
    -------
    numpy array
        64 x 64 uint32 ARGB words, a copy of the caller's own.

    Raises
    ------
    RuntimeError
        When the package's data file is damaged.

    Examples
    --------
    >>> import kvodither
    >>> texture = kvodither.blue_noise_texture()
    >>> texture.shape, hex(int(texture.min())), hex(int(texture.max()))
    ((64, 64), '0xff000000', '0xffffffff')
    """
    return builtin_noise_words().copy()


def threshold_matrix(matrix: MatrixLike,
                     name: str = "matrix") -> npt.NDArray[np.int32]:
    """A C-contiguous int32 matrix from a Bayer name or 2-D whole numbers."""
    if isinstance(matrix, str):
        if matrix not in BAYER_NAMES:
            raise ValueError(
                f"{name}: unknown matrix {matrix!r}: choose bayer2, bayer4, "
                "bayer8, bayer16 or give a 2-D array of whole numbers"
            )
        return bayer_matrix(BAYER_NAMES[matrix])
    values = np.asarray(matrix)
    if values.dtype.kind not in "iu":
        raise TypeError(
            f"{name} must hold whole numbers, not {values.dtype.name}"
        )
    if values.ndim != 2 or values.size == 0:
        raise ValueError(
            f"{name} must be a non-empty 2-D array, not shape {values.shape}"
        )
    if values.size > INT32_MAX:
        raise ValueError(f"{name} has more than 2^31 - 1 cells")
    if int(values.min()) < -(2**31) or int(values.max()) > INT32_MAX:
        raise ValueError(f"{name} holds values beyond 32-bit signed integers")
    return np.ascontiguousarray(values, np.int32)

