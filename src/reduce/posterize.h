#pragma once

#include <cstdint>

#include "frame/level_table.h"
#include "frame/slice_timer.h"

namespace kvo {

// Sets every channel of each visible pixel of the run to its nearest level.
void posterize_row_scalar(uint32_t* pixels, int32_t count,
                          const LevelTables& tables);

// kvoImagePalette with its clock passed in.
int32_t posterize(uint32_t* pixels, int32_t width, int32_t height,
                  uint32_t levels, int32_t start, TickSource ticks);

}  // namespace kvo
