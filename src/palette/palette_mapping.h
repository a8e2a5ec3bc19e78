#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "frame/kernel_choice.h"
#include "frame/slice_timer.h"
#include "frame/working_memory.h"
#include "palette/dib_layout.h"
#include "palette/nearest_palette.h"
#include "palette/palette_cache.h"

namespace kvo {

// Writes the nearest palette index of each of the `width` 3-byte pixels of a
// source row into the index row, searching each colour the cache does not
// know yet. Padding on either side is not touched.
using PaletteRowKernel = void (*)(const uint8_t* source_row, uint8_t* index_row,
                                  int32_t width, PaletteCache& cache,
                                  const ActivePalette& palette);

// The row loops of both kernels, over the search each of them brings.
template <NearestPaletteSearch search>
uint16_t searched_entry(uint32_t key, const ActivePalette& palette) {
  return static_cast<uint16_t>(search(palette, static_cast<int>(key >> 16),
                                      static_cast<int>((key >> 8) & 0xFFu),
                                      static_cast<int>(key & 0xFFu)) +
                               1);
}

// Through the full table, a stretch of the row at a time, in two passes.
// The first looks every pixel up without a branch on the answer, so that the
// loads of far entries overlap instead of each holding up the next, and only
// notes the pixels whose colour is not known yet. The second searches those,
// each colour once: a colour met twice in the stretch is known by its second
// turn. (The last pixel of a row is read bytewise: the byte after it may lie
// past the picture.)
template <NearestPaletteSearch search>
void map_row_through_table(const uint8_t* source_row, uint8_t* index_row,
                           int32_t width, uint16_t* table,
                           const ActivePalette& palette) {
  constexpr int32_t kStretch = 256;
  std::array<uint32_t, kStretch> unknown_keys;
  std::array<int32_t, kStretch> unknown_at;
  for (int32_t first = 0; first < width; first += kStretch) {
    const int32_t last = std::min(first + kStretch, width) - 1;
    int32_t unknown = 0;
    for (int32_t x = first; x <= last; ++x) {
      const uint8_t* pixel = source_row + 3 * int64_t{x};
      const uint32_t key =
          x < width - 1 ? color_key_of_inner_pixel(pixel) : color_key_at(pixel);
      const uint16_t entry = table[PaletteCache::table_address(key)];
      index_row[x] = static_cast<uint8_t>(entry - 1);
      unknown_keys[static_cast<std::size_t>(unknown)] = key;
      unknown_at[static_cast<std::size_t>(unknown)] = x;
      unknown += entry == 0 ? 1 : 0;
    }
#if defined(__GNUC__) || defined(__clang__)
    // Where many colours are new, the next stretch's entries are mostly far
    // away too: they are sent for while this stretch's colours are searched.
    if (unknown > kStretch / 4) {
      const int32_t next_last = std::min(last + kStretch, width - 2);
      for (int32_t x = last + 1; x <= next_last; ++x) {
        __builtin_prefetch(&table[PaletteCache::table_address(
            color_key_of_inner_pixel(source_row + 3 * int64_t{x}))]);
      }
    }
#endif
    for (int32_t k = 0; k < unknown; ++k) {
      const uint32_t key = unknown_keys[static_cast<std::size_t>(k)];
      uint16_t& entry = table[PaletteCache::table_address(key)];
      if (entry == 0) entry = searched_entry<search>(key, palette);
      index_row[unknown_at[static_cast<std::size_t>(k)]] =
          static_cast<uint8_t>(entry - 1);
    }
  }
}

// Through the hash table, pixel by pixel. A pixel of the same colour as the
// one before it takes the same index at once.
template <NearestPaletteSearch search>
void map_row_through_hash(const uint8_t* source_row, uint8_t* index_row,
                          int32_t width, PaletteCache& cache,
                          const ActivePalette& palette) {
  uint32_t previous_key = ~0u;  // no colour key: the first pixel is looked up
  uint8_t index = 0;
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t key = color_key_at(source_row + 3 * int64_t{x});
    if (key != previous_key) {
      uint16_t& entry = cache.hashed_entry(key);
      if (entry == 0) entry = searched_entry<search>(key, palette);
      index = static_cast<uint8_t>(entry - 1);
      previous_key = key;
    }
    index_row[x] = index;
  }
}

template <NearestPaletteSearch search>
void map_palette_row(const uint8_t* source_row, uint8_t* index_row,
                     int32_t width, PaletteCache& cache,
                     const ActivePalette& palette) {
  if (uint16_t* table = cache.full_table()) {
    map_row_through_table<search>(source_row, index_row, width, table, palette);
  } else {
    map_row_through_hash<search>(source_row, index_row, width, cache, palette);
  }
}

// The row kernel and the nearest-palette search it brings, so that tests
// hold each twin search to the reference beside the row it maps.
struct PaletteMappingKernels {
  PaletteRowKernel map_row;
  NearestPaletteSearch nearest;
};

// The reference, searching entry by entry.
void map_palette_row_scalar(const uint8_t* source_row, uint8_t* index_row,
                            int32_t width, PaletteCache& cache,
                            const ActivePalette& palette);
extern const PaletteMappingKernels kPaletteMappingScalar;

#if KVO_HAVE_AVX2_KERNELS
void map_palette_row_avx2(const uint8_t* source_row, uint8_t* index_row,
                          int32_t width, PaletteCache& cache,
                          const ActivePalette& palette);
extern const PaletteMappingKernels kPaletteMappingAvx2;
#endif
#if KVO_HAVE_NEON_KERNELS
void map_palette_row_neon(const uint8_t* source_row, uint8_t* index_row,
                          int32_t width, PaletteCache& cache,
                          const ActivePalette& palette);
extern const PaletteMappingKernels kPaletteMappingNeon;
#endif

inline constexpr KernelFamily<PaletteMappingKernels> kPaletteMappingFamily{
    &kPaletteMappingScalar, KVO_AVX2_TWIN(kPaletteMappingAvx2),
    KVO_NEON_TWIN(kPaletteMappingNeon)};

// VRAMCopyPalMode with its clock and its working memory passed in.
int32_t map_to_palette(const uint8_t* source, uint8_t* indices, int32_t width,
                       int32_t height, int32_t palette_count,
                       const uint8_t* palette, int32_t start_row,
                       TickSource ticks, const WorkingMemory& memory);

}  // namespace kvo
