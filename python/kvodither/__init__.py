"""kvodither: the kvoDither library for numpy arrays and Pillow images.

Pictures are numpy ``uint32`` H x W arrays of ARGB words 0xAARRGGBB,
``uint8`` H x W x 4 (RGBA), H x W x 3 (RGB, opaque) or H x W (grey) arrays,
or Pillow images of mode RGB, RGBA, L or P; each function gives its result
back in the form it was given (see ``help(kvodither._pictures)``). The names
and the level convention are those of the command-line tool ``kvodither``,
and the same settings give the same pixels from both.

Reducers (``levels`` counts the values per channel, 2 by default; with
``palette=`` or ``colors=`` they dither onto a palette):
    posterize, diffuse, dither, random_dither, bluenoise, matrix
Pixel utilities:
    zoom, alpha_class, search, fill
Palettes:
    build_palette, remap, count_colors, colors, save_bmp
Sliced runs with progress: the ``*_sliced`` twins of the reducers, fill and
remap return a SlicedRun to iterate.
"""

from ._library import LibraryError
from ._palette_pictures import (build_palette, colors, count_colors, remap,
                                remap_sliced, save_bmp)
from ._pixel_utilities import alpha_class, fill, fill_sliced, search, zoom
from ._reducers import (bluenoise, bluenoise_sliced, diffuse, diffuse_sliced,
                        dither, dither_sliced, matrix, matrix_sliced,
                        posterize, posterize_sliced, random_dither,
                        random_dither_sliced)
from ._sliced_run import SlicedRun
from ._thresholds import bayer_matrix, blue_noise_texture
from ._version import __version__

__all__ = [
    "LibraryError", "SlicedRun", "alpha_class", "bayer_matrix",
    "blue_noise_texture", "bluenoise", "bluenoise_sliced", "build_palette",
    "colors", "count_colors", "diffuse", "diffuse_sliced", "dither",
    "dither_sliced", "fill", "fill_sliced", "matrix", "matrix_sliced",
    "posterize", "posterize_sliced", "random_dither", "random_dither_sliced",
    "remap", "remap_sliced", "save_bmp", "search", "zoom", "__version__",
]
