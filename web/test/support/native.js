// The native library's hashes of the cases of cases.json on the fixture,
// and the same hashes of a result made here.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { HEIGHT, WIDTH, fixtureRgba } from './fixture.js';

const test = fileURLToPath(new URL('..', import.meta.url));
export const REPO = join(test, '..', '..');
export const CASES = JSON.parse(readFileSync(join(test, 'cases.json'), 'utf8')).cases;

// The native build: KVO_NATIVE_BUILD, or build/release (make test).
export const NATIVE_BUILD = process.env.KVO_NATIVE_BUILD ?? join(REPO, 'build', 'release');

export function nativeHashes() {
  const library = join(NATIVE_BUILD, 'src', 'libkvoDither.so');
  if (!existsSync(library)) throw new Error(`${library} is missing: build it first (make build)`);
  const scratch = mkdtempSync(join(tmpdir(), 'kvo-native-'));
  try {
    const picture = join(scratch, 'fixture.rgba');
    const size = Buffer.alloc(8);
    size.writeUInt32LE(WIDTH, 0);
    size.writeUInt32LE(HEIGHT, 4);
    writeFileSync(picture, Buffer.concat([size, Buffer.from(fixtureRgba().buffer)]));
    return JSON.parse(execFileSync('python3', [join(test, 'native_hashes.py'), library, picture,
      join(test, 'cases.json')], { encoding: 'utf8' }));
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

// The hash of a method's result as native_hashes.py makes it.
export function resultHash(result) {
  if (Array.isArray(result)) return sha256(new Uint8Array(Uint32Array.from(result).buffer));
  if (result.indices) return sha256(result.indices);
  return sha256(result.data);
}
