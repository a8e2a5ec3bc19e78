"""Pictures in, pictures out: numpy arrays and Pillow images as ARGB words.

Accepted, and given back in the same form:

- numpy ``uint32`` H x W: ARGB words 0xAARRGGBB, as the library takes them;
- numpy ``uint8`` H x W x 4: red, green, blue, alpha;
- numpy ``uint8`` H x W x 3: red, green, blue, taken as opaque;
- Pillow images of mode RGB, RGBA, L and P.

A uint32 array that is C-contiguous and in native byte order reaches the
library as it is; anything else is converted (or copied) first, so the
library is never handed a buffer it would misread.
"""

import sys

import numpy as np

from ._argb_layout import (ALPHA, BLUE, GREEN, PILLOW_RGBA, PILLOW_RGBX, RED,
                           channel_bytes)
from ._argument_checks import INT32_MAX
from ._dibs import (MAX_PALETTE, collect_dib_colors, count_dib_colors, dib24,
                    dib_stride, index_dib_rows, map_rows, palette_entries)

_ARRAY_FORMS = ("argb", "rgba", "rgb")
_PILLOW_MODES = ("RGB", "RGBA", "L", "P")


def _pillow_image_class():
    # Whoever passes a Pillow image has imported Pillow; nobody else needs it.
    module = sys.modules.get("PIL.Image")
    return None if module is None else module.Image


def is_pillow_image(value):
    image_class = _pillow_image_class()
    return image_class is not None and isinstance(value, image_class)


def check_size(height, width, name):
    if height < 1 or width < 1:
        raise ValueError(f"{name} is empty ({width} x {height} pixels)")
    if height * width > INT32_MAX:
        raise ValueError(
            f"{name} has {width} x {height} pixels, more than the library's "
            f"2^31 - 1"
        )


class Picture:
    """A caller's picture: its channels, its ARGB words, its form.

    ``channels`` holds red, green, blue and alpha as H x W uint8 views of the
    caller's data where they are at hand (alpha None when the form has none,
    so the picture is opaque); ``argb`` the picture as C-contiguous native
    words, made from the channels the first time it is asked for.
    ``form`` is "argb", "rgba" or "rgb" for arrays, the mode for a Pillow
    image.
    """

    def __init__(self, form, channels=None, argb=None, callers_memory=False):
        self.form = form
        self._channels = channels
        self._argb = argb
        # Whether _argb is the caller's own memory (then it is only read).
        self._argb_is_callers = callers_memory
        source = argb if argb is not None else channels[0]
        self.height, self.width = source.shape

    @property
    def argb(self):
        if self._argb is None:
            self._argb = _argb_from_channels(*self._channels)
        return self._argb

    @property
    def channels(self):
        if self._channels is None:
            data = channel_bytes(self._argb)
            self._channels = (data[..., RED], data[..., GREEN],
                              data[..., BLUE], data[..., ALPHA])
        return self._channels

    def is_opaque(self):
        alpha = self.channels[3]
        return alpha is None or int(alpha.min()) == 255

    def working_pixels(self, out):
        """A buffer of the picture's words that an export may change in place.

        That is ``out`` itself when it is a fitting uint32 array (checked by
        ``check_out``), else a copy of the words that nobody else holds.
        """
        if _is_direct_argb(out):
            if out is not self._argb:
                np.copyto(out, self.argb)
            return out
        argb = self.argb
        # Words the package made for this call belong to nobody else.
        return argb.copy() if self._argb_is_callers else argb

    def check_out(self, out, height=None, width=None, name="out"):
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

    def give_back(self, argb, out=None):
        """The result ``argb`` (words of any size) in this picture's form."""
        if out is not None:
            if out is not argb:
                _write_form(self.form, argb, out)
            return out
        if self.form == "argb":
            return argb
        if self.form in ("rgba", "rgb"):
            height, width = argb.shape
            result = np.empty(_array_shape(self.form, height, width),
                              np.uint8)
            _write_form(self.form, argb, result)
            return result
        return _pillow_from_argb(self.form, argb)


def check_array_out(out, shape, dtype, name="out"):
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


def _array_shape(form, height, width):
    return {"argb": (height, width), "rgba": (height, width, 4),
            "rgb": (height, width, 3)}[form]


def _array_dtype(form):
    return np.uint32 if form == "argb" else np.uint8


def _is_direct_argb(out):
    return (out is not None and out.dtype == np.uint32 and out.ndim == 2
            and out.flags.c_contiguous)


def read_picture(img, name="img"):
    """A Picture of ``img``; TypeError or ValueError naming ``name``."""
    if isinstance(img, np.ndarray):
        return _read_array(img, name)
    if is_pillow_image(img):
        return _read_pillow(img, name)
    raise TypeError(
        f"{name} must be a numpy array or a Pillow image, not "
        f"{type(img).__name__}"
    )


def argb_picture(argb):
    """A Picture of words the package made itself."""
    return Picture("argb", argb=argb)


def _read_array(img, name):
    if img.dtype.kind == "u" and img.dtype.itemsize == 4:
        if img.ndim != 2:
            raise ValueError(
                f"{name}: a uint32 picture is H x W ARGB words, not shape "
                f"{img.shape}"
            )
        check_size(img.shape[0], img.shape[1], name)
        if img.dtype.isnative and img.flags.c_contiguous:
            return Picture("argb", argb=img, callers_memory=True)
        return Picture("argb", argb=np.ascontiguousarray(img, np.uint32))
    if img.dtype == np.uint8:
        if img.ndim != 3 or img.shape[2] not in (3, 4):
            raise ValueError(
                f"{name}: a uint8 picture is H x W x 4 (RGBA) or H x W x 3 "
                f"(RGB), not shape {img.shape}"
            )
        check_size(img.shape[0], img.shape[1], name)
        alpha = img[..., 3] if img.shape[2] == 4 else None
        form = "rgba" if alpha is not None else "rgb"
        return Picture(form, channels=(img[..., 0], img[..., 1], img[..., 2],
                                       alpha))
    raise TypeError(
        f"{name} has dtype {img.dtype.name}: pictures are uint32 H x W (ARGB "
        f"words), uint8 H x W x 4 (RGBA) or uint8 H x W x 3 (RGB)"
    )


def _read_pillow(img, name):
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
    alpha = data[..., 3] if data.shape[2] == 4 else None
    return Picture(img.mode, channels=(data[..., 0], data[..., 1],
                                       data[..., 2], alpha))


def _argb_from_channels(red, green, blue, alpha):
    height, width = red.shape
    argb = np.empty((height, width), np.uint32)
    data = channel_bytes(argb)
    data[..., RED] = red
    data[..., GREEN] = green
    data[..., BLUE] = blue
    data[..., ALPHA] = 255 if alpha is None else alpha
    return argb


def _write_form(form, argb, out):
    if form == "argb":
        np.copyto(out, argb)
        return
    data = channel_bytes(argb)
    out[..., 0] = data[..., RED]
    out[..., 1] = data[..., GREEN]
    out[..., 2] = data[..., BLUE]
    if form == "rgba":
        out[..., 3] = data[..., ALPHA]


def _is_grey(argb):
    # Blue equals green and green equals red: the low and the middle 16 bits
    # of the word agree.
    return bool(np.array_equal(argb & 0xFFFF, (argb >> 8) & 0xFFFF))


def _pillow_from_argb(mode, argb):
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


def pillow_palette_image(indices, palette):
    """A P image of H x W indices into N x 3 RGB colours."""
    image_module = sys.modules["PIL.Image"]
    height, width = indices.shape
    image = image_module.frombytes("P", (width, height),
                                   np.ascontiguousarray(indices).tobytes())
    image.putpalette(palette.tobytes())
    return image


def _own_palette_image(picture):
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
