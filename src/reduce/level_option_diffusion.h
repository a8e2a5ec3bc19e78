#pragma once

#include <cstdint>

#include "frame/argument_checks.h"
#include "frame/kernel_choice.h"
#include "frame/level_table.h"
#include "frame/slice_timer.h"
#include "frame/working_memory.h"
#include "reduce/option_diffusion.h"

namespace kvo {

// The row kernels of the option diffusion onto levels: the AVX2 twin adds
// the shares of the rows below four neighbours at a time in the interior of
// a row, as the palette diffusion's twin does; the ends of rows, the last
// rows and linear light take the general scalar routine in both.
struct LevelDiffusionKernels {
  void (*row)(uint32_t* pixels, const PictureSize& size, int32_t row,
              int32_t done, const OptionDiffusionPlan& plan,
              const LevelTables& tables);
};

extern const LevelDiffusionKernels kLevelDiffusionScalar;
#if KVO_HAVE_AVX2_KERNELS
extern const LevelDiffusionKernels kLevelDiffusionAvx2;
#endif

inline constexpr KernelFamily<LevelDiffusionKernels> kLevelDiffusionFamily{
    &kLevelDiffusionScalar, KVO_AVX2_TWIN(kLevelDiffusionAvx2), nullptr};

// kvoDiffuseLevels with its clock and working memory passed in. The four
// kernels of the level exports at full strength without options take those
// exports' routine and its twins; everything else the option diffusion.
int32_t diffuse_levels_with_options(uint32_t* pixels, int32_t width,
                                    int32_t height, uint32_t levels,
                                    int32_t kernel, uint32_t options,
                                    int32_t strength, int32_t start,
                                    TickSource ticks,
                                    const WorkingMemory& memory);

// The option diffusion alone, whatever the settings, through `kernels`: for
// the tests that hold it to the level exports and its twin to the scalar
// kernels.
int32_t diffuse_levels_through_plan(uint32_t* pixels, int32_t width,
                                    int32_t height, uint32_t levels,
                                    int32_t kernel, uint32_t options,
                                    int32_t strength, int32_t start,
                                    TickSource ticks,
                                    const WorkingMemory& memory,
                                    const LevelDiffusionKernels& kernels);

}  // namespace kvo
