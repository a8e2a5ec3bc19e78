/*
 * Dithers a picture against a tiled noise texture, with tables built for each channel from the
 * requested levels. The exported function supplies the clock and heap memory; the inner one checks
 * the arguments, builds the tables and returns the shared tiled dither's result. The tables are
 * built anew in every call that passes the check.
 */
#include "reduce/blue_noise_dither.h"

#include <array>
#include <cstddef>

#include "kvoDither.h"

namespace kvo {

namespace {

ChannelThresholds channel_thresholds(const ThresholdTable& table) {
  ChannelThresholds channel{};
  for (unsigned v = 0; v < 256; ++v) {
    // The limit is compared with the noise byte: at 64, bytes 0 to 63 choose the upper value and
    // the rest the lower.
    const ThresholdChoice& choice = table.choices[v];
    channel.choices[v].limit = choice.upper_count;
    channel.choices[v].lower_value = choice.lower_value;
    channel.choices[v].upper_value = choice.upper_value;
  }
  return channel;
}

}  // namespace

WorkingRecord<TiledThresholds> blue_noise_thresholds(
    uint32_t levels, const WorkingMemory& memory) {
  WorkingRecord<TiledThresholds> thresholds =
      allocate_working_record<TiledThresholds>(memory);
  // An empty record has nothing to write to, so it goes back before the first field is set.
  if (!thresholds) return thresholds;
  // The texel's alpha byte is not read: only its colour bytes are noise.
  thresholds->keys = {{16, 8, 0}, 0xFFu};
  // One channel at a time, so that the stack holds one channel's tables.
  const LevelSteps steps = decode_level_steps(levels);
  // This order must match the shifts 16, 8, 0 in keys, so that each channel's table meets its own
  // noise byte.
  const std::array<int, 3> by_channel = {steps.red, steps.green, steps.blue};
  for (size_t c = 0; c < 3; ++c) {
    thresholds->channels[c] = channel_thresholds(
        build_threshold_table(build_level_table(by_channel[c])));
  }
  // Takes the whole record, so it runs after the keys and all three channels are filled.
  complete_tiled_thresholds(*thresholds);
  return thresholds;
}

int32_t blue_noise_dither(uint32_t* pixels, int32_t width, int32_t height,
                          const uint32_t* noise, int32_t noise_width,
                          int32_t noise_height, uint32_t levels, int32_t start,
                          TickSource ticks, const WorkingMemory& memory) {
  const auto checked = check_tiled_picture(pixels, width, height, start, noise,
                                           noise_width, noise_height);
  // Refused arguments end the call before any table is allocated.
  if (!checked) return 0;
  return tiled_threshold_dither(pixels, *checked, noise,
                                blue_noise_thresholds(levels, memory), ticks,
                                memory);
}

}  // namespace kvo

KVO_API int32_t kvoBNoiseDither(uint32_t* pixels, int32_t width, int32_t height,
                                const uint32_t* noise, int32_t noiseWidth,
                                int32_t noiseHeight, uint32_t levels,
                                int32_t start) noexcept {
  return kvo::blue_noise_dither(pixels, width, height, noise, noiseWidth,
                                noiseHeight, levels, start,
                                kvo::steady_tick_source(),
                                kvo::heap_working_memory());
}
