#pragma once

#include <cstdint>

#include "frame/argument_checks.h"
#include "frame/kernel_choice.h"
#include "frame/slice_timer.h"
#include "frame/working_memory.h"
#include "palette/candidate_cells.h"
#include "palette/nearest_palette.h"
#include "reduce/exact_band_rows.h"
#include "reduce/nearest_entry_cache.h"
#include "reduce/option_diffusion.h"

namespace kvo {

// What one call diffuses onto: the caller's palette, loaded and as given,
// the cache of the colours searched lately, and the index plane (may be null).
struct PaletteTarget {
  const ActivePalette& active;
  const uint32_t* entries;
  CandidateCells& cells;
  NearestEntryCache& cache;
  uint8_t* indices;
};

// The row kernels of diffusion onto a palette: the AVX2 twin searches a
// candidate cell's list eight entries at a time. (NEON has none: its group
// search pays only over whole palettes, not short lists), and has bands of
// rows in flight (null in the reference).
struct PaletteDiffusionKernels {
  void (*row)(uint32_t* pixels, const PictureSize& size, int32_t row,
              int32_t done, const OptionDiffusionPlan& plan,
              const DiffusionErrors& errors, PaletteTarget& target);
  void (*band)(uint32_t* pixels, const PictureSize& size, int32_t first_row,
               const OptionDiffusionPlan& plan, const DiffusionErrors& errors,
               const ExactBandRows& band, PaletteTarget& target,
               RowEnd row_end);
};

extern const PaletteDiffusionKernels kPaletteDiffusionScalar;
#if KVO_HAVE_AVX2_KERNELS
extern const PaletteDiffusionKernels kPaletteDiffusionAvx2;
#endif

inline constexpr KernelFamily<PaletteDiffusionKernels> kPaletteDiffusionFamily{
    &kPaletteDiffusionScalar, KVO_AVX2_TWIN(kPaletteDiffusionAvx2),
    nullptr};

// kvoDiffusePalette with its clock, working memory and kernels passed in.
int32_t diffuse_onto_palette(uint32_t* pixels, int32_t width, int32_t height,
                             const uint32_t* palette, int32_t palette_count,
                             int32_t kernel, uint32_t options, int32_t strength,
                             uint8_t* indices, int32_t* errors, int32_t start,
                             TickSource ticks,
                             const WorkingMemory& memory,
                             const PaletteDiffusionKernels& kernels);

}  // namespace kvo
