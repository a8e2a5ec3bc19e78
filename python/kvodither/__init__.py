"""kvodither: the kvoDither library for numpy arrays and Pillow images.

Pictures are numpy ``uint32`` H x W arrays of ARGB words 0xAARRGGBB,
``uint8`` H x W x 4 (RGBA) or H x W x 3 (RGB, opaque) arrays, or Pillow
images of mode RGB, RGBA, L or P; each function gives its result back in the
form it was given (see ``help(kvodither._pictures)``). The names and the
level convention are those of the command-line tool ``kvodither``, and the
same settings give the same pixels from both.

Reducers (``levels`` counts the values per channel, 2 by default):
    posterize, diffuse, random, bluenoise, matrix
Pixel utilities:
    zoom, alpha_class, search, fill
Palettes:
    build_palette, remap, count_colors, colors, save_bmp
Sliced runs with progress: the ``*_steps`` twins of posterize, diffuse,
random, bluenoise, matrix, fill and remap return a SlicedRun to iterate.
"""

from ._library import LibraryError
from ._palette_pictures import (build_palette, colors, count_colors, remap,
                                remap_steps, save_bmp)
from ._pixel_utilities import alpha_class, fill, fill_steps, search, zoom
from ._reducers import (bluenoise, bluenoise_steps, diffuse, diffuse_steps,
                        matrix, matrix_steps, posterize, posterize_steps,
                        random, random_steps)
from ._sliced_run import SlicedRun
from ._thresholds import bayer_matrix, blue_noise_texture
from ._version import __version__

__all__ = [
    "LibraryError", "SlicedRun", "alpha_class", "bayer_matrix",
    "blue_noise_texture", "bluenoise", "bluenoise_steps", "build_palette",
    "colors",
    "count_colors", "diffuse", "diffuse_steps", "fill", "fill_steps",
    "matrix", "matrix_steps", "posterize", "posterize_steps", "random",
    "random_steps", "remap", "remap_steps", "save_bmp", "search", "zoom",
]
