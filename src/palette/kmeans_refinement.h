#pragma once

#include <cstdint>

#include "frame/working_memory.h"
#include "palette/color_points.h"
#include "palette/nearest_palette.h"

namespace kvo {

// The most passes the refinement makes over the points.
inline constexpr int kMostRefinementPasses = 8;

// K-means passes over the points from the `count` (1 to 256) entries (keys
// 0xRRGGBB): each pass gives every point to its nearest entry by `search`
// (the rule of VRAMCopyPalMode) and moves each entry that won points to
// their pixel-weighted mean, each channel rounded half up; an entry that won
// none stays. A pass is kept only while it lowers the total squared error
// of the points' nearest mapping, so the entries that come back map the
// points at least as well as those that came in. Returns false when its
// table (8 KiB) cannot be allocated, the entries untouched.
bool refine_by_kmeans(const ColorPoint* points, int32_t point_count,
                      uint32_t* entries, int32_t count,
                      NearestPaletteSearch search, const WorkingMemory& memory);

// The total squared error of mapping each point to its nearest entry:
// the sum over the points of count x squared distance.
uint64_t mapping_error(const ColorPoint* points, int32_t point_count,
                       const uint32_t* entries, int32_t count,
                       NearestPaletteSearch search);

}  // namespace kvo
