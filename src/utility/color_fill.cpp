/*
 * Paints the visible pixels of a picture in one colour, keeping their alpha, in a timed walk that
 * can begin at a given start. The exported call supplies the clock, and the walk hands each run to
 * the chosen row kernel.
 */
#include "utility/color_fill.h"

#include "frame/argument_checks.h"
#include "frame/pixel_channels.h"
#include "frame/slice_walk.h"
#include "kvoDither.h"
#include "utility/pixel_kernels.h"

namespace kvo {

void fill_color_row_scalar(uint32_t* pixels, int32_t count, uint32_t color) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = pixels[i];
    // With color 0x00FF0000, pixel 0x80112233 becomes 0x80FF0000.
    if (!is_transparent(pixel)) pixels[i] = (pixel & kAlphaMask) | color;
  }
}

int32_t fill_color(uint32_t* pixels, int32_t width, int32_t height,
                   uint32_t color, int32_t start, TickSource ticks) {
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!picture) return 0;
  const auto fill_color_row = choose_kernels(kPixelKernelFamily).fill_color_row;
  // The run goes from first_column to the row's end: in a row of width 10, first column 3 leaves 7
  // pixels.
  return walk_pixels(*picture, ticks, [&](int32_t row, int32_t first_column) {
    fill_color_row(pixels + row * width + first_column, width - first_column,
                   color);
  });
}

}  // namespace kvo

KVO_API int32_t kvoDrawRGB(uint32_t* pixels, int32_t width, int32_t height,
                           uint32_t color, int32_t start) noexcept {
  return kvo::fill_color(pixels, width, height, color, start,
                         kvo::steady_tick_source());
}
