import importlib
import os
from pathlib import Path

import numpy as np
import pytest

SOURCE_ROOT = Path(__file__).resolve().parent.parent.parent


def argb_from_rgba(rgba):
    rgba = rgba.astype(np.uint32)
    return (rgba[..., 3] << 24 | rgba[..., 0] << 16 | rgba[..., 1] << 8
            | rgba[..., 2])


def rgba_from_argb(argb):
    return np.stack([argb >> 16, argb >> 8, argb, argb >> 24],
                    axis=-1).astype(np.uint8)


def required_module(name):
    """The module, which CI must have; elsewhere its absence skips."""
    if os.environ.get("CI") == "true":
        return importlib.import_module(name)
    return pytest.importorskip(name)


def over_white(rgba):
    """The tool's flattening: each channel over white by its alpha."""
    rgba = rgba.astype(np.uint32)
    alpha = rgba[..., 3:]
    return ((rgba[..., :3] * alpha + 255 * (255 - alpha) + 127) // 255
            ).astype(np.uint8)


def photo_like(height, width, seed=7, alpha=True):
    """Smooth colour ramps with grain, as photographs have, so that every
    dither has work to do; with ``alpha``, a transparent patch and a ramp of
    partial alpha along the bottom."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    rgba = np.empty((height, width, 4), np.uint8)
    grain = rng.integers(-12, 13, (height, width, 3))
    rgba[..., 0] = np.clip(255 * x / max(width - 1, 1) + grain[..., 0], 0, 255)
    rgba[..., 1] = np.clip(255 * y / max(height - 1, 1) + grain[..., 1], 0, 255)
    rgba[..., 2] = np.clip(128 + 100 * np.sin(x / 5 + y / 7) + grain[..., 2],
                           0, 255)
    rgba[..., 3] = 255
    if alpha:
        rgba[: height // 4, : width // 4, 3] = 0
        rgba[-2:, :, 3] = np.linspace(0, 255, width).astype(np.uint8)
    return rgba


@pytest.fixture
def rgba():
    return photo_like(37, 53)


@pytest.fixture
def opaque_rgba():
    return photo_like(37, 53, alpha=False)


@pytest.fixture(scope="session")
def tool():
    """The command-line tool: KVODITHER_TOOL, which must then exist, or the
    release build's, without which the comparisons are skipped."""
    named = os.environ.get("KVODITHER_TOOL")
    if named:
        if not Path(named).is_file():
            pytest.fail(f"KVODITHER_TOOL names {named}, which does not exist")
        return Path(named)
    path = SOURCE_ROOT / "build/release/tools/kvodither"
    if not path.is_file():
        pytest.skip(f"no kvodither tool at {path}: build it (make) or set "
                    "KVODITHER_TOOL")
    return path
