// The options shared by the reducers, checked and turned into the library's
// arguments.

export function wholeNumber(value, name, low, high) {
  if (!Number.isInteger(value) || value < low || value > high) {
    throw new RangeError(`${name} must be a whole number from ${low} to ${high}, not ${value}`);
  }
  return value;
}

// `levels` counts the values a channel comes out in: one number, or
// [red, green, blue]. The library takes one fewer (its steps), red in bits
// 16-23.
export function levelSteps(levels = 2) {
  const counts = Array.isArray(levels) ? levels : [levels, levels, levels];
  if (counts.length !== 3) throw new RangeError(`levels must be one number or three, not ${counts.length}`);
  const [red, green, blue] = counts.map((count) => wholeNumber(count, 'levels', 1, 256) - 1);
  return ((red << 16) | (green << 8) | blue) >>> 0;
}

// Kernel names in any case, with their aliases, as the library numbers them.
const KERNELS = new Map([
  ['floyd-steinberg', 0], ['fs', 0],
  ['burkes', 1],
  ['sierra-two-row', 2], ['sierra2', 2],
  ['atkinson', 3],
  ['jarvis-judice-ninke', 4], ['jjn', 4],
  ['stucki', 5],
  ['sierra-three-row', 6], ['sierra3', 6], ['sierra', 6],
  ['sierra-lite', 7], ['sierra-2-4a', 7],
  ['false-floyd-steinberg', 8], ['false-fs', 8],
]);

export const KERNEL_NAMES = ['floyd-steinberg', 'burkes', 'sierra-two-row', 'atkinson',
  'jarvis-judice-ninke', 'stucki', 'sierra-three-row', 'sierra-lite', 'false-floyd-steinberg'];

export function kernelNumber(kernel = 'floyd-steinberg') {
  const number = typeof kernel === 'string' ? KERNELS.get(kernel.toLowerCase()) : undefined;
  if (number === undefined) {
    throw new RangeError(`unknown kernel ${JSON.stringify(kernel)}: choose ${KERNEL_NAMES.join(', ')}`);
  }
  return number;
}

const SERPENTINE = 0x1;
const LINEAR_LIGHT = 0x2;

export function diffusionFlags({ serpentine = false, linear = false } = {}) {
  return (serpentine ? SERPENTINE : 0) | (linear ? LINEAR_LIGHT : 0);
}

// strength 0 to 1 as the library's 256ths, the nearest one.
export function strength256(strength = 1.0) {
  if (typeof strength !== 'number' || !(strength >= 0 && strength <= 1)) {
    throw new RangeError(`strength must be a number from 0 to 1, not ${strength}`);
  }
  return Math.round(strength * 256);
}

const SPREAD_FROM_PALETTE = -1;

// spread: null for the one the library derives from the palette, or 0 to 255.
export function spreadArgument(spread = null) {
  return spread === null ? SPREAD_FROM_PALETTE : wholeNumber(spread, 'spread', 0, 255);
}

export function seedArgument(seed = 1) {
  return wholeNumber(seed, 'seed', 0, 0xffffffff);
}
