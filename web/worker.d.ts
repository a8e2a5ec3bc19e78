// Declarations of "kvodither/worker": runInWorker, for pages, which load
// the WebAssembly module in the worker only.
import type {
  BluenoiseOptions, DiffuseOptions, IndexedResult, MatrixOptions, Picture, PictureResult, RandomOptions,
} from './kvodither.js';

export type Method = 'posterize' | 'diffuse' | 'dither' | 'matrix' | 'bluenoise' | 'randomDither';

/**
 * Runs a method in a Web Worker of its own: onProgress after each slice;
 * aborting the signal ends the worker and rejects with an AbortError.
 */
export declare function runInWorker<P extends Picture>(
  method: Method,
  picture: P,
  options?: DiffuseOptions & MatrixOptions & BluenoiseOptions & RandomOptions,
  control?: { onProgress?: (progress: number) => void; signal?: AbortSignal },
): Promise<{ result: PictureResult<P> | IndexedResult; milliseconds: number }>;
