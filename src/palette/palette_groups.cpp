#include "palette/palette_groups.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace kvo {

namespace {

struct Planes {
  const uint8_t* channel[3];
};

// Splits `members` at a multiple of the group size, so that only the last
// group of all can be short, along the widest channel; then each part.
void split(const Planes& planes, uint16_t* members, int size) {
  if (size <= PaletteGroups::kSize) return;
  int widest = 0;
  int widest_spread = -1;
  for (int c = 0; c < 3; ++c) {
    const uint8_t* values = planes.channel[c];
    const auto [least, most] = std::minmax_element(
        members, members + size,
        [&](uint16_t a, uint16_t b) { return values[a] < values[b]; });
    const int spread = values[*most] - values[*least];
    if (spread > widest_spread) {
      widest = c;
      widest_spread = spread;
    }
  }
  const int groups = (size + PaletteGroups::kSize - 1) / PaletteGroups::kSize;
  const int first_part = (groups + 1) / 2 * PaletteGroups::kSize;
  const uint8_t* values = planes.channel[widest];
  std::nth_element(members, members + first_part, members + size,
                   [&](uint16_t a, uint16_t b) {
                     return values[a] != values[b] ? values[a] < values[b]
                                                   : a < b;
                   });
  split(planes, members, first_part);
  split(planes, members + first_part, size - first_part);
}

}  // namespace

PaletteGroups group_palette(const uint8_t* red, const uint8_t* green,
                            const uint8_t* blue, int count) {
  assert(count >= 1 && count <= 256);
  std::array<uint16_t, 256> members;
  std::iota(members.begin(), members.begin() + count, uint16_t{0});
  split(Planes{{red, green, blue}}, members.data(), count);

  PaletteGroups groups{};
  groups.count = (count + PaletteGroups::kSize - 1) / PaletteGroups::kSize;
  for (int g = 0; g < PaletteGroups::kMostGroups; ++g) {
    const auto at = static_cast<std::size_t>(g);
    if (g >= groups.count) {
      groups.most_red[at] = groups.most_green[at] = groups.most_blue[at] = 255;
      groups.absent[at] = 0xFFFF;
      continue;
    }
    groups.least_red[at] = groups.least_green[at] = groups.least_blue[at] = 255;
    for (int j = 0; j < PaletteGroups::kSize; ++j) {
      const auto slot = static_cast<std::size_t>(g) * PaletteGroups::kSize +
                       static_cast<std::size_t>(j);
      const bool real = slot < static_cast<std::size_t>(count);
      const uint16_t k =
          members[real ? slot : slot - static_cast<std::size_t>(j)];
      groups.red[slot] = red[k];
      groups.green[slot] = green[k];
      groups.blue[slot] = blue[k];
      groups.entry[slot] = real ? k : PaletteGroups::kNoEntry;
      groups.least_red[at] = std::min<int16_t>(groups.least_red[at], red[k]);
      groups.most_red[at] = std::max<int16_t>(groups.most_red[at], red[k]);
      groups.least_green[at] =
          std::min<int16_t>(groups.least_green[at], green[k]);
      groups.most_green[at] =
          std::max<int16_t>(groups.most_green[at], green[k]);
      groups.least_blue[at] = std::min<int16_t>(groups.least_blue[at], blue[k]);
      groups.most_blue[at] = std::max<int16_t>(groups.most_blue[at], blue[k]);
    }
  }
  return groups;
}

}  // namespace kvo
