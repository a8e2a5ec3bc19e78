// The test picture: 61 x 37 opaque pixels (odd sizes, so that no row is a
// whole number of vector blocks) of hue across, light down, with a grey
// ramp in the bottom rows, made the same on every run. Small enough that a
// page run of every method takes moments, varied enough that a wrong
// threshold, kernel or palette entry shows in the hash.
import { deflateSync } from 'node:zlib';

export const WIDTH = 61;
export const HEIGHT = 37;

function hueColour(hue, light) {
  const sector = Math.floor(hue * 6) % 6;
  const f = hue * 6 - Math.floor(hue * 6);
  const rgb = [[1, f, 0], [1 - f, 1, 0], [0, 1, f], [0, 1 - f, 1], [f, 0, 1], [1, 0, 1 - f]][sector];
  // Dark to the full hue over the first half of `light`, to white over the
  // second.
  const toward = (c) => (light < 0.5 ? c * light * 2 : c + (light * 2 - 1) * (1 - c));
  return rgb.map((c) => Math.round(255 * toward(c)));
}

// RGBA bytes of the fixture.
export function fixtureRgba() {
  const data = new Uint8ClampedArray(WIDTH * HEIGHT * 4);
  for (let y = 0; y < HEIGHT; y += 1) {
    for (let x = 0; x < WIDTH; x += 1) {
      const rgb = y >= HEIGHT - 5
        ? Array(3).fill(Math.round((255 * x) / (WIDTH - 1)))
        : hueColour(x / WIDTH, (y + 1) / (HEIGHT - 4));
      data.set([...rgb, 255], (y * WIDTH + x) * 4);
    }
  }
  return data;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const out = Buffer.alloc(12 + body.length);
  out.writeUInt32BE(body.length, 0);
  out.write(type, 4, 'latin1');
  body.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
  return out;
}

// An 8-bit RGBA PNG of width x height pixels, no colour profile.
export function encodePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y += 1) {
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(rows, y * (width * 4 + 1) + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0)),
  ]);
}
