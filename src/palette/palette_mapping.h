#pragma once

#include <cstdint>

#include "frame/kernel_choice.h"
#include "frame/slice_timer.h"
#include "frame/working_memory.h"
#include "palette/candidate_cells.h"
#include "palette/nearest_palette.h"

namespace kvo {

// Writes the nearest palette index of each of the `width` 3-byte pixels of a
// source row into the index row, through the call's candidate cells. Padding
// on either side is not touched.
using PaletteRowKernel = void (*)(const uint8_t* source_row, uint8_t* index_row,
                                  int32_t width, CandidateCells& cells);

// Pixels first .. width - 1 of a row one by one, through the list search
// each kernel table brings.
template <auto search>
void map_pixels_one_by_one(const uint8_t* source_row, uint8_t* index_row,
                           int32_t first, int32_t width,
                           CandidateCells& cells) {
  for (int32_t x = first; x < width; ++x) {
    const uint8_t* pixel = source_row + 3 * int64_t{x};
    index_row[x] = cells.nearest<search>(pixel[2], pixel[1], pixel[0]);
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
                            int32_t width, CandidateCells& cells);
extern const PaletteMappingKernels kPaletteMappingScalar;

#if KVO_HAVE_AVX2_KERNELS
void map_palette_row_avx2(const uint8_t* source_row, uint8_t* index_row,
                          int32_t width, CandidateCells& cells);
extern const PaletteMappingKernels kPaletteMappingAvx2;
#endif
#if KVO_HAVE_NEON_KERNELS
void map_palette_row_neon(const uint8_t* source_row, uint8_t* index_row,
                          int32_t width, CandidateCells& cells);
extern const PaletteMappingKernels kPaletteMappingNeon;
#endif

inline constexpr KernelFamily<PaletteMappingKernels> kPaletteMappingFamily{
    &kPaletteMappingScalar, KVO_AVX2_TWIN(kPaletteMappingAvx2),
    KVO_NEON_TWIN(kPaletteMappingNeon)};

// Up to this many pixels from its first row on, a call maps through a hash
// cache and the whole-palette search: the candidate cells' setup, a list
// for each cell a picture of many colours touches, costs more than the
// searches it saves over so few pixels.
inline constexpr int64_t kMostCachedPixels = int64_t{1} << 16;

// VRAMCopyPalMode with its clock and its working memory passed in.
int32_t map_to_palette(const uint8_t* source, uint8_t* indices, int32_t width,
                       int32_t height, int32_t palette_count,
                       const uint8_t* palette, int32_t start_row,
                       TickSource ticks, const WorkingMemory& memory);

}  // namespace kvo
