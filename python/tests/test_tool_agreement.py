"""The command-line tool and the package give the same pixels for the same
settings: every family, the built-in Bayer matrices and the built-in
blue-noise texture, which the package carries as a data file and the tool
makes when it runs."""

import re
import subprocess

import numpy as np
import pytest
from PIL import Image

import kvodither
from conftest import over_white, photo_like

# Larger than the 64 x 64 texture and the 16 x 16 matrix, so that every
# texel and every cell is used, with a transparent patch and an alpha ramp.
PICTURE = photo_like(150, 140, seed=11)
OWN_MATRIX = np.array([[0, 5, 2], [7, 3, 8], [1, 6, 4]])
OWN_NOISE = photo_like(13, 17, seed=2, alpha=False)


def run_tool(tool, *arguments):
    # Its progress bar stays off, since stderr is no terminal here.
    completed = subprocess.run([str(tool), *map(str, arguments)],
                               capture_output=True, text=True)
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


def tool_picture(tool, tmp_path, command, options, picture=PICTURE):
    source, result = tmp_path / "in.png", tmp_path / "out.png"
    Image.fromarray(picture).save(source)
    run_tool(tool, command, source, "-o", result, *options)
    with Image.open(result) as image:
        return np.asarray(image.convert("RGBA"))


def level_list(text):
    """The tool's level list as the package takes it: an int or three."""
    levels = tuple(int(n) for n in text.split(","))
    return levels[0] if len(levels) == 1 else levels


REDUCERS = [
    ("posterize", ["--levels", "3"], lambda a: kvodither.posterize(a, 3)),
    ("posterize", ["--levels", "4,4,2"],
     lambda a: kvodither.posterize(a, (4, 4, 2))),
    ("posterize", ["--steps", "5,0,255"],
     lambda a: kvodither.posterize(a, steps=(5, 0, 255))),
    *[("diffuse", ["--kernel", kernel, "--levels", "2"],
       lambda a, kernel=kernel: kvodither.diffuse(a, 2, kernel=kernel))
      for kernel in ("floyd-steinberg", "burkes", "sierra2", "atkinson")],
    ("diffuse", ["--levels", "6,5,4"],
     lambda a: kvodither.diffuse(a, (6, 5, 4))),
    ("random", [], lambda a: kvodither.random_dither(a)),
    ("random", ["--seed", "42", "--levels", "3"],
     lambda a: kvodither.random_dither(a, 3, seed=42)),
    *[("bluenoise", ["--levels", levels],
       lambda a, levels=levels: kvodither.bluenoise(a, level_list(levels)))
      for levels in ("2", "3", "5", "4,4,2", "256,17,9")],
    ("bluenoise", ["--noise", "noise.png", "--levels", "3"],
     lambda a: kvodither.bluenoise(a, 3, texture=OWN_NOISE)),
    *[("matrix", ["--matrix", f"bayer{side}", "--levels", levels],
       lambda a, side=side, levels=levels: kvodither.matrix(
           a, int(levels), matrix=f"bayer{side}"))
      for side in (2, 4, 8, 16) for levels in ("2", "5")],
    ("matrix", ["--levels", "2"], lambda a: kvodither.matrix(a, 2)),
    ("matrix", ["--matrix", "matrix.txt", "--levels", "4"],
     lambda a: kvodither.matrix(a, 4, matrix=OWN_MATRIX)),
    ("fill", ["--color", "3366cc"], lambda a: kvodither.fill(a, 0x3366CC)),
    ("fill", ["--color", "80112233"],
     lambda a: kvodither.fill(a, 0x80112233)),
    ("zoom", ["--factor", "3"], lambda a: kvodither.zoom(a, 3)),
]


@pytest.mark.parametrize("command, options, call", REDUCERS,
                         ids=[f"{c} {' '.join(o)}" for c, o, _ in REDUCERS])
def test_same_pixels_as_the_tool(tool, tmp_path, command, options, call):
    Image.fromarray(OWN_NOISE).save(tmp_path / "noise.png")
    (tmp_path / "matrix.txt").write_text(
        "\n".join(" ".join(map(str, row)) for row in OWN_MATRIX) + "\n")
    options = [tmp_path / o if o in ("noise.png", "matrix.txt") else o
               for o in options]
    expected = tool_picture(tool, tmp_path, command, options)
    np.testing.assert_array_equal(call(PICTURE), expected)


@pytest.mark.parametrize("mode", ["L", "P", "RGB"])
def test_the_tool_and_the_package_read_pillow_modes_alike(tool, tmp_path,
                                                          mode):
    image = Image.fromarray(PICTURE[..., :3].copy())
    image = image.convert(mode) if mode != "P" else image.quantize(40)
    image.save(tmp_path / "in.png")
    run_tool(tool, "diffuse", tmp_path / "in.png", "-o", tmp_path / "out.png",
             "--levels", "3")
    with Image.open(tmp_path / "out.png") as expected:
        np.testing.assert_array_equal(
            np.asarray(kvodither.diffuse(image, 3).convert("RGB")),
            np.asarray(expected.convert("RGB")))


def test_alpha_class_as_the_tool(tool, tmp_path):
    for picture in (PICTURE, photo_like(9, 9, alpha=False)):
        Image.fromarray(picture).save(tmp_path / "in.png")
        printed = run_tool(tool, "alpha", tmp_path / "in.png")
        assert printed.endswith(f"({kvodither.alpha_class(picture)})\n")


@pytest.mark.parametrize("bounds", ["00000000,00ffffff", "ff000000,ffffffff",
                                    "01000000,fe000000", "12345678"])
def test_search_as_the_tool(tool, tmp_path, bounds):
    Image.fromarray(PICTURE).save(tmp_path / "in.png")
    printed = run_tool(tool, "search", tmp_path / "in.png", "--range", bounds)
    found = kvodither.search(PICTURE, *(int(b, 16) for b in bounds.split(",")))
    if found is None:
        assert printed == "not found\n"
    else:
        row, column = found
        assert printed == f"column {column}, row {row}\n"


def test_colours_as_the_tool(tool, tmp_path):
    Image.fromarray(PICTURE).save(tmp_path / "in.png")
    printed = run_tool(tool, "count", tmp_path / "in.png")
    assert printed == f"{kvodither.count_colors(PICTURE)} colours\n"
    listed = run_tool(tool, "count", tmp_path / "in.png", "--list")
    colors = [tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))
              for h in re.findall(r"#([0-9a-f]{6})", listed)]
    assert colors == [tuple(c) for c in kvodither.colors(PICTURE).tolist()]


@pytest.mark.parametrize("colors, bits", [(2, 1), (11, 4), (40, 8)])
def test_the_same_bmp_file_as_the_tool(tool, tmp_path, colors, bits):
    palette = kvodither.colors(kvodither.posterize(PICTURE, 4))[:colors]
    (tmp_path / "palette.txt").write_text(
        "".join(f"#{r:02x}{g:02x}{b:02x}\n" for r, g, b in palette.tolist()))
    Image.fromarray(PICTURE).save(tmp_path / "in.png")
    run_tool(tool, "palette", tmp_path / "in.png", "-o", tmp_path / "tool.bmp",
             "--palette", tmp_path / "palette.txt", "--bits", bits,
             "--dither", "none")
    kvodither.save_bmp(tmp_path / "package.bmp",
                       kvodither.remap(PICTURE, palette), palette, bits=bits)
    assert ((tmp_path / "package.bmp").read_bytes()
            == (tmp_path / "tool.bmp").read_bytes())


def read_tool_bmp(path):
    with Image.open(path) as image:
        return (np.asarray(image.convert("P") if image.mode == "1"
                           else image),
                np.asarray(image.getpalette(), np.uint8).reshape(-1, 3))


# The palettes the tool knows by name; both read the files under palettes/.
@pytest.mark.parametrize("name", [
    "bw", "grey4", "grey16", "cga", "ega", "vga16", "web216", "handheld-green",
    "fantasy16", "epaper3", "epaper7"])
def test_named_palettes_map_as_the_tools(tool, tmp_path, name):
    Image.fromarray(PICTURE).save(tmp_path / "in.png")
    run_tool(tool, "palette", tmp_path / "in.png", "-o", tmp_path / "out.bmp",
             "--palette", name, "--bits", 8, "--dither", "none")
    indices, palette = read_tool_bmp(tmp_path / "out.bmp")
    package = kvodither.remap(Image.fromarray(PICTURE), name)
    ours = np.asarray(package.getpalette(), np.uint8).reshape(-1, 3)
    np.testing.assert_array_equal(palette[:len(ours)], ours)
    np.testing.assert_array_equal(indices, np.asarray(package))


@pytest.mark.parametrize("colors", [2, 16, 200])
def test_the_palette_the_tool_builds(tool, tmp_path, colors):
    Image.fromarray(PICTURE).save(tmp_path / "in.png")
    run_tool(tool, "palette", tmp_path / "in.png", "-o", tmp_path / "out.bmp",
             "--colors", colors, "--bits", 8, "--dither", "none")
    indices, palette = read_tool_bmp(tmp_path / "out.bmp")
    # A BMP has no alpha: the tool lays the picture over white first.
    built = kvodither.build_palette(over_white(PICTURE), colors)
    np.testing.assert_array_equal(
        palette[:len(built)],
        [(c >> 16, c >> 8 & 0xFF, c & 0xFF) for c in built])
    np.testing.assert_array_equal(indices, kvodither.remap(PICTURE, built))
