// The Web Worker of runInWorker: runs one sliced call, posting its progress
// after each slice and its result at the end.
import * as kvodither from './kvodither.js';

const SLICED = {
  posterize: kvodither.posterizeSliced,
  diffuse: kvodither.diffuseSliced,
  dither: kvodither.ditherSliced,
  matrix: kvodither.matrixSliced,
  bluenoise: kvodither.bluenoiseSliced,
  randomDither: kvodither.randomDitherSliced,
};

self.onmessage = ({ data: { method, picture, options } }) => {
  try {
    if (!Object.hasOwn(SLICED, method)) throw new RangeError(`unknown method ${JSON.stringify(method)}`);
    const started = performance.now();
    const run = SLICED[method](picture, options);
    for (const progress of run) self.postMessage({ progress });
    self.postMessage({ result: run.result, milliseconds: performance.now() - started });
  } catch (error) {
    self.postMessage({ error: error.message });
  }
};
