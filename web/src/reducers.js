// The reducers onto level grids and, with `palette` or `colors`, onto a
// palette. Each `nameSliced` checks its options, copies the picture into the
// module and returns a SlicedRun; `name` runs it to the end. The picture
// given is never changed: the result is a new one of the same kind, or
// { width, height, indices, palette } with `indices: true`.
import { Blocks, wasm } from './wasm_module.js';
import {
  diffusionFlags, kernelNumber, levelSteps, seedArgument, spreadArgument, strength256, wholeNumber,
} from './options.js';
import { paletteEntries } from './palettes.js';
import { givePicture, readPicture } from './pictures.js';
import { SlicedRun } from './sliced_run.js';
import { noiseTexture, thresholdMatrix } from './thresholds.js';

// The palette of `buildPalette(img, { colors })`, from the ARGB words.
export function builtPalette(picture, colors) {
  wholeNumber(colors, 'colors', 1, 256);
  const blocks = new Blocks();
  try {
    const pixels = blocks.words(picture.argb);
    const entries = blocks.words(new Uint32Array(256));
    const count = wasm._kvoBuildPalette(pixels.address, picture.width, picture.height, colors, entries.address);
    if (count === 0) throw new RangeError('buildPalette: the picture has no visible pixel');
    return Array.from(entries.u32.subarray(0, count));
  } finally {
    blocks.free();
  }
}

// The palette a call works onto: `palette`, or one of `colors` entries built
// for the picture; null for neither (a reducer onto levels).
function chosenPalette(picture, { palette = null, colors = null }) {
  if (palette !== null && colors !== null) throw new TypeError('give palette or colors, not both');
  if (palette !== null) return paletteEntries(palette);
  if (colors !== null) return builtPalette(picture, colors);
  return null;
}

// The run of one export over a copy of the picture. `exports.levels(blocks,
// width)` and, for a reducer that also works onto a palette,
// `exports.palette(blocks, paletteBlock, count, indicesAddress, width)` copy
// the export's tables into `blocks` and give its call (pixels, width,
// height, start) -> next; the palette one serves when the options name a
// palette or colours.
function pixelRun(name, img, options, exports) {
  const picture = readPicture(img);
  const entries = exports.palette ? chosenPalette(picture, options) : null;
  if (options.indices && entries === null) throw new TypeError(`${name}: indices needs palette or colors`);
  const blocks = new Blocks();
  try {
    const pixels = blocks.words(picture.argb);
    const count = picture.width * picture.height;
    const indices = options.indices ? blocks.bytes(count) : null;
    const call = entries === null
      ? exports.levels(blocks, picture.width)
      : exports.palette(blocks, blocks.words(entries), entries.length, indices ? indices.address : 0,
        picture.width);
    const { width, height } = picture;
    return new SlicedRun({
      name,
      total: count,
      call: (start) => call(pixels.address, width, height, start),
      finish: () => (indices
        ? { width, height, indices: Uint8Array.from(indices.u8), palette: entries }
        : givePicture(picture, width, height, pixels.u32)),
      release: () => blocks.free(),
    });
  } catch (error) {
    blocks.free();
    throw error;
  }
}

export function posterizeSliced(img, { levels = 2 } = {}) {
  const steps = levelSteps(levels);
  return pixelRun('posterize', img, {}, {
    levels: () => (pixels, width, height, start) => wasm._kvoImagePalette(pixels, width, height, steps, start),
  });
}

export function diffuseSliced(img, options = {}) {
  const { levels = 2, kernel = 'floyd-steinberg', strength = 1.0 } = options;
  const steps = levelSteps(levels);
  const number = kernelNumber(kernel);
  const flags = diffusionFlags(options);
  const share = strength256(strength);
  // The error buffer of the run, zeroed. Its count, an int64_t, comes back
  // as its low 32 bits (the module's exports pass 32-bit values); a picture
  // the module can hold needs far fewer.
  const errors = (blocks, width) => blocks.bytes(4 * (wasm._kvoDiffusionErrorCount(width, number) >>> 0)).address;
  return pixelRun('diffuse', img, options, {
    levels: (blocks, width) => {
      const carried = errors(blocks, width);
      return (pixels, width, height, start) =>
        wasm._kvoDiffuseLevels(pixels, width, height, steps, number, flags, share, carried, start);
    },
    palette: (blocks, palette, count, indices, width) => {
      const carried = errors(blocks, width);
      return (pixels, width, height, start) =>
        wasm._kvoDiffusePalette(pixels, width, height, palette.address, count, number, flags, share, indices,
          carried, start);
    },
  });
}

// Error diffusion onto a palette: 256 colours built for the picture when
// neither palette nor colors is given.
export function ditherSliced(img, options = {}) {
  const { palette = null, colors = null } = options;
  return diffuseSliced(img, { ...options, palette, colors: palette === null && colors === null ? 256 : colors });
}

export function matrixSliced(img, options = {}) {
  const { levels = 2, matrix = null } = options;
  const steps = levelSteps(levels);
  const { width: across, height: down, cells } = thresholdMatrix(matrix);
  const spread = spreadArgument(options.spread);
  return pixelRun('matrix', img, options, {
    levels: (blocks) => {
      const table = blocks.words(cells);
      return (pixels, width, height, start) =>
        wasm._kvoMatrixDither(pixels, width, height, table.address, across, down, steps, start);
    },
    palette: (blocks, palette, count, indices) => {
      const table = blocks.words(cells);
      return (pixels, width, height, start) => wasm._kvoOrderedPalette(
        pixels, width, height, palette.address, count, table.address, across, down, spread, indices, start);
    },
  });
}

export function bluenoiseSliced(img, options = {}) {
  const { levels = 2, texture = null } = options;
  const steps = levelSteps(levels);
  const noise = noiseTexture(texture);
  const spread = spreadArgument(options.spread);
  return pixelRun('bluenoise', img, options, {
    levels: (blocks) => {
      const texels = blocks.words(noise.texels);
      return (pixels, width, height, start) => wasm._kvoBNoiseDither(
        pixels, width, height, texels.address, noise.width, noise.height, steps, start);
    },
    palette: (blocks, palette, count, indices) => {
      const texels = blocks.words(noise.texels);
      return (pixels, width, height, start) => wasm._kvoBNoisePalette(
        pixels, width, height, palette.address, count, texels.address, noise.width, noise.height,
        spread, indices, start);
    },
  });
}

// Random thresholds from `seed`: onto levels through the library's rand()
// (seed 0 takes the clock), onto a palette from a hash of the seed and each
// pixel's index.
export function randomDitherSliced(img, options = {}) {
  const { levels = 2 } = options;
  const steps = levelSteps(levels);
  const seed = seedArgument(options.seed);
  const spread = spreadArgument(options.spread);
  return pixelRun('randomDither', img, options, {
    levels: () => (pixels, width, height, start) =>
      wasm._kvoRandomDither(pixels, width, height, steps, seed, start),
    palette: (blocks, palette, count, indices) => (pixels, width, height, start) =>
      wasm._kvoRandomPalette(pixels, width, height, palette.address, count, seed, spread, indices, start),
  });
}
