"""Palettes by name, from files and from P images, as the tool reads them."""

import numpy as np
import pytest
from PIL import Image

import kvodither

NAMES = {"bw": 2, "grey4": 4, "grey16": 16, "cga": 4, "ega": 16, "vga16": 16,
         "web216": 216, "handheld-green": 4, "fantasy16": 16, "epaper3": 3,
         "epaper7": 7}


def palette_of(palette):
    """The palette as the package reads it, through remap's P image."""
    image = kvodither.remap(Image.new("RGB", (1, 1)), palette)
    return np.asarray(image.getpalette(), np.uint8).reshape(-1, 3)


def hex_of(colors):
    return [f"{r:02x}{g:02x}{b:02x}" for r, g, b in colors.tolist()]


@pytest.mark.parametrize("name, count", NAMES.items())
def test_every_built_in_palette_by_name_in_any_case(name, count):
    colors = palette_of(name.upper())
    assert len(colors) == count
    assert len({tuple(c) for c in colors.tolist()}) == count


def test_built_in_palettes_hold_the_colours_of_their_files():
    assert hex_of(palette_of("grey4")) == ["000000", "555555", "aaaaaa",
                                           "ffffff"]
    assert hex_of(palette_of("ega"))[6] == "aa5500"
    web = palette_of("web216")
    assert set(web.ravel().tolist()) == {0, 0x33, 0x66, 0x99, 0xCC, 0xFF}


def test_gimp_and_hex_palette_files(tmp_path):
    gimp = tmp_path / "mine.gpl"
    gimp.write_text("GIMP Palette\nName: mine\nColumns: 2\n# a comment\n\n"
                    "  0 128 255\tdeep sky\n 12  3 4\n")
    text = tmp_path / "mine.txt"
    text.write_text("#0080ff, 0c0304 ; two colours\n0xFFFFFF # white\n"
                    "# only a comment\n")
    assert hex_of(palette_of(gimp)) == ["0080ff", "0c0304"]
    assert hex_of(palette_of(str(text))) == ["0080ff", "0c0304", "ffffff"]


@pytest.mark.parametrize("text, message", [
    ("GIMP Palette\n1 2\n", "line 2: expected red, green and blue from 0 "
     "to 255"),
    ("GIMP Palette\n1 2 256\n", "line 2: expected red, green"),
    ("#102030\nred\n", "line 2: 'red' is not a colour"),
    ("#10203040\n", "line 1: '#10203040' has an alpha byte; a palette has "
     "none"),
    ("# nothing\n", "palette is empty"),
    ("GIMP Palette\n" + "1 2 3\n" * 257, "palette holds 257 colours, more "
     "than 256"),
])
def test_a_bad_palette_file_is_refused_with_its_line(tmp_path, text, message):
    path = tmp_path / "bad.txt"
    path.write_text(text)
    with pytest.raises(ValueError, match=message):
        kvodither.remap(np.zeros((1, 1), np.uint8), path)


def test_a_P_image_gives_its_palette(opaque_rgba):
    image = Image.fromarray(opaque_rgba[..., :3].copy()).quantize(5)
    picture = opaque_rgba[..., :3]
    indices, palette = kvodither.dither(picture, image, indices=True)
    np.testing.assert_array_equal(
        palette, np.asarray(image.getpalette(), np.uint8).reshape(-1, 3))
