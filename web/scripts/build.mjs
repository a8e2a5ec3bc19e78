// Lays out the package's lib/ folder: the WebAssembly module and its loader
// from the CMake build, and builtin_data.js with the repository's named
// palettes (palettes/*.gpl) and the blue-noise texture the Python package
// ships, so that the page and the package fetch no other file.
//   node scripts/build.mjs [BUILD_FOLDER]   (default ../build/web)
import { copyFile, mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('..', import.meta.url));
const repo = join(web, '..');
const build = process.argv[2] ?? join(repo, 'build', 'web');
const lib = join(web, 'lib');

await mkdir(lib, { recursive: true });
for (const file of ['kvodither.mjs', 'kvodither.wasm']) {
  await copyFile(join(build, 'web', file), join(lib, file));
}

const paletteFiles = {};
for (const file of (await readdir(join(repo, 'palettes'))).filter((name) => name.endsWith('.gpl')).sort()) {
  paletteFiles[basename(file, '.gpl')] = await readFile(join(repo, 'palettes', file), 'utf8');
}

// An 8-bit binary PGM: "P5\n64 64\n255\n" and the texels.
const pgm = await readFile(join(repo, 'python', 'kvodither', 'data', 'blue_noise_64.pgm'));
const [magic, size, maximum] = pgm.subarray(0, 32).toString('latin1').split('\n', 3);
const [width, height] = size.split(' ').map(Number);
if (magic !== 'P5' || maximum !== '255' || pgm.length < width * height) {
  throw new Error('the blue-noise texture is not the 8-bit PGM it should be');
}
const grey = pgm.subarray(pgm.length - width * height).toString('base64');

await writeFile(join(lib, 'builtin_data.js'), `// Made by scripts/build.mjs from the repository's files.
export const paletteFiles = ${JSON.stringify(paletteFiles, null, 2)};
export const blueNoise = ${JSON.stringify({ width, height, grey })};
`);
console.log(`build: lib/ holds the module and ${Object.keys(paletteFiles).length} palettes`);
