"""Palettes in every form a caller gives them, as N x 3 uint8 arrays.

A palette is a sequence of 0xRRGGBB numbers or of (red, green, blue)
triples, an N x 3 array of whole numbers (or N numbers 0xRRGGBB), a Pillow
P image (its palette), the name of a built-in palette, or the path of a
palette file: a GIMP palette (.gpl) or a text of hex colours, as the
command-line tool reads them. The built-in palettes are GIMP palette files
shipped in the package (taken from the palettes/ folder of the source tree
when the package runs from there); each names its source.
"""

from __future__ import annotations

import numbers
import os
from pathlib import Path
from typing import TYPE_CHECKING, Any, List, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from ._argument_checks import color_word
from ._dibs import MAX_PALETTE, colors_of_keys
from ._pictures import is_pillow_image

if TYPE_CHECKING:
    from PIL import Image as _PillowImage

ColorArray = npt.NDArray[np.uint8]
PaletteLike = Union[str, "os.PathLike[str]", Sequence[Any], npt.NDArray[Any],
                    "_PillowImage.Image"]

_HEX_DIGITS = frozenset("0123456789abcdefABCDEF")


def builtin_folder() -> Path:
    """The folder of the built-in palettes' files."""
    packaged = Path(__file__).with_name("data") / "palettes"
    if packaged.is_dir():
        return packaged
    return Path(__file__).resolve().parent.parent.parent / "palettes"


def builtin_names() -> List[str]:
    """The built-in palettes' names, the file names without .gpl."""
    return sorted(path.stem for path in builtin_folder().glob("*.gpl"))


def read_palette(palette: PaletteLike, most: int = MAX_PALETTE,
                 name: str = "palette") -> ColorArray:
    """An N x 3 uint8 array of 1 to ``most`` colours."""
    if isinstance(palette, (str, os.PathLike)):
        colors = _named_or_file_palette(palette, name)
    elif is_pillow_image(palette):
        colors = _pillow_palette(palette, name)
    elif isinstance(palette, np.ndarray):
        colors = _array_palette(palette, name)
    elif isinstance(palette, (list, tuple)):
        colors = np.array([_entry(entry, name) for entry in palette],
                          np.uint8).reshape(-1, 3)
    else:
        raise TypeError(
            f"{name} must be a palette name or file, a sequence of colours, "
            f"an N x 3 array or a Pillow P image, not {type(palette).__name__}"
        )
    if len(colors) == 0:
        raise ValueError(f"{name} is empty")
    if len(colors) > most:
        raise ValueError(
            f"{name} holds {len(colors)} colours, more than {most}"
        )
    return colors


def palette_keys(colors: ColorArray) -> npt.NDArray[np.uint32]:
    """The library's palette: one word 0x00RRGGBB per colour."""
    wide = colors.astype(np.uint32)
    return np.ascontiguousarray(wide[:, 0] << 16 | wide[:, 1] << 8
                                | wide[:, 2])


def _named_or_file_palette(palette: Union[str, "os.PathLike[str]"],
                           name: str) -> ColorArray:
    if isinstance(palette, str) and palette.lower() in builtin_names():
        path = builtin_folder() / f"{palette.lower()}.gpl"
    else:
        path = Path(palette)
        if not path.is_file():
            raise ValueError(
                f"{name}: {os.fspath(palette)!r} is neither a built-in "
                f"palette ({', '.join(builtin_names())}) nor a palette file"
            )
    try:
        text = path.read_text(encoding="utf-8")
    except UnicodeDecodeError:
        raise ValueError(
            f"{name}: {path} is not a text palette (a GIMP palette or hex "
            "colours)") from None
    return colors_of_keys(np.array(parse_palette_text(text, str(path)),
                                   np.uint32).reshape(-1))


def parse_palette_text(text: str, source: str) -> List[int]:
    """The colours 0xRRGGBB of a GIMP palette or of a text of hex colours."""
    lines = text.splitlines()
    if lines and lines[0].strip() == "GIMP Palette":
        return _gimp_colors(lines, source)
    return _hex_colors(lines, source)


def _gimp_colors(lines: List[str], source: str) -> List[int]:
    colors = []
    for number, line in enumerate(lines[1:], start=2):
        line = line.strip()
        if (not line or line.startswith("#") or line.startswith("Name:")
                or line.startswith("Columns:")):
            continue
        fields = line.split()
        try:
            red, green, blue = (int(field, 10) for field in fields[:3])
        except ValueError:
            red = -1
        if len(fields) < 3 or not all(0 <= c <= 255
                                      for c in (red, green, blue)):
            raise ValueError(
                f"{source}: line {number}: expected red, green and blue from "
                "0 to 255")
        colors.append(red << 16 | green << 8 | blue)
    return colors


def _hex_color(token: str) -> Tuple[int, int] | None:
    """(value, digits) of #RRGGBB, 0xRRGGBB or RRGGBB (or 8 digits)."""
    digits = token[1:] if token.startswith("#") else (
        token[2:] if token[:2] in ("0x", "0X") else token)
    if len(digits) not in (6, 8) or not set(digits) <= _HEX_DIGITS:
        return None
    return int(digits, 16), len(digits)


def _hex_colors(lines: List[str], source: str) -> List[int]:
    colors = []
    for number, line in enumerate(lines, start=1):
        for token in line.replace(",", " ").split():
            color = _hex_color(token)
            if color is None:
                if token.startswith(("#", ";")):
                    break
                raise ValueError(
                    f"{source}: line {number}: {token!r} is not a colour")
            if color[1] == 8:
                raise ValueError(
                    f"{source}: line {number}: {token!r} has an alpha byte; "
                    "a palette has none")
            colors.append(color[0])
    return colors


def _pillow_palette(image: Any, name: str) -> ColorArray:
    if image.mode != "P":
        raise ValueError(
            f"{name} is a Pillow image of mode {image.mode}; a palette image "
            "is of mode P")
    values = image.getpalette() or []
    return np.array(values[: 3 * MAX_PALETTE], np.uint8).reshape(-1, 3)


def _array_palette(palette: npt.NDArray[Any], name: str) -> ColorArray:
    if palette.dtype.kind not in "iu":
        raise TypeError(
            f"{name} must hold whole numbers, not {palette.dtype.name}"
        )
    if palette.ndim == 2 and palette.shape[1] == 3:
        if palette.size and (palette.min() < 0 or palette.max() > 255):
            raise ValueError(f"{name}: channels must be 0 to 255")
        return palette.astype(np.uint8)
    if palette.ndim == 1:
        if palette.size and (palette.min() < 0 or palette.max() > 0xFFFFFF):
            raise ValueError(f"{name}: colours must be 0xRRGGBB, 0 to 0xFFFFFF")
        return colors_of_keys(palette.astype(np.uint32))
    raise ValueError(
        f"{name} must be N x 3 (red, green, blue) or N colours 0xRRGGBB, not "
        f"shape {palette.shape}"
    )


def _entry(entry: Any, name: str) -> Tuple[int, int, int]:
    if isinstance(entry, np.ndarray):
        entry = entry.tolist()
    if isinstance(entry, numbers.Integral) and not 0 <= int(entry) <= 0xFFFFFF:
        raise ValueError(f"{name}: colours must be 0xRRGGBB, not {entry:#x}")
    if isinstance(entry, (tuple, list)) and len(entry) != 3:
        raise ValueError(
            f"{name}: a colour is 0xRRGGBB or (red, green, blue), not "
            f"{entry!r}"
        )
    key = color_word(entry, name)
    return key >> 16, key >> 8 & 0xFF, key & 0xFF
