// Palette arguments: a built-in palette's name, the text of a GIMP palette
// (.gpl) or of a list of hex colours, or entries as 0xRRGGBB numbers or
// [red, green, blue] triples.
import { paletteFiles } from '../lib/builtin_data.js';
import { wholeNumber } from './options.js';

export const PALETTE_NAMES = Object.keys(paletteFiles);

const MOST_ENTRIES = 256;

function checkedCount(entries, name) {
  if (entries.length < 1 || entries.length > MOST_ENTRIES) {
    throw new RangeError(`${name} must hold 1 to ${MOST_ENTRIES} colours, not ${entries.length}`);
  }
  return entries;
}

// The 0xRRGGBB entries of a palette file's text: a GIMP palette, whose
// entry lines start with three numbers 0 to 255, or hex colours one a line
// (#RRGGBB, 0xRRGGBB or RRGGBB); `#` starts a comment in either.
export function parsePalette(text, name = 'palette') {
  const lines = text.split(/\r?\n/);
  const gimp = lines[0].trim() === 'GIMP Palette';
  const entries = [];
  lines.slice(gimp ? 1 : 0).forEach((line, index) => {
    const where = `${name}, line ${index + (gimp ? 2 : 1)}`;
    if (gimp) {
      if (/^\s*(#|$)/.test(line) || /^(Name|Columns):/.test(line)) return;
      const match = /^\s*(\d+)\s+(\d+)\s+(\d+)(\s|$)/.exec(line);
      if (!match) throw new SyntaxError(`${where}: not an entry: ${JSON.stringify(line)}`);
      const [red, green, blue] = match.slice(1, 4).map((value) => wholeNumber(Number(value), where, 0, 255));
      entries.push((red << 16) | (green << 8) | blue);
      return;
    }
    const bare = line.trim();
    const match = /^(?:#|0x)?([0-9a-fA-F]{6})(?:\s+#.*)?$/.exec(bare);
    if (!match) {
      if (bare === '' || bare.startsWith('#')) return;
      throw new SyntaxError(`${where}: not a hex colour: ${JSON.stringify(line)}`);
    }
    entries.push(parseInt(match[1], 16));
  });
  return checkedCount(entries, name);
}

// The entries of any palette argument, as a new array of 0xRRGGBB numbers.
export function paletteEntries(palette, name = 'palette') {
  if (typeof palette === 'string') {
    if (Object.hasOwn(paletteFiles, palette)) return parsePalette(paletteFiles[palette], palette);
    if (palette.includes('\n')) return parsePalette(palette, name);
    throw new RangeError(`unknown palette ${JSON.stringify(palette)}: choose ${PALETTE_NAMES.join(', ')} or give a palette file's text`);
  }
  if (!Array.isArray(palette) && !(palette instanceof Uint32Array)) {
    throw new TypeError(`${name} must be a palette name, a palette file's text or a list of colours`);
  }
  return checkedCount(Array.from(palette, (entry) => {
    if (Array.isArray(entry)) {
      if (entry.length !== 3) throw new RangeError(`${name}: a colour is [red, green, blue], not ${entry.length} numbers`);
      const [red, green, blue] = entry.map((value) => wholeNumber(value, name, 0, 255));
      return (red << 16) | (green << 8) | blue;
    }
    return wholeNumber(entry, name, 0, 0xffffff);
  }), name);
}
