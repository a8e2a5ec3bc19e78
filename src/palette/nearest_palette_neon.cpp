#include "palette/nearest_palette.h"

#if KVO_HAVE_NEON_KERNELS

#include <array>
#include <bit>
#include <cstddef>

#include "frame/vector_idioms_neon.h"

namespace kvo {

namespace {

constexpr int kSize = PaletteGroups::kSize;

// Sixteen 16-bit lanes: the slots of a group, or one value per group.
struct Lanes {
  uint16x8_t low, high;
};

Lanes load(const void* at) {
  const auto* lanes = static_cast<const uint16_t*>(at);
  return {vld1q_u16(lanes), vld1q_u16(lanes + 8)};
}

void store(uint16_t* at, Lanes lanes) {
  vst1q_u16(at, lanes.low);
  vst1q_u16(at + 8, lanes.high);
}

Lanes saturating_sum(Lanes a, Lanes b) {
  return {vqaddq_u16(a.low, b.low), vqaddq_u16(a.high, b.high)};
}

Lanes least_of(Lanes a, Lanes b) {
  return {vminq_u16(a.low, b.low), vminq_u16(a.high, b.high)};
}

// A difference lies within +-255, so its square (at most 65025) is exact in
// the low 16 bits of the product.
uint16x8_t squared(uint16x8_t difference) {
  return vmulq_u16(difference, difference);
}

// The squared distances from the pixel to the 16 slots of a group; the sum
// saturates at 0xFFFF, which leaves every distance below that exact.
Lanes group_distances(const PaletteGroups& groups, int group, uint16x8_t red,
                      uint16x8_t green, uint16x8_t blue) {
  const auto first = static_cast<std::size_t>(group) * kSize;
  const Lanes r = load(&groups.red[first]);
  const Lanes g = load(&groups.green[first]);
  const Lanes b = load(&groups.blue[first]);
  const auto half = [&](uint16x8_t pr, uint16x8_t pg, uint16x8_t pb) {
    const uint16x8_t distance =
        vqaddq_u16(squared(vsubq_u16(red, pr)), squared(vsubq_u16(green, pg)));
    return vqaddq_u16(distance, squared(vsubq_u16(blue, pb)));
  };
  return {half(r.low, g.low, b.low), half(r.high, g.high, b.high)};
}

// Per group, the square of how far a channel of the pixel lies outside the
// group's range of that channel (at most one of the two differences is not
// 0).
Lanes squared_outside(uint16x8_t pixel, const void* least, const void* most) {
  const Lanes l = load(least);
  const Lanes m = load(most);
  const auto half = [&](uint16x8_t lo, uint16x8_t hi) {
    return squared(vorrq_u16(vqsubq_u16(lo, pixel), vqsubq_u16(pixel, hi)));
  };
  return {half(l.low, m.low), half(l.high, m.high)};
}

// Bit j set where lane j holds `value`.
uint32_t lanes_equal(Lanes lanes, int value) {
  const uint16x8_t target = vdupq_n_u16(static_cast<uint16_t>(value));
  return lane_bits_neon(vceqq_u16(lanes.low, target)) |
         lane_bits_neon(vceqq_u16(lanes.high, target)) << 8;
}

// Bit j set where lane j's value is at most `limit`.
uint32_t lanes_at_most(Lanes lanes, int limit) {
  const uint16x8_t bound = vdupq_n_u16(static_cast<uint16_t>(limit));
  return lane_bits_neon(vcleq_u16(lanes.low, bound)) |
         lane_bits_neon(vcleq_u16(lanes.high, bound)) << 8;
}

int least_lane_value(Lanes lanes) {
  return vminvq_u16(vminq_u16(lanes.low, lanes.high));
}

// The first lane holding the least value.
int least_lane(Lanes lanes) {
  return std::countr_zero(lanes_equal(lanes, least_lane_value(lanes)));
}

// What one look at a pixel finds: its bounds to every group, the group that
// may lie nearest, the distances to that group's members and the groups
// that may hold an entry as near as the nearest of them.
struct FirstLook {
  uint16x8_t red, green, blue;  // the pixel's channels in every lane
  Lanes bound;
  Lanes nearest_group;
  int first;
  int least_distance;
  uint32_t pending;
};

FirstLook first_look(const PaletteGroups& groups, int red, int green,
                     int blue) {
  static_assert(PaletteGroups::kMostGroups == 16);
  FirstLook look;
  look.red = vdupq_n_u16(static_cast<uint16_t>(red));
  look.green = vdupq_n_u16(static_cast<uint16_t>(green));
  look.blue = vdupq_n_u16(static_cast<uint16_t>(blue));
  // No entry of a group lies nearer than its bound; absent groups saturate.
  Lanes bound =
      saturating_sum(squared_outside(look.red, groups.least_red.data(),
                                     groups.most_red.data()),
                     squared_outside(look.green, groups.least_green.data(),
                                     groups.most_green.data()));
  bound =
      saturating_sum(bound, squared_outside(look.blue, groups.least_blue.data(),
                                            groups.most_blue.data()));
  const Lanes absent = load(groups.absent.data());
  look.bound = {vorrq_u16(bound.low, absent.low),
                vorrq_u16(bound.high, absent.high)};
  look.first = least_lane(look.bound);
  look.nearest_group =
      group_distances(groups, look.first, look.red, look.green, look.blue);
  look.least_distance = least_lane_value(look.nearest_group);
  const uint32_t present = groups.count >= PaletteGroups::kMostGroups
                               ? 0xFFFFu
                               : (1u << groups.count) - 1;
  look.pending = lanes_at_most(look.bound, look.least_distance) & present &
                 ~(1u << look.first);
  return look;
}

// The index when the first look settles the search, the most common case
// by far: no other group is near enough, and one entry of the first lies
// nearest. Otherwise -1.
int settled_index(const PaletteGroups& groups, const FirstLook& look) {
  if (look.pending != 0 || look.least_distance == 0xFFFF) return -1;
  const uint32_t at = lanes_equal(look.nearest_group, look.least_distance);
  if ((at & (at - 1)) != 0) return -1;
  return groups.entry[static_cast<std::size_t>(look.first) * kSize +
                      static_cast<std::size_t>(std::countr_zero(at))];
}

// The rest of a search the first look did not settle: the least distance
// over the pending groups too, then the entries at that distance, settled
// as TiedEntries says.
uint8_t finish_search(const ActivePalette& palette, const FirstLook& look,
                      int red, int green, int blue) {
  const PaletteGroups& groups = palette.groups;
  std::array<uint16_t, 256> distances;
  store(&distances[static_cast<std::size_t>(look.first) * kSize],
        look.nearest_group);
  Lanes least = look.nearest_group;
  uint32_t pending = look.pending;
  uint32_t searched = pending | 1u << look.first;
  while (pending != 0) {
    const int group = std::countr_zero(pending);
    pending &= pending - 1;
    const Lanes distance =
        group_distances(groups, group, look.red, look.green, look.blue);
    store(&distances[static_cast<std::size_t>(group) * kSize], distance);
    least = least_of(least, distance);
  }
  const int least_distance = least_lane_value(least);
  // Every entry lies 256 or farther: the saturated sums cannot tell them
  // apart, and such a pixel is rare enough to search one by one.
  if (least_distance == 0xFFFF) {
    return nearest_palette_index(palette, red, green, blue);
  }

  TiedEntries tied;
  while (searched != 0) {
    const int group = std::countr_zero(searched);
    searched &= searched - 1;
    uint32_t at =
        lanes_equal(load(&distances[static_cast<std::size_t>(group) * kSize]),
                    least_distance);
    while (at != 0) {
      const uint16_t entry =
          groups.entry[static_cast<std::size_t>(group) * kSize +
                       static_cast<std::size_t>(std::countr_zero(at))];
      at &= at - 1;
      tied.add(entry);
    }
  }
  return settle_tied_entries(palette, tied, least_distance, red, green, blue);
}

}  // namespace

uint8_t nearest_palette_index_neon(const ActivePalette& palette, int red,
                                   int green, int blue) {
  const FirstLook look = first_look(palette.groups, red, green, blue);
  const int settled = settled_index(palette.groups, look);
  return settled >= 0 ? static_cast<uint8_t>(settled)
                      : finish_search(palette, look, red, green, blue);
}

}  // namespace kvo

#endif
