// The built-in threshold sources, the same as the command-line tool's and
// the Python package's: Bayer matrices and the 64 x 64 blue-noise texture.
import { blueNoise } from '../lib/builtin_data.js';
import { wholeNumber } from './options.js';
import { readPicture } from './pictures.js';

const BAYER_SIDES = { bayer2: 2, bayer4: 4, bayer8: 8, bayer16: 16 };

// The side x side Bayer matrix, row-major: bayer2 is 0 2 / 3 1, and each
// larger one repeats the one half its side with the values times 4 plus 0,
// 2, 3 and 1 in its four quarters.
export function bayerMatrix(side) {
  let cells = [0];
  for (let half = 1; half < side; half *= 2) {
    const next = new Array(4 * half * half);
    const quarter = [[0, 2], [3, 1]];
    for (let y = 0; y < 2 * half; y += 1) {
      for (let x = 0; x < 2 * half; x += 1) {
        next[y * 2 * half + x] = 4 * cells[(y % half) * half + (x % half)] +
          quarter[Math.floor(y / half)][Math.floor(x / half)];
      }
    }
    cells = next;
  }
  return { width: side, height: side, cells: Int32Array.from(cells) };
}

// A matrix argument: null (bayer8), a Bayer name or rows of whole numbers.
export function thresholdMatrix(matrix = null) {
  if (matrix === null) return bayerMatrix(8);
  if (typeof matrix === 'string') {
    if (!Object.hasOwn(BAYER_SIDES, matrix)) {
      throw new RangeError(`unknown matrix ${JSON.stringify(matrix)}: choose ${Object.keys(BAYER_SIDES).join(', ')} or give rows of whole numbers`);
    }
    return bayerMatrix(BAYER_SIDES[matrix]);
  }
  if (!Array.isArray(matrix) || matrix.length === 0 || !matrix.every(Array.isArray)) {
    throw new TypeError('matrix must be a Bayer name or a non-empty list of rows');
  }
  const width = matrix[0].length;
  if (width === 0 || matrix.some((row) => row.length !== width)) {
    throw new RangeError('matrix rows must all hold the same number of cells, at least one');
  }
  const cells = Int32Array.from(matrix.flat(), (value) => wholeNumber(value, 'matrix', -0x80000000, 0x7fffffff));
  return { width, height: matrix.length, cells };
}

// A noise texture argument: null for the built-in one (grey, opaque), or a
// picture of any kind the package takes.
export function noiseTexture(texture = null) {
  if (texture !== null) {
    const { width, height, argb } = readPicture(texture, 'texture');
    return { width, height, texels: argb };
  }
  const grey = Uint8Array.from(atob(blueNoise.grey), (c) => c.charCodeAt(0));
  const texels = Uint32Array.from(grey, (value) => (0xff000000 | (value * 0x010101)) >>> 0);
  return { width: blueNoise.width, height: blueNoise.height, texels };
}
