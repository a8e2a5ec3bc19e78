#!/usr/bin/env python3
"""Writes kvodither/data/blue_noise_64.pgm, the tool's built-in noise texture.

The command-line tool makes its 64 x 64 void-and-cluster texture when it
runs. This script compiles a throwaway program against the tool's own
source of it, runs that, and stores the texture as a binary PGM of its grey
values (the tool's texture is grey and opaque; the script checks). Run it
again when the tool's texture changes; the package's tests compare the
package and the tool on the same pictures and fail until then.

    python3 python/scripts/make_blue_noise.py    (from the project's root)
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

PYTHON_DIR = Path(__file__).resolve().parent.parent
ROOT = PYTHON_DIR.parent
TOOLS = ROOT / "tools"
TARGET = PYTHON_DIR / "kvodither" / "data" / "blue_noise_64.pgm"

PROGRAM = """\
#include <cstdio>

#include "{header}"

int main() {{
  const kvodither::ArgbImage texture = kvodither::builtin_blue_noise();
  const int32_t size[2] = {{texture.width, texture.height}};
  std::fwrite(size, sizeof size, 1, stdout);
  std::fwrite(texture.pixels.data(), 4, texture.pixels.size(), stdout);
}}
"""


def tool_file(name):
    found = sorted(TOOLS.rglob(name))
    if len(found) != 1:
        sys.exit(f"expected one {name} under tools/, found {len(found)}")
    return found[0]


def main():
    source = tool_file("blue_noise.cpp")
    header = tool_file("blue_noise.h")
    sources = [source, tool_file("argb_image.cpp")]
    include_dirs = sorted({path.parent for path in TOOLS.rglob("*.h")})
    with tempfile.TemporaryDirectory() as work:
        program = Path(work, "print_texture.cpp")
        program.write_text(PROGRAM.format(header=header.relative_to(TOOLS)))
        binary = Path(work, "print_texture")
        compiler = os.environ.get("CXX", "c++")
        subprocess.run(
            [compiler, "-std=c++20", "-O2", "-ffp-contract=off",
             f"-I{TOOLS}", *(f"-I{d}" for d in include_dirs),
             str(program), *map(str, sources), "-o", str(binary)],
            check=True)
        output = subprocess.run([str(binary)], check=True,
                                capture_output=True).stdout
    width, height = np.frombuffer(output[:8], np.int32)
    words = np.frombuffer(output[8:], np.uint32)
    if words.size != width * height:
        sys.exit(f"the program wrote {words.size} texels for {width} x {height}")
    grey = words & 0xFF
    if not (np.all(words >> 24 == 0xFF)
            and np.array_equal(words & 0xFFFFFF, grey * 0x010101)):
        sys.exit("the tool's texture is no longer grey and opaque: a PGM "
                 "cannot hold it")
    header_line = f"P5\n{width} {height}\n255\n".encode()
    TARGET.write_bytes(header_line + grey.astype(np.uint8).tobytes())
    print(f"{TARGET.relative_to(ROOT)}: {width} x {height}, "
          f"{np.unique(grey).size} grey values")


if __name__ == "__main__":
    main()
