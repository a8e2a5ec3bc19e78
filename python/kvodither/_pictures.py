"""Pictures in, pictures out: numpy arrays and Pillow images as ARGB words.

Accepted, and given back in the same form:

- numpy ``uint32`` H x W: ARGB words 0xAARRGGBB, as the library takes them;
- numpy ``uint8`` H x W x 4: red, green, blue, alpha;
- numpy ``uint8`` H x W x 3: red, green, blue, taken as opaque;
- numpy ``uint8`` H x W: grey, opaque; the result comes back H x W while it
  is grey, else as H x W x 3 (as an L image comes back L or RGB);
- Pillow images of mode RGB, RGBA, L and P.

A uint32 array that is C-contiguous and in native byte order reaches the
library as it is, and so, for the exports that treat the channels alike, do
the bytes of a C-contiguous RGBA array (see ``_argb_layout``); anything else
is converted (or copied) first, so the library is never handed a buffer it
would misread.
"""

from __future__ import annotations

import sys
from typing import TYPE_CHECKING, Any, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from ._argb_layout import (ALPHA, BLUE, GREEN, PILLOW_RGBA, PILLOW_RGBX, RED,
                           RGBA_BYTES_ARE_WORDS, channel_bytes)
from ._argument_checks import INT32_MAX
from ._dibs import (MAX_PALETTE, collect_dib_colors, count_dib_colors, dib24,
                    dib_stride, index_dib_rows, map_rows, palette_entries)

if TYPE_CHECKING:
    from PIL import Image as _PillowImage

# A picture as the functions take it: a numpy array of one of the forms
# above or a Pillow image (which Debian's Pillow gives no types for).
ImageLike = Union[npt.NDArray[Any], "_PillowImage.Image"]
Words = npt.NDArray[np.uint32]
Channel = npt.NDArray[np.uint8]
Channels = Tuple[Channel, Channel, Channel, Optional[Channel]]

_ARRAY_FORMS = ("argb", "rgba", "rgb", "grey")
_PILLOW_MODES = ("RGB", "RGBA", "L", "P")


def _pillow_image_class() -> Any:
    # Whoever passes a Pillow image has imported Pillow; nobody else needs it.
    module = sys.modules.get("PIL.Image")
    return None if module is None else module.Image


def is_pillow_image(value: Any) -> bool:
    image_class = _pillow_image_class()
    return image_class is not None and isinstance(value, image_class)


def check_size(height: int, width: int, name: str) -> None:
    if height < 1 or width < 1:
        raise ValueError(f"{name} is empty ({width} x {height} pixels)")
    if height * width > INT32_MAX:
        raise ValueError(
            f"{name} has {width} x {height} pixels, more than the library's "
            f"2^31 - 1"
        )


class Picture:
    """A caller's picture: its channels, its words, its form.

    ``channels`` holds red, green, blue and alpha as H x W uint8 views of the
    caller's data where they are at hand (alpha None when the form has none,
    so the picture is opaque); ``argb`` the picture as C-contiguous native
    ARGB words, made from the channels the first time it is asked for.
    ``form`` is "argb", "rgba" or "rgb" for arrays, the mode for a Pillow
    image.

    An RGBA picture also has its bytes as words with red and blue exchanged
    (see ``_argb_layout``): ``exchangeable`` tells whether it has, and the
    methods that take ``exchanged`` work on those words instead of ``argb``.
    """

    def __init__(self, form: str, channels: Optional[Channels] = None,
                 argb: Optional[Words] = None,
                 rgba: Optional[npt.NDArray[np.uint8]] = None,
                 callers_argb: bool = False) -> None:
        self.form = form
        self._channels = channels
        self._argb = argb
        self._argb_is_callers = callers_argb
        self._rgba = rgba
        self._rgba_words: Optional[Words] = None
        shape = argb.shape if argb is not None else (
            channels[0].shape if channels is not None else (0, 0))
        self.height, self.width = int(shape[0]), int(shape[1])
        self.exchangeable = rgba is not None and RGBA_BYTES_ARE_WORDS
        self.is_pillow = form not in _ARRAY_FORMS

    @property
    def argb(self) -> Words:
        if self._argb is None:
            assert self._channels is not None
            self._argb = _argb_from_channels(*self._channels)
        return self._argb

    @property
    def channels(self) -> Channels:
        if self._channels is None:
            data = channel_bytes(self.argb)
            self._channels = (data[..., RED], data[..., GREEN],
                              data[..., BLUE], data[..., ALPHA])
        return self._channels

    def words(self, exchanged: bool = False) -> Words:
        """The picture's words, to be read only: they may be the caller's."""
        if not exchanged:
            return self.argb
        if self._rgba_words is None:
            assert self._rgba is not None
            self._rgba_words = _words_of_rgba(np.ascontiguousarray(self._rgba))
        return self._rgba_words

    def _is_callers(self, words: Words) -> bool:
        # Words the package made for this call belong to nobody else; the
        # caller's, and Pillow's read-only copies, are only read.
        if words is self._argb:
            return self._argb_is_callers
        return self._rgba is not None and bool(self._rgba.flags.c_contiguous)

    def working_pixels(self, out: Any, exchanged: bool = False) -> Words:
        """Words of the picture that an export may change in place: those of
        ``out`` itself when they fit (``check_out`` has checked it), else
        words that nobody else holds."""
        words = self.words(exchanged)
        target = words_in(out, exchanged)
        if target is not None:
            if not _same_memory(target, words):
                np.copyto(target, words)
            return target
        return words.copy() if self._is_callers(words) else words

    def check_out(self, out: Any, height: Optional[int] = None,
                  width: Optional[int] = None, name: str = "out") -> None:
        """Refuses an ``out`` that does not fit a result of this form and size."""
        if out is None:
            return
        height = self.height if height is None else height
        width = self.width if width is None else width
        if self.form not in _ARRAY_FORMS:
            raise TypeError(
                f"{name} is for numpy pictures; a Pillow image's result is a "
                f"new image"
            )
        check_array_out(out, _array_shape(self.form, height, width),
                        _array_dtype(self.form), name)

    def give_back(self, words: Words, out: Any = None,
                  exchanged: bool = False) -> Any:
        """The result ``words`` (of any size) in this picture's form."""
        height, width = words.shape
        if out is not None:
            target = words_in(out, exchanged)
            if target is None or not _same_memory(target, words):
                if exchanged:
                    out[...] = channel_bytes(words)
                elif self.form == "grey" and not _is_grey(words):
                    raise ValueError(
                        "out is a grey picture, and the result has colour: "
                        "give an H x W x 3 out")
                else:
                    _write_form(self.form, words, out)
            return out
        if exchanged:
            rgba = channel_bytes(words)
            if self.form == "rgba":
                return rgba
            return sys.modules["PIL.Image"].frombuffer(
                "RGBA", (width, height), rgba, "raw", "RGBA", 0, 1)
        if self.form == "argb":
            return words
        form = self.form
        if form == "grey" and not _is_grey(words):
            form = "rgb"
        if form in _ARRAY_FORMS:
            result = np.empty(_array_shape(form, height, width), np.uint8)
            _write_form(form, words, result)
            return result
        return _pillow_from_argb(self.form, words)


def _words_of_rgba(rgba: npt.NDArray[np.uint8]) -> Words:
    height, width, _ = rgba.shape
    return rgba.view(np.uint32).reshape(height, width)


def words_in(out: Any, exchanged: bool) -> Optional[Words]:
    """The memory of ``out`` as the words an export works on, if it can be."""
    if out is None or not out.flags.c_contiguous:
        return None
    if exchanged:
        return _words_of_rgba(out) if out.dtype == np.uint8 else None
    return out if out.dtype == np.uint32 and out.ndim == 2 else None


def _same_memory(a: npt.NDArray[Any], b: npt.NDArray[Any]) -> bool:
    return bool(a.__array_interface__["data"][0]
                == b.__array_interface__["data"][0])


def check_array_out(out: Any, shape: Tuple[int, ...], dtype: Any,
                    name: str = "out") -> None:
    if not isinstance(out, np.ndarray):
        raise TypeError(
            f"{name} must be a numpy array, not {type(out).__name__}"
        )
    if out.dtype != dtype or out.shape != shape:
        given = out.dtype.name if out.dtype.isnative else (
            f"byte-swapped {out.dtype.name}")
        raise ValueError(
            f"{name} must be a {np.dtype(dtype).name} array of shape {shape}, "
            f"not {given} {out.shape}"
        )
    if not out.flags.writeable:
        raise ValueError(f"{name} is read-only")


def _array_shape(form: str, height: int, width: int) -> Tuple[int, ...]:
    return {"argb": (height, width), "rgba": (height, width, 4),
            "rgb": (height, width, 3), "grey": (height, width)}[form]


def _array_dtype(form: str) -> Any:
    return np.uint32 if form == "argb" else np.uint8


def read_picture(img: Any, name: str = "img") -> Picture:
    """A Picture of ``img``; TypeError or ValueError naming ``name``."""
    if isinstance(img, np.ndarray):
        return _read_array(img, name)
    if is_pillow_image(img):
        return _read_pillow(img, name)
    raise TypeError(
        f"{name} must be a numpy array or a Pillow image, not "
        f"{type(img).__name__}"
    )


def argb_picture(argb: Words) -> Picture:
    """A Picture of words the package made itself."""
    return Picture("argb", argb=argb)


def _read_array(img: npt.NDArray[Any], name: str) -> Picture:
    if img.dtype.kind == "u" and img.dtype.itemsize == 4:
        if img.ndim != 2:
            raise ValueError(
                f"{name}: a uint32 picture is H x W ARGB words, not shape "
                f"{img.shape}"
            )
        check_size(img.shape[0], img.shape[1], name)
        if img.dtype.isnative and img.flags.c_contiguous:
            return Picture("argb", argb=img, callers_argb=True)
        return Picture("argb", argb=np.ascontiguousarray(img, np.uint32))
    if img.dtype == np.uint8:
        if img.ndim == 2:
            check_size(img.shape[0], img.shape[1], name)
            return Picture("grey", channels=(img, img, img, None))
        if img.ndim != 3 or img.shape[2] not in (3, 4):
            raise ValueError(
                f"{name}: a uint8 picture is H x W x 4 (RGBA), H x W x 3 "
                f"(RGB) or H x W (grey), not shape {img.shape}"
            )
        check_size(img.shape[0], img.shape[1], name)
        channels = (img[..., 0], img[..., 1], img[..., 2])
        if img.shape[2] == 3:
            return Picture("rgb", channels=channels + (None,))
        return Picture("rgba", channels=channels + (img[..., 3],), rgba=img)
    raise TypeError(
        f"{name} has dtype {img.dtype.name}: pictures are uint32 H x W (ARGB "
        f"words), uint8 H x W x 4 (RGBA), H x W x 3 (RGB) or H x W (grey)"
    )


def _read_pillow(img: Any, name: str) -> Picture:
    if img.mode not in _PILLOW_MODES:
        raise ValueError(
            f"{name} is a Pillow image of mode {img.mode}; convert it to "
            f"RGB, RGBA, L or P first"
        )
    width, height = img.size
    check_size(height, width, name)
    if img.mode == "P":
        has_alpha = "transparency" in img.info or img.palette.mode == "RGBA"
        data = np.asarray(img.convert("RGBA" if has_alpha else "RGB"))
    else:
        data = np.asarray(img)
    if data.ndim == 2:
        return Picture(img.mode, channels=(data, data, data, None))
    channels = (data[..., 0], data[..., 1], data[..., 2])
    if data.shape[2] == 3:
        return Picture(img.mode, channels=channels + (None,))
    # Only an RGBA image comes back as such; a P image's RGBA is a way there.
    return Picture(img.mode, channels=channels + (data[..., 3],),
                   rgba=data if img.mode == "RGBA" else None)


def _argb_from_channels(red: Channel, green: Channel, blue: Channel,
                        alpha: Optional[Channel]) -> Words:
    height, width = red.shape
    argb = np.empty((height, width), np.uint32)
    data = channel_bytes(argb)
    data[..., RED] = red
    data[..., GREEN] = green
    data[..., BLUE] = blue
    data[..., ALPHA] = 255 if alpha is None else alpha
    return argb


def _write_form(form: str, argb: Words, out: npt.NDArray[Any]) -> None:
    if form == "argb":
        np.copyto(out, argb)
        return
    data = channel_bytes(argb)
    if form == "grey":
        out[...] = data[..., GREEN]
        return
    out[..., 0] = data[..., RED]
    out[..., 1] = data[..., GREEN]
    out[..., 2] = data[..., BLUE]
    if form == "rgba":
        out[..., 3] = data[..., ALPHA]


def _is_grey(argb: Words) -> bool:
    # Blue equals green and green equals red: the low and the middle 16 bits
    # of the word agree.
    return bool(np.array_equal(argb & 0xFFFF, (argb >> 8) & 0xFFFF))


def _pillow_from_argb(mode: str, argb: Words) -> Any:
    image_module = sys.modules["PIL.Image"]
    height, width = argb.shape
    opaque = int(channel_bytes(argb)[..., ALPHA].min()) == 255
    if mode == "L" and opaque and _is_grey(argb):
        grey = np.ascontiguousarray(channel_bytes(argb)[..., GREEN])
        return image_module.frombytes("L", (width, height), grey.tobytes())
    if mode == "P" and opaque:
        image = _own_palette_image(argb_picture(argb))
        if image is not None:
            return image
    # A raw mode other than the image's own makes Pillow copy the words.
    if mode == "RGBA" or not opaque:
        return image_module.frombuffer("RGBA", (width, height), argb, "raw",
                                       PILLOW_RGBA, 0, 1)
    return image_module.frombuffer("RGB", (width, height), argb, "raw",
                                   PILLOW_RGBX, 0, 1)


def pillow_palette_image(indices: npt.NDArray[np.uint8],
                         palette: npt.NDArray[np.uint8],
                         transparent: Optional[int] = None) -> Any:
    """A P image of H x W indices into N x 3 RGB colours, index
    ``transparent`` (if any) transparent."""
    image_module = sys.modules["PIL.Image"]
    height, width = indices.shape
    image = image_module.frombytes("P", (width, height),
                                   np.ascontiguousarray(indices).tobytes())
    image.putpalette(palette.tobytes())
    if transparent is not None:
        image.info["transparency"] = transparent
    return image


def _own_palette_image(picture: Picture) -> Any:
    # An opaque result of at most 256 colours goes back as a P image of its
    # own colours, in the order the library collects them, top line first.
    dib = dib24(picture.channels)
    width, height = picture.width, picture.height
    if count_dib_colors(dib, width, height) > MAX_PALETTE:
        return None
    palette = collect_dib_colors(dib, width, height)
    indices = np.zeros((height, dib_stride(width, 8)), np.uint8)
    entries = palette_entries(palette, len(palette))
    for _ in map_rows(dib, indices, width, height, entries, len(palette)):
        pass
    return pillow_palette_image(index_dib_rows(indices, width), palette)
