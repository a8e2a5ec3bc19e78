"""remap, count_colors, colors and save_bmp against the exports, and BMP
files read back by Pillow."""

import os

import numpy as np
import pytest
from PIL import Image

import bare_exports as bare
import kvodither
from conftest import argb_from_rgba, over_white, photo_like

PALETTE = np.array([(0, 0, 0), (255, 255, 255), (200, 30, 30), (30, 200, 30),
                    (30, 30, 200), (128, 128, 128), (255, 255, 0)], np.uint8)


@pytest.mark.parametrize("width", [53, 52, 1])
def test_remap(width):
    rgb = photo_like(37, width, alpha=False)[..., :3]
    expected = bare.copy_pal_mode(rgb, PALETTE)
    np.testing.assert_array_equal(kvodither.remap(rgb, PALETTE), expected)
    out = np.zeros(rgb.shape[:2], np.uint8)
    assert kvodither.remap(rgb, PALETTE, out=out) is out
    np.testing.assert_array_equal(out, expected)


def test_remap_lays_alpha_over_white(rgba):
    np.testing.assert_array_equal(
        kvodither.remap(rgba, PALETTE),
        bare.copy_pal_mode(over_white(rgba), PALETTE))


@pytest.mark.parametrize("palette", [
    PALETTE, PALETTE.tolist(), [tuple(c) for c in PALETTE],
    [int(r) << 16 | int(g) << 8 | int(b) for r, g, b in PALETTE],
    np.array([int(r) << 16 | int(g) << 8 | int(b) for r, g, b in PALETTE]),
    PALETTE.astype(np.int64), list(PALETTE),
])
def test_remap_takes_a_palette_in_each_form(opaque_rgba, palette):
    rgb = opaque_rgba[..., :3]
    np.testing.assert_array_equal(kvodither.remap(rgb, palette),
                                  bare.copy_pal_mode(rgb, PALETTE))


def test_remap_of_a_pillow_picture_is_a_P_image(opaque_rgba):
    rgb = opaque_rgba[..., :3].copy()
    image = kvodither.remap(Image.fromarray(rgb), PALETTE)
    assert image.mode == "P"
    np.testing.assert_array_equal(np.asarray(image),
                                  bare.copy_pal_mode(rgb, PALETTE))
    np.testing.assert_array_equal(
        np.asarray(image.convert("RGB")),
        PALETTE[bare.copy_pal_mode(rgb, PALETTE)])


def test_count_colors_and_colors(rgba):
    rgb = over_white(rgba)
    assert kvodither.count_colors(rgba) == bare.count_color(rgb)
    assert kvodither.count_colors(rgb) == bare.count_color(rgb)
    first = kvodither.colors(rgba)
    assert first.shape == (256, 3) and first.dtype == np.uint8
    np.testing.assert_array_equal(first, bare.get_palette(rgb))


@pytest.mark.parametrize("colors", [1, 16, 256])
def test_build_palette_is_the_exports_palette(rgba, colors):
    palette = kvodither.build_palette(rgba, colors)
    assert len(palette) == colors and all(type(c) is int for c in palette)
    np.testing.assert_array_equal(
        [(c >> 16, c >> 8 & 0xFF, c & 0xFF) for c in palette],
        bare.build_palette(argb_from_rgba(rgba), colors))
    # The same from a Pillow image; transparent pixels play no part.
    assert kvodither.build_palette(Image.fromarray(rgba, "RGBA"),
                                   colors) == palette
    hidden = rgba.copy()
    hidden[hidden[..., 3] == 0, :3] = (255, 0, 255)
    assert kvodither.build_palette(hidden, colors) == palette


def test_build_palette_gives_few_colours_dark_to_light():
    rgb = np.array([[(250, 250, 250), (10, 20, 30), (250, 250, 250)]],
                   np.uint8)
    assert kvodither.build_palette(rgb) == [0x0A141E, 0xFAFAFA]


@pytest.mark.parametrize("colors, error", [(0, ValueError), (257, ValueError),
                                           (2.0, TypeError), (True, TypeError)])
def test_build_palette_refuses_colors(rgba, colors, error):
    with pytest.raises(error, match="colors"):
        kvodither.build_palette(rgba, colors)


def test_build_palette_refuses_a_picture_with_nothing_visible():
    with pytest.raises(ValueError, match="visible"):
        kvodither.build_palette(np.zeros((3, 4, 4), np.uint8))


def test_colors_come_from_the_top_line_down():
    rgb = np.array([[(1, 2, 3), (4, 5, 6), (1, 2, 3)],
                    [(7, 8, 9), (4, 5, 6), (10, 11, 12)]], np.uint8)
    assert kvodither.count_colors(rgb) == 4
    np.testing.assert_array_equal(
        kvodither.colors(rgb), [(1, 2, 3), (4, 5, 6), (7, 8, 9), (10, 11, 12)])
    np.testing.assert_array_equal(kvodither.colors(rgb), bare.get_palette(rgb))


@pytest.mark.parametrize("bits, width", [(1, 13), (4, 7), (8, 5), (8, 1),
                                         (1, 32)])
def test_save_bmp_reads_back_through_pillow(tmp_path, bits, width):
    colors = min(1 << bits, len(PALETTE))
    indices = (np.arange(9 * width).reshape(9, width) % colors).astype(np.uint8)
    indices[0, 0] = colors - 1
    path = tmp_path / f"{bits}.bmp"
    kvodither.save_bmp(path, indices, PALETTE[:colors], bits=bits)
    with Image.open(path) as image:
        assert image.mode == ("1" if bits == 1 else "P")
        assert image.size == (width, 9)
        np.testing.assert_array_equal(
            np.asarray(image.convert("RGB")), PALETTE[indices])


def test_save_bmp_writes_what_the_export_writes(tmp_path, opaque_rgba):
    indices = kvodither.remap(opaque_rgba, PALETTE)
    kvodither.save_bmp(os.fsencode(tmp_path / "package.bmp"), indices, PALETTE,
                       bits=4)
    height, width = indices.shape
    dib = np.zeros((height, (width + 3) // 4 * 4), np.uint8)
    dib[::-1, :width] = indices
    entries = bare.palette_entries(PALETTE, 16)
    assert bare.VRAMSaveFileBMPW(str(tmp_path / "bare.bmp"), dib.ctypes.data,
                                 width, height, 4, entries.ctypes.data) == 1
    assert ((tmp_path / "package.bmp").read_bytes()
            == (tmp_path / "bare.bmp").read_bytes())


def test_save_bmp_takes_a_P_image(tmp_path, opaque_rgba):
    image = kvodither.remap(Image.fromarray(opaque_rgba[..., :3].copy()),
                            PALETTE)
    kvodither.save_bmp(tmp_path / "p.bmp", image, PALETTE)
    with Image.open(tmp_path / "p.bmp") as read:
        np.testing.assert_array_equal(np.asarray(read), np.asarray(image))


def _locked_folder(tmp_path):
    folder = tmp_path / "locked"
    folder.mkdir(mode=0o500)
    return folder / "x.bmp"


def _inside_a_file(tmp_path):
    (tmp_path / "file").write_text("")
    return tmp_path / "file" / "x.bmp"


def _read_only_file(tmp_path):
    path = tmp_path / "x.bmp"
    path.write_bytes(b"old")
    path.chmod(0o400)
    return path


@pytest.mark.parametrize("make_path, error, cause", [
    (lambda t: t / "missing" / "x.bmp", FileNotFoundError,
     "the folder does not exist"),
    (lambda t: t, IsADirectoryError, "it is a folder"),
    (_inside_a_file, NotADirectoryError, None),
    (lambda t: "/dev/full", OSError,
     "it is a device or a pipe, and it did not take the whole file"),
    (_locked_folder, PermissionError, "the folder is not writable"),
    (_read_only_file, PermissionError, "the file is not writable"),
])
def test_a_failed_write_says_its_cause(tmp_path, make_path, error, cause):
    path = make_path(tmp_path)
    if error is PermissionError and os.geteuid() == 0:
        pytest.skip("running as a user whom permissions do not stop")
    with pytest.raises(error) as raised:
        kvodither.save_bmp(path, np.zeros((2, 2), np.uint8), PALETTE[:2])
    if cause is None:
        cause = f"{tmp_path / 'file'} is not a folder"
    assert str(raised.value) == f"[Errno {raised.value.errno}] {cause}: " \
        f"{str(path)!r}"
