#!/usr/bin/env python3
"""The deepest stack of each export, from GCC's per-unit call graphs.

    scripts/check_stack.py BUILD_DIR [--limit BYTES] [--verbose]

BUILD_DIR is a build of the library made with -fstack-usage and
-fcallgraph-info=su (the `stack` preset), which leave a .ci file beside each
object: every function the unit defines with the bytes of its frame, and
every call it makes after inlining. From each name of src/kvoDither.map the
script follows those calls, and the calls through pointers as the table
below resolves them, and adds up the frames along the deepest path. It
prints that figure per export and fails when one exceeds the limit (16 KiB),
when a frame is unbounded (alloca, variable-length arrays), when calls
recurse, and when a call through a pointer is met that the table does not
resolve, so that no path is left out unseen.

Functions of the C and C++ runtime (memcpy, fopen, operator new, ...)
record no frame in the build and count 0: the figure is the library's own.
"""

import argparse
import re
import sys
from pathlib import Path

DEFAULT_LIMIT = 16 * 1024

# Every call through a pointer in the library, by the file the call is
# written in (as the call graph gives its place), with every function the
# pointer can hold: the row kernels of the family's tables that
# choose_kernels() picks from (the scalar reference and every twin, AVX2 and
# NEON), or the library's own clock, random source, working memory and file
# output, which the exports pass in. A twin of an instruction set the build
# has none of is not compiled, and so not required: an x86-64 build checks
# the AVX2 twins, an arm64 build the NEON ones. A file whose pointer calls reach
# different things would be keyed "file@caller" (the caller's name).
INDIRECT_TARGETS = {
    "src/frame/slice_timer.h": [
        "kvo::{anonymous}::read_steady_milliseconds",
    ],
    "src/frame/working_memory.h": [
        "kvo::allocate_from_heap",
        "kvo::allocate_zeroed_from_heap",
    ],
    "src/reduce/random_dither.cpp": [
        "kvo::{anonymous}::seed_c_library",
        "kvo::{anonymous}::draw_c_library",
        "kvo::{anonymous}::read_calendar",
    ],
    "src/reduce/posterize.cpp": [
        "kvo::posterize_row_scalar",
        "kvo::posterize_row_avx2",
        "kvo::posterize_row_neon",
    ],
    "src/reduce/error_diffusion.cpp": [
        "kvo::diffuse_row_scalar",
        "kvo::diffuse_row_avx2",
        "kvo::band_fits_avx2",
        "kvo::diffuse_band_avx2",
    ],
    "src/frame/slice_walk.h": [
        "kvo::BandWalk::end_row",
    ],
    "src/palette/candidate_cells.cpp": [
        "kvo::sole_entry_of_cube",
        "kvo::sole_entry_of_cube_avx2",
        "kvo::box_candidates",
        "kvo::box_candidates_avx2",
    ],
    "src/reduce/tiled_threshold.cpp": [
        "kvo::tiled_threshold_row_scalar",
        "kvo::tiled_threshold_row_avx2",
        "kvo::tiled_threshold_row_neon",
    ],
    "src/utility/enlarge.cpp": [
        "kvo::enlarge_row_scalar",
        "kvo::enlarge_row_avx2",
        "kvo::enlarge_row_neon",
    ],
    "src/utility/alpha_class.cpp": [
        "kvo::alpha_class_row_scalar",
        "kvo::alpha_class_row_avx2",
        "kvo::alpha_class_row_neon",
    ],
    "src/utility/value_search.cpp": [
        "kvo::find_in_range_row_scalar",
        "kvo::find_in_range_row_avx2",
        "kvo::find_in_range_row_neon",
    ],
    "src/utility/color_fill.cpp": [
        "kvo::fill_color_row_scalar",
        "kvo::fill_color_row_avx2",
        "kvo::fill_color_row_neon",
    ],
    "src/palette/palette_mapping.cpp": [
        "kvo::map_palette_row_scalar",
        "kvo::map_palette_row_avx2",
        "kvo::map_palette_row_neon",
    ],
    # The row kernels of diffusion onto a palette and onto the levels, the
    # scalar reference and the AVX2 twin of each, and the twins' bands, from
    # the one walk of both exports.
    "src/reduce/exact_band_rows.h": [
        "kvo::{anonymous}::diffuse_palette_row",
        "kvo::{anonymous}::diffuse_palette_row_avx2",
        "kvo::{anonymous}::diffuse_palette_band_avx2",
        "kvo::{anonymous}::diffuse_level_row",
        "kvo::{anonymous}::diffuse_level_row_avx2",
        "kvo::{anonymous}::diffuse_level_band_avx2",
    ],
    # The threshold pass and then the resolving pass of each stretch, both
    # from the family's table: either call may reach any of them.
    "src/palette/palette_threshold.cpp": [
        "kvo::threshold_pass_scalar",
        "kvo::threshold_pass_avx2",
        "kvo::threshold_pass_neon",
        "kvo::resolve_threshold_keys",
        "kvo::resolve_threshold_keys_avx2",
        "kvo::resolve_threshold_keys_neon",
    ],
    "src/palette/kmeans_refinement.cpp": [
        "kvo::nearest_palette_index",
        "kvo::nearest_palette_index_avx2",
        "kvo::nearest_palette_index_neon",
    ],
    "src/files/replacement_file.cpp": [
        "kvo::{anonymous}::create_new_standard",
        "kvo::{anonymous}::open_in_place_standard",
        "kvo::{anonymous}::write_standard",
        "kvo::{anonymous}::close_standard",
    ],
}

# Functions that call themselves, with the most frames of them a call can
# stack up, and why.
RECURSION_DEPTHS = {
    # The median cut of a palette: at most 256 members in groups of 16, and
    # each call splits its groups in halves, so 256, 128, 64, 32, then 16
    # members, which split no further.
    "kvo::{anonymous}::split": 5,
    # std::sort's introsort recurses on one part and loops on the other,
    # falling back to a heap sort once 2 x log2(n) levels are used up. The
    # palette builder sorts at most 2^18 points (its 64^3 colour cells), so
    # at most 36 levels.
    "std::__introsort_loop": 36,
}

# The suffixes of the twins, by instruction set.
TWIN_SUFFIXES = ("_avx2", "_neon")

INDIRECT = "__indirect_call"
FIELD = re.compile(r'(\w+): "((?:[^"\\]|\\.)*)"')
FRAME = re.compile(r"^(\d+) bytes \(([a-z,]+)\)$")


class Function:
    def __init__(self, title, signature):
        self.title = title
        self.signature = signature
        self.name = qualified_name(signature)
        # A part of a function that GCC split off or specialised is named
        # by its clone number alone.
        clone = re.search(r"\.(part|constprop|isra|cold)\.?\d*$", title)
        if clone and not re.match(r"[A-Za-z_]", self.name):
            self.name = title.rsplit(":", 1)[-1]
        self.frame = None  # bytes, once a unit defines it
        self.unbounded = False
        self.calls = set()  # titles
        self.indirect_sites = set()  # "file:line:col"


def qualified_name(signature):
    """kvo::f of "void kvo::f(int) [with ...]": the name before its
    parameters, without the return type."""
    depth = 0
    for i, ch in enumerate(signature):
        if ch in "<[":
            depth += 1
        elif ch in ">]":
            depth -= 1
        elif ch == "(" and depth == 0:
            head = signature[:i]
            break
    else:
        head = signature
    depth = 0
    for i in range(len(head) - 1, -1, -1):
        ch = head[i]
        if ch == ">":
            depth += 1
        elif ch == "<":
            depth -= 1
        elif ch == " " and depth == 0:
            return head[i + 1:]
    return head


def site_file(site):
    """src/reduce/x.cpp of "/anywhere/src/reduce/x.cpp:12:5"."""
    path = site.rsplit(":", 2)[0]
    marker = path.rfind("/src/")
    return path[marker + 1:] if marker >= 0 else path


def read_graphs(build_dir):
    functions = {}
    # The library's units: the examples and tests link it, they are not it.
    units = sorted((build_dir / "src").rglob("*.ci"))
    for unit in units:
        for line in unit.read_text(errors="replace").splitlines():
            fields = dict(FIELD.findall(line))
            if line.startswith("node:"):
                title = fields["title"]
                parts = fields.get("label", title).split("\\n")
                function = functions.get(title)
                if function is None or not function.signature:
                    # Named by its node, even where an edge met it first.
                    known = function
                    function = functions[title] = Function(title, parts[0])
                    if known is not None:
                        function.calls = known.calls
                        function.indirect_sites = known.indirect_sites
                for part in parts[1:]:
                    frame = FRAME.match(part)
                    if frame:
                        # An inline function is emitted by each unit that
                        # needs it: the largest of its frames stands.
                        size = int(frame.group(1))
                        function.frame = max(function.frame or 0, size)
                        kind = frame.group(2)
                        function.unbounded |= kind == "dynamic"
            elif line.startswith("edge:"):
                source = functions.setdefault(
                    fields["sourcename"], Function(fields["sourcename"], ""))
                target = fields["targetname"]
                if target == INDIRECT:
                    source.indirect_sites.add(fields.get("label", "?"))
                else:
                    source.calls.add(target)
    return units, functions


def exported_names(map_file):
    names = []
    in_global = False
    for line in map_file.read_text().splitlines():
        line = line.strip()
        if line.startswith("global:"):
            in_global = True
        elif line.startswith("local:"):
            in_global = False
        elif in_global and re.fullmatch(r"[A-Za-z_]\w*;", line):
            names.append(line[:-1])
    return names


class Checker:
    def __init__(self, functions):
        self.functions = functions
        self.by_name = {}
        for function in functions.values():
            if function.frame is not None:
                self.by_name.setdefault(function.name, []).append(function)
        self.twin_sets = {suffix for suffix in TWIN_SUFFIXES
                          if any(name.endswith(suffix)
                                 for name in self.by_name)}
        self.errors = []
        self.deepest = {}  # title -> (bytes, path)
        self.open = set()

    def indirect_targets(self, caller, site):
        file = site_file(site)
        key = f"{file}@{caller.name}"
        names = INDIRECT_TARGETS.get(key, INDIRECT_TARGETS.get(file))
        if names is None:
            self.errors.append(
                f"{caller.name}: a call through a pointer at {file}"
                f"{site[len(site.rsplit(':', 2)[0]):]} that "
                "scripts/check_stack.py does not resolve; list what it can "
                "call in INDIRECT_TARGETS")
            return []
        # A twin the build has but the list lacks would be left out.
        for name in names:
            base = re.sub(r"_(scalar|avx2|neon)$", "", name)
            for suffix in TWIN_SUFFIXES:
                twin = base + suffix
                if base != name and twin in self.by_name and \
                        twin not in names:
                    self.errors.append(
                        f"{twin} is a twin of {name}, which {file} calls "
                        "through a pointer, but INDIRECT_TARGETS does not "
                        "list it")
        targets = []
        for name in names:
            defined = self.by_name.get(name)
            if defined:
                targets.extend(defined)
            elif not name.endswith(tuple(TWIN_SUFFIXES)) or \
                    name.endswith(tuple(self.twin_sets)):
                self.errors.append(
                    f"{name}, which {file} may call through a pointer, is "
                    "defined nowhere in the build; update INDIRECT_TARGETS")
        return [target.title for target in targets]

    def defined(self, title):
        """The function of `title`, or of the constructor or destructor
        that GCC emits for it (the complete object's is an alias of the base
        object's)."""
        function = self.functions.get(title)
        if function is not None and function.frame is not None:
            return function
        for complete, base in (("C1E", "C2E"), ("D1E", "D2E")):
            alias = self.functions.get(title.replace(complete, base, 1))
            if alias is not None and alias.frame is not None:
                return alias
        return function

    def deepest_from(self, title):
        """The deepest stack from entering `title`, with its path."""
        if title in self.deepest:
            return self.deepest[title]
        function = self.defined(title)
        if function is None or function.frame is None:
            name = function.name if function else title
            if name.startswith("kvo::") or title.startswith("kvo"):
                self.errors.append(f"{name} is called but no unit records "
                                   "its frame: was it built with the flags?")
            # A function of the C or C++ runtime.
            return 0, []
        if title in self.open:
            self.errors.append(f"{function.name} calls itself through "
                               "others: its stack has no bound")
            return 0, []
        if function.unbounded:
            self.errors.append(f"{function.name} has a frame of unbounded "
                               "size (alloca or a variable-length array)")
        self.open.add(title)
        callees = set(function.calls)
        for site in sorted(function.indirect_sites):
            callees.update(self.indirect_targets(function, site))
        frames = 1
        if function.title in callees:
            callees.discard(function.title)
            frames = RECURSION_DEPTHS.get(function.name, 0)
            if frames == 0:
                self.errors.append(
                    f"{function.name} calls itself: give the most frames it "
                    "can stack up in RECURSION_DEPTHS, or unroll it")
                frames = 1
        below, path = 0, []
        for callee in sorted(callees):
            size, callee_path = self.deepest_from(callee)
            if size > below:
                below, path = size, callee_path
        self.open.discard(title)
        result = (frames * function.frame + below, [function] * frames + path)
        self.deepest[title] = result
        return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--limit", type=int, default=DEFAULT_LIMIT,
                        help="bytes of stack an export may use (16384)")
    parser.add_argument("--map", type=Path,
                        default=Path(__file__).resolve().parent.parent /
                        "src" / "kvoDither.map")
    parser.add_argument("--verbose", action="store_true",
                        help="print the deepest path of each export")
    args = parser.parse_args()

    units, functions = read_graphs(args.build_dir)
    if not units:
        print(f"check_stack: no .ci files under {args.build_dir}; build it "
              "with -fcallgraph-info=su (cmake --preset stack)",
              file=sys.stderr)
        return 2
    checker = Checker(functions)
    exports = exported_names(args.map)
    worst = 0
    over = []
    print(f"deepest stack of each export, {len(units)} units "
          f"(limit {args.limit} bytes):")
    for name in exports:
        if name not in functions or functions[name].frame is None:
            checker.errors.append(f"the export {name} is defined in no unit")
            continue
        size, path = checker.deepest_from(name)
        worst = max(worst, size)
        mark = "  OVER" if size > args.limit else ""
        print(f"  {name:<18} {size:>7} bytes{mark}")
        if args.verbose or size > args.limit:
            for function in path:
                print(f"      {function.frame:>7}  {function.name}")
        if size > args.limit:
            over.append(name)
    sys.stdout.flush()
    for error in dict.fromkeys(checker.errors):
        print(f"check_stack: {error}", file=sys.stderr)
    if over:
        print(f"check_stack: {', '.join(over)} exceed {args.limit} bytes",
              file=sys.stderr)
    if over or checker.errors:
        return 1
    print(f"every export within {args.limit} bytes (deepest {worst})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
