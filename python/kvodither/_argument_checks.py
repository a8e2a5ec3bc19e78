"""Checks of the scalar arguments, each error naming the argument.

A picture's size is checked where the picture is converted
(``_pictures``); these are the numbers around it.
"""

from __future__ import annotations

import numbers
from typing import Any, List, Sequence, Union

Levels = Union[int, Sequence[int]]

INT32_MAX = 2**31 - 1
UINT32_MAX = 2**32 - 1


def whole_number(value: Any, name: str, low: int, high: int) -> int:
    """value as an int within [low, high]; TypeError or ValueError otherwise.

    bool is refused although it is an int: ``levels=True`` is a mistake.
    """
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(
            f"{name} must be a whole number, not {type(value).__name__}"
        )
    number = int(value)
    if not low <= number <= high:
        raise ValueError(f"{name} must be {low} to {high}, not {number}")
    return number


def _per_channel(value: Any, name: str, low: int, high: int) -> List[int]:
    if isinstance(value, (tuple, list)):
        if len(value) != 3:
            raise ValueError(
                f"{name} must be one number for all channels or three for "
                f"red, green and blue, not {len(value)}"
            )
        return [whole_number(v, name, low, high) for v in value]
    return [whole_number(value, name, low, high)] * 3


def level_steps(levels: Any, steps: Any, default_levels: int = 2) -> int:
    """The library's levels argument: steps per channel, red in bits 16-23.

    ``levels`` counts the values a channel comes out in (2 for black and
    white), one number or three for red, green and blue; ``steps`` counts the
    library's steps, one fewer, for those who want the raw form.
    """
    if levels is not None and steps is not None:
        raise ValueError("give levels or steps, not both")
    if steps is not None:
        red, green, blue = _per_channel(steps, "steps", 0, 255)
    else:
        counts = _per_channel(
            default_levels if levels is None else levels, "levels", 1, 256
        )
        red, green, blue = (count - 1 for count in counts)
    return red << 16 | green << 8 | blue


def color_word(color: Any, name: str = "color") -> int:
    """A 32-bit colour: a whole number as it stands, or (red, green, blue)."""
    if isinstance(color, (tuple, list)):
        if len(color) != 3:
            raise ValueError(
                f"{name} must be a 32-bit number or (red, green, blue), "
                f"not {len(color)} numbers"
            )
        red, green, blue = (whole_number(c, name, 0, 255) for c in color)
        return red << 16 | green << 8 | blue
    return whole_number(color, name, 0, UINT32_MAX)
