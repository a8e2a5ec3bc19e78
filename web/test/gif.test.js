// The page's GIF encoder, read back by ImageMagick: a picture of many
// codes (so that the code table fills and restarts) and one of few colours
// with transparent pixels come back as they went in; more than 256 colours
// give no GIF.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { encodeGif } from '../page/gif_encoder.js';

function decoded(gif) {
  return new Uint8ClampedArray(execFileSync('convert', ['gif:-', '-depth', '8', 'rgba:-'], { input: gif }));
}

function picture(width, height, pixel) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; i += 1) data.set(pixel(i), 4 * i);
  return { width, height, data };
}

test('GIFs read back as the pictures they were made of', () => {
  const many = picture(300, 200, (i) => [(i * 7919) % 251 % 200, ((i * 7919) % 251) % 200, 40, 255]);
  const few = picture(13, 7, (i) => (i % 5 === 0 ? [0, 0, 0, 0] : [i % 3 ? 255 : 0, 128, 0, 255]));
  for (const [name, image] of [['many codes', many], ['few colours, transparent pixels', few]]) {
    const gif = encodeGif(image);
    assert.equal(Buffer.from(gif.subarray(0, 6)).toString('latin1'), 'GIF89a', name);
    assert.deepEqual(decoded(gif), image.data, name);
  }
});

test('a picture of more than 256 colours gives no GIF', () => {
  assert.equal(encodeGif(picture(257, 1, (i) => [i % 256, i >> 8, 0, 255])), null);
  assert.notEqual(encodeGif(picture(256, 1, (i) => [i, 0, 0, 255])), null);
});
