// A GIF file of a picture of at most 256 colours (and fully transparent
// pixels, which take an entry of their own): the page's "size as GIF" and
// its GIF download. Gives null for a picture of more colours, which a GIF
// cannot hold without a further reduction the page does not make.

// The picture's colour indices and table, or null past 256 colours.
function indexColours({ data }) {
  const table = new Map();
  const indices = new Uint8Array(data.length / 4);
  let transparent = -1;
  for (let i = 0, j = 0; i < indices.length; i += 1, j += 4) {
    const key = data[j + 3] === 0 ? -1 : (data[j] << 16) | (data[j + 1] << 8) | data[j + 2];
    let index = table.get(key);
    if (index === undefined) {
      if (table.size === 256) return null;
      index = table.size;
      table.set(key, index);
      if (key === -1) transparent = index;
    }
    indices[i] = index;
  }
  return { indices, colours: [...table.keys()], transparent };
}

// Codes of growing width packed from the lowest bit, in sub-blocks of up to
// 255 bytes.
class BitWriter {
  constructor() { this.bytes = []; this.value = 0; this.bits = 0; }
  write(code, width) {
    this.value |= code << this.bits;
    this.bits += width;
    while (this.bits >= 8) {
      this.bytes.push(this.value & 0xff);
      this.value >>>= 8;
      this.bits -= 8;
    }
  }
  blocks() {
    if (this.bits > 0) this.bytes.push(this.value & 0xff);
    const out = [];
    for (let i = 0; i < this.bytes.length; i += 255) {
      const block = this.bytes.slice(i, i + 255);
      out.push(block.length, ...block);
    }
    out.push(0);
    return out;
  }
}

// GIF's variable-width LZW: a clear code first, the table restarted when it
// holds 4096 codes, the width grown as soon as the next code needs it.
function lzw(indices, minimumWidth) {
  const clear = 1 << minimumWidth;
  const end = clear + 1;
  const writer = new BitWriter();
  let width = minimumWidth + 1;
  let next = end + 1;
  let table = new Map();
  writer.write(clear, width);
  let current = indices[0];
  for (let i = 1; i < indices.length; i += 1) {
    const key = (current << 8) | indices[i];
    const code = table.get(key);
    if (code !== undefined) {
      current = code;
      continue;
    }
    writer.write(current, width);
    if (next === 4096) {
      writer.write(clear, width);
      width = minimumWidth + 1;
      next = end + 1;
      table = new Map();
    } else {
      if (next >= 1 << width) width += 1;
      table.set(key, next);
      next += 1;
    }
    current = indices[i];
  }
  writer.write(current, width);
  writer.write(end, width);
  return writer.blocks();
}

const word = (value) => [value & 0xff, value >>> 8];

// The GIF's bytes as a Uint8Array, or null.
export function encodeGif(image) {
  const indexed = indexColours(image);
  if (indexed === null) return null;
  const { indices, colours, transparent } = indexed;
  let tableBits = 1;
  while (1 << tableBits < colours.length) tableBits += 1;
  const palette = [];
  for (let i = 0; i < 1 << tableBits; i += 1) {
    const colour = colours[i] > 0 ? colours[i] : 0;
    palette.push(colour >>> 16, (colour >>> 8) & 0xff, colour & 0xff);
  }
  const control = transparent < 0 ? [] : [0x21, 0xf9, 4, 1, 0, 0, transparent, 0];
  const bytes = [
    ...'GIF89a'.split('').map((c) => c.charCodeAt(0)),
    ...word(image.width), ...word(image.height), 0xf0 | (tableBits - 1), 0, 0,
    ...palette,
    ...control,
    0x2c, 0, 0, 0, 0, ...word(image.width), ...word(image.height), 0,
    Math.max(2, tableBits),
  ];
  const data = lzw(indices, Math.max(2, tableBits));
  const out = new Uint8Array(bytes.length + data.length + 1);
  out.set(bytes);
  out.set(data, bytes.length);
  out[out.length - 1] = 0x3b;
  return out;
}
