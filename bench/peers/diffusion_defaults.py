#!/usr/bin/env python3
"""The blurred difference (the mean absolute difference of two pictures after
Pillow's GaussianBlur(2)) of kvodither's error diffusion on photographs, for
every kernel with and without --serpentine and --linear, onto 16 colours
built for the picture, the EGA palette, black and white and four greys (the
last two against the photograph made grey as Pillow's mode L makes it). The
tool's defaults (Floyd-Steinberg, rows left to right, the picture's own
values) are the figures each row is divided by.

  diffusion_defaults.py --tool build/release/tools/kvodither photo.ppm...
"""
import argparse
import os
import subprocess
import tempfile

import numpy as np
from PIL import Image

from palette_exports import blurred, blurred_difference

KERNELS = ["fs", "burkes", "sierra2", "atkinson", "jjn", "stucki", "sierra3",
           "sierra-lite", "false-fs"]
CASES = [("16 colours", ["--colors", "16"], False),
         ("ega", ["--palette", "ega"], False),
         ("mono", ["--mono"], True),
         ("grey 4", ["--grey", "4"], True)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("photos", nargs="+")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.png")
        for photo in args.photos:
            colour = Image.open(photo).convert("RGB")
            grey = colour.convert("L").convert("RGB")
            originals = {False: blurred(np.asarray(colour)),
                         True: blurred(np.asarray(grey))}
            for name, options, is_grey in CASES:
                figures = {}
                for kernel in KERNELS:
                    for serpentine in (False, True):
                        for linear in (False, True):
                            command = [args.tool, "diffuse", photo, "-o", out,
                                       "-q", "--kernel", kernel] + options
                            command += ["--serpentine"] * serpentine
                            command += ["--linear"] * linear
                            subprocess.run(command, check=True)
                            result = np.asarray(
                                Image.open(out).convert("RGB"))
                            figures[(kernel, serpentine, linear)] = \
                                blurred_difference(originals[is_grey], result)
                default = figures[("fs", False, False)]
                ranked = sorted(figures.items(), key=lambda item: item[1])
                print(f"{os.path.basename(photo)}, {name}: default "
                      f"{default:.4f}; best " + ", ".join(
                          f"{k}{' serpentine' * s}{' linear' * l} "
                          f"{v / default:.3f}"
                          for (k, s, l), v in ranked[:4])
                      + "; fs serpentine "
                      f"{figures[('fs', True, False)] / default:.3f}, fs linear "
                      f"{figures[('fs', False, True)] / default:.3f}")


if __name__ == "__main__":
    main()
