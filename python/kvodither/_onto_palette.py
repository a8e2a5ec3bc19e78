"""Dithering onto a palette: the palette a call names or builds, and the run
of a palette export with its index plane.

Onto a palette, a Pillow picture comes back as a P image of the palette's
colours, with one more entry marked transparent when it has transparent
pixels (and alpha 0 and 255 only, and room for that entry); one with partial
alpha, or transparent pixels and 256 colours, comes back in its own mode.
Arrays come back as pictures in their form, or as ``(indices, palette)``:
H x W uint8 indices (0 where a pixel is transparent) and the N x 3 uint8
palette, so that ``palette[indices]`` is the picture's RGB.
"""

from __future__ import annotations

from typing import Any, Callable, Optional, Tuple

import numpy as np
import numpy.typing as npt

from ._argument_checks import whole_number
from ._dibs import MAX_PALETTE, colors_of_keys
from ._library import lib
from ._palettes import ColorArray, PaletteLike, palette_keys, read_palette
from ._pictures import Picture, pillow_palette_image
from ._sliced_run import SlicedRun, slices

SPREAD_FROM_PALETTE = -1


def onto_palette(palette: Optional[PaletteLike], colors: Optional[int],
                 levels: Any, steps: Any) -> bool:
    """Whether the call dithers onto a palette; refuses a mixture."""
    if palette is not None and colors is not None:
        raise ValueError("give palette or colors, not both")
    if palette is None and colors is None:
        return False
    if levels is not None or steps is not None:
        raise ValueError(
            "levels and steps are for the level grid: give them or a "
            "palette (or colors), not both")
    return True


def check_level_options(indices: bool, spread: Optional[int] = None) -> None:
    """Refuses the options that only a palette gives a meaning."""
    if indices:
        raise ValueError("indices=True needs a palette or colors")
    if spread is not None:
        raise ValueError("spread is for dithering onto a palette: give a "
                         "palette or colors too")


def spread_value(spread: Optional[int]) -> int:
    """The library's spread: None derives it from the palette."""
    if spread is None:
        return SPREAD_FROM_PALETTE
    return whole_number(spread, "spread", 0, 255)


def built_palette(picture: Picture, colors: int) -> ColorArray:
    """kvoBuildPalette's palette for the picture's visible pixels."""
    argb = picture.argb
    if not (argb >> 24).any():
        raise ValueError("img has no visible pixel (every alpha is 0)")
    keys = np.zeros(MAX_PALETTE, np.uint32)
    count = lib.kvoBuildPalette(argb.ctypes.data, picture.width,
                                picture.height, colors, keys.ctypes.data)
    if count == 0:
        raise MemoryError(
            "kvoBuildPalette returned 0: its working memory could not be "
            "allocated"
        )
    return colors_of_keys(keys[:count])


def target_palette(picture: Picture, palette: Optional[PaletteLike],
                   colors: Optional[int]) -> ColorArray:
    """The palette given, or one of ``colors`` built for the picture."""
    if palette is not None:
        return read_palette(palette)
    return built_palette(picture,
                         whole_number(colors, "colors", 1, MAX_PALETTE))


def _transparent_index(picture: Picture, count: int) -> Optional[int]:
    """The entry a P image gives transparent pixels, when it can."""
    alpha = picture.channels[3]
    if alpha is None or int(alpha.min()) == 255:
        return None
    if count < MAX_PALETTE and not ((alpha > 0) & (alpha < 255)).any():
        return count
    return -1


def palette_run(picture: Picture, colors: ColorArray, out: Any,
                indices: bool, export: str, arguments: Tuple[Any, ...],
                after_plane: Tuple[Any, ...] = ()) -> SlicedRun:
    """The SlicedRun of ``export(pixels, width, height, palette, count,
    *arguments, indices, *after_plane, start)`` on a working copy of the
    picture."""
    if indices and out is not None:
        raise ValueError("out is for a picture; with indices=True the "
                         "result is (indices, palette)")
    picture.check_out(out)
    keys = palette_keys(colors)
    count = len(keys)
    width, height = picture.width, picture.height
    as_p_image = picture.is_pillow and not indices
    transparent = _transparent_index(picture, count) if as_p_image else None
    plane: npt.NDArray[np.uint8] = np.zeros((height, width), np.uint8)
    if transparent is not None and transparent >= 0:
        plane[...] = transparent
    pixels = picture.working_pixels(out)
    function: Callable[..., int] = getattr(lib, export)

    def call(start: int) -> int:
        return function(pixels.ctypes.data, width, height, keys.ctypes.data,
                        count, *arguments, plane.ctypes.data, *after_plane,
                        start)

    def finish() -> Any:
        if indices:
            return plane, colors.copy()
        if as_p_image and transparent is None:
            return pillow_palette_image(plane, colors)
        if as_p_image and transparent is not None and transparent >= 0:
            return pillow_palette_image(
                plane, np.vstack([colors, np.zeros((1, 3), np.uint8)]),
                transparent)
        return picture.give_back(pixels, out)

    total = width * height
    return SlicedRun(slices(export, call, total), total, finish)

