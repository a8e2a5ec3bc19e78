#pragma once

#include <array>
#include <cstdint>

#include "frame/kernel_choice.h"
#include "frame/level_table.h"
#include "frame/slice_timer.h"
#include "frame/slice_walk.h"
#include "frame/working_memory.h"
#include "reduce/exact_band_rows.h"
#include "reduce/option_diffusion.h"

namespace kvo {

// What one call diffuses onto: the level tables of the three channels and
// each channel's level of every byte beside that level's value in the
// call's domain, D(level) | level << 16 (blue, green, red), so that the
// twin's serial path has both from one load.
struct LevelTarget {
  LevelTables tables;
  std::array<std::array<uint32_t, 256>, 3> levels_in_domain;
};

LevelTarget make_level_target(uint32_t levels, bool linear_light);

// The row kernels of the option diffusion onto levels: the AVX2 twin works
// a channel at a time on its serial path and the rows below as one vector,
// and has bands of rows in flight (null in the reference).
struct LevelDiffusionKernels {
  void (*row)(uint32_t* pixels, const PictureSize& size, int32_t row,
              int32_t done, const OptionDiffusionPlan& plan,
              const DiffusionErrors& errors, const LevelTarget& target);
  void (*band)(uint32_t* pixels, const PictureSize& size, int32_t first_row,
               const OptionDiffusionPlan& plan, const DiffusionErrors& errors,
               const ExactBandRows& band, const LevelTarget& target,
               RowEnd row_end);
};

extern const LevelDiffusionKernels kLevelDiffusionScalar;
#if KVO_HAVE_AVX2_KERNELS
extern const LevelDiffusionKernels kLevelDiffusionAvx2;
#endif

inline constexpr KernelFamily<LevelDiffusionKernels> kLevelDiffusionFamily{
    &kLevelDiffusionScalar, KVO_AVX2_TWIN(kLevelDiffusionAvx2), nullptr};

// kvoDiffuseLevels with its clock, working memory and kernels passed in: the option
// diffusion onto the levels, every channel its nearest level (the level
// exports' rule) of the bytes its arrived error makes of it.
int32_t diffuse_levels_with_options(uint32_t* pixels, int32_t width,
                                    int32_t height, uint32_t levels,
                                    int32_t kernel, uint32_t options,
                                    int32_t strength, int32_t* errors,
                                    int32_t start, TickSource ticks,
                                    const WorkingMemory& memory,
                                    const LevelDiffusionKernels& kernels);

}  // namespace kvo
