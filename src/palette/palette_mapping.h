#pragma once

#include <cstdint>

#include "frame/slice_timer.h"
#include "palette/nearest_palette.h"
#include "palette/palette_cache.h"
#include "frame/working_memory.h"

namespace kvo {

// Writes the nearest palette index of each of the `width` 3-byte pixels of a
// source row into the index row. Padding on either side is not touched.
void map_palette_row_scalar(const uint8_t* source_row, uint8_t* index_row,
                            int32_t width, PaletteCache& cache,
                            const ActivePalette& palette);

// VRAMCopyPalMode with its clock and its working memory passed in.
int32_t map_to_palette(const uint8_t* source, uint8_t* indices, int32_t width,
                       int32_t height, int32_t palette_count,
                       const uint8_t* palette, int32_t start_row,
                       TickSource ticks, const WorkingMemory& memory);

}  // namespace kvo
