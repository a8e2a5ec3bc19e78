// Declarations of the kvodither package's functions (import from
// "kvodither"); runInWorker is in worker.d.ts ("kvodither/worker").

/** ImageData, or width x height pixels as RGBA bytes or ARGB words (0xAARRGGBB). */
export type Picture =
  | ImageData
  | { width: number; height: number; data: Uint8ClampedArray | Uint8Array }
  | { width: number; height: number; data: Uint32Array };

/** A result in the kind given: ImageData for ImageData, else { width, height, data }. */
export type PictureResult<P extends Picture> = P extends ImageData
  ? ImageData
  : P extends { data: Uint32Array }
    ? { width: number; height: number; data: Uint32Array }
    : { width: number; height: number; data: Uint8ClampedArray };

/** The index of each pixel's entry, row-major, and the palette (0xRRGGBB). */
export interface IndexedResult {
  width: number;
  height: number;
  indices: Uint8Array;
  palette: number[];
}

export type KernelName =
  | 'floyd-steinberg' | 'fs' | 'burkes' | 'sierra-two-row' | 'sierra2' | 'atkinson'
  | 'jarvis-judice-ninke' | 'jjn' | 'stucki' | 'sierra-three-row' | 'sierra3' | 'sierra'
  | 'sierra-lite' | 'sierra-2-4a' | 'false-floyd-steinberg' | 'false-fs' | (string & {});

export type PaletteName =
  | 'bw' | 'grey4' | 'grey16' | 'cga' | 'ega' | 'vga16' | 'web216' | 'handheld-green'
  | 'fantasy16' | 'epaper3' | 'epaper7';

/** A built-in name, a .gpl or hex list's text, 0xRRGGBB numbers or [r, g, b] triples. */
export type Palette = PaletteName | string | ArrayLike<number> | Array<[number, number, number]>;

/** Values per channel, 1 to 256: one number, or [red, green, blue]. */
export type Levels = number | [number, number, number];

export interface PaletteOptions {
  /** Work onto this palette ... */
  palette?: Palette | null;
  /** ... or onto this many colours (1 to 256) built for the picture. */
  colors?: number | null;
  /** Give { indices, palette } instead of the picture. */
  indices?: boolean;
}

export interface DiffusionOptions {
  kernel?: KernelName;
  /** Odd rows right to left, the kernel mirrored. */
  serpentine?: boolean;
  /** Error measured and diffused in linear light. */
  linear?: boolean;
  /** Share of the error passed on, 0 to 1 (nearest 256th). */
  strength?: number;
}

export interface ThresholdOptions extends PaletteOptions {
  levels?: Levels;
  /** Onto a palette: 0 to 255 channel units, or null for the palette's own. */
  spread?: number | null;
}

export interface DiffuseOptions extends DiffusionOptions, PaletteOptions { levels?: Levels }
export type DitherOptions = DiffusionOptions & PaletteOptions;
export interface MatrixOptions extends ThresholdOptions {
  /** null (bayer8), 'bayer2' to 'bayer16', or rows of whole numbers. */
  matrix?: null | 'bayer2' | 'bayer4' | 'bayer8' | 'bayer16' | number[][];
}
export interface BluenoiseOptions extends ThresholdOptions {
  /** A picture whose channels give the thresholds; null for the built-in 64 x 64. */
  texture?: Picture | null;
}
export interface RandomOptions extends ThresholdOptions { seed?: number }

/** A sliced run: each step() is one library call of about a second. */
export declare class SlicedRun<R> implements Iterable<number> {
  readonly name: string;
  readonly total: number;
  readonly position: number;
  readonly done: boolean;
  readonly cancelled: boolean;
  /** The run's result, once done (and not cancelled). */
  readonly result: R | undefined;
  /** Share done, 0 to 1. */
  readonly progress: number;
  step(): number;
  run(): R;
  /** Releases the run's memory; a run left before its end must be cancelled. */
  cancel(): void;
  [Symbol.iterator](): Iterator<number>;
}

type Reduced<P extends Picture, O> = O extends { indices: true } ? IndexedResult : PictureResult<P>;

export declare function posterize<P extends Picture>(img: P, options?: { levels?: Levels }): PictureResult<P>;
export declare function diffuse<P extends Picture, O extends DiffuseOptions>(img: P, options?: O): Reduced<P, O>;
export declare function dither<P extends Picture, O extends DitherOptions>(img: P, options?: O): Reduced<P, O>;
export declare function matrix<P extends Picture, O extends MatrixOptions>(img: P, options?: O): Reduced<P, O>;
export declare function bluenoise<P extends Picture, O extends BluenoiseOptions>(img: P, options?: O): Reduced<P, O>;
export declare function randomDither<P extends Picture, O extends RandomOptions>(img: P, options?: O): Reduced<P, O>;

export declare function posterizeSliced<P extends Picture>(img: P, options?: { levels?: Levels }): SlicedRun<PictureResult<P>>;
export declare function diffuseSliced<P extends Picture, O extends DiffuseOptions>(img: P, options?: O): SlicedRun<Reduced<P, O>>;
export declare function ditherSliced<P extends Picture, O extends DitherOptions>(img: P, options?: O): SlicedRun<Reduced<P, O>>;
export declare function matrixSliced<P extends Picture, O extends MatrixOptions>(img: P, options?: O): SlicedRun<Reduced<P, O>>;
export declare function bluenoiseSliced<P extends Picture, O extends BluenoiseOptions>(img: P, options?: O): SlicedRun<Reduced<P, O>>;
export declare function randomDitherSliced<P extends Picture, O extends RandomOptions>(img: P, options?: O): SlicedRun<Reduced<P, O>>;

/** Up to `colors` (1 to 256) entries 0xRRGGBB, dark to light. */
export declare function buildPalette(img: Picture, options?: { colors?: number }): number[];
/** The picture `factor` times larger. */
export declare function zoom<P extends Picture>(img: P, factor: number): PictureResult<P>;
/** 0: all opaque; 1: some transparent, the rest opaque; 2: some alpha from 1 to 254. */
export declare function alphaClass(img: Picture): 0 | 1 | 2;
/** [row, column] of the first pixel whose ARGB word lies between low and high, or null. */
export declare function search(img: Picture, low: number, high?: number): [number, number] | null;
/** Every visible pixel takes `color` (0xRRGGBB or [r, g, b]) and keeps its alpha. */
export declare function fill<P extends Picture>(img: P, color: number | [number, number, number]): PictureResult<P>;
export declare function fillSliced<P extends Picture>(img: P, color: number | [number, number, number]): SlicedRun<PictureResult<P>>;
/** Each pixel's nearest palette entry, alpha kept. */
export declare function remap<P extends Picture, O extends { indices?: boolean }>(img: P, palette: Palette, options?: O): Reduced<P, O>;
export declare function remapSliced<P extends Picture, O extends { indices?: boolean }>(img: P, palette: Palette, options?: O): SlicedRun<Reduced<P, O>>;
/** The number of distinct colours, alpha aside. */
export declare function countColors(img: Picture): number;

/** A palette argument's entries, 0xRRGGBB. */
export declare function paletteEntries(palette: Palette): number[];
/** The entries of a .gpl file's or a hex list's text. */
export declare function parsePalette(text: string, name?: string): number[];
/** The side x side Bayer matrix (side 2, 4, 8 or 16), row-major. */
export declare function bayerMatrix(side: number): { width: number; height: number; cells: Int32Array };
export declare const KERNEL_NAMES: readonly string[];
export declare const PALETTE_NAMES: readonly PaletteName[];
/** The library's version number. */
export declare function version(): number;
