/*
 * Moves palette entries towards the colours mapped to them and measures how well a palette maps
 * the points. assign_points measures for both public functions and, given a table, also gathers
 * the sums the next palette is made from. The refinement holds two palettes, `kept` (the best so
 * far) and `moved` (a trial made from it). Each pass needs the sums of `kept`, which holds because
 * the loop goes on only after `moved` has become `kept`.
 */
#include "palette/kmeans_refinement.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "palette/median_cut_boxes.h"

namespace kvo {

namespace {

uint64_t squared_distance(uint32_t a, uint32_t b) {
  uint64_t distance = 0;
  for (int c = 0; c < 3; ++c) {
    // Signed, because the channels are unsigned and their difference would wrap: 10 less 20 must
    // give -10, whose square is 100.
    const int64_t d = int64_t{channel_of(a, c)} - int64_t{channel_of(b, c)};
    distance += static_cast<uint64_t>(d * d);
  }
  return distance;
}

// Maps every point to its nearest entry, adding the pixels and channel sums
// of each entry's points to `sums` (four words an entry, when not null), and
// returns the total squared error. The total stays below 2^31 x 3 x 255^2.
uint64_t assign_points(const ColorPoint* points, int32_t point_count,
                       const uint32_t* entries, int32_t count,
                       NearestPaletteSearch search, uint64_t* sums) {
  const ActivePalette palette = load_active_palette_words(entries, count);
  uint64_t error = 0;
  for (int32_t i = 0; i < point_count; ++i) {
    const uint32_t key = points[i].key;
    const uint8_t nearest =
        search(palette, static_cast<int>(channel_of(key, 0)),
               static_cast<int>(channel_of(key, 1)),
               static_cast<int>(channel_of(key, 2)));
    const uint64_t pixels = points[i].count;
    error += pixels * squared_distance(key, entries[nearest]);
    if (sums != nullptr) {
      uint64_t* entry_sums = sums + 4 * size_t{nearest};
      entry_sums[0] += pixels;
      for (int c = 0; c < 3; ++c) {
        entry_sums[1 + c] += pixels * channel_of(key, c);
      }
    }
  }
  return error;
}

}  // namespace

uint64_t mapping_error(const ColorPoint* points, int32_t point_count,
                       const uint32_t* entries, int32_t count,
                       NearestPaletteSearch search) {
  return assign_points(points, point_count, entries, count, search, nullptr);
}

bool refine_by_kmeans(const ColorPoint* points, int32_t point_count,
                      uint32_t* entries, int32_t count,
                      NearestPaletteSearch search,
                      const WorkingMemory& memory) {
  assert(count >= 1 && count <= 256);
  // Allocated before anything is written, so a failure leaves the caller's entries as they came.
  WorkingTable<uint64_t> sums =
      allocate_working_table<uint64_t>(memory, 4 * std::size_t(count));
  if (!sums) return false;
  std::array<uint32_t, 256> kept;
  std::copy_n(entries, count, kept.begin());
  std::array<uint32_t, 256> moved;
  // assign_points only adds to the table, so it is cleared before each call.
  std::fill_n(sums.get(), 4 * count, uint64_t{0});
  uint64_t kept_error = assign_points(points, point_count, kept.data(), count,
                                      search, sums.get());
  for (int pass = 0; pass < kMostRefinementPasses; ++pass) {
    for (int32_t k = 0; k < count; ++k) {
      const uint64_t* entry_sums = sums.get() + 4 * k;
      const uint64_t pixels = entry_sums[0];
      // Skipped also because the mean below would divide by zero.
      if (pixels == 0) {
        moved[size_t(k)] = kept[size_t(k)];
        continue;
      }
      uint32_t key = 0;
      for (int c = 1; c <= 3; ++c) {
        // Adding half the pixels first rounds half up: a sum of 10 over 4 pixels gives (10 + 2) /
        // 4 = 3. A mean is at most 255, so it never spills into the channel above.
        key = key << 8 |
              static_cast<uint32_t>((entry_sums[c] + pixels / 2) / pixels);
      }
      moved[size_t(k)] = key;
    }
    // An unchanged palette would win the same points again, so further passes could not move it.
    if (std::equal(moved.begin(), moved.begin() + count, kept.begin())) break;
    std::fill_n(sums.get(), 4 * count, uint64_t{0});
    const uint64_t moved_error = assign_points(
        points, point_count, moved.data(), count, search, sums.get());
    // An equal error also stops the loop. The sums now belong to the rejected palette, but nothing
    // reads them after this.
    if (moved_error >= kept_error) break;
    kept = moved;
    kept_error = moved_error;
  }
  std::copy_n(kept.begin(), count, entries);
  return true;
}

}  // namespace kvo
