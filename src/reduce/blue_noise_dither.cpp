#include "reduce/blue_noise_dither.h"

#include <cassert>

#include "frame/argument_checks.h"
#include "frame/pixel_channels.h"
#include "frame/slice_walk.h"
#include "kvoDither.h"

namespace kvo {

void blue_noise_dither_row_scalar(uint32_t* pixels, int32_t count,
                                  const uint32_t* texture_row,
                                  int32_t texture_width, int32_t first_texel,
                                  const ThresholdTables& tables) {
  assert(first_texel >= 0 && first_texel < texture_width);
  int32_t texel = first_texel;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = pixels[i];
    if (!is_transparent(pixel)) {
      // The texel's alpha byte is not read: only its colour bytes are noise.
      const uint32_t noise = texture_row[texel];
      pixels[i] = with_channels(
          pixel, threshold_choice(tables.red, red_of(pixel), red_of(noise)),
          threshold_choice(tables.green, green_of(pixel), green_of(noise)),
          threshold_choice(tables.blue, blue_of(pixel), blue_of(noise)));
    }
    if (++texel == texture_width) texel = 0;
  }
}

int32_t blue_noise_dither(uint32_t* pixels, int32_t width, int32_t height,
                          const uint32_t* noise, int32_t noise_width,
                          int32_t noise_height, uint32_t levels, int32_t start,
                          TickSource ticks) {
  // The texture's size is checked like the picture's, its texel count formed
  // in 64 bits, so the tiling never indexes beyond a buffer of that count.
  const auto texture = check_picture(noise, noise_width, noise_height);
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!texture || !picture) return 0;
  const ThresholdTables tables =
      build_threshold_tables(build_level_tables(levels));
  return walk_pixels(*picture, ticks, [&](int32_t row, int32_t first_column) {
    blue_noise_dither_row_scalar(
        pixels + row * width + first_column, width - first_column,
        noise + (row % noise_height) * noise_width, noise_width,
        first_column % noise_width, tables);
  });
}

}  // namespace kvo

KVO_API int32_t kvoBNoiseDither(uint32_t* pixels, int32_t width, int32_t height,
                                const uint32_t* noise, int32_t noiseWidth,
                                int32_t noiseHeight, uint32_t levels,
                                int32_t start) noexcept {
  return kvo::blue_noise_dither(pixels, width, height, noise, noiseWidth,
                                noiseHeight, levels, start,
                                kvo::steady_tick_source());
}
