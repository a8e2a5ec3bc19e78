// kvodither: the library's colour reduction in JavaScript, through its
// WebAssembly build. The names and options are the Python package's, in
// camelCase.
import {
  bluenoiseSliced, builtPalette, diffuseSliced, ditherSliced, matrixSliced, posterizeSliced,
  randomDitherSliced,
} from './reducers.js';
import { readPicture } from './pictures.js';
import { wasm } from './wasm_module.js';

export {
  bluenoiseSliced, diffuseSliced, ditherSliced, matrixSliced, posterizeSliced, randomDitherSliced,
};
export {
  alphaClass, countColors, fill, fillSliced, remap, remapSliced, search, zoom,
} from './utilities.js';
export { KERNEL_NAMES } from './options.js';
export { PALETTE_NAMES, paletteEntries, parsePalette } from './palettes.js';
export { bayerMatrix } from './thresholds.js';
export { SlicedRun } from './sliced_run.js';

export const posterize = (img, options) => posterizeSliced(img, options).run();
export const diffuse = (img, options) => diffuseSliced(img, options).run();
export const dither = (img, options) => ditherSliced(img, options).run();
export const matrix = (img, options) => matrixSliced(img, options).run();
export const bluenoise = (img, options) => bluenoiseSliced(img, options).run();
export const randomDither = (img, options) => randomDitherSliced(img, options).run();

// Up to `colors` (1 to 256) entries 0xRRGGBB for the visible pixels, from
// dark to light.
export function buildPalette(img, { colors = 256 } = {}) {
  return builtPalette(readPicture(img), colors);
}

// The library's version number.
export const version = () => wasm._kvoDitherVersion();
