#include "reduce/tiled_threshold.h"

#include <algorithm>
#include <cassert>

#include "frame/pixel_channels.h"
#include "frame/slice_walk.h"

namespace kvo {

namespace {

uint8_t channel_choice(const ChannelThresholds& channel, int v, int32_t key) {
  const ChannelChoice& choice = channel.choices[static_cast<unsigned>(v)];
  return key < choice.limit ? choice.upper_value : choice.lower_value;
}

// The levels of one channel as rungs: the channel values at which its lower
// level rises, with the segment interiors between them. A channel of more
// rungs than a ladder holds is not climbable, and is not kept past them.
struct ChannelRungs {
  static constexpr int32_t kMostRungs = ThresholdLadder::kMostRungs;

  int32_t count = 0;
  std::array<int, kMostRungs> at{};  // at[k]: the value where rung k is reached
  std::array<ThresholdLadder::Segment, kMostRungs + 1> segments{};
  // upper - lower level inside each segment
  std::array<int, kMostRungs + 1> gaps{};
  bool climbable = true;
};

ChannelRungs channel_rungs(const ChannelThresholds& channel) {
  ChannelRungs rungs;
  for (int v = 1; v < 256; ++v) {
    const auto value = static_cast<unsigned>(v);
    if (channel.choices[value].lower_value !=
        channel.choices[value - 1].lower_value) {
      if (rungs.count == ChannelRungs::kMostRungs) {
        rungs.count = ChannelRungs::kMostRungs + 1;
        rungs.climbable = false;
        return rungs;
      }
      rungs.at[static_cast<unsigned>(rungs.count++)] = v;
    }
  }
  // Segment s runs from the level at rung s (0 below the first rung) to the
  // value before the next rung; its interior excludes the level itself.
  for (int32_t s = 0; s <= rungs.count; ++s) {
    const int level = s == 0 ? 0 : rungs.at[static_cast<unsigned>(s - 1)];
    const int next =
        s == rungs.count ? 256 : rungs.at[static_cast<unsigned>(s)];
    const int first = level + 1;
    const int length = std::max(0, next - first);
    rungs.segments[static_cast<unsigned>(s)] = {first, length};
    const auto at = [&](int v) { return static_cast<unsigned>(v); };
    const int gap = length == 0 ? 0
                                : channel.choices[at(first)].upper_value -
                                      channel.choices[at(first)].lower_value;
    rungs.gaps[static_cast<unsigned>(s)] = gap;
    for (int v = first; v < first + length; ++v) {
      if (channel.choices[at(v)].upper_value -
                  channel.choices[at(v)].lower_value !=
              gap ||
          (v > first &&
           channel.choices[at(v)].limit < channel.choices[at(v - 1)].limit)) {
        rungs.climbable = false;
      }
    }
  }
  return rungs;
}

// Whether every segment's limits are a prefix of the longest segment's.
bool segments_share_limits(const ChannelThresholds& channel,
                           const ChannelRungs& rungs, int32_t longest) {
  const ThresholdLadder::Segment master =
      rungs.segments[static_cast<unsigned>(longest)];
  for (int32_t s = 0; s <= rungs.count; ++s) {
    const ThresholdLadder::Segment segment =
        rungs.segments[static_cast<unsigned>(s)];
    for (int32_t j = 0; j < segment.length; ++j) {
      if (channel.choices[static_cast<unsigned>(segment.first + j)].limit !=
          channel.choices[static_cast<unsigned>(master.first + j)].limit) {
        return false;
      }
    }
  }
  return true;
}

ThresholdLadder build_ladder(const std::array<ChannelThresholds, 3>& channels,
                             TileKeys keys) {
  ThresholdLadder ladder{};
  std::array<ChannelRungs, 3> rungs;
  ladder.climbable = true;
  ladder.one_key_for_all_segments = true;
  for (size_t c = 0; c < 3; ++c) {
    rungs[c] = channel_rungs(channels[c]);
    ladder.climbable = ladder.climbable && rungs[c].climbable;
    ladder.rung_count = std::max(ladder.rung_count, rungs[c].count);
  }
  if (ladder.rung_count > ThresholdLadder::kMostRungs) ladder.climbable = false;
  if (!ladder.climbable) return ladder;

  constexpr std::array<int, 3> kShifts = {16, 8, 0};
  for (size_t c = 0; c < 3; ++c) {
    const ChannelRungs& channel = rungs[c];
    const auto shift = kShifts[c];
    // The channel's rungs take the last slots; the slots before them are
    // reached by every value (threshold 0) and change nothing.
    const int32_t offset = ladder.rung_count - channel.count;
    ladder.first_gap |= static_cast<uint32_t>(channel.gaps[0] & 0xFF) << shift;
    for (int32_t k = 0; k < channel.count; ++k) {
      const auto slot = static_cast<unsigned>(offset + k);
      const auto rung = static_cast<unsigned>(k);
      ThresholdLadder::Rung& at = ladder.rungs[slot];
      const unsigned value = static_cast<unsigned>(channel.at[rung]);
      at.threshold |= value << shift;
      const int lower_delta = channels[c].choices[value].lower_value -
                              channels[c].choices[value - 1].lower_value;
      const int gap_delta = channel.gaps[rung + 1] - channel.gaps[rung];
      at.lower_delta |= static_cast<uint32_t>(lower_delta & 0xFF) << shift;
      at.gap_delta |= static_cast<uint32_t>(gap_delta & 0xFF) << shift;
    }
    int32_t longest = 0;
    for (int32_t s = 0; s <= channel.count; ++s) {
      if (channel.segments[static_cast<unsigned>(s)].length >
          channel.segments[static_cast<unsigned>(longest)].length) {
        longest = s;
      }
    }
    const bool shared = segments_share_limits(channels[c], channel, longest);
    ladder.one_key_for_all_segments = ladder.one_key_for_all_segments && shared;
    ThresholdLadder::Channel& slots = ladder.channels[c];
    for (int32_t slot = 0; slot <= ladder.rung_count; ++slot) {
      const int32_t segment = shared ? longest : std::max(0, slot - offset);
      slots.segments[static_cast<unsigned>(slot)] =
          channel.segments[static_cast<unsigned>(segment)];
    }
  }
  ladder.keys_are_bytes = keys.mask == 0xFFu && ladder.one_key_for_all_segments;
  if (ladder.keys_are_bytes) {
    for (size_t c = 0; c < 3; ++c) {
      for (int key = 0; key < 256; ++key) {
        ladder.k_of_byte[c][static_cast<unsigned>(key)] = static_cast<uint8_t>(
            segment_k(channels[c], ladder.channels[c].segments[0], key));
      }
    }
  }
  return ladder;
}

}  // namespace

uint32_t segment_k(const ChannelThresholds& channel,
                   ThresholdLadder::Segment segment, int32_t key) {
  if (segment.length == 0) return 0;
  // The limits rise through the segment: halve the range without a branch,
  // keeping every value before `base` at most the key.
  const ChannelChoice* first = channel.choices.data() + segment.first;
  const ChannelChoice* base = first;
  int32_t n = segment.length;
  while (n > 1) {
    const int32_t half = n / 2;
    base = base[half].limit <= key ? base + half : base;
    n -= half;
  }
  return static_cast<uint32_t>(base - first) + (base->limit <= key ? 1 : 0);
}

void complete_tiled_thresholds(TiledThresholds& thresholds) {
  thresholds.ladder = build_ladder(thresholds.channels, thresholds.keys);
}

void tiled_threshold_row_scalar(uint32_t* pixels, int32_t count,
                                const uint32_t* tile_row, int32_t tile_width,
                                int32_t first_cell,
                                const TiledThresholds& thresholds) {
  assert(first_cell >= 0 && first_cell < tile_width);
  const TileKeys keys = thresholds.keys;
  const auto key = [&](uint32_t cell, size_t c) {
    return static_cast<int32_t>((cell >> keys.shift[c]) & keys.mask);
  };
  int32_t cell = first_cell;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = pixels[i];
    if (!is_transparent(pixel)) {
      const uint32_t keys_cell = tile_row[cell];
      pixels[i] =
          with_channels(pixel,
                        channel_choice(thresholds.channels[0], red_of(pixel),
                                       key(keys_cell, 0)),
                        channel_choice(thresholds.channels[1], green_of(pixel),
                                       key(keys_cell, 1)),
                        channel_choice(thresholds.channels[2], blue_of(pixel),
                                       key(keys_cell, 2)));
    }
    if (++cell == tile_width) cell = 0;
  }
}

const TiledThresholdKernels kTiledThresholdScalar = {
    &tiled_threshold_row_scalar};
#if KVO_HAVE_AVX2_KERNELS
const TiledThresholdKernels kTiledThresholdAvx2 = {&tiled_threshold_row_avx2};
#endif

const TiledThresholdKernels& tiled_threshold_kernels() {
#if KVO_HAVE_AVX2_KERNELS
  if (cpu_has(kCpuAvx2)) return kTiledThresholdAvx2;
#endif
  return kTiledThresholdScalar;
}

std::optional<TiledPicture> check_tiled_picture(const uint32_t* pixels,
                                                int32_t width, int32_t height,
                                                int32_t start, const void* tile,
                                                int32_t tile_width,
                                                int32_t tile_height) {
  const auto tile_size = check_picture(tile, tile_width, tile_height);
  const auto picture = check_sliced_picture(pixels, width, height, start);
  if (!tile_size || !picture) return std::nullopt;
  return TiledPicture{*picture, *tile_size};
}

int32_t tiled_threshold_dither(uint32_t* pixels, const TiledPicture& checked,
                               const uint32_t* tile,
                               WorkingRecord<TiledThresholds> thresholds,
                               TickSource ticks, const WorkingMemory& memory) {
  if (!thresholds) return 0;
  const WorkingRecord<TileRowCache> cache =
      allocate_working_record<TileRowCache>(memory);
  if (!cache) return 0;
  // No row is kept yet: the record starts with every `filled` false.
  cache->tile = tile;
  thresholds->cache = cache.get();
  const SlicedPicture& picture = checked.picture;
  const PictureSize tile_size = checked.tile;
  const int32_t width = picture.size.width;
  const auto row_kernel = tiled_threshold_kernels().row;
  return walk_pixels(picture, ticks, [&](int32_t row, int32_t first_column) {
    row_kernel(pixels + row * width + first_column, width - first_column,
               tile + (row % tile_size.height) * tile_size.width,
               tile_size.width, first_column % tile_size.width, *thresholds);
  });
}

}  // namespace kvo
