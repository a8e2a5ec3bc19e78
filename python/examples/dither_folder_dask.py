"""Dither a folder of pictures on a Dask cluster, one task per picture.

    python3 dither_folder_dask.py INPUT_FOLDER OUTPUT_FOLDER [SCHEDULER]

Without SCHEDULER it starts a LocalCluster of two worker processes on this
machine; with one (tcp://host:8786) it runs on that cluster, whose workers
need numpy, Pillow and kvodither installed. Pictures travel to the workers
as their files' bytes and come back as PNG bytes, so the workers need no
shared folder. Every result is the same as dithering the file here.
"""

from __future__ import annotations

import io
import sys
from pathlib import Path
from typing import List, Optional

from distributed import Client, LocalCluster
from PIL import Image

import kvodither

PALETTE = "ega"
SUFFIXES = {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".webp", ".tif",
            ".tiff"}


def dither_bytes(data: bytes) -> bytes:
    """One picture's file in, the PNG of it dithered onto PALETTE out."""
    with Image.open(io.BytesIO(data)) as image:
        result = kvodither.dither(image.convert("RGB"), PALETTE,
                                  serpentine=True)
    buffer = io.BytesIO()
    result.save(buffer, "PNG")
    return buffer.getvalue()


def pictures(folder: Path) -> List[Path]:
    return sorted(path for path in folder.iterdir()
                  if path.suffix.lower() in SUFFIXES)


def worker_count(client: Client) -> int:
    return len(client.scheduler_info()["workers"])


def dither_folder(client: Client, source: Path, target: Path) -> List[Path]:
    """Each picture of ``source`` dithered as a PNG of the same name in
    ``target``, one task a picture."""
    paths = pictures(source)
    futures = client.map(dither_bytes, [path.read_bytes() for path in paths],
                         pure=False)
    target.mkdir(parents=True, exist_ok=True)
    written = []
    for path, png in zip(paths, client.gather(futures)):
        output = target / (path.stem + ".png")
        output.write_bytes(png)
        written.append(output)
    return written


def main(arguments: List[str]) -> None:
    source, target = Path(arguments[0]), Path(arguments[1])
    scheduler: Optional[str] = arguments[2] if len(arguments) > 2 else None
    if scheduler is not None:
        with Client(scheduler) as client:
            written = dither_folder(client, source, target)
            workers = worker_count(client)
    else:
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, \
                Client(cluster) as client:
            written = dither_folder(client, source, target)
            workers = worker_count(client)
    print(f"{len(written)} pictures dithered into {target} by {workers} "
          "workers")


if __name__ == "__main__":
    main(sys.argv[1:])
