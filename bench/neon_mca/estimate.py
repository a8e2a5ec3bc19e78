#!/usr/bin/env python3
"""Estimates each NEON twin's throughput against its scalar reference with
llvm-mca, since timings under qemu say nothing about speed.

Each kernel is compiled as the arm64 build compiles it (the commands of
build/arm64/compile_commands.json, with -S), the loop that does a job's work
is found in the assembly (loops.py), and llvm-mca gives its cycles per
iteration on a Cortex-A72 and a Neoverse N1. A job's cost is the cycles of
its loop over the pixels one iteration handles; where a loop runs an inner
loop several times a block (the rungs of a ladder, a pixel's copies), the
inner loop's cycles count that many times with the rest of the outer loop
once. Branches are taken as written, every instruction of the loop once,
and the data as in cache: an estimate of the steady state, not a timing.

    python3 bench/neon_mca/estimate.py [ARM64_BUILD]   (default build/arm64)
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loops  # noqa: E402

CPUS = ["cortex-a72", "neoverse-n1"]
ITERATIONS = 200


class Side:
    """Where a job's work lies in one kernel: the loop holding `pick` (a
    regex, at least `count` times, none of `exclude`), with `pixels` per
    iteration; with `inner`, that loop runs `repeat` times per iteration of
    the loop around it. `straight` takes the function from its entry to its
    first return instead, and the bodies of `callees` with it."""

    def __init__(self, source, symbol, pick=None, pixels=1, count=1,
                 exclude=None, inner=False, repeat=1, avoid=None,
                 straight=False, callees=()):
        self.__dict__.update(locals())
        del self.__dict__["self"]


def posterize_twin(rungs):
    return Side("src/reduce/posterize_neon.cpp", r"_ZN3kvo18posterize_row_neon\S*",
                pick=r"^cmhs", count=4, inner=True, repeat=rungs, pixels=16)


def tiled_twin(rungs):
    return Side("src/reduce/tiled_threshold_neon.cpp",
                r"_ZN3kvo24tiled_threshold_row_neon\S*", pick=r"^cmhs", count=2,
                exclude=r"^(bsl|bit|bif)\s", inner=True, repeat=rungs, pixels=8)


POSTERIZE_SCALAR = Side("src/reduce/posterize.cpp",
                        r"_ZN3kvo20posterize_row_scalar\S*", pick=r"^ldrb")
TILED_SCALAR = Side("src/reduce/tiled_threshold.cpp",
                    r"_ZN3kvo26tiled_threshold_row_scalar\S*", pick=r"^csel")

JOBS = [
    ("posterise, 3 steps a channel (4 levels)", POSTERIZE_SCALAR, posterize_twin(3)),
    ("posterise, 8 steps", POSTERIZE_SCALAR, posterize_twin(8)),
    ("posterise, 16 steps", POSTERIZE_SCALAR, posterize_twin(16)),
    ("posterise, 32 steps, were the twin to climb them", POSTERIZE_SCALAR,
     posterize_twin(32)),
    ("blue noise or ordered, 3 steps (one key row)", TILED_SCALAR, tiled_twin(3)),
    ("blue noise or ordered, 8 steps (one key row)", TILED_SCALAR, tiled_twin(8)),
    ("blue noise or ordered, 16 steps (one key row)", TILED_SCALAR, tiled_twin(16)),
    ("blue noise or ordered, 32 steps (one key row)", TILED_SCALAR, tiled_twin(32)),
    ("fill",
     Side("src/utility/color_fill.cpp", r"_ZN3kvo21fill_color_row_scalar\S*",
          pick=r"^orr"),
     Side("src/utility/color_fill_neon.cpp", r"_ZN3kvo19fill_color_row_neon\S*",
          pick=r"^(bsl|bit|bif)\s", pixels=8)),
    ("alpha check, opaque run",
     Side("src/utility/alpha_class.cpp", r"_ZN3kvo22alpha_class_row_scalar\S*",
          pick=r"^cmp\s+w\d+, 255"),
     Side("src/utility/alpha_class_neon.cpp", r"_ZN3kvo20alpha_class_row_neon\S*",
          pick=r"^umin\s", count=3, pixels=16)),
    ("search, no match",
     Side("src/utility/value_search.cpp", r"_ZN3kvo24find_in_range_row_scalar\S*",
          pick=r"^sub\s", count=4, pixels=4),
     Side("src/utility/value_search_neon.cpp", r"_ZN3kvo22find_in_range_row_neon\S*",
          pick=r"^cmhs", count=4, pixels=16)),
    ("zoom x2 (per output pixel)",
     Side("src/utility/enlarge.cpp", r"_ZN3kvo18enlarge_row_scalar\S*",
          pick=r"^str\s+w\d+, \[x\d+\], 4", inner=True, repeat=2, pixels=2),
     Side("src/utility/enlarge_neon.cpp", r"_ZN3kvo16enlarge_row_neon\S*",
          pick=r"^st2\s", pixels=8)),
    ("nearest of 256 colours, one search settled by its first group",
     Side("src/palette/nearest_palette.cpp", r"_ZN3kvo21nearest_palette_index\S*",
          pick=r"^madd", count=2, avoid=r"^bl\s", pixels=1 / 256),
     Side("src/palette/nearest_palette_neon.cpp",
          r"_ZN3kvo26nearest_palette_index_neon\S*", straight=True,
          callees=(r"_ZN3kvo12_GLOBAL__N_115group_distances\S*",), pixels=1)),
]


def compile_commands(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        return {os.path.realpath(entry["file"]): entry for entry in json.load(f)}


def assembly(entry, out):
    arguments = shlex.split(entry["command"])
    # The same command, writing assembly without debug information (which
    # changes no instruction) in place of the object file.
    kept, skip = [], False
    for argument in arguments:
        if skip:
            skip = False
            continue
        if argument in ("-o", "-c", "-MF", "-MT"):
            skip = argument != "-c"
            continue
        if argument in ("-MD",) or argument.startswith("-g"):
            continue
        kept.append(argument)
    kept += ["-g0", "-S", "-o", out]
    subprocess.run(kept, cwd=entry["directory"], check=True)
    with open(out) as f:
        return f.read()


def cycles(text, cpu):
    result = subprocess.run(
        ["llvm-mca", "-mtriple=aarch64", "-mcpu=" + cpu,
         "-iterations=%d" % ITERATIONS],
        input=text, capture_output=True, text=True, check=True)
    total = int(re.search(r"^Total Cycles:\s+(\d+)", result.stdout, re.M).group(1))
    return total / ITERATIONS


def chosen_loop(function, side):
    candidates = []
    for loop in function.loops():
        texts = [function.instructions[i] for i in loop]
        hits = sum(1 for t in texts if re.search(side.pick, t))
        if hits < side.count:
            continue
        if side.exclude and any(re.search(side.exclude, t) for t in texts):
            continue
        candidates.append(loop)
    if not candidates:
        raise LookupError("no loop of %s holds %s" % (side.symbol, side.pick))
    return min(candidates, key=len)


def cost_per_pixel(side, sources, cpu):
    code = sources[side.source]
    function = loops.Function(loops.function_lines(code, side.symbol), side.avoid)
    if side.straight:
        text = function.text(function.straight_line())
        for callee in side.callees:
            body = loops.Function(loops.function_lines(code, callee))
            text += body.text(range(len(body.instructions)))
        return cycles(text, cpu) / side.pixels
    loop = chosen_loop(function, side)
    if not side.inner:
        return cycles(function.text(loop), cpu) / side.pixels
    outer = loops.enclosing(function.loops(), loop)
    rest = [i for i in outer if i not in set(loop)]
    return (cycles(function.text(loop), cpu) * side.repeat +
            cycles(function.text(rest), cpu)) / side.pixels


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.join(root, sys.argv[1] if len(sys.argv) > 1 else "build/arm64")
    commands = compile_commands(build)
    sources = {}
    with tempfile.TemporaryDirectory() as scratch:
        for _, reference, twin in JOBS:
            for side in (reference, twin):
                if side.source not in sources:
                    entry = commands[os.path.realpath(os.path.join(root, side.source))]
                    out = os.path.join(scratch, os.path.basename(side.source) + ".s")
                    sources[side.source] = assembly(entry, out)
    unit = "cycles a pixel (a search for the last job)"
    print("| job | " + " | ".join(
        "%s reference | %s twin | twin / reference" % (cpu, cpu) for cpu in CPUS) + " |")
    print("|---|" + "---:|" * (3 * len(CPUS)))
    for name, reference, twin in JOBS:
        cells = []
        for cpu in CPUS:
            r = cost_per_pixel(reference, sources, cpu)
            t = cost_per_pixel(twin, sources, cpu)
            cells += ["%.2f" % r, "%.2f" % t, "%.2fx" % (t / r)]
        print("| %s | %s |" % (name, " | ".join(cells)))
    print("\n(%s, llvm-mca %s iterations)" % (unit, ITERATIONS))


if __name__ == "__main__":
    main()
