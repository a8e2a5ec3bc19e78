"""Sliced calls, run one slice at a time.

Each call of a sliced export returns after about a second with the position
to resume from. A SlicedRun makes the calls one by one as it is iterated and
tells after each how far the picture has got, so that a notebook or a window
can show progress between them; its result is there once the last slice is
done, and never before.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Callable, Iterator, Optional, Tuple

from ._library import LibraryError, refusal

if TYPE_CHECKING:
    from ._pictures import Picture

_UNFINISHED = object()


def slices(export: str, call: Callable[[int], int], total: int,
           zero: Optional[BaseException] = None) -> Iterator[int]:
    """Calls ``call(start)`` from 0 until it returns ``total``; yields each
    result. A 0 raises ``zero`` (default: the export's refusal), any result
    that does not move forward within the picture a LibraryError."""
    start = 0
    while start < total:
        following = call(start)
        if following == 0:
            raise zero if zero is not None else refusal(export)
        if not start < following <= total:
            raise LibraryError(
                f"{export} returned {following} from {start} of {total}"
            )
        start = following
        yield start


class SlicedRun:
    """An iterator over the slices of one run: yields (done, total).

    The ``*_sliced`` functions return one; nobody else makes them.

    Attributes
    ----------
    total : int
        Pixels (rows for `remap_sliced`) of the whole run.
    done : int
        Those finished so far; the last pair yielded has ``done == total``.
    result
        The finished result, once ``done == total``; RuntimeError before.

    Examples
    --------
    >>> import numpy as np, kvodither
    >>> run = kvodither.diffuse_sliced(np.zeros((2, 8), np.uint8))
    >>> for done, total in run:
    ...     print(f"{100 * done // total}%")
    100%
    >>> run.result.shape
    (2, 8)

    A tqdm bar follows it with ``bar.update(done - bar.n)`` in the loop.
    """

    def __init__(self, calls: Iterator[int], total: int,
                 finish: Callable[[], Any]) -> None:
        self._calls = calls
        self._finish = finish
        self._result = _UNFINISHED
        self.total = total
        self.done = 0

    def __iter__(self) -> SlicedRun:
        return self

    def __next__(self) -> Tuple[int, int]:
        if self._result is not _UNFINISHED:
            raise StopIteration
        self.done = next(self._calls)
        if self.done == self.total:
            self._result = self._finish()
        return self.done, self.total

    @property
    def result(self) -> Any:
        """The finished result; RuntimeError before the last slice."""
        if self._result is _UNFINISHED:
            raise RuntimeError(
                f"the run is not finished ({self.done} of {self.total}): "
                "iterate it to the end first"
            )
        return self._result

    def run(self) -> Any:
        """Iterate to the end and return the result."""
        for _ in self:
            pass
        return self.result


def in_place_run(picture: Picture, out: Any, export: str,
                 call: Callable[[int, int], int],
                 exchanged: bool = False) -> SlicedRun:
    """A SlicedRun of ``call(address, start)`` on a working copy of the
    picture's words (or on ``out`` itself), given back in its form."""
    pixels = picture.working_pixels(out, exchanged)
    total = picture.height * picture.width
    return SlicedRun(
        slices(export, lambda start: call(pixels.ctypes.data, start), total),
        total, lambda: picture.give_back(pixels, out, exchanged))
