// The Web Worker of runInWorker: runs one sliced call, posting its progress
// after each slice and its result at the end. The handler is in place
// before the module (and its WebAssembly) has loaded, so that no message
// posted meanwhile is lost.
const loading = import('./kvodither.js');

const SLICED = {
  posterize: 'posterizeSliced',
  diffuse: 'diffuseSliced',
  dither: 'ditherSliced',
  matrix: 'matrixSliced',
  bluenoise: 'bluenoiseSliced',
  randomDither: 'randomDitherSliced',
};

self.onmessage = async ({ data: { method, picture, options } }) => {
  try {
    const kvodither = await loading;
    if (!Object.hasOwn(SLICED, method)) throw new RangeError(`unknown method ${JSON.stringify(method)}`);
    const started = performance.now();
    const run = kvodither[SLICED[method]](picture, options);
    for (const progress of run) self.postMessage({ progress });
    self.postMessage({ result: run.result, milliseconds: performance.now() - started });
  } catch (error) {
    self.postMessage({ error: error.message });
  }
};
