#include "reduce/matrix_dither.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "kvoDither.h"

namespace kvo {

ChannelThresholds build_matrix_thresholds(const LevelTable& table,
                                          int64_t cells) {
  assert(cells >= 1 && cells <= INT32_MAX);
  // In 32 bits v * M overflows once steps * cells passes 8,421,503; in 64
  // bits it stays below 2^47 for every matrix the checks let through, and
  // the product is never negative, so the division truncates as a floor.
  const int64_t scale = int64_t{table.steps} * cells + 1;
  ChannelThresholds result{};
  for (int v = 0; v < 256; ++v) {
    const auto value = static_cast<unsigned>(v);
    const LevelBracket bracket = level_bracket(table, v);
    // lower is the index of the level, not its value: the threshold counts
    // cells, in steps of `cells` per level.
    const int64_t threshold = (v * scale) / 256 - bracket.lower * cells;
    // It never exceeds `cells`; below the smallest matrix value it sends no
    // cell up, which INT32_MIN says as well.
    assert(threshold <= INT32_MAX);
    result.choices[value].limit =
        static_cast<int32_t>(std::max<int64_t>(threshold, INT32_MIN));
    result.choices[value].lower_value = table.entries[bracket.lower];
    result.choices[value].upper_value = table.entries[bracket.upper];
  }
  return result;
}

WorkingRecord<TiledThresholds> matrix_thresholds(uint32_t levels,
                                                 int64_t cells,
                                                 const WorkingMemory& memory) {
  WorkingRecord<TiledThresholds> thresholds =
      allocate_working_record<TiledThresholds>(memory);
  if (!thresholds) return thresholds;
  thresholds->keys = {{0, 0, 0}, 0xFFFFFFFFu};
  // One channel at a time, so that the stack holds one channel's tables.
  const LevelSteps steps = decode_level_steps(levels);
  const std::array<int, 3> by_channel = {steps.red, steps.green, steps.blue};
  for (size_t c = 0; c < 3; ++c) {
    thresholds->channels[c] =
        build_matrix_thresholds(build_level_table(by_channel[c]), cells);
  }
  complete_tiled_thresholds(*thresholds);
  return thresholds;
}

int32_t matrix_dither(uint32_t* pixels, int32_t width, int32_t height,
                      const int32_t* matrix, int32_t matrix_width,
                      int32_t matrix_height, uint32_t levels, int32_t start,
                      TickSource ticks, const WorkingMemory& memory) {
  const auto checked = check_tiled_picture(pixels, width, height, start, matrix,
                                           matrix_width, matrix_height);
  if (!checked) return 0;
  // A signed matrix value is read as the key of a 32-bit cell, as it is.
  return tiled_threshold_dither(
      pixels, *checked, reinterpret_cast<const uint32_t*>(matrix),
      matrix_thresholds(levels, checked->tile.pixel_count(), memory), ticks,
      memory);
}

}  // namespace kvo

KVO_API int32_t kvoMatrixDither(uint32_t* pixels, int32_t width, int32_t height,
                                const int32_t* matrix, int32_t matrixWidth,
                                int32_t matrixHeight, uint32_t levels,
                                int32_t start) noexcept {
  return kvo::matrix_dither(pixels, width, height, matrix, matrixWidth,
                            matrixHeight, levels, start,
                            kvo::steady_tick_source(),
                            kvo::heap_working_memory());
}
