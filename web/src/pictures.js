// The picture kinds the package takes: ImageData, or any { width, height,
// data } whose data is a Uint8ClampedArray (RGBA bytes, as ImageData holds)
// or a Uint32Array (ARGB words 0xAARRGGBB, as the library holds). The
// library works on ARGB words; results go back in the kind given.

function checkedSize(picture, name) {
  if (picture === null || typeof picture !== 'object') {
    throw new TypeError(`${name} must be ImageData or { width, height, data }`);
  }
  const { width, height } = picture;
  for (const [what, value] of [['width', width], ['height', height]]) {
    if (!Number.isInteger(value) || value < 1) {
      throw new RangeError(`${name}: ${what} must be a whole number of at least 1, not ${value}`);
    }
  }
  if (width * height > 0x7fffffff) throw new RangeError(`${name} has more than 2^31 - 1 pixels`);
  return { width, height };
}

// { width, height, argb (a new Uint32Array), kind } of a picture.
export function readPicture(picture, name = 'img') {
  const { width, height } = checkedSize(picture, name);
  const { data } = picture;
  const count = width * height;
  if (data instanceof Uint32Array) {
    if (data.length !== count) throw new RangeError(`${name}: data holds ${data.length} words, not ${count}`);
    return { width, height, argb: Uint32Array.from(data), kind: 'argb', source: picture };
  }
  if (data instanceof Uint8ClampedArray || data instanceof Uint8Array) {
    if (data.length !== count * 4) throw new RangeError(`${name}: data holds ${data.length} bytes, not ${count * 4}`);
    const argb = new Uint32Array(count);
    for (let i = 0, j = 0; i < count; i += 1, j += 4) {
      argb[i] = ((data[j + 3] << 24) | (data[j] << 16) | (data[j + 1] << 8) | data[j + 2]) >>> 0;
    }
    return { width, height, argb, kind: 'rgba', source: picture };
  }
  throw new TypeError(`${name}: data must be a Uint8ClampedArray (RGBA) or a Uint32Array (ARGB)`);
}

function rgbaBytes(argb) {
  const bytes = new Uint8ClampedArray(argb.length * 4);
  for (let i = 0, j = 0; i < argb.length; i += 1, j += 4) {
    const word = argb[i];
    // Masked: a Uint8ClampedArray clamps what it is given.
    bytes[j] = (word >>> 16) & 0xff;
    bytes[j + 1] = (word >>> 8) & 0xff;
    bytes[j + 2] = word & 0xff;
    bytes[j + 3] = word >>> 24;
  }
  return bytes;
}

// A result of width x height ARGB words in the kind of `like` (what
// readPicture gave): ImageData for ImageData, else { width, height, data }.
export function givePicture(like, width, height, argb) {
  if (like.kind === 'argb') return { width, height, data: Uint32Array.from(argb) };
  const data = rgbaBytes(argb);
  if (typeof ImageData === 'function' && like.source instanceof ImageData) {
    return new ImageData(data, width, height);
  }
  return { width, height, data };
}
