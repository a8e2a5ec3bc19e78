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
  // The spread of each channel, in one pass over the members.
  std::array<int, 3> least{255, 255, 255};
  std::array<int, 3> most{0, 0, 0};
  for (int k = 0; k < size; ++k) {
    for (std::size_t c = 0; c < 3; ++c) {
      const int value = planes.channel[c][members[k]];
      least[c] = std::min(least[c], value);
      most[c] = std::max(most[c], value);
    }
  }
  int widest = 0;
  int widest_spread = -1;
  for (std::size_t c = 0; c < 3; ++c) {
    const int spread = most[c] - least[c];
    if (spread > widest_spread) {
      widest = static_cast<int>(c);
      widest_spread = spread;
    }
  }
  const int groups = (size + PaletteGroups::kSize - 1) / PaletteGroups::kSize;
  const int first_part = (groups + 1) / 2 * PaletteGroups::kSize;
  // The first part takes the members of least value, and of those at the
  // value where it fills, the lowest indices: the members stay in index
  // order in each part, as they start.
  const uint8_t* values = planes.channel[widest];
  std::array<uint16_t, 256> of_value{};
  for (int k = 0; k < size; ++k) ++of_value[values[members[k]]];
  int filling = least[static_cast<std::size_t>(widest)];
  int below = 0;
  while (below + of_value[static_cast<std::size_t>(filling)] < first_part) {
    below += of_value[static_cast<std::size_t>(filling)];
    ++filling;
  }
  int equal_left = first_part - below;
  std::array<uint16_t, 256> parted;
  int front = 0;
  int back = first_part;
  for (int k = 0; k < size; ++k) {
    const int value = values[members[k]];
    const bool equal = value == filling;
    const bool first = value < filling || (equal && equal_left > 0);
    equal_left -= equal ? 1 : 0;
    parted[static_cast<std::size_t>(first ? front : back)] = members[k];
    front += first ? 1 : 0;
    back += first ? 0 : 1;
  }
  std::copy(parted.begin(), parted.begin() + size, members);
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
