#include "palette/nearest_palette.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <bit>

#include "palette/vector_lanes_avx2.h"

namespace kvo {

namespace {

constexpr int kSize = PaletteGroups::kSize;

KVO_TARGET_AVX2 __m256i load(const void* at) {
  return _mm256_load_si256(static_cast<const __m256i*>(at));
}

// The squared distances from the pixel to the 16 slots of a group. A
// difference lies within +-255, so its square (at most 65025) is exact in the
// low 16 bits of the product; the sum saturates at 0xFFFF, which leaves every
// distance below that exact.
KVO_TARGET_AVX2 __m256i group_distances(const PaletteGroups& groups, int group,
                                        __m256i red, __m256i green,
                                        __m256i blue) {
  const auto first = static_cast<std::size_t>(group) * kSize;
  const __m256i dr = _mm256_sub_epi16(red, load(&groups.red[first]));
  const __m256i dg = _mm256_sub_epi16(green, load(&groups.green[first]));
  const __m256i db = _mm256_sub_epi16(blue, load(&groups.blue[first]));
  const __m256i distance =
      _mm256_adds_epu16(_mm256_mullo_epi16(dr, dr), _mm256_mullo_epi16(dg, dg));
  return _mm256_adds_epu16(distance, _mm256_mullo_epi16(db, db));
}

// Per group, the square of how far a channel of the pixel lies outside the
// group's range of that channel (at most one of the two differences is not
// 0).
KVO_TARGET_AVX2 __m256i squared_outside(__m256i pixel, const void* least,
                                        const void* most) {
  const __m256i outside = _mm256_or_si256(_mm256_subs_epu16(load(least), pixel),
                                          _mm256_subs_epu16(pixel, load(most)));
  return _mm256_mullo_epi16(outside, outside);
}

// The lanes whose value is at most `limit`, as the even bits of a mask.
KVO_TARGET_AVX2 uint32_t lanes_at_most(__m256i values, int limit) {
  const __m256i over =
      _mm256_subs_epu16(values, _mm256_set1_epi16(static_cast<int16_t>(limit)));
  return static_cast<uint32_t>(_mm256_movemask_epi8(
             _mm256_cmpeq_epi16(over, _mm256_setzero_si256()))) &
         0x55555555u;
}


// What one look at a pixel finds: its bounds to every group, the group that
// may lie nearest, the distances to that group's members and the groups
// that may hold an entry as near as the nearest of them.
struct FirstLook {
  __m256i red, green, blue;  // the pixel's channels in every lane
  __m256i bound;
  __m256i nearest_group;
  int first;
  int least_distance;
  uint32_t pending;
};

KVO_TARGET_AVX2 FirstLook first_look(const PaletteGroups& groups, int red,
                                     int green, int blue) {
  FirstLook look;
  look.red = _mm256_set1_epi16(static_cast<int16_t>(red));
  look.green = _mm256_set1_epi16(static_cast<int16_t>(green));
  look.blue = _mm256_set1_epi16(static_cast<int16_t>(blue));
  // No entry of a group lies nearer than its bound; absent groups saturate.
  __m256i bound =
      _mm256_adds_epu16(squared_outside(look.red, groups.least_red.data(),
                                        groups.most_red.data()),
                        squared_outside(look.green, groups.least_green.data(),
                                        groups.most_green.data()));
  bound = _mm256_adds_epu16(bound,
                            squared_outside(look.blue, groups.least_blue.data(),
                                            groups.most_blue.data()));
  look.bound = _mm256_or_si256(bound, load(groups.absent.data()));
  look.first = least_lane(look.bound);
  look.nearest_group =
      group_distances(groups, look.first, look.red, look.green, look.blue);
  look.least_distance = least_lane_value(look.nearest_group);
  const uint32_t present = groups.count >= PaletteGroups::kMostGroups
                               ? 0x55555555u
                               : ((1u << (2 * groups.count)) - 1) & 0x55555555u;
  look.pending = lanes_at_most(look.bound, look.least_distance) & present &
                 ~(1u << (2 * look.first));
  return look;
}

// The index when the first look settles the search, the most common case
// by far: no other group is near enough, and one entry of the first lies
// nearest. Otherwise -1.
KVO_TARGET_AVX2 int settled_index(const PaletteGroups& groups,
                                  const FirstLook& look) {
  if (look.pending != 0 || look.least_distance == 0xFFFF) return -1;
  const uint32_t at =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(
          look.nearest_group,
          _mm256_set1_epi16(static_cast<int16_t>(look.least_distance))))) &
      0x55555555u;
  if ((at & (at - 1)) != 0) return -1;
  return groups.entry[static_cast<std::size_t>(look.first) * kSize +
                      static_cast<std::size_t>(std::countr_zero(at) / 2)];
}

// The rest of a search the first look did not settle: the least distance
// over the pending groups too, then the entries at that distance, settled
// as TiedEntries says.
KVO_TARGET_AVX2 uint8_t finish_search(const ActivePalette& palette,
                                      const FirstLook& look, int red, int green,
                                      int blue) {
  const PaletteGroups& groups = palette.groups;
  alignas(32) uint16_t distances[256];
  _mm256_store_si256(reinterpret_cast<__m256i*>(&distances[look.first * kSize]),
                     look.nearest_group);
  __m256i least = look.nearest_group;
  uint32_t pending = look.pending;
  uint32_t searched = pending | 1u << (2 * look.first);
  while (pending != 0) {
    const int group = std::countr_zero(pending) / 2;
    pending &= pending - 1;
    const __m256i distance =
        group_distances(groups, group, look.red, look.green, look.blue);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&distances[group * kSize]),
                       distance);
    least = _mm256_min_epu16(least, distance);
  }
  const int least_distance = least_lane_value(least);
  // Every entry lies 256 or farther: the saturated sums cannot tell them
  // apart, and such a pixel is rare enough to search one by one.
  if (least_distance == 0xFFFF) {
    return nearest_palette_index(palette, red, green, blue);
  }

  TiedEntries tied;
  const __m256i target =
      _mm256_set1_epi16(static_cast<int16_t>(least_distance));
  while (searched != 0) {
    const int group = std::countr_zero(searched) / 2;
    searched &= searched - 1;
    uint32_t at = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(
                      load(&distances[group * kSize]), target))) &
                  0x55555555u;
    while (at != 0) {
      const uint16_t entry =
          groups.entry[static_cast<std::size_t>(group) * kSize +
                       static_cast<std::size_t>(std::countr_zero(at) / 2)];
      at &= at - 1;
      tied.add(entry);
    }
  }
  return settle_tied_entries(palette, tied, least_distance, red, green, blue);
}

}  // namespace

KVO_TARGET_AVX2 uint8_t nearest_palette_index_avx2(const ActivePalette& palette,
                                                   int red, int green,
                                                   int blue) {
  const FirstLook look = first_look(palette.groups, red, green, blue);
  const int settled = settled_index(palette.groups, look);
  return settled >= 0 ? static_cast<uint8_t>(settled)
                      : finish_search(palette, look, red, green, blue);
}

}  // namespace kvo

#endif
