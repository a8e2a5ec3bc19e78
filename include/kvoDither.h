/*
 * kvoDither: colour reduction for 32-bit ARGB pictures and 24-bit DIBs.
 *
 * Pictures
 *   ARGB picture: width x height uint32_t pixels, row-major without gaps,
 *     pixel index = row * width + column, each pixel 0xAARRGGBB. A pixel whose
 *     alpha byte is 0 is transparent: the reducers and kvoDrawRGB leave it
 *     untouched, and every pixel a reducer changes keeps its alpha byte.
 *   24-bit DIB: width x height pixels of 3 bytes (blue, green, red); each row
 *     takes ((width * 24 + 31) / 32) * 4 bytes. Row padding is never read.
 *   8-bit DIB: width x height palette indices of one byte; each row takes
 *     ((width * 8 + 31) / 32) * 4 bytes. Row padding is never written.
 *   Palette entry: 4 bytes blue, green, red, reserved (a Windows RGBQUAD).
 *   Colour key: red * 65536 + green * 256 + blue.
 *
 * Levels
 *   The reducers take `levels`, the number of steps per channel: red in bits
 *   16-23, green in bits 8-15, blue in bits 0-7 (bits 24-31 are ignored). A
 *   channel of n steps (1 to 255) comes out in n + 1 values spread evenly
 *   from 0 to 255; a channel of 0 steps comes out as 0. docs/rules.md gives
 *   the rules that fix every result to the bit (how a channel value picks its
 *   level, how a diffusion share is rounded, how a matrix or noise value
 *   becomes a threshold, which palette entry wins a tie), each with a worked
 *   example.
 *
 * Sliced calls
 *   The reducers and kvoDrawRGB work row by row from `start`, a pixel index,
 *   and return after the first row at whose end more than one second has
 *   passed. The result is the index at which to call again with otherwise the
 *   same arguments; the picture is done when it equals width * height:
 *
 *       int32_t total = width * height, next = 0;
 *       do {
 *           next = kvoDiffFlDither(pixels, width, height, levels, next);
 *           if (next == 0) break;                  // refused
 *           show_progress((double)next / total);
 *       } while (next < total);
 *
 *   VRAMCopyPalMode is sliced the same way in rows. Every accepted call
 *   finishes at least one row, so 0 always means refusal. The picture itself
 *   carries whatever a dither passes on between calls: leave it untouched
 *   between the calls of one run.
 *
 * Failures
 *   A refused call returns 0 (-1 for kvoSearchARGB) and writes no caller
 *   buffer. Calls refuse sizes below 1, a null buffer, and pictures of more
 *   than 2^31 - 1 pixels. Buffers belong to the caller; the library keeps no
 *   pointer after a call returns and keeps no state between calls, but for the
 *   C library's rand() generator that kvoRandomDither seeds and draws from.
 *   No call throws or aborts: a failed allocation is answered with 0 too.
 *
 * Threads
 *   The library starts no threads and takes no locks. Every call but
 *   kvoRandomDither may run on several threads at once, on different
 *   pictures, and gives the result it gives alone; buffers a call only reads
 *   (a texture, a matrix, a palette, a source picture) may be shared.
 *   kvoRandomDither uses the process's one rand() generator: run it on one
 *   thread at a time, with nothing else drawing from rand() during a run, or
 *   its noise changes. Calls that write the same picture or file at once are
 *   not coordinated.
 */
#ifndef KVODITHER_H
#define KVODITHER_H

#include <stddef.h>
#include <stdint.h>

/* Equal to what kvoDitherVersion() returns. */
#define KVODITHER_VERSION 113

/* On Windows the declarations import from kvoDither.dll. A host that links
 * the static archive instead (installed with the CMake option
 * KVO_INSTALL_STATIC) defines KVODITHER_STATIC before including this header;
 * the CMake target kvoDither::kvoDither_static defines it for its users.
 * Elsewhere the macro changes nothing. */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(KVODITHER_STATIC)
#    define KVO_API
#  elif defined(KVODITHER_BUILD)
#    define KVO_API __declspec(dllexport)
#  else
#    define KVO_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define KVO_API __attribute__((visibility("default")))
#else
#  define KVO_API
#endif

/* No call throws: to C++ hosts every function is declared noexcept. */
#if defined(__cplusplus)
#  define KVO_NOEXCEPT noexcept
#else
#  define KVO_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version number, 113. */
KVO_API int32_t kvoDitherVersion(void) KVO_NOEXCEPT;

/* Posterise: every channel of every visible pixel becomes its nearest level.
 * Sliced. Returns the next pixel index (width * height when done), 0 when
 * refused (size below 1, start outside 0 .. width * height - 1, null pixels). */
KVO_API int32_t kvoImagePalette(uint32_t *pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) KVO_NOEXCEPT;

/* Error diffusion to the levels with the Floyd-Steinberg, Burkes, two-row
 * Sierra or Atkinson kernel. The diffused error lives in the picture between
 * calls. Sliced. Returns the next pixel index, 0 when refused. */
KVO_API int32_t kvoDiffFlDither(uint32_t *pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) KVO_NOEXCEPT;
KVO_API int32_t kvoDiffBuDither(uint32_t *pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) KVO_NOEXCEPT;
KVO_API int32_t kvoDiffS2Dither(uint32_t *pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) KVO_NOEXCEPT;
KVO_API int32_t kvoDiffAtDither(uint32_t *pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) KVO_NOEXCEPT;

/* Random-threshold dither through rand(). A call with start 0 seeds the
 * generator with srand(seed), or with the calendar time when seed is 0; later
 * calls of the run continue its sequence. Grey pixels stay grey when the
 * three channels have the same number of steps. Sliced. Returns the next
 * pixel index, 0 when refused (a refused call does not touch the generator). */
KVO_API int32_t kvoRandomDither(uint32_t *pixels, int32_t width, int32_t height,
                                uint32_t levels, uint32_t seed,
                                int32_t start) KVO_NOEXCEPT;

/* Threshold dither with a noise texture of noiseWidth x noiseHeight ARGB
 * texels tiled over the picture from its top-left pixel; each channel takes
 * its threshold from the same channel of the texel (texel alpha is unused).
 * Sliced. Returns the next pixel index, 0 when refused (also for a texture
 * size below 1, a texture of more than 2^31 - 1 texels or a null texture). */
KVO_API int32_t kvoBNoiseDither(uint32_t *pixels, int32_t width, int32_t height,
                                const uint32_t *noise, int32_t noiseWidth,
                                int32_t noiseHeight, uint32_t levels,
                                int32_t start) KVO_NOEXCEPT;

/* Ordered dither with a matrix of matrixWidth x matrixHeight signed
 * thresholds, row-major, tiled over the picture from its top-left pixel; one
 * matrix value serves the three channels of a pixel. A matrix holding 0 to
 * N - 1 (N cells) sends a share of cells up that grows with the value.
 * Sliced. Returns the next pixel index, 0 when refused (also for a matrix
 * size below 1, more than 2^31 - 1 cells or a null matrix). */
KVO_API int32_t kvoMatrixDither(uint32_t *pixels, int32_t width, int32_t height,
                                const int32_t *matrix, int32_t matrixWidth,
                                int32_t matrixHeight, uint32_t levels,
                                int32_t start) KVO_NOEXCEPT;

/* Enlarge by a whole factor: destination pixel (x, y) is source pixel
 * (x / factor, y / factor). destination holds (width * factor) x
 * (height * factor) pixels and must not overlap pixels. Returns 1, or 0 when
 * refused (a size or factor below 1, a destination of more than 2^31 - 1
 * pixels, a null buffer). */
KVO_API int32_t kvoZoom(const uint32_t *pixels, int32_t width, int32_t height,
                        uint32_t *destination, int32_t factor) KVO_NOEXCEPT;

/* Classify the alpha channel: 0 when every pixel is opaque (alpha 255),
 * 1 when some are transparent (alpha 0) and the rest opaque, 2 when some
 * pixel has an alpha from 1 to 254. A refused call (a size below 1, more than
 * 2^31 - 1 pixels, null pixels) also returns 0, without reading: the result
 * alone cannot tell a refusal from an opaque picture, so a host that may pass
 * such arguments tests them itself before the call, and a result of 0 after
 * arguments it has checked means "every pixel opaque". */
KVO_API int32_t kvoAlphaCheck(const uint32_t *pixels, int32_t width,
                              int32_t height) KVO_NOEXCEPT;

/* Find the first pixel, in index order, whose whole 32-bit value lies between
 * bound1 and bound2 (inclusive, either order, unsigned). Returns
 * column + row * 65536, or -1 when no pixel matches, when the first match
 * lies at a column above 65535 or a row above 32767 (which that form cannot
 * hold), or when refused (a size below 1, more than 2^31 - 1 pixels, null
 * pixels). */
KVO_API int32_t kvoSearchARGB(const uint32_t *pixels, int32_t width,
                              int32_t height, uint32_t bound1,
                              uint32_t bound2) KVO_NOEXCEPT;

/* Paint: every visible pixel becomes (pixel & 0xFF000000) | color. Sliced.
 * Returns the next pixel index, 0 when refused. */
KVO_API int32_t kvoDrawRGB(uint32_t *pixels, int32_t width, int32_t height,
                           uint32_t color, int32_t start) KVO_NOEXCEPT;

/* Map a 24-bit DIB to the indices of the nearest of paletteCount (1 to 256)
 * palette entries by squared distance, with a fixed tie-break; indices is an
 * 8-bit DIB of the same size, source row r giving index row r. Sliced by
 * rows: returns the next row (height when done), 0 when refused (sizes,
 * paletteCount outside 1 .. 256, startRow outside 0 .. height - 1, a null
 * buffer) or when its working table (up to 32 MiB, held for the call only)
 * cannot be allocated. Index row padding is left as it was. */
KVO_API int32_t VRAMCopyPalMode(const uint8_t *source, uint8_t *indices,
                                int32_t width, int32_t height,
                                int32_t paletteCount, const uint8_t *palette,
                                int32_t startRow) KVO_NOEXCEPT;

/* Count the distinct colours of a 24-bit DIB. Returns the count, 0 when
 * refused (a size below 1, more than 2^31 - 1 pixels, a null source) or when
 * its working table (up to 2 MiB, held for the call only) cannot be
 * allocated. */
KVO_API int32_t VRAMCountColor(const uint8_t *source, int32_t width,
                               int32_t height) KVO_NOEXCEPT;

/* Collect the distinct colours of a 24-bit DIB as colour keys into
 * colors[0..255], scanning from the last row in memory to the first, each row
 * left to right, and stopping at 256: no pixel after the one that brought the
 * 256th colour is read. Returns the number collected (1 to 256), 0 when
 * refused (a size below 1, more than 2^31 - 1 pixels, a null buffer). Slots
 * past the result are left as they were. */
KVO_API int32_t VRAMGetPalette(const uint8_t *source, int32_t width,
                               int32_t height, uint32_t *colors) KVO_NOEXCEPT;

/* Write an 8-bit DIB of indices as an uncompressed bottom-up BMP file of
 * bitsPerPixel 1, 4 or 8, with the 2^bitsPerPixel palette entries of palette;
 * every index must be below 2^bitsPerPixel. The file appears only complete:
 * it is written under a temporary name in the same folder and moved over
 * path at the end, so the folder must be writable. A file the caller may not
 * write is not replaced.
 * On POSIX systems a file it replaces keeps its permission bits (less the
 * set-user-ID, set-group-ID and sticky bits) and, where the caller may set
 * it, its owner. A symbolic link keeps pointing where it did: the file at the
 * end of its chain is replaced, or created when the link dangles, in that
 * file's own folder (a missing folder gives 0 and creates nothing). A device
 * or a pipe is written as it stands; a pipe that no process reads gives 0 at
 * once. path is converted to UTF-8, and an empty path or one holding a lone
 * surrogate or a value beyond 0x10FFFF is refused.
 * On Windows path is used as UTF-16 (in the extended form, so paths of more
 * than 260 characters work); a file with the read-only attribute is not
 * replaced; links are not followed, so a link at path is replaced by the
 * file; the new file takes the access rights its folder gives new files, not
 * those of the file it replaces.
 * Returns 1 when the whole file was written, 0 otherwise (bad arguments, a
 * file too large for the format, no memory, a path that cannot be created or
 * written); a failed call leaves any earlier file at path as it was and no
 * temporary file behind. errno means nothing after the call, failed or not:
 * the library neither sets it to a cause nor keeps it, and removing its
 * temporary file after a failure can change it. A host that must name the
 * cause looks at the path itself. */
KVO_API int32_t VRAMSaveFileBMPW(const wchar_t *path, const uint8_t *indices,
                                 int32_t width, int32_t height,
                                 int32_t bitsPerPixel,
                                 const uint8_t *palette) KVO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* KVODITHER_H */
