#pragma once

#include <array>
#include <cstdint>

#include "frame/kernel_choice.h"
#include "frame/slice_timer.h"
#include "frame/working_memory.h"
#include "palette/nearest_cells.h"
#include "palette/nearest_palette.h"
#include "palette/palette_cache.h"
#include "palette/palette_mapping.h"

namespace kvo {

// The threshold dithers onto a palette (ordered, blue noise, random) share
// one walk: each pixel's colour is moved by its threshold's offset, channel
// by channel and held to 0 .. 255 (palette/threshold_offsets.h), and then
// becomes the nearest palette entry. They differ only in where the offsets
// come from. A row is worked a stretch of pixels at a time.
inline constexpr int32_t kThresholdStretch = 256;

struct ThresholdStretch {
  // Each pixel's offset as bytes to add and to take away, saturating.
  alignas(32) std::array<uint32_t, kThresholdStretch> up;
  alignas(32) std::array<uint32_t, kThresholdStretch> down;
  // The colour key (0x00RRGGBB) each pixel is moved to.
  alignas(32) std::array<uint32_t, kThresholdStretch> keys;
};

// One pixel's moved colour: up added and down taken away, byte by byte, each
// held to 0 .. 255; the alpha byte is dropped.
constexpr uint32_t stepped_key(uint32_t pixel, uint32_t up, uint32_t down) {
  uint32_t key = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t v = (pixel >> shift) & 0xFFu;
    const uint32_t raised = v + ((up >> shift) & 0xFFu);
    const uint32_t held = raised > 0xFFu ? 0xFFu : raised;
    const uint32_t fall = (down >> shift) & 0xFFu;
    key |= (held > fall ? held - fall : 0u) << shift;
  }
  return key;
}

// The threshold pass over `count` pixels: keys from pixels, up and down.
using ThresholdPass = void (*)(const uint32_t* pixels,
                               ThresholdStretch& stretch, int32_t count);

// What the nearest entries are taken from in one call.
struct ThresholdTarget {
  const ActivePalette* palette;
  std::array<uint32_t, 256> colors;  // each entry's 0x00RRGGBB
  NearestCells* cells;
  PaletteCache* cache;
};

// Every visible pixel of the stretch becomes its alpha byte and the colour
// of the entry nearest its key, and writes that entry's index to `indices`
// unless it is null; transparent pixels and their index bytes stay.
using ResolvePass = void (*)(uint32_t* pixels, uint8_t* indices,
                             const uint32_t* keys, int32_t count,
                             ThresholdTarget& target);

// The resolve loop over the search each kernel table brings. Most colours
// lie in a cube with one sole nearest entry; the others are searched once a
// call each through the cache. Through the full table the cache is read in
// a pass of its own, as the palette mapping does, without a branch on the
// answer, so that the loads of far entries overlap.
template <NearestPaletteSearch search>
void resolve_threshold_keys(uint32_t* pixels, uint8_t* indices,
                            const uint32_t* keys, int32_t count,
                            ThresholdTarget& target) {
  std::array<uint16_t, kThresholdStretch> entries;
  std::array<uint16_t, kThresholdStretch> shared_at;
  int32_t shared = 0;
  for (int32_t i = 0; i < count; ++i) {
    const auto k = static_cast<unsigned>(i);
    entries[k] = target.cells->sole_entry(keys[i]);
    shared_at[static_cast<unsigned>(shared)] = static_cast<uint16_t>(i);
    shared += entries[k] == NearestCells::kShared ? 1 : 0;
  }
  if (uint16_t* table = target.cache->full_table()) {
    for (int32_t s = 0; s < shared; ++s) {
      const unsigned k = shared_at[static_cast<unsigned>(s)];
      entries[k] = table[PaletteCache::table_address(keys[k])];
    }
    for (int32_t s = 0; s < shared; ++s) {
      const unsigned k = shared_at[static_cast<unsigned>(s)];
      if (entries[k] != 0) continue;
      uint16_t& entry = table[PaletteCache::table_address(keys[k])];
      if (entry == 0) entry = searched_entry<search>(keys[k], *target.palette);
      entries[k] = entry;
    }
  } else {
    for (int32_t s = 0; s < shared; ++s) {
      const unsigned k = shared_at[static_cast<unsigned>(s)];
      uint16_t& entry = target.cache->hashed_entry(keys[k]);
      if (entry == 0) entry = searched_entry<search>(keys[k], *target.palette);
      entries[k] = entry;
    }
  }
  // Transparent pixels were looked up too, harmlessly: their keys are
  // colours like any other, and only visible pixels take the answer.
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = pixels[i];
    if ((pixel & 0xFF000000u) == 0) continue;
    const auto index =
        static_cast<uint8_t>(entries[static_cast<unsigned>(i)] - 1);
    pixels[i] = (pixel & 0xFF000000u) | target.colors[index];
    if (indices != nullptr) indices[i] = index;
  }
}

struct PaletteThresholdKernels {
  ThresholdPass threshold;
  ResolvePass resolve;
  NearestPaletteSearch nearest;
};

void threshold_pass_scalar(const uint32_t* pixels, ThresholdStretch& stretch,
                           int32_t count);
extern const PaletteThresholdKernels kPaletteThresholdScalar;
#if KVO_HAVE_AVX2_KERNELS
void threshold_pass_avx2(const uint32_t* pixels, ThresholdStretch& stretch,
                         int32_t count);
extern const PaletteThresholdKernels kPaletteThresholdAvx2;
#endif
#if KVO_HAVE_NEON_KERNELS
void threshold_pass_neon(const uint32_t* pixels, ThresholdStretch& stretch,
                         int32_t count);
extern const PaletteThresholdKernels kPaletteThresholdNeon;
#endif

inline constexpr KernelFamily<PaletteThresholdKernels> kPaletteThresholdFamily{
    &kPaletteThresholdScalar, KVO_AVX2_TWIN(kPaletteThresholdAvx2),
    KVO_NEON_TWIN(kPaletteThresholdNeon)};

// Up to this many matrix cells, a call works out every cell's offset once;
// a larger matrix has each pixel's offset worked out where it is needed.
inline constexpr int64_t kMostTabledCells = int64_t{1} << 16;

// kvoOrderedPalette, kvoBNoisePalette and kvoRandomPalette with their clock
// and working memory passed in.
int32_t ordered_palette(uint32_t* pixels, int32_t width, int32_t height,
                        const uint32_t* palette, int32_t palette_count,
                        const int32_t* matrix, int32_t matrix_width,
                        int32_t matrix_height, int32_t spread, uint8_t* indices,
                        int32_t start, TickSource ticks,
                        const WorkingMemory& memory);
int32_t blue_noise_palette(uint32_t* pixels, int32_t width, int32_t height,
                           const uint32_t* palette, int32_t palette_count,
                           const uint32_t* noise, int32_t noise_width,
                           int32_t noise_height, int32_t spread,
                           uint8_t* indices, int32_t start, TickSource ticks,
                           const WorkingMemory& memory);
int32_t random_palette(uint32_t* pixels, int32_t width, int32_t height,
                       const uint32_t* palette, int32_t palette_count,
                       uint32_t seed, int32_t spread, uint8_t* indices,
                       int32_t start, TickSource ticks,
                       const WorkingMemory& memory);

}  // namespace kvo
