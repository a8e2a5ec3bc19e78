#include "reduce/posterize.h"

#include "frame/argument_checks.h"
#include "frame/pixel_channels.h"
#include "frame/slice_walk.h"
#include "kvoDither.h"

namespace kvo {

void posterize_row_scalar(uint32_t* pixels, int32_t count,
                          const LevelTables& tables) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = pixels[i];
    if (is_transparent(pixel)) continue;
    pixels[i] = with_channels(pixel, nearest_level(tables.red, red_of(pixel)),
                              nearest_level(tables.green, green_of(pixel)),
                              nearest_level(tables.blue, blue_of(pixel)));
  }
}

int32_t posterize(uint32_t* pixels, int32_t width, int32_t height,
                  uint32_t levels, int32_t start, TickSource ticks) {
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!picture) return 0;
  const LevelTables tables = build_level_tables(levels);
  return walk_pixels(*picture, ticks, [&](int32_t row, int32_t first_column) {
    uint32_t* row_pixels = pixels + row * width;
    posterize_row_scalar(row_pixels + first_column, width - first_column,
                         tables);
  });
}

}  // namespace kvo

KVO_API int32_t kvoImagePalette(uint32_t* pixels, int32_t width, int32_t height,
                                uint32_t levels, int32_t start) noexcept {
  return kvo::posterize(pixels, width, height, levels, start,
                        kvo::steady_tick_source());
}
