#pragma once

#include <cstdint>

#include "frame/working_memory.h"
#include "palette/nearest_palette.h"

namespace kvo {

// kvoBuildPalette with its nearest-entry search and its working memory
// passed in: the points of the visible pixels (color_points.h), cut into at
// most `colors` boxes (median_cut_boxes.h), the boxes' means refined by
// k-means (kmeans_refinement.h), then ordered from dark to light. Writes to
// `palette` only once everything has succeeded.
int32_t build_palette(const uint32_t* pixels, int32_t width, int32_t height,
                      int32_t colors, uint32_t* palette,
                      NearestPaletteSearch search, const WorkingMemory& memory);

// The order of the returned entries: by 299 R + 587 G + 114 B, equal ones by
// key; true when `a` comes before `b`.
bool darker_entry(uint32_t a, uint32_t b);

}  // namespace kvo
