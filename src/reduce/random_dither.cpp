#include "reduce/random_dither.h"

#include <cassert>

#include "frame/argument_checks.h"
#include "frame/pixel_channels.h"
#include "frame/slice_walk.h"
#include "kvoDither.h"

namespace kvo {

namespace {

// One noise value: the low eight bits of a draw, which rand() spreads evenly.
int draw_noise(RandomSource random) {
  const int drawn = random.draw(random.context);
  assert(drawn >= 0);
  return drawn % 256;
}

// The seed of a run: the caller's, or for 0 the low 32 bits of the calendar
// time in seconds, so that runs begun in the same second dither alike.
uint32_t run_seed(uint32_t seed, RandomSource random) {
  if (seed != 0) return seed;
  return static_cast<uint32_t>(
      static_cast<uint64_t>(random.calendar_seconds(random.context)));
}

}  // namespace

RandomDitherTables build_random_dither_tables(uint32_t levels) {
  const LevelSteps steps = decode_level_steps(levels);
  return {build_threshold_tables(build_level_tables(levels)),
          steps.red == steps.green && steps.red == steps.blue};
}

void random_dither_row_scalar(uint32_t* pixels, int32_t count,
                              const RandomDitherTables& tables,
                              RandomSource random) {
  const ThresholdTables& thresholds = tables.thresholds;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = pixels[i];
    if (is_transparent(pixel)) continue;
    const int r = red_of(pixel);
    const int g = green_of(pixel);
    const int b = blue_of(pixel);
    const bool grey = tables.same_steps && r == g && r == b;
    // A draw is made even where the noise cannot change the channel, so the
    // sequence depends only on which pixels are visible and grey.
    const int red_noise = draw_noise(random);
    const int green_noise = grey ? red_noise : draw_noise(random);
    const int blue_noise = grey ? red_noise : draw_noise(random);
    pixels[i] =
        with_channels(pixel, threshold_choice(thresholds.red, r, red_noise),
                      threshold_choice(thresholds.green, g, green_noise),
                      threshold_choice(thresholds.blue, b, blue_noise));
  }
}

int32_t random_dither(uint32_t* pixels, int32_t width, int32_t height,
                      uint32_t levels, uint32_t seed, int32_t start,
                      RandomSource random, TickSource ticks) {
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!picture) return 0;
  const RandomDitherTables tables = build_random_dither_tables(levels);
  // Only the call that begins a run seeds; the later calls continue the
  // sequence, so a fixed seed gives one picture however the run is sliced.
  if (start == 0) random.seed(random.context, run_seed(seed, random));
  return walk_pixels(*picture, ticks, [&](int32_t row, int32_t first_column) {
    random_dither_row_scalar(pixels + row * width + first_column,
                             width - first_column, tables, random);
  });
}

}  // namespace kvo

KVO_API int32_t kvoRandomDither(uint32_t* pixels, int32_t width, int32_t height,
                                uint32_t levels, uint32_t seed,
                                int32_t start) noexcept {
  return kvo::random_dither(pixels, width, height, levels, seed, start,
                            kvo::c_library_random_source(),
                            kvo::steady_tick_source());
}
