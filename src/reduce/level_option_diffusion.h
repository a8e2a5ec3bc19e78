#pragma once

#include <cstdint>

#include "frame/slice_timer.h"
#include "frame/working_memory.h"

namespace kvo {

// kvoDiffuseLevels with its clock passed in: the option diffusion onto the
// levels, every channel its nearest level (the level exports' rule) of the
// bytes its arrived error makes of it.
int32_t diffuse_levels_with_options(uint32_t* pixels, int32_t width,
                                    int32_t height, uint32_t levels,
                                    int32_t kernel, uint32_t options,
                                    int32_t strength, int32_t* errors,
                                    int32_t start, TickSource ticks);

}  // namespace kvo
