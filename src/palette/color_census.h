#pragma once

#include <cstdint>

#include "frame/working_memory.h"

namespace kvo {

// VRAMCountColor with its working memory passed in: the number of distinct
// colours of a 24-bit DIB, 0 when refused or when its working table cannot be
// allocated.
int32_t count_colors(const uint8_t* source, int32_t width, int32_t height,
                     const WorkingMemory& memory);

// VRAMGetPalette: the first 256 distinct colour keys met scanning from the
// last row in memory to the first, each row left to right.
int32_t collect_palette(const uint8_t* source, int32_t width, int32_t height,
                        uint32_t* colors);

}  // namespace kvo
