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
// level rises. Segment s runs from the level at rung s (0 below the first
// rung) to the value before the next rung.
struct ChannelRungs {
  int32_t count = 0;
  std::array<int, 256> at{};  // at[k]: the value where rung k is reached
};

ChannelRungs channel_rungs(const ChannelThresholds& channel) {
  ChannelRungs rungs;
  for (int v = 1; v < 256; ++v) {
    const auto value = static_cast<unsigned>(v);
    if (channel.choices[value].lower_value !=
        channel.choices[value - 1].lower_value) {
      rungs.at[static_cast<unsigned>(rungs.count++)] = v;
    }
  }
  return rungs;
}

// Segment s's interior, which excludes the level itself.
SegmentKeys::Segment segment_of(const ChannelRungs& rungs, int32_t s) {
  const int level = s == 0 ? 0 : rungs.at[static_cast<unsigned>(s - 1)];
  const int next = s == rungs.count ? 256 : rungs.at[static_cast<unsigned>(s)];
  const int first = level + 1;
  return {first, std::max(0, next - first)};
}

const ChannelChoice& choice_at(const ChannelThresholds& channel, int v) {
  return channel.choices[static_cast<unsigned>(v)];
}

// upper - lower level inside the segment, 0 for an empty one.
int segment_gap(const ChannelThresholds& channel,
                SegmentKeys::Segment segment) {
  if (segment.length == 0) return 0;
  const ChannelChoice& first = choice_at(channel, segment.first);
  return first.upper_value - first.lower_value;
}

// Whether a twin can climb the channel: one gap through each segment and
// limits that never fall within one.
bool segments_climbable(const ChannelThresholds& channel,
                        const ChannelRungs& rungs) {
  for (int32_t s = 0; s <= rungs.count; ++s) {
    const SegmentKeys::Segment segment = segment_of(rungs, s);
    const int gap = segment_gap(channel, segment);
    for (int v = segment.first; v < segment.first + segment.length; ++v) {
      const ChannelChoice& choice = choice_at(channel, v);
      if (choice.upper_value - choice.lower_value != gap ||
          (v > segment.first &&
           choice.limit < choice_at(channel, v - 1).limit)) {
        return false;
      }
    }
  }
  return true;
}

// The lower level of every value, and the gap of the segment it lies in
// (the level at a rung belongs to the segment above it).
void ladder_functions(const ChannelThresholds& channel,
                      const ChannelRungs& rungs, ValueFunction& lower,
                      ValueFunction& gap) {
  for (int32_t s = 0; s <= rungs.count; ++s) {
    const int level = s == 0 ? 0 : rungs.at[static_cast<unsigned>(s - 1)];
    const SegmentKeys::Segment segment = segment_of(rungs, s);
    const auto segment_gap_value =
        static_cast<uint8_t>(segment_gap(channel, segment));
    for (int v = level; v < segment.first + segment.length; ++v) {
      lower[static_cast<unsigned>(v)] = choice_at(channel, v).lower_value;
      gap[static_cast<unsigned>(v)] = segment_gap_value;
    }
  }
}

// Whether every segment's limits are a prefix of the longest segment's.
bool segments_share_limits(const ChannelThresholds& channel,
                           const ChannelRungs& rungs, int32_t longest) {
  const SegmentKeys::Segment master = segment_of(rungs, longest);
  for (int32_t s = 0; s <= rungs.count; ++s) {
    const SegmentKeys::Segment segment = segment_of(rungs, s);
    for (int32_t j = 0; j < segment.length; ++j) {
      if (choice_at(channel, segment.first + j).limit !=
          choice_at(channel, master.first + j).limit) {
        return false;
      }
    }
  }
  return true;
}

// Written in place: the keys are some 1.5 KiB, which a returned copy would
// add to the stack.
void build_segment_keys(const std::array<ChannelThresholds, 3>& channels,
                        const std::array<ChannelRungs, 3>& rungs,
                        const ByteLadder& ladder, TileKeys keys,
                        SegmentKeys& result) {
  result = {};
  result.one_key_for_all_segments = true;
  for (size_t c = 0; c < 3; ++c) {
    const ChannelRungs& channel = rungs[c];
    // The channel's rungs take the last slots of the ladder.
    const int32_t offset = ladder.rung_count - channel.count;
    int32_t longest = 0;
    for (int32_t s = 0; s <= channel.count; ++s) {
      if (segment_of(channel, s).length > segment_of(channel, longest).length) {
        longest = s;
      }
    }
    const bool shared = segments_share_limits(channels[c], channel, longest);
    result.one_key_for_all_segments = result.one_key_for_all_segments && shared;
    SegmentKeys::Channel& slots = result.channels[c];
    for (int32_t slot = 0; slot <= ladder.rung_count; ++slot) {
      slots.segments[static_cast<unsigned>(slot)] =
          segment_of(channel, shared ? longest : std::max(0, slot - offset));
    }
  }
  result.keys_are_bytes = keys.mask == 0xFFu && result.one_key_for_all_segments;
  if (result.keys_are_bytes) {
    for (size_t c = 0; c < 3; ++c) {
      for (int key = 0; key < 256; ++key) {
        result.k_of_byte[c][static_cast<unsigned>(key)] = static_cast<uint8_t>(
            segment_k(channels[c], result.channels[c].segments[0], key));
      }
    }
  }
}

}  // namespace

uint32_t segment_k(const ChannelThresholds& channel,
                   SegmentKeys::Segment segment, int32_t key) {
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
  std::array<ChannelRungs, 3> rungs;
  std::array<ValueFunction, 3> lower;
  std::array<ValueFunction, 3> gap;
  bool climbable = true;
  for (size_t c = 0; c < 3; ++c) {
    rungs[c] = channel_rungs(thresholds.channels[c]);
    climbable =
        climbable && segments_climbable(thresholds.channels[c], rungs[c]);
    ladder_functions(thresholds.channels[c], rungs[c], lower[c], gap[c]);
  }
  thresholds.ladder = build_byte_ladder({&lower[0], &lower[1], &lower[2]},
                                        {&gap[0], &gap[1], &gap[2]});
  thresholds.ladder.climbable = thresholds.ladder.climbable && climbable;
  if (thresholds.ladder.climbable) {
    build_segment_keys(thresholds.channels, rungs, thresholds.ladder,
                       thresholds.keys, thresholds.segments);
  }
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
    &tiled_threshold_row_scalar,
    [](const TiledThresholds&, int32_t, int32_t) { return false; }};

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
  const auto row_kernel = choose_kernels(kTiledThresholdFamily).row;
  return walk_pixels(picture, ticks, [&](int32_t row, int32_t first_column) {
    row_kernel(pixels + row * width + first_column, width - first_column,
               tile + (row % tile_size.height) * tile_size.width,
               tile_size.width, first_column % tile_size.width, *thresholds);
  });
}

}  // namespace kvo
