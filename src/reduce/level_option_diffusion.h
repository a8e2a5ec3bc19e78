#pragma once

#include <cstdint>

#include "frame/slice_timer.h"
#include "frame/working_memory.h"

namespace kvo {

// kvoDiffuseLevels with its clock and working memory passed in. The four
// kernels of the level exports at full strength without options take those
// exports' routine and its twins; everything else the option diffusion.
int32_t diffuse_levels_with_options(uint32_t* pixels, int32_t width,
                                    int32_t height, uint32_t levels,
                                    int32_t kernel, uint32_t options,
                                    int32_t strength, int32_t start,
                                    TickSource ticks,
                                    const WorkingMemory& memory);

// The option diffusion alone, whatever the settings, for the tests that hold
// it to the level exports.
int32_t diffuse_levels_through_plan(uint32_t* pixels, int32_t width,
                                    int32_t height, uint32_t levels,
                                    int32_t kernel, uint32_t options,
                                    int32_t strength, int32_t start,
                                    TickSource ticks,
                                    const WorkingMemory& memory);

}  // namespace kvo
