#pragma once

#include <cstdint>

#include "frame/cpu_features.h"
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

// The row loop of both kernels, over the search each of them brings. A pixel
// of the same colour as the one before it takes the same index at once.
template <NearestPaletteSearch search>
void map_palette_row(const uint8_t* source_row, uint8_t* index_row,
                     int32_t width, PaletteCache& cache,
                     const ActivePalette& palette) {
  constexpr int32_t kAhead = 16;
  uint32_t previous_key = ~0u;  // no colour key: the first pixel is looked up
  uint8_t index = 0;
  for (int32_t x = 0; x < width; ++x) {
#if defined(__GNUC__) || defined(__clang__)
    if (x + kAhead < width) {
      __builtin_prefetch(cache.entry_to_prefetch(
          color_key_at(source_row + 3 * (int64_t{x} + kAhead))));
    }
#endif
    const uint32_t key = color_key_at(source_row + 3 * int64_t{x});
    if (key != previous_key) {
      index = cache.index_of<search>(key, palette);
      previous_key = key;
    }
    index_row[x] = index;
  }
}

struct PaletteMappingKernels {
  PaletteRowKernel map_row;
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

// The fastest set this processor runs.
const PaletteMappingKernels& palette_mapping_kernels();

// VRAMCopyPalMode with its clock and its working memory passed in.
int32_t map_to_palette(const uint8_t* source, uint8_t* indices, int32_t width,
                       int32_t height, int32_t palette_count,
                       const uint8_t* palette, int32_t start_row,
                       TickSource ticks, const WorkingMemory& memory);

}  // namespace kvo
