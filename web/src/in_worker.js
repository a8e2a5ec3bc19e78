// Runs a reducer in a Web Worker of its own, so that a page stays
// responsive: onProgress(share done, 0 to 1) after each slice of about a
// second; aborting the signal ends the worker at once and rejects with an
// AbortError. Resolves with { result, milliseconds }.
export function runInWorker(method, picture, options = {}, { onProgress = () => {}, signal } = {}) {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(new DOMException('the run was cancelled', 'AbortError'));
      return;
    }
    const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
    const stop = () => {
      worker.terminate();
      reject(new DOMException('the run was cancelled', 'AbortError'));
    };
    signal?.addEventListener('abort', stop, { once: true });
    const end = () => {
      signal?.removeEventListener('abort', stop);
      worker.terminate();
    };
    worker.onmessage = ({ data }) => {
      if ('progress' in data) {
        onProgress(data.progress);
      } else if ('error' in data) {
        end();
        reject(new Error(data.error));
      } else {
        end();
        resolve({ result: data.result, milliseconds: data.milliseconds });
      }
    };
    worker.onerror = (event) => {
      end();
      reject(new Error(event.message || 'kvodither: the worker failed'));
    };
    worker.postMessage({ method, picture, options });
  });
}
