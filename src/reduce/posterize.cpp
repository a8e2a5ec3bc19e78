/*
 * Posterizes a picture in place, setting each channel of every pixel that is not transparent to
 * its nearest level. The tables are built once per call and shared by all its rows. The kernel
 * choice comes first, because it decides whether the arithmetic form of the levels is built as
 * well.
 */
#include "reduce/posterize.h"

#include "frame/argument_checks.h"
#include "frame/pixel_channels.h"
#include "frame/slice_walk.h"
#include "kvoDither.h"

namespace kvo {

PosterizeTables build_posterize_tables(uint32_t levels, bool with_arithmetic) {
  const LevelTables tables = build_level_tables(levels);
  return {tables,
          with_arithmetic ? build_posterize_arithmetic(tables)
                          : PosterizeArithmetic{},
          build_byte_ladder({&tables.red.nearest, &tables.green.nearest,
                             &tables.blue.nearest})};
}

void posterize_row_scalar(uint32_t* pixels, int32_t count,
                          const PosterizeTables& tables) {
  const LevelTables& levels = tables.levels;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = pixels[i];
    // Skipped whole, so the colour bytes under a transparent pixel stay as they were.
    if (is_transparent(pixel)) continue;
    pixels[i] = with_channels(pixel, nearest_level(levels.red, red_of(pixel)),
                              nearest_level(levels.green, green_of(pixel)),
                              nearest_level(levels.blue, blue_of(pixel)));
  }
}

const PosterizeKernels kPosterizeScalar = {&posterize_row_scalar, false};
#if KVO_HAVE_AVX2_KERNELS
const PosterizeKernels kPosterizeAvx2 = {&posterize_row_avx2, true};
#endif

int32_t posterize(uint32_t* pixels, int32_t width, int32_t height,
                  uint32_t levels, int32_t start, TickSource ticks) {
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!picture) return 0;
  const PosterizeKernels& kernels = choose_kernels(kPosterizeFamily);
  // Widened before the multiplication, so that the product is formed in 64 bits. Only the pixels
  // from start on count towards whether the arithmetic pays.
  const int64_t pixels_left = int64_t{width} * height - start;
  const PosterizeTables tables = build_posterize_tables(
      levels, kernels.computes_levels &&
                  pixels_left >= kPixelsTheArithmeticPaysFor);
  return walk_pixels(*picture, ticks, [&](int32_t row, int32_t first_column) {
    // A slice may begin inside a row: at column 30 of 100, the kernel gets the remaining 70
    // pixels.
    kernels.row(pixels + row * width + first_column, width - first_column,
               tables);
  });
}

}  // namespace kvo

// Takes no palette, only the levels to round to.
KVO_API int32_t kvoImagePalette(uint32_t* pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) noexcept {
  return kvo::posterize(pixels, width, height, levels, start,
                        kvo::steady_tick_source());
}
