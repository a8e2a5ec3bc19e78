// The package's own behaviour: the picture kinds, the option names and
// their checks, palettes, sliced runs and the pixel utilities.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as kvo from '../src/kvodither.js';
import { HEIGHT, WIDTH, fixtureRgba } from './support/fixture.js';

const fixture = () => ({ width: WIDTH, height: HEIGHT, data: fixtureRgba() });

function argbOf({ data }) {
  const words = new Uint32Array(data.length / 4);
  for (let i = 0; i < words.length; i += 1) {
    words[i] = ((data[4 * i + 3] << 24) | (data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2]) >>> 0;
  }
  return words;
}

test('RGBA bytes and ARGB words give the same pixels, each back in its kind, the input untouched', () => {
  const rgba = fixture();
  const before = Uint8ClampedArray.from(rgba.data);
  const words = { width: WIDTH, height: HEIGHT, data: argbOf(rgba) };
  for (const [method, options] of [['diffuse', { kernel: 'burkes' }], ['matrix', { palette: 'vga16' }]]) {
    const fromBytes = kvo[method](rgba, options);
    const fromWords = kvo[method](words, options);
    assert.ok(fromBytes.data instanceof Uint8ClampedArray);
    assert.ok(fromWords.data instanceof Uint32Array);
    assert.deepEqual(argbOf(fromBytes), fromWords.data, method);
  }
  assert.deepEqual(rgba.data, before);
  assert.deepEqual(words.data, argbOf(rgba));
});

test('posterize: a worked example, a transparent pixel left as it is', () => {
  const picture = { width: 3, height: 1, data: Uint32Array.from([0xff0f0000, 0x80808080, 0x00123456]) };
  assert.deepEqual(Array.from(kvo.posterize(picture, { levels: 4 }).data), [0xff000000, 0x80aaaaaa, 0x00123456]);
  assert.deepEqual(Array.from(kvo.posterize(picture, { levels: [2, 256, 2] }).data), [0xff000000, 0x80ff80ff, 0x00123456]);
});

test('kernel names are taken in any case, with their aliases', () => {
  const expected = (kernel) => kvo.diffuse(fixture(), { kernel }).data;
  for (const [alias, name] of [['FS', 'floyd-steinberg'], ['Sierra2', 'sierra-two-row'], ['jjn', 'jarvis-judice-ninke'],
    ['sierra', 'sierra-three-row'], ['SIERRA3', 'sierra-three-row'], ['sierra-2-4a', 'sierra-lite'],
    ['false-fs', 'false-floyd-steinberg']]) {
    assert.deepEqual(expected(alias), expected(name), alias);
  }
  assert.notDeepEqual(expected('stucki'), expected('burkes'));
});

test('bad options are refused with a message naming them', () => {
  const cases = [
    ['posterize', { levels: 0 }, /levels must be a whole number from 1 to 256/],
    ['posterize', { levels: 257 }, /levels/],
    ['diffuse', { levels: [2, 2] }, /one number or three/],
    ['diffuse', { kernel: 'floyd' }, /unknown kernel "floyd"/],
    ['diffuse', { strength: 1.5 }, /strength must be a number from 0 to 1/],
    ['diffuse', { palette: 'bw', colors: 4 }, /palette or colors, not both/],
    ['diffuse', { indices: true }, /indices needs palette or colors/],
    ['dither', { colors: 0 }, /colors must be a whole number from 1 to 256/],
    ['dither', { palette: 'nes' }, /unknown palette "nes": choose bw, /],
    ['dither', { palette: [] }, /1 to 256 colours, not 0/],
    ['matrix', { palette: 'bw', spread: 256 }, /spread must be a whole number from 0 to 255/],
    ['matrix', { matrix: [[0, 1], [2]] }, /same number of cells/],
    ['matrix', { matrix: 'bayer3' }, /unknown matrix/],
    ['randomDither', { seed: -1 }, /seed/],
  ];
  for (const [method, options, message] of cases) {
    assert.throws(() => kvo[method](fixture(), options), message, `${method} ${JSON.stringify(options)}`);
  }
  assert.throws(() => kvo.posterize({ width: 2, height: 2, data: new Uint32Array(3) }), /holds 3 words, not 4/);
  assert.throws(() => kvo.posterize({ width: 0, height: 2, data: new Uint32Array(0) }), /width must be/);
  assert.throws(() => kvo.posterize({ width: 1, height: 1, data: [0] }), /Uint8ClampedArray \(RGBA\) or a Uint32Array/);
});

test('indices: each index is the entry the picture became', () => {
  const picture = kvo.dither(fixture(), { colors: 12, kernel: 'atkinson' });
  const { indices, palette } = kvo.dither(fixture(), { colors: 12, kernel: 'atkinson', indices: true });
  assert.equal(palette.length, 12);
  assert.deepEqual(Array.from(indices, (index) => (0xff000000 | palette[index]) >>> 0), Array.from(argbOf(picture)));
});

test('palettes: built-in names, GIMP palette text and hex lists', () => {
  assert.deepEqual(kvo.paletteEntries('cga'), [0x000000, 0x55ffff, 0xff55ff, 0xffffff]);
  assert.equal(kvo.PALETTE_NAMES.length, 11);
  const gimp = 'GIMP Palette\nName: two\nColumns: 2\n# a comment\n  0 128 255\tblue-ish\n255 255   0 yellow\n';
  assert.deepEqual(kvo.parsePalette(gimp), [0x0080ff, 0xffff00]);
  assert.deepEqual(kvo.parsePalette('# greys\n#000000\n0x808080  # middle\nFFFFFF\n\n'), [0, 0x808080, 0xffffff]);
  assert.deepEqual(kvo.paletteEntries([[1, 2, 3], 0xabcdef]), [0x010203, 0xabcdef]);
  assert.throws(() => kvo.parsePalette('GIMP Palette\n1 2\n'), /line 2: not an entry/);
  assert.throws(() => kvo.parsePalette('ff0000\nred\n'), /line 2: not a hex colour: "red"/);
});

test('a sliced run reports its progress and ends with the plain call\'s result; a cancelled one stops', () => {
  const run = kvo.diffuseSliced(fixture(), { kernel: 'stucki', palette: 'ega' });
  assert.equal(run.progress, 0);
  const shares = [...run];
  assert.equal(shares.at(-1), 1);
  assert.ok(shares.every((share, i) => i === 0 || share > shares[i - 1]));
  assert.deepEqual(run.result, kvo.diffuse(fixture(), { kernel: 'stucki', palette: 'ega' }));

  const cancelled = kvo.posterizeSliced(fixture());
  cancelled.cancel();
  assert.ok(cancelled.done && cancelled.cancelled);
  assert.equal(cancelled.step(), 0);
  assert.equal(cancelled.result, undefined);
});

test('pixel utilities: zoom, search, alphaClass, fill, remap, countColors', () => {
  const small = { width: 2, height: 2, data: Uint32Array.from([0xff000001, 0x00000002, 0x80000003, 0xff000004]) };
  assert.deepEqual(Array.from(kvo.zoom(small, 2).data), [
    0xff000001, 0xff000001, 0x00000002, 0x00000002,
    0xff000001, 0xff000001, 0x00000002, 0x00000002,
    0x80000003, 0x80000003, 0xff000004, 0xff000004,
    0x80000003, 0x80000003, 0xff000004, 0xff000004]);
  assert.deepEqual(kvo.search(small, 0x80000003), [1, 0]);
  assert.deepEqual(kvo.search(small, 0xffffffff, 0xff000002), [1, 1]);
  assert.equal(kvo.search(small, 0x12345678), null);
  for (const [alphas, expected] of [[[255, 255], 0], [[255, 0], 1], [[255, 128], 2]]) {
    const picture = { width: 2, height: 1, data: Uint32Array.from(alphas, (alpha) => ((alpha << 24) | 0x102030) >>> 0) };
    assert.equal(kvo.alphaClass(picture), expected, String(alphas));
  }
  assert.deepEqual(Array.from(kvo.fill(small, [0x12, 0x34, 0x56]).data), [0xff123456, 0x00000002, 0x80123456, 0xff123456]);
  const remapped = kvo.remap({ width: 3, height: 1, data: Uint32Array.from([0xff202020, 0x40e0e0e0, 0xff7f7f7f]) }, 'bw');
  assert.deepEqual(Array.from(remapped.data), [0xff000000, 0x40ffffff, 0xff000000]);
  assert.equal(kvo.countColors(small), 4);
  assert.equal(kvo.countColors(kvo.posterize(fixture())), 8);
});
