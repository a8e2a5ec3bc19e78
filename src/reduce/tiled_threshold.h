#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "frame/argument_checks.h"
#include "frame/byte_ladder.h"
#include "frame/kernel_choice.h"
#include "frame/slice_timer.h"
#include "frame/working_memory.h"

namespace kvo {

// The tiled threshold dithers (blue noise, matrix) share one routine: a
// tile of 32-bit cells is laid over the picture from its top-left pixel,
// each channel of a pixel reads a key from the cell under it, and takes the
// upper of the two levels enclosing its value v when key < limit[v], else
// the lower one. What sets the dithers apart is data: which bits of a cell
// are each channel's key, and the limits.

// One channel's decision for one channel value, in one load.
struct ChannelChoice {
  int32_t limit;
  uint8_t lower_value;
  uint8_t upper_value;
};

// One channel's decision for every channel value v.
struct ChannelThresholds {
  std::array<ChannelChoice, 256> choices;
};

// The keys of a cell: channel c reads (cell >> shift[c]) & mask as a signed
// value (red, green, blue).
struct TileKeys {
  std::array<int, 3> shift;
  uint32_t mask;
};

// What the vector twins read from the tile, derived from the limits for
// all three channels at once. The twins climb the lower level of a value v
// and the gap to the level above as one ByteLadder (its second function);
// where the limits never fall within a segment between two levels (both
// dithers' do not), "key < limit[v]" is "v - lower level > K", K counting
// the values of the segment whose limit is at most the key, so a cell's
// key is turned once into its K for the segment, and `channels` says where
// each channel's segments lie in its limits.
struct SegmentKeys {
  // A segment's interior, the values strictly between two levels:
  // limit[first .. first + length - 1].
  struct Segment {
    int32_t first;
    int32_t length;
  };

  struct Channel {
    // Segment s is the one the channel is in once rung slots up to s are
    // reached; a channel with fewer levels than the ladder has rungs takes
    // its rungs in the last slots and stays in segment 0 before them.
    std::array<Segment, ByteLadder::kMostRungs + 1> segments;
  };

  // With byte keys and one key for all segments: each channel's K for
  // every key, so a key row costs a look-up a cell rather than a search.
  bool keys_are_bytes;
  std::array<std::array<uint8_t, 256>, 3> k_of_byte;
  // Whether every segment of every channel reads the same K for a key
  // (segments whose limits are prefixes of one sequence do): then one key
  // per cell serves all segments.
  bool one_key_for_all_segments;
  std::array<Channel, 3> channels;  // red, green, blue
};

// Room, for the length of one call, in which a twin keeps what it derives
// from each tile row, so that it derives it once a call rather than once a
// picture row. The walk provides it, in working memory (some 48 KiB); a
// kernel that finds it too small for the tile derives per row, in the room
// kept for one row, and one that finds it missing leaves the row to the
// scalar kernel.
struct TileRowCache {
  static constexpr int32_t kEntries = 8192;
  static constexpr int32_t kRows = 512;
  static constexpr int32_t kOneRowEntries = 4096;

  const uint32_t* tile;  // the tile's first cell; null to keep no rows
  std::array<bool, kRows> filled;
  std::array<uint32_t, kEntries> entries;
  // What a twin derives for one picture row whose tile row is not kept.
  std::array<uint32_t, kOneRowEntries> one_row;
};

// Everything one call of a tiled threshold dither prepares before its walk:
// some 8 KiB, kept in working memory.
struct TiledThresholds {
  TileKeys keys;
  std::array<ChannelThresholds, 3> channels;  // red, green, blue
  // The lower level and, as its second function, the gap to the upper
  // one; not climbable where too many levels or the limits forbid it.
  ByteLadder ladder;
  SegmentKeys segments;
  TileRowCache* cache = nullptr;
};

// K of a key in one segment: how many of the segment's values have a limit
// at most the key, so that the upper level is chosen exactly where the
// value lies more than K above the lower level.
uint32_t segment_k(const ChannelThresholds& channel,
                   SegmentKeys::Segment segment, int32_t key);

// Completes the per-call data once its keys and the three channels'
// thresholds are in place.
void complete_tiled_thresholds(TiledThresholds& thresholds);

// Dithers the visible pixels of a run of one picture row against one tile
// row of `tile_width` cells: pixel i reads cell (first_cell + i) mod
// tile_width. Transparent pixels stay and read no cell.
void tiled_threshold_row_scalar(uint32_t* pixels, int32_t count,
                                const uint32_t* tile_row, int32_t tile_width,
                                int32_t first_cell,
                                const TiledThresholds& thresholds);
#if KVO_HAVE_AVX2_KERNELS
void tiled_threshold_row_avx2(uint32_t* pixels, int32_t count,
                              const uint32_t* tile_row, int32_t tile_width,
                              int32_t first_cell,
                              const TiledThresholds& thresholds);
#endif
#if KVO_HAVE_NEON_KERNELS
void tiled_threshold_row_neon(uint32_t* pixels, int32_t count,
                              const uint32_t* tile_row, int32_t tile_width,
                              int32_t first_cell,
                              const TiledThresholds& thresholds);
#endif

struct TiledThresholdKernels {
  void (*row)(uint32_t* pixels, int32_t count, const uint32_t* tile_row,
              int32_t tile_width, int32_t first_cell,
              const TiledThresholds& thresholds);
  // Whether `row` climbs a row of `count` pixels over a tile row of
  // `tile_width` cells itself, rather than leave it to the scalar kernel,
  // when it must derive the key rows for that row alone (the cache keeps
  // none for it): they must fit, and cost well below the row. Tests ask it, to
  // know that a twin they hold to the reference really ran.
  bool (*climbs_uncached_row)(const TiledThresholds& thresholds, int32_t count,
                              int32_t tile_width);
};

extern const TiledThresholdKernels kTiledThresholdScalar;
#if KVO_HAVE_AVX2_KERNELS
extern const TiledThresholdKernels kTiledThresholdAvx2;
#endif
#if KVO_HAVE_NEON_KERNELS
extern const TiledThresholdKernels kTiledThresholdNeon;
#endif

inline constexpr KernelFamily<TiledThresholdKernels> kTiledThresholdFamily{
    &kTiledThresholdScalar, KVO_AVX2_TWIN(kTiledThresholdAvx2),
    KVO_NEON_TWIN(kTiledThresholdNeon)};

// A picture and its tile that passed the checks of a tiled threshold dither.
struct TiledPicture {
  SlicedPicture picture;
  PictureSize tile;
};

// The picture's checks, and the tile's size checked like a picture's, its
// cell count formed in 64 bits, so that the tiling never indexes beyond a
// buffer of that count.
std::optional<TiledPicture> check_tiled_picture(const uint32_t* pixels,
                                                int32_t width, int32_t height,
                                                int32_t start, const void* tile,
                                                int32_t tile_width,
                                                int32_t tile_height);

// The walk of a tiled threshold dither over a checked picture and tile,
// with a TileRowCache for the row kernels. Null thresholds, or a failed
// allocation of the cache, are answered with 0 before any pixel is read or
// the clock started.
int32_t tiled_threshold_dither(uint32_t* pixels, const TiledPicture& checked,
                               const uint32_t* tile,
                               WorkingRecord<TiledThresholds> thresholds,
                               TickSource ticks, const WorkingMemory& memory);

}  // namespace kvo
