/*
 * Builds a palette from a picture's gathered colour points. When the points fit within `colors`
 * they become the entries directly; otherwise box cutting gives the first entries and k-means
 * refines them. Both paths end in one sort from dark to light that also drops repeats, so the
 * result may be shorter than asked. A return of 0 means refused arguments, no points or a failed
 * step.
 */
#include "palette/palette_builder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "frame/argument_checks.h"
#include "kvoDither.h"
#include "palette/color_points.h"
#include "palette/kmeans_refinement.h"
#include "palette/median_cut_boxes.h"
#include "palette/palette_mapping.h"

namespace kvo {

namespace {

// The weights add up to 1000 and the sum stays undivided, so no difference is lost to rounding.
uint32_t luminance(uint32_t key) {
  return 299 * channel_of(key, 0) + 587 * channel_of(key, 1) +
         114 * channel_of(key, 2);
}

}  // namespace

// Equal luminance falls back to the key itself, so only identical colours compare as equivalent.
// The sort therefore puts repeats side by side, which std::unique needs.
bool darker_entry(uint32_t a, uint32_t b) {
  const uint32_t la = luminance(a);
  const uint32_t lb = luminance(b);
  return la != lb ? la < lb : a < b;
}

int32_t build_palette(const uint32_t* pixels, int32_t width, int32_t height,
                      int32_t colors, uint32_t* palette,
                      NearestPaletteSearch search,
                      const WorkingMemory& memory) {
  const auto size = check_picture(pixels, width, height);
  if (!size || palette == nullptr || colors < 1 || colors > 256) return 0;
  ColorPoints gathered;
  if (!gather_color_points(pixels, size->pixel_count(), memory, gathered)) {
    return 0;
  }
  if (gathered.count == 0) return 0;
  // Sized for the largest `colors` accepted above.
  std::array<uint32_t, 256> entries;
  int32_t count = 0;
  if (gathered.count <= colors) {
    // Few enough colours: each point is an entry of its own.
    for (int32_t i = 0; i < gathered.count; ++i) {
      entries[size_t(i)] = gathered.points[size_t(i)].key;
    }
    count = gathered.count;
  } else {
    count = cut_into_boxes(gathered.points.get(), gathered.count, colors,
                           memory, entries.data());
    if (count == 0) return 0;
    if (!refine_by_kmeans(gathered.points.get(), gathered.count,
                          entries.data(), count, search, memory)) {
      return 0;
    }
  }
  // Through a lambda, not the function's address: the comparison inlines,
  // and the sort makes no call through a pointer.
  std::sort(entries.begin(), entries.begin() + count,
            [](uint32_t a, uint32_t b) { return darker_entry(a, b); });
  // Two boxes may come to the same mean; the colour is returned once.
  count = static_cast<int32_t>(
      std::unique(entries.begin(), entries.begin() + count) - entries.begin());
  // The first write to the caller's array: the earlier returns of 0 leave it untouched, and slots
  // past `count` keep their content.
  std::memcpy(palette, entries.data(), size_t(count) * sizeof(uint32_t));
  return count;
}

}  // namespace kvo

KVO_API int32_t kvoBuildPalette(const uint32_t* pixels, int32_t width,
                                int32_t height, int32_t colors,
                                uint32_t* palette) noexcept {
  return kvo::build_palette(
      pixels, width, height, colors, palette,
      kvo::choose_kernels(kvo::kPaletteMappingFamily).nearest,
      kvo::heap_working_memory());
}
