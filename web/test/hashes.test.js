// The WebAssembly build gives the native library's bytes: every method of
// the package on the fixture, and every export on the seeded cases of the
// hash program, run under node.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import * as kvodither from '../src/kvodither.js';
import { HEIGHT, WIDTH, fixtureRgba } from './support/fixture.js';
import { CASES, NATIVE_BUILD, REPO, nativeHashes, resultHash } from './support/native.js';

test('every method gives the native library\'s bytes', () => {
  const expected = nativeHashes();
  for (const { name, method, options } of CASES) {
    const picture = { width: WIDTH, height: HEIGHT, data: fixtureRgba() };
    assert.equal(resultHash(kvodither[method](picture, options)), expected[name], name);
  }
});

test('every export hashes alike in the module and natively', () => {
  const scratch = mkdtempSync(join(tmpdir(), 'kvo-hashes-'));
  try {
    const wasmBuild = process.env.KVO_WEB_BUILD ?? join(REPO, 'build', 'web');
    // The hash program is a plain Emscripten program, which loads its module
    // through the file system only when node offers no fetch().
    const wasm = execFileSync(process.execPath, ['--no-experimental-fetch',
      join(wasmBuild, 'web', 'kvo_export_hashes.js'), scratch], { encoding: 'utf8' });
    const native = execFileSync(join(NATIVE_BUILD, 'tests', 'kvo_export_hashes'), [scratch],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    assert.ok(native.split('\n').length > 90);
    assert.equal(wasm, native);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
