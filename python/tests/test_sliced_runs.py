"""The *_sliced functions: a SlicedRun per run, (done, total) after each
slice, the result only at the end.

The library gives itself a second per slice, so the pictures of a test run
in one slice. Where several are wanted, the export is replaced by one that
stops after every three rows, as the library does when its second is up:
posterize and fill handle each pixel on its own, so such a run must give
the same picture as a single call.
"""

import numpy as np
import pytest

import bare_exports as bare
import kvodither
import kvodither._library
from conftest import argb_from_rgba


def stop_every_three_rows(monkeypatch, name, calls):
    real = getattr(kvodither._library.lib, name)

    def export(pixels, width, height, *arguments):
        start = arguments[-1]
        calls.append(start)
        rows = min(start // width + 3, height)
        return real(pixels, width, rows, *arguments)

    monkeypatch.setattr(kvodither._library.lib, name, export)


def test_a_run_of_one_slice_yields_once(rgba):
    run = kvodither.diffuse_sliced(rgba, 3, kernel="atkinson")
    total = rgba.shape[0] * rgba.shape[1]
    assert run.total == total and iter(run) is run
    assert list(run) == [(total, total)]
    np.testing.assert_array_equal(run.result,
                                  kvodither.diffuse(rgba, 3, kernel="atkinson"))
    assert list(run) == []


@pytest.mark.parametrize("name, start_run, finish", [
    ("kvoImagePalette", lambda a: kvodither.posterize_sliced(a, 3),
     lambda a: kvodither.posterize(a, 3)),
    ("kvoDrawRGB", lambda a: kvodither.fill_sliced(a, 0x3366CC),
     lambda a: kvodither.fill(a, 0x3366CC)),
])
def test_progress_after_each_slice(monkeypatch, rgba, name, start_run, finish):
    expected = finish(rgba)
    calls = []
    stop_every_three_rows(monkeypatch, name, calls)
    height, width = rgba.shape[:2]
    run = start_run(rgba)
    seen = []
    for done, total in run:
        assert total == height * width
        seen.append(done)
        if done < total:
            with pytest.raises(RuntimeError, match="the run is not finished"):
                run.result
    assert seen == [min(rows, height) * width for rows in range(3, height + 3, 3)]
    assert calls == [0] + seen[:-1]
    np.testing.assert_array_equal(run.result, expected)


def test_run_returns_the_result(monkeypatch, rgba):
    stop_every_three_rows(monkeypatch, "kvoImagePalette", [])
    argb = argb_from_rgba(rgba)
    run = kvodither.posterize_sliced(argb, 5, out=argb)
    assert run.run() is argb
    np.testing.assert_array_equal(
        argb, bare.sliced(bare.kvoImagePalette, argb_from_rgba(rgba), 0x040404))


def test_remap_counts_rows(rgba):
    run = kvodither.remap_sliced(rgba, [(0, 0, 0), (255, 255, 255)])
    assert run.total == rgba.shape[0]
    assert list(run) == [(run.total, run.total)]
    assert run.result.shape == rgba.shape[:2]


def test_arguments_are_checked_when_the_run_is_made(rgba):
    with pytest.raises(ValueError, match="levels"):
        kvodither.diffuse_sliced(rgba, 0)


@pytest.mark.parametrize("bad_result, message", [
    (lambda start, total: 0,
     "kvoImagePalette returned 0: a size below 1, start outside 0 .. width "
     r"\* height - 1, null pixels"),
    (lambda start, total: start,
     r"kvoImagePalette returned (\d+) from \1 of \d+"),
    (lambda start, total: total + 1, "kvoImagePalette returned"),
])
def test_a_failure_in_the_run_raises_and_leaves_no_result(
        monkeypatch, rgba, bad_result, message):
    real = kvodither._library.lib.kvoImagePalette

    def export(pixels, width, height, levels, start):
        if start > 0:
            return bad_result(start, width * height)
        return real(pixels, width, 2, levels, start)

    monkeypatch.setattr(kvodither._library.lib, "kvoImagePalette", export)
    run = kvodither.posterize_sliced(rgba)
    assert next(run)[0] == 2 * rgba.shape[1]
    with pytest.raises(kvodither.LibraryError, match=message):
        next(run)
    with pytest.raises(RuntimeError, match="not finished"):
        run.result
    with pytest.raises(kvodither.LibraryError):
        kvodither.posterize(rgba)
