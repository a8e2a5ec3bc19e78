// The WebAssembly module, loaded once. The loader that Emscripten writes is
// given the module's bytes, so that it fetches nothing itself: from the
// package's own folder in node (file: URLs), over the network elsewhere.
import loadKvoDither from '../lib/kvodither.mjs';

async function moduleBytes() {
  const url = new URL('../lib/kvodither.wasm', import.meta.url);
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`kvodither: cannot load ${url}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

export const wasm = await loadKvoDither({ wasmBinary: await moduleBytes() });

// A block of the module's memory, released with free(). The views are taken
// afresh at each use: the memory may grow, which detaches the old ones.
export class Block {
  constructor(bytes) {
    this.bytes = bytes;
    this.address = bytes > 0 ? wasm._malloc(bytes) : 0;
    if (bytes > 0 && this.address === 0) throw new RangeError('kvodither: out of memory');
  }
  get u8() { return wasm.HEAPU8.subarray(this.address, this.address + this.bytes); }
  get u32() { return wasm.HEAPU32.subarray(this.address >>> 2, (this.address + this.bytes) >>> 2); }
  free() {
    if (this.address !== 0) wasm._free(this.address);
    this.address = 0;
  }
}

// Blocks for the tables of one call; each is copied in, and all are
// released together.
export class Blocks {
  constructor() { this.blocks = []; }
  words(values) {
    const block = new Block(values.length * 4);
    this.blocks.push(block);
    block.u32.set(values);
    return block;
  }
  bytes(count, fill = 0) {
    const block = new Block(count);
    this.blocks.push(block);
    block.u8.fill(fill);
    return block;
  }
  free() {
    for (const block of this.blocks) block.free();
    this.blocks = [];
  }
}
