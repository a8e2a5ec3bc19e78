#include "reduce/blue_noise_dither.h"

#include "kvoDither.h"

namespace kvo {

namespace {

ChannelThresholds channel_thresholds(const ThresholdTable& table) {
  ChannelThresholds channel{};
  for (unsigned v = 0; v < 256; ++v) {
    const ThresholdChoice& choice = table.choices[v];
    channel.choices[v].limit = choice.upper_count;
    channel.choices[v].lower_value = choice.lower_value;
    channel.choices[v].upper_value = choice.upper_value;
  }
  return channel;
}

}  // namespace

TiledThresholds blue_noise_thresholds(uint32_t levels) {
  const ThresholdTables tables =
      build_threshold_tables(build_level_tables(levels));
  // The texel's alpha byte is not read: only its colour bytes are noise.
  return build_tiled_thresholds(
      {{16, 8, 0}, 0xFFu}, channel_thresholds(tables.red),
      channel_thresholds(tables.green), channel_thresholds(tables.blue));
}

int32_t blue_noise_dither(uint32_t* pixels, int32_t width, int32_t height,
                          const uint32_t* noise, int32_t noise_width,
                          int32_t noise_height, uint32_t levels, int32_t start,
                          TickSource ticks) {
  const auto checked = check_tiled_picture(pixels, width, height, start, noise,
                                           noise_width, noise_height);
  if (!checked) return 0;
  return tiled_threshold_dither(pixels, *checked, noise,
                                blue_noise_thresholds(levels), ticks);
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
