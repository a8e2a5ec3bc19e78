// The pixel utilities (zoom, alphaClass, search, fill) and the palette
// exports on 24-bit DIBs (remap, countColors).
import { Blocks, wasm } from './wasm_module.js';
import { wholeNumber } from './options.js';
import { paletteEntries } from './palettes.js';
import { givePicture, readPicture } from './pictures.js';
import { SlicedRun } from './sliced_run.js';

function colorWord(color, name = 'color') {
  if (Array.isArray(color)) {
    if (color.length !== 3) throw new RangeError(`${name} must be a number or [red, green, blue]`);
    const [red, green, blue] = color.map((value) => wholeNumber(value, name, 0, 255));
    return (red << 16) | (green << 8) | blue;
  }
  return wholeNumber(color, name, 0, 0xffffffff);
}

// The picture `factor` times larger, each pixel a factor x factor square.
export function zoom(img, factor) {
  const picture = readPicture(img);
  wholeNumber(factor, 'factor', 1, 0x7fffffff);
  const width = picture.width * factor;
  const height = picture.height * factor;
  if (width * height > 0x7fffffff) throw new RangeError('zoom: the result would have more than 2^31 - 1 pixels');
  const blocks = new Blocks();
  try {
    const pixels = blocks.words(picture.argb);
    const destination = blocks.words(new Uint32Array(width * height));
    if (wasm._kvoZoom(pixels.address, picture.width, picture.height, destination.address, factor) !== 1) {
      throw new RangeError('kvoZoom refused its arguments');
    }
    return givePicture(picture, width, height, destination.u32);
  } finally {
    blocks.free();
  }
}

// 0 when every pixel is opaque, 1 when some are transparent (alpha 0) and
// the rest opaque, 2 when some pixel has an alpha from 1 to 254.
export function alphaClass(img) {
  const picture = readPicture(img);
  const blocks = new Blocks();
  try {
    return wasm._kvoAlphaCheck(blocks.words(picture.argb).address, picture.width, picture.height);
  } finally {
    blocks.free();
  }
}

const SEARCH_COLUMNS = 65536;
const SEARCH_ROWS = 32768;

// [row, column] of the first pixel, row by row from the top, whose ARGB
// word lies between low and high (inclusive, either order; high defaults to
// low), or null. The library's answer holds rows up to 32767: a taller
// picture is searched in bands of that many rows.
export function search(img, low, high = low) {
  const picture = readPicture(img);
  wholeNumber(low, 'low', 0, 0xffffffff);
  wholeNumber(high, 'high', 0, 0xffffffff);
  if (picture.width > SEARCH_COLUMNS) {
    throw new RangeError(`search takes pictures of up to ${SEARCH_COLUMNS} columns, not ${picture.width}`);
  }
  const blocks = new Blocks();
  try {
    const pixels = blocks.words(picture.argb);
    for (let top = 0; top < picture.height; top += SEARCH_ROWS) {
      const rows = Math.min(SEARCH_ROWS, picture.height - top);
      const found = wasm._kvoSearchARGB(pixels.address + top * picture.width * 4, picture.width, rows, low, high);
      if (found >= 0) return [top + (found >>> 16), found & 0xffff];
    }
    return null;
  } finally {
    blocks.free();
  }
}

// Every visible pixel keeps its alpha and takes `color` (0xRRGGBB, or
// [red, green, blue]).
export function fillSliced(img, color) {
  const picture = readPicture(img);
  const word = colorWord(color) & 0xffffff;
  const blocks = new Blocks();
  const pixels = blocks.words(picture.argb);
  const { width, height } = picture;
  // One block: if it cannot be had, nothing is left to release.
  return new SlicedRun({
    name: 'fill',
    total: width * height,
    call: (start) => wasm._kvoDrawRGB(pixels.address, width, height, word, start),
    finish: () => givePicture(picture, width, height, pixels.u32),
    release: () => blocks.free(),
  });
}

export function fill(img, color) { return fillSliced(img, color).run(); }

// A 24-bit DIB of the picture's colours: bottom-up rows of blue, green, red
// bytes, each row padded to 4 bytes.
function colourDib(picture, blocks) {
  const stride = Math.ceil((picture.width * 3) / 4) * 4;
  const dib = blocks.bytes(stride * picture.height);
  const bytes = dib.u8;
  for (let y = 0; y < picture.height; y += 1) {
    const row = (picture.height - 1 - y) * stride;
    for (let x = 0; x < picture.width; x += 1) {
      const word = picture.argb[y * picture.width + x];
      bytes[row + 3 * x] = word;
      bytes[row + 3 * x + 1] = word >>> 8;
      bytes[row + 3 * x + 2] = word >>> 16;
    }
  }
  return dib;
}

// The nearest palette entry of each pixel's colour (alpha aside): the
// picture of those entries, each pixel keeping its alpha, or with
// `indices: true` { width, height, indices, palette }. Sliced by rows.
export function remapSliced(img, palette, { indices = false } = {}) {
  const picture = readPicture(img);
  const entries = paletteEntries(palette);
  const { width, height } = picture;
  const blocks = new Blocks();
  let source;
  let quads;
  let plane;
  const stride = Math.ceil(width / 4) * 4;
  try {
    source = colourDib(picture, blocks);
    quads = blocks.bytes(entries.length * 4);
    entries.forEach((entry, i) => quads.u8.set([entry & 0xff, (entry >>> 8) & 0xff, entry >>> 16, 0], 4 * i));
    plane = blocks.bytes(stride * height);
  } catch (error) {
    blocks.free();
    throw error;
  }
  const finish = () => {
    const rows = plane.u8;
    const top = new Uint8Array(width * height);
    for (let y = 0; y < height; y += 1) {
      top.set(rows.subarray((height - 1 - y) * stride, (height - 1 - y) * stride + width), y * width);
    }
    if (indices) return { width, height, indices: top, palette: entries };
    const argb = picture.argb.map((word, i) => ((word & 0xff000000) | entries[top[i]]) >>> 0);
    return givePicture(picture, width, height, argb);
  };
  return new SlicedRun({
    name: 'remap',
    total: height,
    call: (row) => wasm._VRAMCopyPalMode(source.address, plane.address, width, height, entries.length,
      quads.address, row),
    finish,
    release: () => blocks.free(),
  });
}

export function remap(img, palette, options) { return remapSliced(img, palette, options).run(); }

// The number of distinct colours (alpha aside).
export function countColors(img) {
  const picture = readPicture(img);
  const blocks = new Blocks();
  try {
    const count = wasm._VRAMCountColor(colourDib(picture, blocks).address, picture.width, picture.height);
    if (count === 0) throw new RangeError('countColors: the library could not count (no memory)');
    return count;
  } finally {
    blocks.free();
  }
}
