// The package as a user gets it: `npm pack` makes the tarball, which is
// installed into a scratch project and used there from JavaScript and,
// through its declarations, from TypeScript.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { dither } from '../src/kvodither.js';

const web = fileURLToPath(new URL('..', import.meta.url));

const USE = `import { dither, buildPalette, diffuseSliced, version, PALETTE_NAMES } from 'kvodither';
const picture = { width: 3, height: 1, data: new Uint8ClampedArray([250, 10, 10, 255, 20, 20, 20, 255, 90, 200, 90, 255]) };
const result = dither(picture, { palette: 'cga' });
const run = diffuseSliced(picture, { kernel: 'jjn', levels: 3 });
const shares = [...run];
console.log(JSON.stringify({ version: version(), names: PALETTE_NAMES.length, pixels: Array.from(result.data),
  palette: buildPalette(picture, { colors: 2 }), shares, done: run.result.data.length }));
`;

const TYPED = `import { dither, diffuse, type Picture } from 'kvodither';
import { runInWorker } from 'kvodither/worker';
const picture: Picture = { width: 1, height: 1, data: new Uint32Array([0xff336699]) };
const words: Uint32Array = dither(picture as { width: number; height: number; data: Uint32Array }).data;
const indexed: Uint8Array = diffuse(picture, { palette: 'ega', kernel: 'stucki', indices: true }).indices;
void runInWorker('matrix', picture, { matrix: 'bayer4', levels: [4, 4, 2] }, { onProgress: (share: number) => share });
export { words, indexed };
`;

const MISTYPED = `import { diffuse } from 'kvodither';
diffuse({ width: 1, height: 1, data: new Uint32Array(1) }, { strength: 'full' });
`;

test('the packed tarball installs into a project and works there', () => {
  const scratch = mkdtempSync(join(tmpdir(), 'kvo-pack-'));
  try {
    execFileSync('npm', ['pack', '--silent', '--pack-destination', scratch], { cwd: web, stdio: 'ignore' });
    const tarball = readdirSync(scratch).find((name) => name.endsWith('.tgz'));
    assert.equal(tarball, 'kvodither-1.2.0.tgz');
    const project = join(scratch, 'project');
    execFileSync('mkdir', [project]);
    writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'user', private: true, type: 'module' }));
    execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', join(scratch, tarball)],
      { cwd: project, stdio: 'ignore' });
    const listed = execFileSync('tar', ['-tzf', join(scratch, tarball)], { encoding: 'utf8' });
    for (const file of ['package/lib/kvodither.wasm', 'package/lib/builtin_data.js', 'package/kvodither.d.ts',
      'package/worker.d.ts', 'package/src/worker.js']) {
      assert.ok(listed.includes(file), file);
    }
    assert.ok(!listed.includes('package/test/'));

    writeFileSync(join(project, 'use.js'), USE);
    const used = JSON.parse(execFileSync(process.execPath, ['use.js'], { cwd: project, encoding: 'utf8' }));
    assert.deepEqual(used, {
      version: 113,
      names: 11,
      pixels: Array.from(dither({ width: 3, height: 1, data: new Uint8ClampedArray(
        [250, 10, 10, 255, 20, 20, 20, 255, 90, 200, 90, 255]) }, { palette: 'cga' }).data),
      palette: used.palette,
      shares: [1],
      done: 12,
    });
    assert.equal(used.palette.length, 2);

    const tsc = join(web, 'node_modules', 'typescript', 'bin', 'tsc');
    const compile = (file) => execFileSync(process.execPath, [tsc, '--noEmit', '--strict', '--module', 'nodenext',
      '--moduleResolution', 'nodenext', '--target', 'es2022', '--lib', 'es2022,dom', file],
    { cwd: project, encoding: 'utf8' });
    writeFileSync(join(project, 'typed.ts'), TYPED);
    compile('typed.ts');
    writeFileSync(join(project, 'mistyped.ts'), MISTYPED);
    assert.throws(() => compile('mistyped.ts'), (error) => /mistyped.ts\(2,.*TS2322/.test(error.stdout));
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
